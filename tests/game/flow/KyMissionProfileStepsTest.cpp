/*
 * Drives the profile steps taken between levels and checks what they leave in the profiles of two
 * local users. gtest builds a new fixture, and so a new economy world, for each test; the steps
 * object comes from a static getter instead. A test writes inventories or node map fields straight
 * into the profiles, passes the world's user list to a step and reads the profiles back. Where a
 * test calls a step more than once, the later calls start from the state the earlier ones left.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/profile/KyEconomyTestWorld.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyProfileTestSupport.h"

namespace
{
// The running game's profile steps between levels, over two local users.
class KyMissionProfileStepsTest : public ::testing::Test
{
protected:
    KyMissionProfileStepsTest() : m_world(2) {}
    IKyMissionProfileSteps& Steps() { return *KyMissionProfileSteps::Get(); }
    KyGameUserProfile& Profile(int32_t i) { return m_world.Profile(i); }

    KyEconomyTestWorld m_world;
};

TEST_F(KyMissionProfileStepsTest, ALevelResultRemovesTheLostItemsAndCountsTheLevel)
{
    KyInventoryItem kept;
    kept.InitHat(KyInventoryItem::kHat, 1);
    const_cast<KyHatItemData*>(kept.AsHat())->uuid.Create();
    KyInventoryItem lost = kept;
    // The copy shares all of the first hat's data, so a new uuid is the one thing that tells the
    // two apart; a removal that matched by hat type could take the wrong one.
    const_cast<KyHatItemData*>(lost.AsHat())->uuid.Create();
    KyEconomyTestWorld::Add(Profile(0).GetCollectedItemInventory(), kept);
    KyEconomyTestWorld::Add(Profile(0).GetCollectedItemInventory(), lost);
    KyLevelResultsData results;
    KyLevelLostItemRecord record{};
    const KyUuid& uuid = lost.AsHat()->uuid;
    // The uuid's bytes go to the front of the zeroed record, ahead of the byte at index 16 set
    // next.
    std::memcpy(record.data(), uuid.m_data, sizeof(uuid.m_data));
    record[16] = 1;
    results.lostItems.push_back(record);

    Steps().RecordLevelResultForCurrentUsers(&m_world.Users(), false, results);
    // The level's items move on with the mission, less the one lost.
    ASSERT_EQ(Profile(0).GetPrevCollectedItemInventory().GetHatCount(), 1);
    EXPECT_TRUE(Profile(0).GetPrevCollectedItemInventory().GetHatItem(0)->AsHat()->uuid == kept.AsHat()->uuid);
    EXPECT_EQ(Profile(0).GetCollectedItemInventory().GetHatCount(), 0);
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Profile(i).m_levelsCompleted, 1u);
        EXPECT_EQ(Profile(i).m_pendingMissionEnd, 0);
    }

    // The headquarters completes the mission; a failed level ends it too.
    Steps().RecordLevelResultForCurrentUsers(&m_world.Users(), true, results);
    // Read from the second user, who owned none of the items, as the result applies to every user
    // in the list.
    EXPECT_EQ(Profile(1).m_pendingMissionEnd, 1);
    EXPECT_EQ(Profile(1).m_lastMissionCompleted, 1);
    // The same results object is used again, so it still carries the lost item record, though the
    // collected inventory is already empty.
    results.levelFailed = 1;
    Steps().RecordLevelResultForCurrentUsers(&m_world.Users(), false, results);
    EXPECT_EQ(Profile(1).m_levelsFailed, 1u);
    EXPECT_EQ(Profile(1).m_pendingMissionFailCollect, 1);
    EXPECT_EQ(Profile(1).m_lastMissionCompleted, 0);
}

TEST_F(KyMissionProfileStepsTest, CompletingTheNodeMakesThePendingNodeTheStart)
{
    for (int32_t i = 0; i < 2; ++i)
    {
        KyGameUserNodeMapInfo& info = Profile(i).GetNodeMapInfo();
        info.m_randSeed = 5;
        info.m_pendingX = 1;
        info.m_pendingY = 0;
    }
    Steps().CompleteCurrentNodeMapNode(&m_world.Users());
    for (int32_t i = 0; i < 2; ++i)
    {
        // Pending (1, 0) must become the start for both users.
        EXPECT_EQ(Profile(i).GetNodeMapInfo().m_startX, 1);
        EXPECT_EQ(Profile(i).GetNodeMapInfo().m_startY, 0);
    }
}

TEST_F(KyMissionProfileStepsTest, MissionItemsResetToTheDifficultysHearts)
{
    KyEconomyTestWorld::Add(Profile(0).GetCollectedItemInventory(), KyEconomyTestWorld::Pickup());
    KyEconomyTestWorld::Add(Profile(0).GetPrevSpecialItemInventory(), KyEconomyTestWorld::Pickup());
    Steps().ResetMissionItems(&m_world.Users());
    EXPECT_EQ(Profile(0).GetCollectedItemInventory().GetPickupItemCount(), 0);
    EXPECT_EQ(Profile(0).GetPrevSpecialItemInventory().GetAllItemCount(), 0);
    EXPECT_EQ(Profile(0).GetInventory().GetHeartPickupCount(), 3);
    // The second user was given no items, yet must have the same 3 hearts.
    EXPECT_EQ(Profile(1).GetInventory().GetHeartPickupCount(), 3);
}

TEST_F(KyMissionProfileStepsTest, ResettingTheNodeMapCountsACompletedMissionInTheRun)
{
    Profile(0).GetNodeMapInfo().m_randSeed = 9;
    Steps().ResetNodeMapForCurrentUsers(&m_world.Users(), true);
    EXPECT_EQ(Profile(0).GetNodeMapInfo().m_randSeed, 0u);
    EXPECT_EQ(Profile(0).m_missionsInCurrentRun, 1u);
    Steps().ResetNodeMapForCurrentUsers(&m_world.Users(), false);
    // Passing false clears the run's count: it goes 1, then 0, rather than staying at 1.
    EXPECT_EQ(Profile(0).m_missionsInCurrentRun, 0u);
}
}  // namespace
