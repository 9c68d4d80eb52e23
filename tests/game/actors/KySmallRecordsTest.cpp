/*
 * Checks three small pieces of game code through their static functions: time stamps, an absolute
 * ratio, and the two manager pointers held for projectiles. The time source and both managers are
 * process-wide state, so each test that sets them puts null back before it ends, and the
 * projectile test expects null at its start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "game/online/KyGameTimeStamp.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyPlayerControlComponent.h"

namespace
{
class FakeClock : public KyGameTimeSource
{
public:
    uint64_t GetStampValue() const override { return m_stamp; }
    float GetSecondsElapsed() const override { return m_seconds; }
    uint64_t m_stamp = 0;
    float m_seconds = 0.0f;
};
}  // namespace

TEST(TimeStampTest, StampsComeFromTheClockAndOrderByStampThenSeconds)
{
    // Starts non-zero so that the zeros below prove a write: with no time source, both fields are
    // cleared.
    KyGameTimeStamp stamp{5, 1.0f};
    KyGameUserProfileUtils::MakeTimeStamp(stamp);
    EXPECT_EQ(stamp.stamp, 0u);
    EXPECT_EQ(stamp.seconds, 0.0f);

    FakeClock clock;
    clock.m_stamp = 0x1'0000'0002ull;
    clock.m_seconds = 12.5f;
    KyGameUserProfileUtils::SetTimeSource(&clock);
    KyGameUserProfileUtils::MakeTimeStamp(stamp);
    // Detached before the checks, because the clock is a local and the global pointer would
    // outlive it.
    KyGameUserProfileUtils::SetTimeSource(nullptr);
    EXPECT_EQ(stamp.stamp, 0x1'0000'0002ull);
    EXPECT_EQ(stamp.seconds, 12.5f);

    struct Case
    {
        KyGameTimeStamp a, b;
        bool later;
    };
    const Case cases[] = {
        {{2, 0.0f}, {1, 9.0f}, true},
        {{1, 9.0f}, {2, 0.0f}, false},
        {{0x8000'0000'0000'0000ull, 0.0f}, {1, 0.0f}, true},  // unsigned: the high bit is later
        {{0x1'0000'0000ull, 0.0f}, {0xFFFF'FFFFull, 0.0f}, true},  // all 64 bits count
        {{3, 2.0f}, {3, 1.0f}, true},
        {{3, 1.0f}, {3, 2.0f}, false},
        {{3, 1.0f}, {3, 1.0f}, false},
    };
    for (const Case& c : cases)
    {
        // The order is strict: two equal stamps are not later than each other.
        EXPECT_EQ(KyGameUserProfileUtils::IsLaterTimeStamp(c.a, c.b), c.later) << c.a.stamp << " " << c.b.stamp;
    }
}

TEST(GunRecordTest, AbsoluteRatioIgnoresSignsAndAZeroBase)
{
    // The second value is divided by the first, without signs: 3 / 2 = 1.5. A zero first value
    // gives 0 instead of a division.
    EXPECT_EQ(KyArmoryComponent::GetAbsoluteRatio({2.0f, -3.0f}), 1.5f);
    EXPECT_EQ(KyArmoryComponent::GetAbsoluteRatio({-4.0f, -1.0f}), 0.25f);
    EXPECT_EQ(KyArmoryComponent::GetAbsoluteRatio({0.0f, 5.0f}), 0.0f);
    EXPECT_EQ(KyArmoryComponent::GetAbsoluteRatio({0.0f, 0.0f}), 0.0f);
}

TEST(ProjectileManagersTest, SetAndClearedByTheGameManager)
{
    // Made-up addresses suffice because the test compares these pointers and does not dereference
    // them.
    auto* layers = reinterpret_cast<KyLayerManager*>(uintptr_t(0x1000));
    auto* particles = reinterpret_cast<KyParticleManager*>(uintptr_t(0x2000));
    EXPECT_EQ(KyProjectileUtil::GetLayerManager(), nullptr);
    KyProjectileUtil::SetLayerManager(layers);
    KyProjectileUtil::SetParticleManager(particles);
    EXPECT_EQ(KyProjectileUtil::GetLayerManager(), layers);
    EXPECT_EQ(KyProjectileUtil::GetParticleManager(), particles);
    KyProjectileUtil::SetLayerManager(nullptr);
    KyProjectileUtil::SetParticleManager(nullptr);
    EXPECT_EQ(KyProjectileUtil::GetLayerManager(), nullptr);
    EXPECT_EQ(KyProjectileUtil::GetParticleManager(), nullptr);
}
