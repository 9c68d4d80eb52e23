/*
 * Both constructors start from the same seed, so the two generators begin with equal sequences,
 * but each then advances its own state and draw count.
 */
#include "engine/core/KyRandNumManager.h"

KyRandNumManager::KyRandNumManager()
{
    Reseed(kInitialSeed);
}

KyRandNonDetNumManager::KyRandNonDetNumManager()
{
    Reseed(KyRandNumManager::kInitialSeed);
}

float KyRandNonDetNumManager::RandomRange(const KyRandomRange& range, const char*)
{
    if (!(range.m_spread > 0.0f))
        return range.m_base;
    KyRandNonDetNumManager* random = GetInstance();
    const float unit = UnitFromDraw(random->Draw(), random->GetMask());
    return range.m_base + range.m_spread * unit;
}
