// A level's end in the players' profiles: the items they still hold after
// the level's losses, the level's statistics, the boosts and the enemies
// they met.
#include <gtest/gtest.h>

#include "game/objective/KyObjectiveQueries.h"

#include <bit>
#include <cstring>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyGameServices.h"
#include "game/flow/KyRunMissionLevelEnd.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionMessages.h"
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

// Lays the record out byte by byte: bytes 0 to 3 hold the item's unique id and 4 to 7 its kind,
// both low byte first, then the list and the user as one byte each. The id 0x01020304 becomes 04
// 03 02 01. These bytes must agree with what the level-end functions read, or no collected item
// would match its record.
KyLevelLostItemRecord LostRecord(const KyInventoryItem& item, int32_t list, int32_t user)
{
    // The empty braces zero the record, so the bytes that are not written below are 0 rather than
    // leftover stack contents.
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

// Gives each test two local users with valid profiles, listed in one user manager. The tests reach
// it in two ways: some functions take the manager as an argument, while the ForCurrentUsers ones
// get none and depend on the manager set in KyGameServices.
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
    // Undoes SetUp's links while the members still exist. The service pointer outlives the
    // fixture, so leaving it set would hand the next test a destroyed manager.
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
        // The item goes into the chosen list of that user's own profile, and a copy is returned so
        // that a test can build a lost record from the same id and kind.
        KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(&m_profile[user], list);
        KyInventoryItem item;
        if (heart)
            item.InitPickupItem(KyLootPickupItemData(), 1);
        else
            item.InitGun(KyInventoryItem::kGun, "blaster");
        // The id must be set before the item is added: the list would otherwise hold an item whose
        // id differs from the one in the returned copy, and LostRecord could not name it.
        item.SetUniqueId(int32_t(items->NextItemId()));
        if (heart)
            items->AddHeartPickup(item);
        else
            items->AddGun(item);
        return item;
    }

    // Members are destroyed in reverse order, so the manager goes last, after the users and
    // profiles it points to. TearDown therefore empties its slots first.
    KyGameUserManagerBase m_users;
    KyGameUser m_user[2];
    KyGameUserProfile m_profile[2];
};

// The result for a list is the largest count of one player, not the sum over the party. In list 0,
// user 0 holds 2 items less 1 lost and user 1 holds 3, which gives 3. In list 2, user 0's only
// item is lost and user 1 keeps one gun, which gives 1.
TEST_F(KyRunMissionLevelEndTest, UnsecuredItemsAreTheMostOneLocalPlayerStillHolds)
{
    std::vector<KyLevelLostItemRecord> lost;
    lost.push_back(LostRecord(Collect(0, 0), 0, 0));
    Collect(0, 0);
    for (int i = 0; i < 3; ++i)
        Collect(1, 0);
    // The same item named for another list or user is not this one.
    const KyInventoryItem kept = Collect(1, 2);
    // Both records carry the id and kind of the kept gun, but the first names list 1 and the
    // second user 0. Only a match of list and user as well would take the gun off user 1's count.
    lost.push_back(LostRecord(kept, 1, 1));
    lost.push_back(LostRecord(kept, 2, 0));
    Collect(1, 2, true);  // hearts do not count
    lost.push_back(LostRecord(Collect(0, 2), 2, 0));
    // Starting at 99 shows that the function overwrites its outputs instead of adding to them or
    // only raising them.
    uint32_t first = 99, third = 99;
    KyRunMissionLevelEnd::CountCollectedItemsNotInLostList(&m_users, lost, first, third);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(third, 1u);

    // A remote player's lists are its own machine's to count.
    m_user[1].m_local = false;
    KyRunMissionLevelEnd::CountCollectedItemsNotInLostList(&m_users, lost, first, third);
    // With user 1 left out, user 0 alone decides: 2 - 1 = 1 in list 0 and 1 - 1 = 0 in list 2. The
    // earlier results 3 and 1 do not linger in the outputs.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(third, 0u);
}

TEST_F(KyRunMissionLevelEndTest, WithoutARecordedLevelNoStatisticsChange)
{
    KyMetricsManager metrics(&m_users);
    LevelOutcome outcome;
    outcome.seconds = 60;
    outcome.completed = true;
    // BeginLevel was not called, so there is no current level to record. The function then returns
    // false, logs once and leaves the profiles alone, even though the outcome says the level was
    // completed.
    EXPECT_FALSE(KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(&m_users, &metrics, {}, outcome));
    EXPECT_EQ(m_log.Count("Skipping mission stats and mission objective for this level"), 1);
    EXPECT_EQ(m_profile[0].m_currentMissionStats.levelsCompleted, 0u);
    EXPECT_EQ(m_profile[0].m_currentMissionStats.totalLevelTime, 0);
}

TEST_F(KyRunMissionLevelEndTest, ALevelAddsIntoTheMissionTheRunAndTheLifetime)
{
    KyMetricsManager metrics(&m_users);
    // BeginLevel gives the current level its valid uuid, without which the update below would be
    // skipped, as in the test before.
    metrics.BeginLevel(false, false, 0, {});
    ASSERT_TRUE(metrics.GetCurrentLevel().uuid.IsValid());
    KyPlayerMetrics* player = metrics.GetPlayerStats(1);
    ASSERT_NE(player, nullptr);
    // Creating the uuid is what marks user 1's metrics as those of a real player. User 0's are
    // left without one, and the checks below expect only the level itself to be counted for that
    // user.
    player->uuid.Create();
    // Kills are kept per source and summed at the level's end: 4 + 1 = 5. Deaths are counted as
    // the number of entries in deathIds, here 2, whatever their values.
    player->killsSource3 = 4;
    player->killsSource126 = 1;
    player->damageTaken = 30.0f;
    player->deathIds = {7, 8};
    player->killsByEnemyType[0x55u] = 3;
    // The lifetime count already stands at 2 for this key, so the 3 kills of this level must bring
    // it to 5. A result of 3 would mean that the old count was replaced.
    m_profile[1].m_lifetimeStats.killsByEnemyGroup[0x55u] = 2;
    // One lost item is in list 1 and one in list 3. They are counted apart, one each in lootLost
    // and specialLootLost, rather than as 2 in a single figure.
    std::vector<KyLevelLostItemRecord> lost{LostRecord(Collect(1, 1), 1, 1), LostRecord(Collect(1, 3), 3, 1)};

    LevelOutcome won;
    won.seconds = 90;
    won.currency = 250;
    won.completed = true;
    ASSERT_TRUE(KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(&m_users, &metrics, lost, won));
    // The mission's and the run's records receive the same figures from the level, so one set of
    // checks serves both. They differ only in the level count and time below.
    for (const KyMissionStats* stats : {&m_profile[1].m_currentMissionStats, &m_profile[1].m_runMissionStats})
    {
        EXPECT_EQ(stats->kills, 5u);
        EXPECT_EQ(stats->deaths, 2u);
        EXPECT_EQ(stats->currency, 250u);
        EXPECT_EQ(stats->lootLost, 1u);
        EXPECT_EQ(stats->specialLootLost, 1u);
        EXPECT_FLOAT_EQ(stats->damageTaken, 30.0f);
    }
    // The run record counts the level and its time here; the mission record's
    // are counted by the mission statistics handler at the results' start.
    EXPECT_EQ(m_profile[1].m_runMissionStats.totalLevelTime, 90);
    EXPECT_EQ(m_profile[1].m_runMissionStats.levelsCompleted, 1u);
    EXPECT_EQ(m_profile[1].m_currentMissionStats.totalLevelTime, 0);
    EXPECT_EQ(m_profile[1].m_currentMissionStats.levelsCompleted, 0u);
    EXPECT_EQ(m_profile[0].m_currentMissionStats.kills, 0u) << "a player without metrics adds only the level";
    EXPECT_EQ(m_profile[0].m_runMissionStats.levelsCompleted, 1u);
    const KyLifetimeStats& lifetime = m_profile[1].m_lifetimeStats;
    EXPECT_EQ(lifetime.nonTutorialDeaths, 2u);
    EXPECT_EQ(lifetime.totalCurrency, 250u);
    EXPECT_EQ(lifetime.killsByEnemyGroup.at(0x55u), 5u);
    EXPECT_FLOAT_EQ(lifetime.bestLevel.leastDamageTaken, 30.0f);

    // The outcome is left not completed, so this counts as a failed level. The metrics are not
    // begun anew, which means the kills and deaths are added a second time; the checks below
    // therefore look only at the failure figures and the best level.
    LevelOutcome lostLevel;
    lostLevel.seconds = 20;
    lostLevel.lostCurrency = 40;
    ASSERT_TRUE(KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(&m_users, &metrics, {}, lostLevel));
    EXPECT_EQ(m_profile[1].m_runMissionStats.levelsFailed, 1u);
    EXPECT_EQ(m_profile[1].m_currentMissionStats.levelsFailed, 0u);
    EXPECT_EQ(m_profile[1].m_currentMissionStats.currencyLostOnFailure, 40u);
    EXPECT_EQ(m_profile[1].m_lifetimeStats.totalCurrencyLostOnFailure, 40u);
    // The failed level took 20 seconds, so the longest time stays at the 90 of the level won
    // before.
    EXPECT_FLOAT_EQ(m_profile[1].m_lifetimeStats.bestLevel.longestTime, 90.0f);
}

// The moves the metrics count as the character makes them (its rolls, the
// bullets it rolls through, its relic uses and the time it digs) reach the
// mission's, the run's and the lifetime's records when the level ends, lost
// or won, and add up over two levels.
TEST_F(KyRunMissionLevelEndTest, TheLevelsRollsAndDodgedBulletsReachTheMissionsRecords)
{
    KyMetricsManager metrics(&m_users);
    metrics.BeginLevel(false, false, 0, {});
    KyPlayerMetrics* player = metrics.GetPlayerStats(1);
    ASSERT_NE(player, nullptr);
    player->uuid.Create();
    // Sends the metrics the message a character's move would send, once per repetition, with the
    // player's slot as its argument. This way the test covers the counting by HandleMessage as
    // well as the transfer at the level's end.
    const auto report = [&](const char* name, int32_t slot, int32_t times) {
        for (int32_t n = 0; n < times; ++n)
        {
            KyEntityMessage message(KyHash::Compute(name));
            message.SetArgument(slot);
            message.SetResult<unsigned int>(0u);
            metrics.HandleMessage(message);
        }
    };
    report("PlayerStatsRoll", 1, 15);
    report("PlayerStatsBulletDodged", 1, 3);
    report("PlayerStatsRoll", 0, 2);  // another player's rolls are not this one's
    // These two are written straight into the metrics, without a message, so only their transfer
    // is tested. The relic uses appear as mutationsActivated in the mission's records and as
    // abilities in the lifetime's.
    player->abilitiesActivated = 2;
    player->digTime = 4.5f;
    LevelOutcome lostLevel;
    lostLevel.seconds = 30;
    ASSERT_TRUE(KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(&m_users, &metrics, {}, lostLevel));
    for (const KyMissionStats* stats : {&m_profile[1].m_currentMissionStats, &m_profile[1].m_runMissionStats})
    {
        EXPECT_EQ(stats->rolls, 15u);
        EXPECT_EQ(stats->bulletsDodged, 3u);
        EXPECT_EQ(stats->mutationsActivated, 2u);
        EXPECT_FLOAT_EQ(stats->digTime, 4.5f);
    }
    EXPECT_EQ(m_profile[1].m_lifetimeStats.rolls, 15u);
    EXPECT_EQ(m_profile[1].m_lifetimeStats.bulletsDodged, 3u);
    EXPECT_EQ(m_profile[1].m_lifetimeStats.abilities, 2u);

    // The next level's record starts anew (as a seated player's does) and
    // adds to the mission.
    metrics.BeginLevel(false, false, 0, {});
    *player = KyPlayerMetrics();
    // Assigning a fresh record wiped the uuid too, so it has to be created again before the
    // player's figures count.
    player->uuid.Create();
    report("PlayerStatsRoll", 1, 5);
    LevelOutcome won;
    won.seconds = 40;
    won.completed = true;
    ASSERT_TRUE(KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(&m_users, &metrics, {}, won));
    // The sums over both levels: 15 + 5 = 20 rolls, and 3 + 0 = 3 dodged bullets. Had the first
    // level's rolls stayed in the metrics, the result would be 35.
    EXPECT_EQ(m_profile[1].m_currentMissionStats.rolls, 20u);
    EXPECT_EQ(m_profile[1].m_currentMissionStats.bulletsDodged, 3u);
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
    // Only modifiers whose statId is the hash of "missionboost" are collected, each as the hash of
    // its instanceName. The boost is listed twice and stays twice in the result, so the size is 2;
    // the repetition is dropped only when the boosts are applied to a profile.
    mission.levelModifiers = {boost, other, boost};
    const std::vector<uint32_t> boosts = KyRunMissionLevelEnd::CollectMissionBoosts(mission);
    ASSERT_EQ(boosts.size(), 2u);
    EXPECT_EQ(boosts[0], KyHash::Compute("missionboostpickup_plus5crit"));
    KyRunMissionLevelEnd::ApplyMissionBoostsForCurrentUsers(boosts);
    for (const KyGameUserProfile& profile : m_profile)
        EXPECT_EQ(profile.GetNodeMapInfo().GetActiveMissionBoosts(),
                  std::vector<uint32_t>{KyHash::Compute("missionboostpickup_plus5crit")});

    // The dirty mark is cleared before each step, so that the check after it speaks for that step
    // alone and not for earlier changes.
    m_profile[0].SetDirty(false);
    KyRunMissionLevelEnd::AddGuideEnemiesForCurrentUsers({0x11u, 0x22u});
    EXPECT_TRUE(m_profile[0].IsDirty());
    m_profile[0].SetDirty(false);
    KyRunMissionLevelEnd::AddGuideEnemiesForCurrentUsers({0x22u});
    EXPECT_FALSE(m_profile[0].IsDirty()) << "an enemy already in the guide adds nothing";
    EXPECT_EQ(m_profile[1].GetGuideProgress().GetItemState(KyHash::Compute("enemy"), 0x11u), 1);
}

TEST_F(KyRunMissionLevelEndTest, TheLevelsCompletedObjectivesReplaceThoseEveryProfileKept)
{
    m_profile[0].GetNodeMapInfo().m_prevCompletedObjectives = {0x1u, 0x2u};
    m_profile[0].SetDirty(false);
    // The new list takes the place of the old one: 0x1 and 0x2 are gone from profile 0, and
    // profile 1, which had none, gets the same single entry.
    KyRunMissionLevelEnd::SetCompletedObjectivesForCurrentUsers({0x33u});
    for (const KyGameUserProfile& profile : m_profile)
        EXPECT_EQ(profile.GetNodeMapInfo().m_prevCompletedObjectives, std::vector<uint32_t>{0x33u});
    EXPECT_TRUE(m_profile[0].IsDirty());
    // Without an objective manager the level completed nothing.
    EXPECT_TRUE(KyObjectiveQueries::GetCompletedObjectives().empty());
}
// The party's deciles 1..10 times step, for every level kind.
KyAveragePlayerMetrics PartyOfDeciles(float step)
{
    // Each list gets the same ten rising values, so the percentiles come out alike whichever level
    // kind's lists are read. With a step of 10 they run 10, 20 and so on up to 100.
    KyAveragePlayerMetrics party;
    for (std::vector<float>* list :
         {&party.DecileDmg, &party.DecileDmgToBoss, &party.DecileDmgInBonus, &party.DecileDmgInCheckpoint,
          &party.DecileKills, &party.DecileKillsInHq, &party.DecileKillsInBonus, &party.DecileKillsInCheckpoint,
          &party.DecileDmgTaken, &party.DecileDmgTakenInHq, &party.DecileDmgTakenInBonus,
          &party.DecileDmgTakenInCheckpoint})
        for (int i = 1; i <= 10; ++i)
            list->push_back(step * float(i));
    return party;
}

TEST_F(KyRunMissionLevelEndTest, OnlyABetterGradeIsANewBestOfItsLevelKind)
{
    KyMetricsManager metrics(&m_users);
    KyPlayerMetrics* player = metrics.GetPlayerStats(1);
    ASSERT_NE(player, nullptr);
    player->uuid.Create();
    // A bonus level against deciles 10..100: the kills' percentile 66, the
    // damage's 38, one objective scale step (0 completed + 1 of 0..6) 16.
    player->killsSource3 = 70;
    player->damageSource126 = 45.0f;
    player->damageTaken = 85.0f;
    player->deathIds = {1, 2, 3};
    const KyAveragePlayerMetrics party = PartyOfDeciles(10.0f);
    // The three grades will be 66, 38 and 16 against stored bests of 0, 38 and 1. The first and
    // third are higher and replace the old ones; the second is only equal and must neither raise
    // its flag nor count as a change.
    m_profile[1].m_bestLevelGrades[KyRunMissionLevelEnd::kGradeBonus][1] = 38;  // equal: not a new best
    m_profile[1].m_bestLevelGrades[KyRunMissionLevelEnd::kGradeBonus][2] = 1;
    m_profile[1].SetDirty(false);
    KyPostLevelStatsData stats;
    // Byte 100 is the first of the twelve flags and does not belong to a bonus level. It must be
    // back at 0 afterwards, which shows that the flags are cleared before new ones are set.
    stats.statBlocks[1].bytes[100] = 1;  // what a former level left goes
    KyRunMissionLevelEnd::UpdateProfileBestGrades(&m_users, &metrics, false, true, true, &party, stats);
    const KyPostLevelStatsData::StatBlock& block = stats.statBlocks[1];
    EXPECT_EQ(block.GetWord(0), 3u);
    EXPECT_EQ(block.GetWord(1), 66u);
    EXPECT_EQ(block.GetWord(2), 38u);
    EXPECT_EQ(block.GetWord(3), 16u);
    EXPECT_NE(block.GetWord(4), 0u) << "the grade values follow the percentiles";
    // A bonus level (bonus wins over checkpoint): flags 6-8.
    for (int32_t flag = 0; flag < 12; ++flag)
        EXPECT_EQ(block.bytes[100 + flag], (flag == 6 || flag == 8) ? 1 : 0) << "flag " << flag;
    EXPECT_EQ(m_profile[1].m_bestLevelGrades[KyRunMissionLevelEnd::kGradeBonus][0], 66u);
    EXPECT_EQ(m_profile[1].m_bestLevelGrades[KyRunMissionLevelEnd::kGradeBonus][1], 38u);
    EXPECT_EQ(m_profile[1].m_bestLevelGrades[KyRunMissionLevelEnd::kGradeBonus][2], 16u);
    // The bests are kept per level kind, so a bonus level leaves the standard ones untouched.
    EXPECT_EQ(m_profile[1].m_bestLevelGrades[KyRunMissionLevelEnd::kGradeStandard][0], 0u);
    EXPECT_TRUE(m_profile[1].IsDirty());

    // The same level again beats nothing: no flag, no change.
    m_profile[1].SetDirty(false);
    // The stored bests now equal the grades of this level. Comparing with "not lower" instead of
    // "higher" would raise flags and mark the profile dirty here.
    KyRunMissionLevelEnd::UpdateProfileBestGrades(&m_users, &metrics, false, true, false, &party, stats);
    for (int32_t flag = 0; flag < 12; ++flag)
        EXPECT_EQ(stats.statBlocks[1].bytes[100 + flag], 0) << "flag " << flag;
    EXPECT_FALSE(m_profile[1].IsDirty());

    // A player without statistics is graded 0 and keeps its bests.
    EXPECT_EQ(stats.statBlocks[0].GetWord(1), 0u);
    EXPECT_EQ(stats.statBlocks[0].GetWord(0), 0u);
    // When several kinds apply, headquarters goes before bonus, bonus before checkpoint, and
    // standard is what remains when none is set.
    EXPECT_EQ(KyRunMissionLevelEnd::ChooseBestGradeKind(true, true, true), KyRunMissionLevelEnd::kGradeHeadquarters);
    EXPECT_EQ(KyRunMissionLevelEnd::ChooseBestGradeKind(false, false, true), KyRunMissionLevelEnd::kGradeCheckpoint);
    EXPECT_EQ(KyRunMissionLevelEnd::ChooseBestGradeKind(false, false, false), KyRunMissionLevelEnd::kGradeStandard);
}

// The post-level record carries each player's figures and quirk metrics from
// the metrics; a user index without statistics stays zero and not present.
TEST_F(KyRunMissionLevelEndTest, ThePostLevelRecordCarriesEachPlayersFiguresAndQuirks)
{
    KyMetricsManager metrics(&m_users);
    KyPlayerMetrics* player = metrics.GetPlayerStats(1);
    ASSERT_NE(player, nullptr);
    player->uuid.Create();
    player->deathIds = {4, 5};
    // The record holds totals, so figures kept per source are summed: 2 + 3 = 5 kills, and 10.0 +
    // 2.5 = 12.5 damage.
    player->killsSource126 = 2;
    player->killsSource9 = 3;
    player->damageSource126 = 10.0f;
    player->damageOtherSources = 2.5f;
    player->damageTaken = 7.0f;
    player->damageToBosses = 4.0f;
    player->damageShielded = 1.5f;
    player->deflectAmount = 0.5f;
    player->lifestealHealing = 3.0f;
    player->replenishLifeHealing = 6.0f;
    player->extractionTime = 42.0f;
    player->ridingPlayerTime = 1.0f;
    player->ridingOtherTime = 2.0f;
    player->armorBreaks = 9;
    // The count needs more than 32 bits, so it is split over two words: 3 in the low one and 1 in
    // the high one. A smaller number would not reveal a lost high word.
    player->coinsCollected = 0x100000003ull;
    player->dives = 11;
    player->revived = 2;
    player->aliveTime = 80.0f;
    player->lowHealthTime = 12.0f;
    KyQuirkMetrics* totals = metrics.GetQuirkMetrics(1);
    ASSERT_NE(totals, nullptr);
    *totals = KyQuirkMetrics{0.25f, 0.5f, 8.0f, 16.0f};

    // User 1's character was created dead.
    auto* character = new KyEntity();
    // Stands in for the character's own component. It answers the one query with true and leaves
    // other messages unhandled, so the flag in the record can only come from this answer.
    auto* answer = new KyEntityTest::RecordingComponent("character", 0);
    answer->m_onMessage = [](KyEntityMessage& message)
    {
        if (message.GetId() != KyHash::Compute("QueryCharacterDeadFromCreation"))
            return kMsgResultNotHandled;
        message.SetArgument(true);
        return kMsgResultHandled;
    };
    character->AddComponent(answer);
    // Registering the character and giving it slot 1 ties it to user 1, so that the fill below can
    // find whom to ask.
    KyGameEntityUtils::RegisterPlayerCharacter(character->GetHandle());
    KyGameEntityUtils::SetPlayerCharacterSlot(character->GetHandle(), 1);

    KyPostLevelStatsData stats;
    stats.entries[0].words[5] = 99;  // what a former level left goes
    stats.quirks[0].bytes[0] = 1;
    KyRunMissionLevelEnd::FillPostLevelPlayerRecords(&metrics, stats);
    // The registry is global. It is cleared right after the fill, before the checks, so a failing
    // ASSERT cannot leave this character to later tests.
    KyGameEntityUtils::ClearPlayerCharacters();

    // Float figures lie in the 32-bit words as their raw bits, so they must be reinterpreted, not
    // converted: 12.5 is stored as 0x41480000.
    const auto f = [](uint32_t word) { return std::bit_cast<float>(word); };
    const uint32_t* words = stats.entries[1].words;
    EXPECT_EQ(words[0], 2u) << "deaths";
    EXPECT_EQ(words[1], 5u) << "kills";
    EXPECT_EQ(stats.entries[1].GetFlag(), 1) << "created dead";
    EXPECT_FLOAT_EQ(f(words[3]), 12.5f);
    EXPECT_FLOAT_EQ(f(words[4]), 7.0f);
    EXPECT_FLOAT_EQ(f(words[5]), 4.0f);
    EXPECT_FLOAT_EQ(f(words[6]), 1.5f);
    EXPECT_FLOAT_EQ(f(words[7]), 16.0f) << "the totals' fourth value";
    EXPECT_FLOAT_EQ(f(words[8]), 0.5f);
    EXPECT_FLOAT_EQ(f(words[9]), 0.25f) << "the totals' first value";
    EXPECT_FLOAT_EQ(f(words[10]), 3.0f);
    EXPECT_FLOAT_EQ(f(words[11]), 0.5f) << "the totals' second value";
    EXPECT_FLOAT_EQ(f(words[12]), 6.0f);
    EXPECT_FLOAT_EQ(f(words[13]), 8.0f) << "the totals' third value";

    const KyPostLevelStatsData::QuirkBlock& quirks = stats.quirks[1];
    // Byte 0 marks the player as present and is apart from the words: GetWord(0) holds the
    // extraction time although this byte is 1.
    EXPECT_EQ(quirks.bytes[0], 1);
    EXPECT_FLOAT_EQ(f(quirks.GetWord(0)), 42.0f);
    EXPECT_FLOAT_EQ(f(quirks.GetWord(2)), 3.0f) << "riding on a player's alien and on any other";
    EXPECT_EQ(quirks.GetWord(7), 9u);
    EXPECT_EQ(quirks.GetWord(9), 3u) << "coins, low word";
    EXPECT_EQ(quirks.GetWord(10), 1u) << "coins, high word";
    EXPECT_EQ(quirks.GetWord(11), 11u);
    EXPECT_EQ(quirks.GetWord(16), 2u);
    EXPECT_FLOAT_EQ(f(quirks.GetWord(17)), 80.0f);
    EXPECT_FLOAT_EQ(f(quirks.GetWord(18)), 12.0f);

    // User 0 has no statistics, so its entry must be all zero, including word 5, which was set to
    // 99 before the fill. The same goes for its present mark.
    for (const uint32_t word : stats.entries[0].words)
        EXPECT_EQ(word, 0u);
    EXPECT_EQ(stats.quirks[0].bytes[0], 0);
    EXPECT_EQ(stats.quirks[0].GetWord(0), 0u);

    // The figures travel to the other machines in 181 and 183 as they are.
    uint8_t message[KyRunMissionMessages::kPlayerStatsSize];
    KyRunMissionMessages::WritePlayerStats(1, stats, message);
    KyPostLevelStatsData received;
    uint8_t index = 0;
    // The message names its player itself: the reader puts the figures into that player's entry of
    // the receiving record and gives the index back through the last argument.
    ASSERT_TRUE(KyRunMissionMessages::ReadPlayerStats(message, received, index));
    EXPECT_EQ(received.entries[1].words[1], 5u);
    EXPECT_EQ(received.entries[1].GetFlag(), 1);
    EXPECT_FLOAT_EQ(f(received.entries[1].words[13]), 8.0f);
    uint8_t quirkMessage[KyRunMissionMessages::kQuirkMetricsSize];
    KyRunMissionMessages::WriteQuirkMetrics(1, stats, quirkMessage);
    // The quirks travel in a message of their own and are read into the same receiving record. The
    // high coin word arriving as 1 shows that the count travels in full.
    ASSERT_TRUE(KyRunMissionMessages::ReadQuirkMetrics(quirkMessage, received, index));
    EXPECT_EQ(received.quirks[1].bytes[0], 1);
    EXPECT_EQ(received.quirks[1].GetWord(10), 1u);
    EXPECT_FLOAT_EQ(f(received.quirks[1].GetWord(18)), 12.0f);
}

TEST_F(KyRunMissionLevelEndTest, TheLevelsGradesMoveTheLastOnesToThePreviousForLocalUsersOnly)
{
    KyPostLevelStatsData stats;
    // Fills the three grade words of each user with distinct values: 10, 11, 12 for user 0 and 20,
    // 21, 22 for user 1, so a mixed-up user or grade would show.
    for (int32_t user = 0; user < 2; ++user)
        for (int32_t g = 0; g < 3; ++g)
            stats.statBlocks[user].SetWord(1 + g, uint32_t(10 * (user + 1) + g));
    m_profile[0].m_lastLevelGrades[0] = 5;
    m_profile[1].m_lastLevelGrades[0] = 6;
    m_user[1].m_local = false;  // a remote player's profile is its own machine's
    // For user 0 the last grade 5 moves to the previous ones and 10 takes its place. The order
    // matters: writing the new grade first would lose the 5.
    KyRunMissionLevelEnd::RecordLevelGradesForLocalUsers(&m_users, stats, KyPostLevelStatsData::kUsers);
    EXPECT_EQ(m_profile[0].m_previousLevelGrades[0], 5u);
    EXPECT_EQ(m_profile[0].m_lastLevelGrades[0], 10u);
    EXPECT_EQ(m_profile[0].m_lastLevelGrades[2], 12u);
    EXPECT_EQ(m_profile[1].m_lastLevelGrades[0], 6u);
    EXPECT_EQ(m_profile[1].m_previousLevelGrades[0], 0u);

    // Only user indices below the count are recorded.
    m_user[1].m_local = true;
    // Each call moves the grades along, even with the same statistics: user 0's previous grade is
    // now 10 and the 5 is gone. The function must therefore run once per level.
    KyRunMissionLevelEnd::RecordLevelGradesForLocalUsers(&m_users, stats, 1);
    EXPECT_EQ(m_profile[1].m_lastLevelGrades[0], 6u);
    EXPECT_EQ(m_profile[0].m_previousLevelGrades[0], 10u);
}
// The party's figure follows the level's kind in the best grades' order
// (headquarters, bonus, checkpoint, else standard); none without a party.
TEST(KyRunMissionLevelEndPicks, ThePartyScoreIsTheAverageOfTheLevelsKind)
{
    // Four different values, so each result tells which field it was taken from. They are passed
    // on without arithmetic, which is why an exact comparison of floats is enough.
    KyAveragePlayerMetrics party;
    party.AvgLevelTimeNormal = 1.0f;
    party.AvgLevelTimeBonus = 2.0f;
    party.AvgLevelTimeHQ = 3.0f;
    party.AvgLevelTimeCheckpoint = 4.0f;
    struct Case
    {
        bool hq, bonus, checkpoint;
        float expected;
    } const cases[] = {
        {false, false, false, 1.0f}, {true, false, false, 3.0f}, {false, true, false, 2.0f},
        {false, false, true, 4.0f},  {true, true, true, 3.0f},   {false, true, true, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hq << c.bonus << c.checkpoint);
        EXPECT_EQ(KyRunMissionLevelEnd::PickPartyScore(&party, c.hq, c.bonus, c.checkpoint), c.expected);
    }
    // A missing party gives 0 whatever the level kind, so callers may pass null.
    EXPECT_EQ(KyRunMissionLevelEnd::PickPartyScore(nullptr, true, false, false), 0.0f);
}

// After an extraction the screens show the level's own background; a failed
// level shows the game-over, the boss's own after a boss-mission level.
TEST(KyRunMissionLevelEndPicks, TheBackgroundFollowsTheOutcomeAndTheBossMission)
{
    struct Case
    {
        bool failed, boss;
        const char* level;
        const char* expected;
    } const cases[] = {
        {false, false, "ui.postgame.bg.city", "ui.postgame.bg.city"},
        {false, true, "ui.postgame.bg.hq", "ui.postgame.bg.hq"},
        {false, false, nullptr, ""},
        {true, false, "ui.postgame.bg.city", "ui.postgame.bg.gameover"},
        {true, true, "ui.postgame.bg.hq", "ui.postgame.bg.gameover.grandma"},
    };
    // The boss mission matters only after a failure, and the level's own background only after a
    // success. A level without one gives an empty string, not null; EXPECT_STREQ tells the two
    // apart.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_STREQ(KyRunMissionLevelEnd::PickPostLevelBackground(c.failed, c.boss, c.level), c.expected);
    }
}
}  // namespace
