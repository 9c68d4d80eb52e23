// A user's lockbox commit, the relic choices still open and the personal
// bests a finished mission raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/profile/KyEconomyTestWorld.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyProfileStatistics.h"

namespace
{
using namespace KyGameUserProfileUtils;

// Each test builds its own world with two users, numbered 0 and 1, so what one test does to a
// profile is not seen by the next. The helpers fetch profile and user by the same index; several
// tests change one user and check that the other stays as he was.
class KyProfileLockboxTest : public ::testing::Test
{
protected:
    KyEconomyTestWorld m_world{2};
    KyGameUserProfile& Profile(int32_t i) { return m_world.Profile(i); }
    KyGameUserBase* User(int32_t i) { return m_world.Users().GetActiveGameUser(i); }
    static KyInventoryItem Hat()
    {
        KyInventoryItem hat;
        hat.InitHat(KyInventoryItem::kHat, 2);
        return hat;
    }
};

TEST_F(KyProfileLockboxTest, ACommitMovesOnlyThatUsersCollectedItems)
{
    // Both users start with one hat in each of the two lists, so any difference between them
    // afterwards comes from the commit.
    for (int32_t i = 0; i < 2; ++i)
    {
        KyEconomyTestWorld::Add(Profile(i).GetCollectedItemInventory(), Hat());
        KyEconomyTestWorld::Add(Profile(i).GetPrevSpecialItemInventory(), Hat());
    }
    // User 1 has one collected hat and one previous special hat, so his inventory must gain 1 + 1
    // = 2 and both source lists must end empty.
    CommitLockbox(User(1), false);
    EXPECT_EQ(Profile(1).GetInventory().GetHatCount(), 2);
    EXPECT_EQ(Profile(1).GetCollectedItemInventory().GetAllItemCount(), 0);
    EXPECT_EQ(Profile(1).GetPrevSpecialItemInventory().GetAllItemCount(), 0);
    EXPECT_EQ(Profile(0).GetInventory().GetHatCount(), 0) << "the other user keeps his lockbox";
    EXPECT_EQ(Profile(0).GetCollectedItemInventory().GetAllItemCount(), 1);

    // A user who is not one of the game's users, or has no profile, commits nothing.
    KyGameUserBase stranger;
    // The stranger carries a profile that still holds a hat. If the profile alone decided, this
    // commit would empty the list and the last check would see 0 and not 1.
    stranger.m_profile = &Profile(0);
    CommitLockbox(&stranger, true);
    CommitLockbox(nullptr, true);
    // The pointer is kept aside and put back straight after the call, so the world gets its user
    // back with the profile it gave him.
    KyGameUserProfile* kept = User(0)->m_profile;
    User(0)->m_profile = nullptr;
    CommitLockbox(User(0), true);
    User(0)->m_profile = kept;
    // The profile is only borrowed from the world, so the stranger lets go of it before his own
    // destructor runs.
    stranger.m_profile = nullptr;
    EXPECT_EQ(Profile(0).GetCollectedItemInventory().GetAllItemCount(), 1);
}

// A lockbox level's first loot: one gun from the candidates in each local
// user's lockbox, the same gun for the same profile and level count.
TEST_F(KyProfileLockboxTest, ALockboxLevelPutsOneCandidateGunInEachLocalUsersLockbox)
{
    KyLootManager* loot = KyGameDesignData::FindLootManager();
    ASSERT_NE(loot, nullptr);
    User(0)->m_local = true;
    User(1)->m_local = false;  // another machine fills its own user's lockbox
    const std::vector<uint32_t> candidates = {KyHash::Compute("popper"), KyHash::Compute("nogun")};
    // Without candidates or without a loot manager the call returns 0 and the collected list stays
    // empty.
    EXPECT_EQ(KyLootUtils::CreateLockboxLevelLoot(&m_world.Users(), loot, nullptr), 0);
    EXPECT_EQ(KyLootUtils::CreateLockboxLevelLoot(&m_world.Users(), nullptr, &candidates), 0);
    EXPECT_EQ(Profile(0).GetCollectedItemInventory().GetAllItemCount(), 0);

    const std::vector<uint32_t> popper = {KyHash::Compute("popper")};
    // Cleared first, so that the dirty flag checked below can only have been set by the loot call.
    Profile(0).SetDirty(false);
    // A single candidate leaves nothing to chance. The result counts the guns made: 1 here, as
    // only user 0 is local.
    EXPECT_EQ(KyLootUtils::CreateLockboxLevelLoot(&m_world.Users(), loot, &popper), 1);
    ASSERT_EQ(Profile(0).GetCollectedItemInventory().GetGunCount(), 1);
    EXPECT_STREQ(Profile(0).GetCollectedItemInventory().GetItemAt(0)->AsGun()->name.CStr(), "popper");
    EXPECT_TRUE(Profile(0).IsDirty());
    EXPECT_EQ(Profile(1).GetCollectedItemInventory().GetAllItemCount(), 0);

    // The draw follows the profile's level count: the same count, the same pick.
    std::vector<std::string> picks[2];
    // Level counts 0 to 5 are played twice. The list is emptied before each call so that every
    // draw starts from the same state and only the level count varies within a round.
    for (int32_t round = 0; round < 2; ++round)
        for (uint32_t levels = 0; levels < 6; ++levels)
        {
            Profile(0).GetCollectedItemInventory().Clear();
            Profile(0).m_levelsCompleted = levels;
            const int32_t made = KyLootUtils::CreateLockboxLevelLoot(&m_world.Users(), loot, &candidates);
            // The entry records whether one gun was made, not the name of that gun.
            picks[round].push_back(made == 1 ? "popper" : "none");
        }
    // Only repeatability is asked for: two different level counts may well give the same pick.
    EXPECT_EQ(picks[0], picks[1]);
}

TEST_F(KyProfileLockboxTest, ARelicChoiceIsPendingWhileAnyActiveUserHasOne)
{
    EXPECT_FALSE(AnyUserHasPendingRelicChoice(&m_world.Users()));
    Profile(1).SetDirty(false);
    // The choice is set on the second user, so a search that stopped at the first one would miss
    // it.
    SetRelicChoicePending(Profile(1));
    EXPECT_TRUE(Profile(1).IsDirty());
    EXPECT_TRUE(AnyUserHasPendingRelicChoice(&m_world.Users()));
    EXPECT_FALSE(AnyUserHasPendingRelicChoice(nullptr));
    Profile(1).SetValid(false);
    EXPECT_FALSE(AnyUserHasPendingRelicChoice(&m_world.Users())) << "only valid profiles count";
    // The profile is made valid again before the clear; otherwise the last false result could come
    // from the profile being passed over.
    Profile(1).SetValid(true);
    ClearRelicChoicePending(Profile(1));
    EXPECT_FALSE(AnyUserHasPendingRelicChoice(&m_world.Users()));
    Profile(1).SetDirty(false);
    ClearRelicChoicePending(Profile(1));
    EXPECT_FALSE(Profile(1).IsDirty()) << "nothing to clear changes nothing";
}

// The personal bests: each beaten value is stored with its flag; fewer
// lockboxes or deaths and more levels are stored without one.
TEST_F(KyProfileLockboxTest, AFinishedMissionRaisesTheBestsItBeatsWithTheirFlags)
{
    // One row for each best. beat changes a mission that otherwise equals the bests, stored checks
    // the new value, and flag is the index that must be set.
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so the rows can hold them
        // directly. A row that needs to capture something would not compile.
        void (*beat)(KyMissionStats&);
        int32_t flag;  // -1: stored without a flag
        bool (*stored)(const KyLifetimeStats::tBestMissionStats&);
    };
    // The score row needs all 64 bits: 0x100000001 cut to 32 bits would be stored as 1, and a
    // float would round it back to 0x100000000. In the loot row the sum decides: 1 + 9 = 10 beats
    // 4 + 5 = 9, although lootSecured itself drops from 4 to 1.
    const Case cases[] = {
        {"score", [](KyMissionStats& m) { m.score = 0x100000001ull; }, kBestScore,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.score == 0x100000001ull; }},
        {"performance", [](KyMissionStats& m) { m.performanceScore = 20.5; }, kBestPerformance,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.performanceScore == 20.5; }},
        {"objectives", [](KyMissionStats& m) { m.objectivesCompleted = 6; }, kBestObjectives,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.objectivesCompleted == 6u; }},
        {"currency", [](KyMissionStats& m) { m.currency = 501; }, kBestCurrency,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.currency == 501u; }},
        {"loot sum", [](KyMissionStats& m) { m.lootSecured = 1, m.specialLootSecured = 9; }, kBestLoot,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.lootSecured == 1u && b.specialLootSecured == 9u; }},
        {"kills", [](KyMissionStats& m) { m.kills = 41; }, kBestKills,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.kills == 41u; }},
        {"damage", [](KyMissionStats& m) { m.damageDealt = 100.5f; }, kBestDamage,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.damageDealt == 100.5f; }},
        {"fewer lockboxes", [](KyMissionStats& m) { m.lockboxes = 1; }, -1,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.minLockboxes == 1u; }},
        {"fewer deaths", [](KyMissionStats& m) { m.deaths = 0; }, -1,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.minDeaths == 0u; }},
        {"more levels", [](KyMissionStats& m) { m.levelsCompleted = 9; }, -1,
         [](const KyLifetimeStats::tBestMissionStats& b) { return b.mostLevels == 9u; }},
    };
    // A mission equal to the bests in everything.
    KyLifetimeStats::tBestMissionStats bests;
    bests.score = 0x100000000ull;
    bests.performanceScore = 20.0;
    bests.currency = 500;
    bests.objectivesCompleted = 5;
    bests.lootSecured = 4;
    bests.specialLootSecured = 5;
    bests.kills = 40;
    bests.minLockboxes = 2;
    bests.minDeaths = 3;
    bests.mostLevels = 8;
    bests.damageDealt = 100.0f;
    KyMissionStats equal;
    equal.score = bests.score;
    equal.performanceScore = bests.performanceScore;
    equal.currency = bests.currency;
    equal.objectivesCompleted = bests.objectivesCompleted;
    equal.lootSecured = 5;
    equal.specialLootSecured = 4;  // the same sum the other way round
    equal.kills = bests.kills;
    equal.lockboxes = bests.minLockboxes;
    equal.deaths = bests.minDeaths;
    equal.levelsCompleted = bests.mostLevels;
    equal.damageDealt = bests.damageDealt;

    KyGameUserProfile& profile = Profile(0);
    uint8_t flags[kMissionBestCount];
    profile.m_lifetimeStats.bestMission = bests;
    profile.SetDirty(false);
    // The flags are filled with 1 so that the zeros checked below must have been written by the
    // call.
    std::fill(std::begin(flags), std::end(flags), uint8_t(1));
    UpdateBestMissionStats(profile, equal, flags);
    for (uint8_t flag : flags)
        EXPECT_EQ(flag, 0) << "equal values beat nothing, and the flags start clear";
    EXPECT_FALSE(profile.IsDirty());
    EXPECT_EQ(profile.m_lifetimeStats.bestMission.lootSecured, 4u) << "an equal loot sum keeps the best's split";

    for (const Case& c : cases)
    {
        // The bests are put back for each row, so a value raised by one row cannot help or hide
        // the next. The flags are not reset here, so one left over from the row before would fail
        // the loop below.
        profile.m_lifetimeStats.bestMission = bests;
        profile.SetDirty(false);
        KyMissionStats mission = equal;
        c.beat(mission);
        UpdateBestMissionStats(profile, mission, flags);
        EXPECT_TRUE(c.stored(profile.m_lifetimeStats.bestMission)) << c.name;
        EXPECT_TRUE(profile.IsDirty()) << c.name;
        // A row with flag -1 matches no index, so all its flags must be 0; any other row expects a
        // single 1 at its own index.
        for (int32_t i = 0; i < kMissionBestCount; ++i)
            EXPECT_EQ(flags[i], i == c.flag ? 1 : 0) << c.name << " flag " << i;
    }

    // Worse values never lower a best.
    profile.m_lifetimeStats.bestMission = bests;
    // Worse depends on the direction of the best: score 1 and 2 levels are too low, while 7 deaths
    // are too many against a minimum of 3.
    KyMissionStats worse = equal;
    worse.score = 1;
    worse.deaths = 7;
    worse.levelsCompleted = 2;
    UpdateBestMissionStats(profile, worse, flags);
    EXPECT_EQ(profile.m_lifetimeStats.bestMission.score, bests.score);
    EXPECT_EQ(profile.m_lifetimeStats.bestMission.minDeaths, bests.minDeaths);
    EXPECT_EQ(profile.m_lifetimeStats.bestMission.mostLevels, bests.mostLevels);
}
}  // namespace
