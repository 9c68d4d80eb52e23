/*
 * Rolls ranges given as a base and a spread, and checks both the values and how many draws they
 * take from the shared KyRandNumManager. A range holding a single value must draw nothing; any
 * other roll must draw exactly once, or peers seeded alike would drift apart.
 */
#include "engine/core/KyRandomRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/core/KyRandNumManager.h"

namespace
{
class RandomRangeTest : public ::testing::Test
{
protected:
    // The manager outlives each test, so the reseed is what makes the absolute draw counts below
    // start from 0.
    void SetUp() override { Random()->Reseed(KyRandNumManager::kInitialSeed); }
    static KyRandNumManager* Random() { return KyRandNumManager::GetInstance(); }
};
}  // namespace

TEST_F(RandomRangeTest, FloatRangeStaysWithinBaseAndBasePlusSpreadWithOneDrawEach)
{
    const KyRandomRange range{2.0f, 3.0f};
    // The starting values lie beyond the opposite ends of the range, so the first roll replaces
    // both.
    float low = 10.0f;
    float high = -10.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const float value = range.Roll("RandomRangeTest");
        low = std::min(low, value);
        high = std::max(high, value);
        ASSERT_GE(value, 2.0f);
        ASSERT_LE(value, 5.0f);
    }
    EXPECT_EQ(Random()->GetDrawCount(), 2000u);
    EXPECT_LT(low, 2.1f);
    EXPECT_GT(high, 4.9f);
    // The top end is reachable: the highest 64 masked draws convert to the
    // same float as the mask, so the unit value is exactly 1.
    EXPECT_EQ(KyRandNumManager::UnitFromDraw(0x7FFFFFFFu - 63u, 0x7FFFFFFFu), 1.0f);
    EXPECT_EQ(2.0f + KyRandNumManager::UnitFromDraw(0x7FFFFFFFu - 63u, 0x7FFFFFFFu) * 3.0f, 5.0f);
}

TEST_F(RandomRangeTest, SingleValueRangesDrawNothing)
{
    struct Case
    {
        float base;
        float spread;
    };
    // NaN is neither above nor below 0, so it must be treated like a spread that is not positive.
    for (const Case c : {Case{4.0f, 0.0f}, Case{4.0f, -2.0f}, Case{4.0f, std::numeric_limits<float>::quiet_NaN()}})
    {
        EXPECT_EQ((KyRandomRange{c.base, c.spread}.Roll("RandomRangeTest")), 4.0f);
    }
    EXPECT_EQ((KyRandomRangeInt{1, 0}.Roll("RandomRangeTest")), 1);
    // With a spread of -1, spread + 1 would be a modulus of 0.
    EXPECT_EQ((KyRandomRangeInt{1, -1}.Roll("RandomRangeTest")), 1);
    EXPECT_EQ(Random()->GetDrawCount(), 0u);
}

TEST_F(RandomRangeTest, IntegerRangeDrawsModuloSpreadPlusOne)
{
    // Base 2 and spread 2 cover 2, 3 and 4: the draw is taken modulo 3.
    const KyRandomRangeInt range{2, 2};
    bool seen[3] = {};
    for (int i = 0; i < 300; ++i)
    {
        const uint32_t before = Random()->GetDrawCount();
        const int32_t value = range.Roll("RandomRangeTest");
        ASSERT_EQ(Random()->GetDrawCount(), before + 1);
        ASSERT_GE(value, 2);
        ASSERT_LE(value, 4);
        seen[value - 2] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    // The same sequence on another peer that seeds alike.
    Random()->Reseed(99);
    const int32_t first = range.Roll("a");
    Random()->Reseed(99);
    KyRandNumManager* random = Random();
    EXPECT_EQ(first, int32_t(2 + random->Draw() % 3u));
}
