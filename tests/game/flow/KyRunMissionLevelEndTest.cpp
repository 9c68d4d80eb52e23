// A level's end in the players' profiles: the items they still hold after
// the level's losses, the level's statistics, the boosts and the enemies
// they met.
#include <gtest/gtest.h>

#include "game/objective/KyObjectiveQueries.h"

#include <cstring>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/actors/KyGameServices.h"
#include "game/flow/KyRunMissionLevelEnd.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyMetricsRecords.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyPickupItemData.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/online/KyMetricsTestSupport.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
using KyRunMissionLevelEnd::LevelOutcome;

KyLevelLostItemRecord LostRecord(const KyInventoryItem& item, int32_t list, int32_t user)
{
    KyLevelLostItemRecord record{};
    const uint32_t id = uint32_t(item.GetUniqueId()), kind = uint32_t(item.GetKind());
    for (int i = 0; i < 4; ++i)
    {
        record[i] = uint8_t(id >> (8 * i));
        record[4 + i] = uint8_t(kind >> (8 * i));
    }
    record[8] = uint8_t(list);
    record[9] = uint8_t(user);
    record[16] = 1;
    return record;
}

class KyRunMissionLevelEndTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        for (int32_t i = 0; i < 2; ++i)
        {
            m_profile[i].SetValid(true);
            m_user[i].m_profile = &m_profile[i];
            m_user[i].m_local = true;
            m_users.m_users[i] = &m_user[i];
        }
        KyGameServices::Get().m_userManager = &m_users;
    }
    void TearDown() override
    {
        KyGameServices::Get().m_userManager = nullptr;
        for (int32_t i = 0; i < 2; ++i)
            m_users.m_users[i] = nullptr;
        EntityFixture::TearDown();
    }
    // Puts a gun (or a heart) into a collected-item list of a profile.
    KyInventoryItem Collect(int32_t user, int32_t list, bool heart = false)
    {
        KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(&m_profile[user], list);
        KyInventoryItem item;
        if (heart)
            item.InitPickupItem(KyLootPickupItemData(), 1);
        else
            item.InitGun(KyInventoryItem::kGun, "blaster");
        item.SetUniqueId(int32_t(items->NextItemId()));
        if (heart)
            items->AddHeartPickup(item);
        else
            items->AddGun(item);
        return item;
    }

    KyGameUserManagerBase m_users;
    KyGameUser m_user[2];
    KyGameUserProfile m_profile[2];
};

TEST_F(KyRunMissionLevelEndTest, UnsecuredItemsAreTheMostOneLocalPlayerStillHolds)
{
    std::vector<KyLevelLostItemRecord> lost;
    lost.push_back(LostRecord(Collect(0, 0), 0, 0));
    Collect(0, 0);
    for (int i = 0; i < 3; ++i)
        Collect(1, 0);
    // The same item named for another list or user is not this one.
    const KyInventoryItem kept = Collect(1, 2);
    lost.push_back(LostRecord(kept, 1, 1));
    lost.push_back(LostRecord(kept, 2, 0));
    Collect(1, 2, true);  // hearts do not count
    lost.push_back(LostRecord(Collect(0, 2), 2, 0));
    uint32_t first = 99, third = 99;
    KyRunMissionLevelEnd::CountCollectedItemsNotInLostList(&m_users, lost, first, third);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(third, 1u);

    // A remote player's lists are its own machine's to count.
    m_user[1].m_local = false;
    KyRunMissionLevelEnd::CountCollectedItemsNotInLostList(&m_users, lost, first, third);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(third, 0u);
}

TEST_F(KyRunMissionLevelEndTest, WithoutARecordedLevelNoStatisticsChange)
{
    KyMetricsManager metrics(&m_users);
    LevelOutcome outcome;
    outcome.seconds = 60;
    outcome.completed = true;
    EXPECT_FALSE(KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(&m_users, &metrics, {}, outcome));
    EXPECT_EQ(m_log.Count("Skipping mission stats and mission objective for this level"), 1);
    EXPECT_EQ(m_profile[0].m_currentMissionStats.levelsCompleted, 0u);
    EXPECT_EQ(m_profile[0].m_currentMissionStats.totalLevelTime, 0);
}

TEST_F(KyRunMissionLevelEndTest, ALevelAddsIntoTheMissionTheRunAndTheLifetime)
{
    KyMetricsManager metrics(&m_users);
    metrics.BeginLevel(false, false, 0, {});
    ASSERT_TRUE(metrics.GetCurrentLevel().uuid.IsValid());
    KyPlayerMetrics* player = metrics.GetPlayerStats(1);
    ASSERT_NE(player, nullptr);
    player->uuid.Create();
    player->killsSource3 = 4;
    player->killsSource126 = 1;
    player->damageTaken = 30.0f;
    player->deathIds = {7, 8};
    player->killsByEnemyType[0x55u] = 3;
    m_profile[1].m_lifetimeStats.killsByEnemyGroup[0x55u] = 2;
    std::vector<KyLevelLostItemRecord> lost{LostRecord(Collect(1, 1), 1, 1), LostRecord(Collect(1, 3), 3, 1)};

    LevelOutcome won;
    won.seconds = 90;
    won.currency = 250;
    won.completed = true;
    ASSERT_TRUE(KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(&m_users, &metrics, lost, won));
    for (const KyMissionStats* stats : {&m_profile[1].m_currentMissionStats, &m_profile[1].m_runMissionStats})
    {
        EXPECT_EQ(stats->kills, 5u);
        EXPECT_EQ(stats->deaths, 2u);
        EXPECT_EQ(stats->totalLevelTime, 90);
        EXPECT_EQ(stats->currency, 250u);
        EXPECT_EQ(stats->levelsCompleted, 1u);
        EXPECT_EQ(stats->lootLost, 1u);
        EXPECT_EQ(stats->specialLootLost, 1u);
        EXPECT_FLOAT_EQ(stats->damageTaken, 30.0f);
    }
    EXPECT_EQ(m_profile[0].m_currentMissionStats.kills, 0u) << "a player without metrics adds only the level";
    EXPECT_EQ(m_profile[0].m_currentMissionStats.levelsCompleted, 1u);
    const KyLifetimeStats& lifetime = m_profile[1].m_lifetimeStats;
    EXPECT_EQ(lifetime.nonTutorialDeaths, 2u);
    EXPECT_EQ(lifetime.totalCurrency, 250u);
    EXPECT_EQ(lifetime.killsByEnemyGroup.at(0x55u), 5u);
    EXPECT_FLOAT_EQ(lifetime.bestLevel.leastDamageTaken, 30.0f);

    LevelOutcome lostLevel;
    lostLevel.seconds = 20;
    lostLevel.lostCurrency = 40;
    ASSERT_TRUE(KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(&m_users, &metrics, {}, lostLevel));
    EXPECT_EQ(m_profile[1].m_currentMissionStats.levelsFailed, 1u);
    EXPECT_EQ(m_profile[1].m_currentMissionStats.currencyLostOnFailure, 40u);
    EXPECT_EQ(m_profile[1].m_lifetimeStats.totalCurrencyLostOnFailure, 40u);
    EXPECT_FLOAT_EQ(m_profile[1].m_lifetimeStats.bestLevel.longestTime, 90.0f);
}

TEST_F(KyRunMissionLevelEndTest, BoostsAndMetEnemiesReachEveryProfileOnce)
{
    KyMissionData mission;
    KyLevelModifier boost;
    boost.statId = KyHash::Compute("missionboost");
    boost.instanceName = "missionboostpickup_plus5crit";
    KyLevelModifier other;
    other.statId = KyHash::Compute("alienbuff");
    other.instanceName = "tough";
    mission.levelModifiers = {boost, other, boost};
    const std::vector<uint32_t> boosts = KyRunMissionLevelEnd::CollectMissionBoosts(mission);
    ASSERT_EQ(boosts.size(), 2u);
    EXPECT_EQ(boosts[0], KyHash::Compute("missionboostpickup_plus5crit"));
    KyRunMissionLevelEnd::ApplyMissionBoostsForCurrentUsers(boosts);
    for (const KyGameUserProfile& profile : m_profile)
        EXPECT_EQ(profile.GetNodeMapInfo().GetActiveMissionBoosts(),
                  std::vector<uint32_t>{KyHash::Compute("missionboostpickup_plus5crit")});

    m_profile[0].SetDirty(false);
    KyRunMissionLevelEnd::AddGuideEnemiesForCurrentUsers({0x11u, 0x22u});
    EXPECT_TRUE(m_profile[0].IsDirty());
    m_profile[0].SetDirty(false);
    KyRunMissionLevelEnd::AddGuideEnemiesForCurrentUsers({0x22u});
    EXPECT_FALSE(m_profile[0].IsDirty()) << "an enemy already in the guide adds nothing";
    EXPECT_EQ(m_profile[1].GetGuideProgress().GetItemState(KyHash::Compute("enemies"), 0x11u), 1);
}

TEST_F(KyRunMissionLevelEndTest, TheLevelsCompletedObjectivesReplaceThoseEveryProfileKept)
{
    m_profile[0].GetNodeMapInfo().m_prevCompletedObjectives = {0x1u, 0x2u};
    m_profile[0].SetDirty(false);
    KyRunMissionLevelEnd::SetCompletedObjectivesForCurrentUsers({0x33u});
    for (const KyGameUserProfile& profile : m_profile)
        EXPECT_EQ(profile.GetNodeMapInfo().m_prevCompletedObjectives, std::vector<uint32_t>{0x33u});
    EXPECT_TRUE(m_profile[0].IsDirty());
    // Without an objective manager the level completed nothing.
    EXPECT_TRUE(KyObjectiveQueries::GetCompletedObjectives().empty());
}
}  // namespace
