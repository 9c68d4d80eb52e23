#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "game/actors/KyGameTimeStamp.h"
#include "game/actors/KyGun.h"
#include "game/actors/KyPlaceholderPlayerComponents.h"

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
    KyGameTimeStamp stamp{5, 1.0f};
    KyGameUserProfileUtils::MakeTimeStamp(stamp);
    EXPECT_EQ(stamp.stamp, 0u);
    EXPECT_EQ(stamp.seconds, 0.0f);

    FakeClock clock;
    clock.m_stamp = 0x1'0000'0002ull;
    clock.m_seconds = 12.5f;
    KyGameUserProfileUtils::SetTimeSource(&clock);
    KyGameUserProfileUtils::MakeTimeStamp(stamp);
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
        EXPECT_EQ(KyGameUserProfileUtils::IsLaterTimeStamp(c.a, c.b), c.later) << c.a.stamp << " " << c.b.stamp;
    }
}

TEST(GunRecordTest, CyclesWrapAtTheLimitAndRecordsStartAsGiven)
{
    KyGun::tCycleCounter cycle;
    std::vector<int32_t> seen;
    for (int i = 0; i < 5; ++i)
    {
        KyGun::AdvanceCycle(cycle, 3);
        seen.push_back(cycle.index);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0, 1, 2}));

    KyGun::tValueCounter value(7);
    EXPECT_EQ(value.value, 7u);
    EXPECT_FALSE(KyGun::IsValueActive(value));
    value.counter = 1;
    EXPECT_TRUE(KyGun::IsValueActive(value));
    value.counter = -1;
    EXPECT_FALSE(KyGun::IsValueActive(value));

    const KyGun::tScaledValue scaled;
    EXPECT_EQ(scaled.scale, 1.0f);
    EXPECT_EQ(scaled.step, 1.0f / 1024.0f);
    EXPECT_TRUE(KyGun::tHandleSlot().handle.IsNull());
    KyGun::tFlaggedPair pair;
    pair.flag = 9;
    EXPECT_EQ(KyGun::GetFlag(pair), 9);
}

// Each record built over leftover bytes starts with the values it promises.
TEST(GunRecordTest, RecordsStartFromTheirInitialValuesOverDirtyMemory)
{
    alignas(16) unsigned char storage[256];
    auto dirty = [&]() -> void* {
        std::memset(storage, 0xA5, sizeof(storage));
        return storage;
    };
    auto allZero = [](const void* record, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(record);
        return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
    };
    EXPECT_TRUE(allZero(new (dirty()) KyGun::tWords2, sizeof(KyGun::tWords2)));
    EXPECT_TRUE(allZero(new (dirty()) KyGun::tWords3, sizeof(KyGun::tWords3)));
    EXPECT_TRUE(allZero(new (dirty()) KyGun::tWords5, sizeof(KyGun::tWords5)));
    EXPECT_TRUE(allZero(new (dirty()) KyGun::tBytes11, sizeof(KyGun::tBytes11)));
    EXPECT_EQ(sizeof(KyGun::tWords5), 5 * sizeof(uint32_t));
    EXPECT_EQ(sizeof(KyGun::tBytes11), 11u);
    EXPECT_EQ((new (dirty()) KyGun::tCycleCounter)->index, 0);

    const auto* counted = new (dirty()) KyGun::tValueCounter(7);
    EXPECT_EQ(counted->value, 7u);
    EXPECT_EQ(counted->counter, 0);
    const auto* slot = new (dirty()) KyGun::tHandleSlot;
    EXPECT_TRUE(slot->handle.IsNull());
    EXPECT_EQ(slot->word, 0u);
    const auto* named = new (dirty()) KyGun::tNamedSlot;
    EXPECT_EQ(named->first, 0u);
    EXPECT_EQ(named->second, 0u);
    EXPECT_STREQ(named->name.CStr(), "");
    const auto* scaled = new (dirty()) KyGun::tScaledValue;
    EXPECT_EQ(scaled->value, 0.0f);
    EXPECT_EQ(scaled->scale, 1.0f);
    EXPECT_EQ(scaled->step, 1.0f / 1024.0f);
    EXPECT_EQ(scaled->first, 0u);
    EXPECT_EQ(scaled->second, 0u);
}

TEST(GunRecordTest, AbsoluteRatioIgnoresSignsAndAZeroBase)
{
    EXPECT_EQ(KyArmoryComponent::GetAbsoluteRatio({2.0f, -3.0f}), 1.5f);
    EXPECT_EQ(KyArmoryComponent::GetAbsoluteRatio({-4.0f, -1.0f}), 0.25f);
    EXPECT_EQ(KyArmoryComponent::GetAbsoluteRatio({0.0f, 5.0f}), 0.0f);
    EXPECT_EQ(KyArmoryComponent::GetAbsoluteRatio({0.0f, 0.0f}), 0.0f);
}

TEST(ProjectileManagersTest, SetAndClearedByTheGameManager)
{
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
