/*
 * Turns draws of the synchronised generator into offsets above a base: floats scale a unit draw,
 * both integer forms share one template.
 */
#include "engine/core/KyRandomRange.h"

#include "engine/core/KyRandNumManager.h"

template <>
float KyBaseSpread<float>::Roll(const char*) const
{
    if (!(m_spread > 0.0f))
        return m_base;
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const float unit = KyRandNumManager::UnitFromDraw(random->Draw(), random->GetMask());
    const float offset = unit * m_spread;
    return m_base + offset;
}

namespace
{
template <class T>
T RollInteger(T base, T spread)
{
    // Spread 4 gives count 5, so offsets 0 to 4; spread -1 wraps to count 0, which must return
    // before the modulo.
    const uint32_t count = static_cast<uint32_t>(spread) + 1u;
    if (count < 2u)
        return base;
    return static_cast<T>(static_cast<uint32_t>(base) + KyRandNumManager::GetInstance()->Draw() % count);
}
}  // namespace

template <>
int32_t KyBaseSpread<int32_t>::Roll(const char*) const
{
    return RollInteger(m_base, m_spread);
}

template <>
uint32_t KyBaseSpread<uint32_t>::Roll(const char*) const
{
    return RollInteger(m_base, m_spread);
}
