/*
 * Checks that the lifetime and mission statistics records go back to their starting values on
 * Reset, and that a mission record can be copied and moved. The tests fill fields first, so a
 * Reset that skipped one of them would leave a visible value behind.
 */
#include "game/profile/KyProfileStatistics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <utility>

TEST(ProfileStatisticsTest, AResetLifetimeRecordHasItsMinimumsUnset)
{
    KyLifetimeStats stats;
    stats.bestMission.minLockboxes = 3;
    stats.bestMission.minDeaths = 1;
    stats.bestLevel.minJumps = 9;
    stats.bestLevel.leastDamageTaken = 12.0f;
    stats.killsByEnemyGroup[5] = 2;
    stats.guideBoosts.push_back(4);
    stats.totalCurrency = 100;
    stats.Reset();
    // An unset minimum is the largest value its type holds, so a first real result such as 3
    // compares lower. Zero would look like a record nobody can beat.
    EXPECT_EQ(stats.bestMission.minLockboxes, 0xFFFFFFFFu);
    EXPECT_EQ(stats.bestMission.minDeaths, 0xFFFFFFFFu);
    EXPECT_EQ(stats.bestLevel.minJumps, 0xFFFFFFFFu);
    EXPECT_EQ(stats.bestLevel.leastDamageTaken, FLT_MAX);
    EXPECT_TRUE(stats.killsByEnemyGroup.empty());
    EXPECT_TRUE(stats.guideBoosts.empty());
    EXPECT_EQ(stats.totalCurrency, 0u);
}

TEST(ProfileStatisticsTest, MissionRecordsCopyDeeplyAndMovesHandTheNamesOver)
{
    KyMissionStats stats;
    stats.kills = 4;
    stats.names.emplace_back("a");
    stats.missionUuid.Create();
    KyMissionStats copy = stats;
    EXPECT_EQ(copy.kills, 4u);
    EXPECT_EQ(copy.names.size(), 1u);
    EXPECT_EQ(stats.names.size(), 1u);
    EXPECT_TRUE(copy.missionUuid == stats.missionUuid);

    KyMissionStats moved;
    moved = std::move(stats);
    EXPECT_EQ(moved.names.size(), 1u);
    // The source is read after the move on purpose: its list must have been handed over, not
    // duplicated.
    EXPECT_TRUE(stats.names.empty());

    moved.Reset();
    EXPECT_EQ(moved.kills, 0u);
    EXPECT_EQ(moved.missionObjectiveId, 0xFFFFFFFFu);
    EXPECT_FALSE(moved.missionUuid.IsValid());
    EXPECT_TRUE(moved.names.empty());
}
