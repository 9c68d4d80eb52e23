/*
 * Exercises the functions that apply one change to the profiles of all or some current users:
 * currency, viewed flags, node maps, shop states, mission identity, scores and level time. Most
 * tests set up two profiles in the economy test world, call one function and compare both
 * profiles, because the shared state has to stay equal between players. Where the profiles differ
 * beforehand, profile 0 supplies the values that are copied to the other. The dirty flag is
 * cleared before a call where the test needs to see whether the call marks a profile for saving.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/data/KyMissionObjectiveDataManager.h"
#include "game/profile/KyEconomyTestWorld.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyNodeMapFigures.h"

namespace
{
using namespace KyGameUserProfileUtils;
using NodeMap = KyGameUserNodeMapInfo;

class KyProfileSessionUsersTest : public ::testing::Test
{
protected:
    KyEconomyTestWorld m_world{2};

    KyGameUserProfile& Profile(int32_t i = 0) { return m_world.Profile(i); }
    KyGameUserBase& User(int32_t i) { return *m_world.Users().m_users[i]; }
    // Both users carry a map of that seed, size 4 x 4, pending at (x, y).
    void GiveMaps(uint32_t seed, int32_t x, int32_t y)
    {
        // A failed ASSERT leaves just this helper, not the test that called it, so the test would
        // run on with the maps as they are.
        for (int32_t i = 0; i < 2; ++i)
        {
            NodeMap& map = Profile(i).GetNodeMapInfo();
            map.m_randSeed = seed;
            ASSERT_TRUE(map.SetSize(4, 4));
            map.m_pendingX = x;
            map.m_pendingY = y;
        }
    }
};

TEST_F(KyProfileSessionUsersTest, SpendingCountsWhatLeftTheBalance)
{
    struct Case
    {
        uint64_t balance, amount, left, spent;
    };
    // Spending more than the balance takes what is there: 100 - 250 ends at 0 with 100 counted. A
    // balance above the limit is also cut to 99999, but that cut is not counted as spent: 150000 -
    // 10 leaves 99999 and counts 10. Even an amount of 0 marks the profile dirty.
    for (const Case& c : {Case{100, 250, 0, 100}, Case{150000, 10, 99999, 10}, Case{500, 500, 0, 500},
                          Case{40, 0, 40, 0}})
    {
        Profile().m_currency = c.balance;
        Profile().m_lifetimeStats.currencySpent = 0;
        Profile().SetDirty(false);
        SpendCurrency(Profile(), c.amount, true);
        EXPECT_EQ(Profile().m_currency, c.left) << c.balance << " - " << c.amount;
        EXPECT_EQ(Profile().m_lifetimeStats.currencySpent, c.spent) << c.balance << " - " << c.amount;
        EXPECT_TRUE(Profile().IsDirty());
    }
    // The third argument decides whether the statistic is kept. The last case above left it at 0,
    // and it has to stay there.
    Profile().m_currency = 30;
    SpendCurrency(Profile(), 10, false);
    EXPECT_EQ(Profile().m_lifetimeStats.currencySpent, 0u);
}

TEST_F(KyProfileSessionUsersTest, SettersTouchTheirUsersAndTheirFlags)
{
    Profile(0).m_viewedFirstLevelVideo = 0;
    Profile(1).m_viewedFirstLevelVideo = 1;
    for (int32_t i = 0; i < 2; ++i)
        Profile(i).SetDirty(false);
    // The value 2 changes nothing in profile 0, not even its dirty flag. With 1, profile 0 changes
    // and becomes dirty, while profile 1 already holds 1 and stays clean, so an unchanged value
    // causes no save.
    SetViewedFirstLevelVideoForAllUsers(2);
    EXPECT_EQ(Profile(0).m_viewedFirstLevelVideo, 0);
    EXPECT_FALSE(Profile(0).IsDirty());
    SetViewedFirstLevelVideoForAllUsers(1);
    EXPECT_EQ(Profile(0).m_viewedFirstLevelVideo, 1);
    EXPECT_TRUE(Profile(0).IsDirty());
    EXPECT_FALSE(Profile(1).IsDirty());

    // A remote user is left alone when only local users are asked for.
    User(1).m_local = false;
    SetViewedBonusForUsers(3, true);
    EXPECT_EQ(Profile(0).m_viewedBonus, 3);
    EXPECT_EQ(Profile(1).m_viewedBonus, 0);

    // The table has one row of 28 numbers per player. In a row, index 1 is read as damage dealt
    // and index 3 as kills, hence 11 and 13 for player 0.
    const int32_t table[2 * 28] = {0, 11, 12, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 21, 22, 23};
    // User 1 is made local again, so the zero found in its history below comes from the count of 1
    // passed with the table and not from being remote.
    User(1).m_local = true;
    Profile(0).m_lifetimeStats.competitiveHistory[0].kills = 7;
    PushCompetitiveStatsHistory(table, 1);
    EXPECT_EQ(Profile(0).m_lifetimeStats.competitiveHistory[0].damageDealt, 11);
    EXPECT_EQ(Profile(0).m_lifetimeStats.competitiveHistory[0].kills, 13);
    // The new entry goes to the front and the older ones move back by one, which is why the 7
    // kills are now found at index 1.
    EXPECT_EQ(Profile(0).m_lifetimeStats.competitiveHistory[1].kills, 7);
    EXPECT_EQ(Profile(1).m_lifetimeStats.competitiveHistory[0].damageDealt, 0);

    // The second flag stands for the current mission and is false, so that count stays at 0 while
    // the lifetime and run counts go up by one.
    AddLockboxCounts(true, false, true);
    EXPECT_EQ(Profile(1).m_lifetimeStats.lockboxes, 1u);
    EXPECT_EQ(Profile(1).m_currentMissionStats.lockboxes, 0u);
    EXPECT_EQ(Profile(1).m_runMissionStats.lockboxes, 1u);
    EXPECT_EQ(GetPermutedUserSlot(0), 1);
    // A slot outside the range gives -1, which callers have to check before using it as an index.
    EXPECT_EQ(GetPermutedUserSlot(4), -1);
}

TEST_F(KyProfileSessionUsersTest, CommittingAPendingNodeMarksItsRowsVisited)
{
    GiveMaps(77, 1, 2);
    // Set on profile 0 alone, yet both maps list it as the recent objective afterwards: the commit
    // hands it to all local users.
    Profile(0).GetNodeMapInfo().SetPendingObjective(0x1234);
    ASSERT_TRUE(CommitPendingNodeForLocalUsers());
    for (int32_t i = 0; i < 2; ++i)
    {
        const NodeMap& map = Profile(i).GetNodeMapInfo();
        EXPECT_EQ(map.m_startX, 1);
        EXPECT_EQ(map.m_startY, 2);
        // Nodes are numbered x + y * width. The committed node (1, 2) is 1 + 2 * 4 = 9 and is
        // visited; its neighbour (2, 2) is 10 and is not, so the row of the node itself is not
        // filled.
        EXPECT_TRUE(map.IsVisited(1 + 2 * 4));
        EXPECT_FALSE(map.IsVisited(2 + 2 * 4));
        EXPECT_TRUE(map.IsVisited(3 + 1 * 4));  // every node of the rows below
        EXPECT_EQ(map.GetRecentObjective(0), 0x1234u);
        EXPECT_EQ(map.m_currentPatrolStep, 1u);
        EXPECT_TRUE(Profile(i).IsDirty());
    }

    // Off the grid the start still moves, but nothing is visited.
    GiveMaps(77, 9, 2);
    // Puts a fresh map in place of the committed one, so the visited count of 0 and the patrol
    // step of 1 below come from this commit alone. The pending x of 9 lies outside the width of 4.
    for (int32_t i = 0; i < 2; ++i)
        Profile(i).GetNodeMapInfo() = [&] {
            NodeMap map;
            map.m_randSeed = 77;
            map.SetSize(4, 4);
            map.m_pendingX = 9;
            map.m_pendingY = 2;
            return map;
        }();
    ASSERT_TRUE(CommitPendingNodeForLocalUsers());
    EXPECT_EQ(Profile(0).GetNodeMapInfo().m_startX, 9);
    EXPECT_EQ(Profile(0).GetNodeMapInfo().CountVisited(), 0);
    EXPECT_EQ(Profile(0).GetNodeMapInfo().m_currentPatrolStep, 1u);

    // Without a map nothing is committed.
    for (int32_t i = 0; i < 2; ++i)
        Profile(i).GetNodeMapInfo().m_randSeed = 0;
    // A seed of 0 means that there is no map, and both the commit and the lookup report failure
    // for it.
    NodeMap out;
    EXPECT_FALSE(CommitPendingNodeForLocalUsers());
    EXPECT_FALSE(GetLocalUserNodeMapInfo(out));
}

TEST_F(KyProfileSessionUsersTest, ShopItemStatesAdvanceByKind)
{
    GiveMaps(5, 0, 0);
    struct Case
    {
        uint8_t from;
        int32_t kind;
        uint8_t to;
    };
    // In these cases kind 0 moves to the next number, kind 1 to the next odd one (2 to 3, 3 to 5)
    // and kind 2 to the next even one (3 to 4, 4 to 6). The state is a byte and stops at 0xFF, so
    // it does not wrap round to 0.
    for (const Case& c : {Case{2, 1, 3}, Case{3, 1, 5}, Case{3, 2, 4}, Case{4, 2, 6}, Case{6, 0, 7}, Case{0xFF, 1, 0xFF},
                          Case{0xFE, 0, 0xFF}})
    {
        // The starting state is written to profile 0 alone, but the result is expected in both:
        // the advance reads one profile and stores the new state in all of them.
        Profile(0).GetNodeMapInfo().FindOrAddShopState(1, 1, true)->itemStates[2] = c.from;
        uint8_t state = 0;
        ASSERT_TRUE(AdvanceShopItemState(1, 1, 2, c.kind, state));
        EXPECT_EQ(state, c.to) << int(c.from) << " kind " << c.kind;
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(Profile(i).GetNodeMapInfo().FindShopState(1, 1)->itemStates[2], c.to);
    }
    uint8_t state = 0;
    // A negative kind is refused.
    EXPECT_FALSE(AdvanceShopItemState(1, 1, 2, -1, state));
    EXPECT_TRUE(NextUnflaggedShopItemState(5, state));
    EXPECT_EQ(state, 6);

    EXPECT_TRUE(AddPurchasedPaletteToCurrentUsers(1, 1, "duvev_red"));
    Profile(1).SetDirty(false);
    // Adding a palette that is already there succeeds without a second entry and without marking
    // the profile dirty. An empty name is refused.
    EXPECT_TRUE(AddPurchasedPaletteToCurrentUsers(1, 1, "duvev_red"));
    EXPECT_FALSE(Profile(1).IsDirty());
    EXPECT_EQ(Profile(1).GetNodeMapInfo().FindShopState(1, 1)->purchasedPalettes.size(), 1u);
    EXPECT_FALSE(AddPurchasedPaletteToCurrentUsers(1, 1, ""));
}

TEST_F(KyProfileSessionUsersTest, TheHostSeedFallsBackWithoutAHostProfile)
{
    // Two different cases without a usable seed: a host whose profile has no map gives 0, while a
    // missing user manager gives the fixed fallback value.
    EXPECT_EQ(GetHostNodeMapSeed(), 0u);
    GiveMaps(42, 0, 0);
    EXPECT_EQ(GetHostNodeMapSeed(), 42u);
    KyGameServices::Get().m_userManager = nullptr;
    EXPECT_EQ(GetHostNodeMapSeed(), 0xABCDABCDu);
    // The service pointer is global, so it is put back before the test ends.
    KyGameServices::Get().m_userManager = &m_world.Users();
}

// Supplies figures with large fractions, so the test can tell cutting from rounding: 812.7 has to
// be stored as 812 and 33.9 as 33.
class FixedFigures : public IKyNodeMapFigures
{
public:
    bool GetAveragePerformancePerLevel(float& out) override
    {
        out = 812.7f;
        return true;
    }
    bool GetGamePerformance(double& out) override
    {
        out = 33.9;
        return true;
    }
};

TEST_F(KyProfileSessionUsersTest, AGeneratedNodeMapGoesToEveryPlayer)
{
    // A fixed seed makes the random draws of the generation repeatable from run to run.
    KyRandNumManager::GetInstance()->Reseed(1);
    const NodeMap::tNodeMapModifier modifier{0x10, 0x20, 0x30, 4, "buff"};
    GenerateNodeMapForCurrentUsers(3, 1, 6, 2, true, 99, {modifier}, {}, false);
    const NodeMap& map = Profile(1).GetNodeMapInfo();
    // The seed is drawn once and shared. It must not be 0, as that value stands for having no map.
    EXPECT_NE(map.m_randSeed, 0u);
    EXPECT_EQ(map.m_randSeed, Profile(0).GetNodeMapInfo().m_randSeed);
    EXPECT_EQ(map.m_cinematic, 1u);
    EXPECT_EQ(map.m_genMissions, 6);
    EXPECT_EQ(map.m_bossMissionInfo.bossSeqSeed, 99u);
    // No figures are set at this point, so the average score takes its default of 1000.
    EXPECT_EQ(map.m_avgPerfScorePerLevel, 1000u);
    EXPECT_EQ(map.m_valAlg, 3);
    ASSERT_EQ(map.GetNodeMapModifiers().size(), 1u);
    ASSERT_EQ(map.GetShopStates().size(), 1u);  // one blank state
    EXPECT_EQ(Profile(1).GetSeenNodeMapModifierCount(), 1);

    FixedFigures figures;
    // The address of a local object is stored here, so it has to be cleared again right after the
    // call and before the object goes out of scope.
    SetNodeMapFigures(&figures);
    GenerateNodeMapForCurrentUsers(3, 2, 6, 2, true, 99, {}, {}, false);
    SetNodeMapFigures(nullptr);
    EXPECT_EQ(Profile(0).GetNodeMapInfo().m_cinematic, 2u);
    EXPECT_EQ(Profile(0).GetNodeMapInfo().m_avgPerfScorePerLevel, 812u);
    EXPECT_EQ(Profile(0).GetNodeMapInfo().m_initPerfScoreOnGen, 33u);

}

TEST_F(KyProfileSessionUsersTest, PendingScoresCatchTheLevelScoreUpToTheLifetimeScore)
{
    struct Case
    {
        float factor;
        double level, lifetime, added, levelAfter, lifetimeAfter;
    };
    // The factor applies while the level score is behind the lifetime score: 400 + 2 * 100 = 600
    // against a lifetime of 1000 + 100 = 1100. Once both are equal at 1600, the same factor has no
    // effect and each gains the plain 100.
    for (const Case& c : {Case{1.0f, 400, 1000, 100, 500, 1100}, Case{2.0f, 400, 1000, 100, 600, 1100},
                          Case{2.0f, 1600, 1600, 100, 1700, 1700}})
    {
        m_world.Settings().m_permadeathPerformanceScoreCatchupMultiplier = c.factor;
        Profile().m_levelScore = c.level;
        Profile().m_lifetimeScore = c.lifetime;
        AddPendingPerformanceScore(Profile(), c.added);
        EXPECT_DOUBLE_EQ(Profile().m_levelScore, c.levelAfter) << c.factor << " " << c.level;
        EXPECT_DOUBLE_EQ(Profile().m_lifetimeScore, c.lifetimeAfter);
    }
}

TEST_F(KyProfileSessionUsersTest, LevelTimeCommitsRoundedSeconds)
{
    // Seconds are rounded to the nearest whole number at the commit: 59.5 counts as 60 and 59.4 as
    // 59, for a total of 119.
    AddLevelTimeToCurrentUsers(59.5f);
    CommitLevelTimeForCurrentUsers(false, false);
    EXPECT_EQ(Profile().GetLevelSeconds(), 60);
    EXPECT_EQ(Profile().GetNonTutorialLevelSeconds(), 60);
    // Starts the second level's time from zero, so the first level's 59.5 seconds are not
    // committed twice.
    ResetLevelTimersForCurrentUsers(true, false);
    AddLevelTimeToCurrentUsers(59.4f);
    // With the first flag set, the time goes into the total but not into the non-tutorial seconds,
    // which stay at 60.
    CommitLevelTimeForCurrentUsers(true, false);
    EXPECT_EQ(Profile().GetLevelSeconds(), 119);
    EXPECT_EQ(Profile().GetNonTutorialLevelSeconds(), 60);
}

// What a new mission is drawn from is the host's: its missions, its run, its
// coin setting, its boss sequence, its node-map modifiers and rule states.
TEST_F(KyProfileSessionUsersTest, TheHostsMissionInfoIsReadFromTheHostsProfile)
{
    KyGameUserProfile& host = Profile(0);
    host.m_missionsCompleted = 7;
    host.m_missionsInCurrentRun = 2;
    host.SetMothershipCoinsEnabled(true);
    host.GetNodeMapInfo().m_bossMissionInfo.bossSeqSeed = 99;
    KyGameUserNodeMapInfo::tNodeMapModifier modifier;
    modifier.modIdHash = 0x1234;
    ASSERT_TRUE(host.GetNodeMapInfo().AddNodeMapModifier(modifier));
    KyGameUserNodeMapInfo::tPersistentRuleState state;
    state.percent = 40.0f;
    state.enabled = true;
    host.SetPersistentNodeMapStates({state});
    // Differs from the host's 7 on purpose, so reading the wrong profile would show.
    Profile(1).m_missionsCompleted = 1;

    tHostMissionInfo info;
    ASSERT_TRUE(GetHostMissionInfo(info));
    EXPECT_EQ(info.missionCount, 7);
    EXPECT_EQ(info.missionsInRun, 2u);
    EXPECT_TRUE(info.coinsEnabled);
    EXPECT_EQ(info.bossSequenceSeed, 99u);
    ASSERT_EQ(info.modifiers.size(), 1u);
    EXPECT_EQ(info.modifiers[0].modIdHash, 0x1234u);
    ASSERT_EQ(info.previousStates.size(), 1u);
    EXPECT_FLOAT_EQ(info.previousStates[0].percent, 40.0f);
}

TEST_F(KyProfileSessionUsersTest, TheMissionObjectiveFollowsTheProfileAndItsMissions)
{
    KyMissionObjectiveDataManager* objectives = m_world.Loot().Design().GetMissionObjectiveDataManager();
    // Several templates are needed so that the choice can come out differently after another
    // completed mission.
    for (const char* id : {"a", "b", "c", "d", "e"})
    {
        KyMissionObjectiveTemplate objective;
        objective.idHash = KyHash::Compute(id);
        objective.id = id;
        objectives->AddTemplate(objective);
    }
    uint32_t first = 0, again = 0, next = 0;
    // The choice is repeatable: the same profile with the same number of completed missions gets
    // the same objective, and a change in that number leads to another one here.
    ChooseMissionObjectiveId(first, Profile(0));
    ChooseMissionObjectiveId(again, Profile(0));
    EXPECT_EQ(first, again);
    Profile(0).m_missionsCompleted = 1;
    ChooseMissionObjectiveId(next, Profile(0));
    EXPECT_NE(next, first);

    // Profile 1 has not had its mission count raised, but it receives the objective drawn for
    // profile 0 together with the same mission identifier. Players who drew for themselves could
    // end up with different objectives.
    ASSERT_TRUE(BeginMissionForCurrentUsers());
    EXPECT_TRUE(Profile(1).m_currentMissionStats.missionUuid.IsValid());
    EXPECT_TRUE(Profile(1).m_currentMissionStats.missionUuid == Profile(0).m_currentMissionStats.missionUuid);
    EXPECT_EQ(Profile(1).m_currentMissionStats.missionObjectiveId, next);
    EXPECT_TRUE(AreUsersOnSameMissionNode(&User(0), &User(1)));

    // A new identifier alone: one for every profile, the objective kept.
    const KyUuid begun = Profile(0).m_currentMissionStats.missionUuid;
    ASSERT_TRUE(AssignNewMissionId());
    EXPECT_FALSE(Profile(0).m_currentMissionStats.missionUuid == begun);
    EXPECT_TRUE(Profile(1).m_currentMissionStats.missionUuid == Profile(0).m_currentMissionStats.missionUuid);
    EXPECT_EQ(Profile(1).m_currentMissionStats.missionObjectiveId, next);
    // Sharing the mission is not enough to be on the same node: moving the pending node of one map
    // is sufficient to tell the users apart.
    Profile(1).GetNodeMapInfo().m_pendingX = 3;
    EXPECT_FALSE(AreUsersOnSameMissionNode(&User(0), &User(1)));
    // With no templates left to draw from, the identifier is set to 0xFFFFFFFF.
    objectives->Clear();
    ChooseMissionObjectiveId(first, Profile(0));
    EXPECT_EQ(first, 0xFFFFFFFFu);
}

// A completed mission records its fallen mini-boss as the index of the boss
// setting of that mini-boss objective, in the playlist the node map reads
// (the one the information names, else the default): the index the node
// map's dead-miniboss marker looks up.
TEST(KyProfileMissionEndLevels, ACompletedMissionNamesTheBossSettingOfItsFallenMiniBoss)
{
    KyEconomyTestWorld world;
    auto playlistOf = [](uint32_t id, std::initializer_list<const char*> miniBosses) {
        auto* playlist = new KyLevelPlaylist();
        std::vector<KyLevelPlaylistBossSettings> bosses;
        for (const char* name : miniBosses)
        {
            bosses.emplace_back();
            bosses.back().miniBossObjective = name;
        }
        playlist->SetBossSettings(bosses);
        playlist->SetId(id);
        return playlist;
    };
    KyLevelPlaylistLibrary* library = world.Loot().Design().GetLevelPlaylistLibrary();
    // The blank entry in the middle still takes up a place, so the robot has index 2 in the
    // default playlist. The other playlist names the same two mini-bosses at different positions,
    // which shows which of them was searched.
    ASSERT_TRUE(library->SetDefaultPlaylist(playlistOf(1, {"miniboss_agent", "", "miniboss_robot"})));
    ASSERT_TRUE(library->AddPlaylist(playlistOf(7, {"miniboss_robot", "miniboss_agent"})));
    KyGameUserProfile& profile = world.Profile(0);
    // Playlist 0 matches neither identifier and falls back to the default. A name found in no boss
    // setting, such as the city file, gives -1.
    const struct
    {
        uint32_t playlist;
        const char* miniBoss;
        int32_t index;
    } cases[] = {
        {0, "miniboss_robot", 2}, {0, "miniboss_agent", 0}, {0, "city_01.xml", -1},
        {7, "miniboss_robot", 0}, {7, "miniboss_agent", 1},
    };
    for (const auto& c : cases)
    {
        profile.GetNodeMapInfo().m_versionHashId = c.playlist;
        RecordMissionEnd(profile, true, false, {}, c.miniBoss, 0);
        EXPECT_EQ(profile.GetNodeMapInfo().m_deadMiniBoss, c.index) << c.playlist << " " << c.miniBoss;
    }
    // A failed mission and a mission without a mini-boss leave it.
    profile.GetNodeMapInfo().m_deadMiniBoss = 1;
    RecordMissionEnd(profile, false, true, {}, "miniboss_agent", 0);
    RecordMissionEnd(profile, true, false, {}, "", 0);
    EXPECT_EQ(profile.GetNodeMapInfo().m_deadMiniBoss, 1);
}
}  // namespace
