/*
 * Computes the variable parts of a shot: points and records blended between two limits, packed
 * oscillation phases, a cosine offset and collision category bits. The random functions draw from
 * the shooter's stream through KyShotRandom and skip the draw when its value could not matter, so
 * the inputs decide how far the stream advances. Two file-level pointers hold the managers that
 * projectiles use; they are stored here but not owned.
 */
#include "engine/entity/gameplay/KyProjectileShotUtils.h"

#include <cmath>
#include <cstdlib>

#include "engine/entity/gameplay/KyShotRandom.h"

namespace
{
KyLayerManager* s_layerManager = nullptr;
KyParticleManager* s_particleManager = nullptr;

bool IsActive(const KyProjectileUtil::tOscillationSetting& setting)
{
    return setting.amplitude > 0.0f && std::fabs(setting.rate) > 1e-6f;
}
}  // namespace

namespace KyProjectileUtil
{
void RandomPointBetween(const KyEntityHandle& shooter, const tPoint& a, const tPoint& b, tPoint& out)
{
    // This copy also serves the early return and a draw of 0. It comes before b is read, so out
    // must not be the same object as b.
    out = a;
    if (a.x == b.x && a.y == b.y)
        return;
    // One draw for both coordinates keeps the point on the line from a to b.
    const float t = KyShotRandom::NextUnit(shooter, KyShotRandom::GetStreamMessageId());
    if (t > 0.0f)
    {
        out.x = a.x + (b.x - a.x) * t;
        out.y = a.y + (b.y - a.y) * t;
    }
}

void RandomRecordBetween(const KyEntityHandle& shooter, const tRecord8& a, const tRecord8& b, tRecord8& out)
{
    out = a;
    bool differ = false;
    for (int i = 0; i < 8; ++i)
        differ = differ || a.values[i] != b.values[i];
    if (!differ)
        return;
    const float t = KyShotRandom::NextUnit(shooter, KyShotRandom::GetStreamMessageId());
    if (t > 0.0f)
        for (int i = 0; i < 8; ++i)
            out.values[i] = a.values[i] + (b.values[i] - a.values[i]) * t;
}

uint8_t RollOscillationPhases(const KyEntityHandle& shooter, const tOscillationSetting& first,
                              const tOscillationSetting& second)
{
    const uint32_t id = KyShotRandom::GetStreamMessageId();
    uint32_t low = 0;
    uint32_t high = 0;
    if (IsActive(first))
        low = static_cast<uint32_t>(KyShotRandom::NextInt(5, shooter, id)) & 0x0Fu;
    if (IsActive(second))
        high = static_cast<uint32_t>(KyShotRandom::NextInt(5, shooter, id)) & 0x0Fu;
    // Draws of 3 and then 2 pack to 0x23. An inactive setting leaves its four bits 0, which a draw
    // of 0 does too.
    return static_cast<uint8_t>(low | (high << 4));
}

float GetWaveOffset(const tWaveDescriptor& wave, int32_t frame)
{
    // Written as a negation so that a NaN amplitude also counts as inactive.
    if (!(wave.amplitude > 0.0f) || wave.period <= 0)
        return 0.0f;
    constexpr double kTwoPi = 6.283185307179586;
    // Converting before taking the magnitude keeps the lowest 32-bit frame from overflowing. With
    // amplitude 2 and period 60, frame 0 gives 1 and frame 30 gives -1.
    const double magnitude = std::fabs(static_cast<double>(frame));
    const float cosine = static_cast<float>(std::cos(kTwoPi * magnitude / static_cast<double>(wave.period)));
    return cosine * 0.5f * wave.amplitude;
}

uint16_t GetCollisionCategory(uint32_t attackFlags)
{
    constexpr uint32_t kHighCategoryFlag = 1u << 6;
    constexpr uint32_t kLowCategoryFlag = 1u << 9;
    constexpr uint16_t kHighCategory = 256;
    constexpr uint16_t kLowCategory = 32;
    uint16_t category = (attackFlags & kHighCategoryFlag) != 0 ? kHighCategory : kLowCategory;
    if ((attackFlags & kLowCategoryFlag) != 0)
        category |= kLowCategory;
    return category;
}

uint16_t GetCollisionCategoryBits(uint32_t attackFlags)
{
    // Differs from GetCollisionCategory only when neither bit is set: 0 here, 32 there. Both bits
    // give 288 in either function.
    uint16_t category = (attackFlags & 0x40u) != 0 ? 256 : 0;
    if ((attackFlags & 0x200u) != 0)
        category |= 32;
    return category;
}
}  // namespace KyProjectileUtil

namespace KyProjectileUtil
{
void SetLayerManager(KyLayerManager* manager) { s_layerManager = manager; }
KyLayerManager* GetLayerManager() { return s_layerManager; }
void SetParticleManager(KyParticleManager* manager) { s_particleManager = manager; }
KyParticleManager* GetParticleManager() { return s_particleManager; }
}  // namespace KyProjectileUtil
