/*
 * Checks the event names, the random reward kind and the weighted choice of a powerup in
 * KyDropRateUtils. The random tests rest on the shared KyRandNumManager: reseeding it with the
 * same number repeats the same draw, so each test can work out the expected result from its own
 * draw and compare it with the function's.
 */
#include "game/data/KyDropRateUtils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/KyRandNumManager.h"
#include "game/data/KyDropRateDataManager.h"

namespace
{
TEST(DropRateUtilsTest, EventNamesRoundTripInTheirOrder)
{
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent("introhazardmodifier"), 13);
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent("killdestructible"), 12);
    EXPECT_STREQ(KyDropRateUtils::GetDropEventName(12), "killdestructible");
    EXPECT_STREQ(KyDropRateUtils::GetDropEventName(13), "introhazardmodifier");
    // Each code from 0 to 17 must survive the trip to its name and back, so a name added or moved
    // on one side only fails here.
    for (int32_t event = 0; event <= 17; ++event)
        EXPECT_EQ(KyDropRateUtils::ParseDropEvent(KyDropRateUtils::GetDropEventName(event)), event);
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent("KillDestructible"), -1);
    EXPECT_EQ(KyDropRateUtils::ParseDropEvent(nullptr), -1);
    EXPECT_STREQ(KyDropRateUtils::GetDropEventName(18), "");
    EXPECT_STREQ(KyDropRateUtils::GetDropEventName(-1), "");
}

TEST(DropRateUtilsTest, RewardKindsByThirdsOfOneDraw)
{
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    for (uint32_t seed = 1; seed < 40; ++seed)
    {
        random->Reseed(seed);
        const uint32_t before = random->GetDrawCount();
        const int32_t kind = KyDropRateUtils::ChooseRandomRewardKind(*random);
        // The choice must use exactly one draw; another would shift the results that follow from
        // the same seed.
        EXPECT_EQ(random->GetDrawCount(), before + 1);
        random->Reseed(seed);
        const float x = float(random->Draw()) / float(random->GetMask());
        // The draw is scaled to 0 to 1 and cut into thirds that map to 3, 0 and 1 in that order,
        // so 0.5 gives kind 0.
        EXPECT_EQ(kind, x < 0.33333334f ? 3 : (x < 0.6666667f ? 0 : 1)) << seed;
    }
}

TEST(DropRateUtilsTest, PowerupsByWeightOfOneDraw)
{
    KyDropRateDataManager data;
    KyDropRateData table;
    table.event = 4;
    table.eventId = 4;
    // The weights 1 and 3 add up to 4, so "shield" owns the first 25 of 100 and "speed" the rest.
    table.powerupWeights = {{KyStringFixed<64>("shield"), 1.0f}, {KyStringFixed<64>("speed"), 3.0f}};
    ASSERT_TRUE(data.AddDropRateData(table));
    KyDropRateData zero;
    zero.event = 5;
    zero.eventId = 5;
    zero.powerupWeights = {{KyStringFixed<64>("none"), 0.0f}};
    ASSERT_TRUE(data.AddDropRateData(zero));

    KyRandNumManager* random = KyRandNumManager::GetInstance();
    int seen[2] = {0, 0};
    for (uint32_t seed = 1; seed < 60; ++seed)
    {
        random->Reseed(seed);
        const float x = float(random->Draw()) / float(random->GetMask()) * 100.0f;
        // Seeding again puts back the draw just used for x. ChoosePowerup is not handed the
        // generator, so the test works only while it draws from this shared instance.
        random->Reseed(seed);
        const KyStringFixed<64> id = KyDropRateUtils::ChoosePowerup(4, &data);
        EXPECT_STREQ(id.CStr(), x <= 25.0f ? "shield" : "speed") << x;
        ++seen[x <= 25.0f ? 0 : 1];
    }
    // Both results must occur among the seeds, or one side of the limit at 25 would go untested.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_STREQ(KyDropRateUtils::ChoosePowerup(5, &data).CStr(), "");
    EXPECT_STREQ(KyDropRateUtils::ChoosePowerup(9, &data).CStr(), "");
    EXPECT_STREQ(KyDropRateUtils::ChoosePowerup(4, nullptr).CStr(), "");
}
}  // namespace
