/*
 * Tests the free functions that read or change the profiles of the current users: join flags,
 * mission progress, reward lookup, the host summary, new-item notices, unloading and level-start
 * snapshots. They run against a shared world with three users, the third of them remote. Many
 * checks turn on that split: functions that sweep over the users must leave the remote profile as
 * it was, while unloading everything covers it too.
 */
#include <gtest/gtest.h>

#include "game/profile/KyEconomyTestWorld.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyProfileTestSupport.h"

namespace
{
using namespace KyGameUserProfileUtils;

// Two local users and a remote one, each with a valid profile.
class KyProfileUserServicesTest : public ::testing::Test
{
protected:
    // The world starts with three users, and index 2 is then marked as not local. The tests below
    // rely on that index being the remote one.
    KyProfileUserServicesTest() : m_world(3) { m_world.Users().m_users[2]->m_local = false; }
    KyGameUserProfile& Profile(int32_t i) { return m_world.Profile(i); }

    KyEconomyTestWorld m_world;
};

TEST_F(KyProfileUserServicesTest, JoinPendingIsClearedOnlyForLocalUsers)
{
    for (int32_t i = 0; i < 3; ++i)
    {
        // 0x48 is 0x40 plus 0x08. Only the 0x40 bit is to be cleared, so 0x08 must survive for
        // user 0.
        Profile(i).m_miscFlags = 0x48;
        // Cleared last, so a dirty profile later on can only come from the call under test.
        Profile(i).SetDirty(false);
    }
    Profile(1).m_miscFlags = 0x08;
    ClearJoinPendingForCurrentUsers();
    EXPECT_EQ(Profile(0).m_miscFlags, 0x08u);
    EXPECT_TRUE(Profile(0).IsDirty());
    // Nothing to clear: the profile is not marked changed.
    EXPECT_FALSE(Profile(1).IsDirty());
    // A remote user's copy is its owner's to change.
    EXPECT_EQ(Profile(2).m_miscFlags, 0x48u);
    EXPECT_FALSE(Profile(2).IsDirty());
}

TEST_F(KyProfileUserServicesTest, MissionProgressFlagsReadTheUsersProfile)
{
    struct Case
    {
        uint8_t end, rewards, failCollect, last, tutorial;
        uint32_t missions;
        bool rewardsPending, mayContinue;
    };
    // Either pending rewards or a pending failed collection makes rewardsPending true. mayContinue
    // holds for a profile with no progress and for one whose last mission was completed. It is
    // false in the third row, with two missions done but the last one not completed, and in the
    // fourth, with just the tutorial done.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, false, true},
        {1, 1, 0, 1, 0, 0, true, true},
        {0, 0, 1, 0, 0, 2, true, false},
        {0, 0, 0, 0, 1, 0, false, false},
    };
    for (const Case& c : cases)
    {
        // Every row sets all six fields, so no value carries over from the row before.
        KyGameUserProfile& profile = Profile(1);
        profile.m_pendingMissionEnd = c.end;
        profile.m_pendingMissionCompleteRewards = c.rewards;
        profile.m_pendingMissionFailCollect = c.failCollect;
        profile.m_lastMissionCompleted = c.last;
        profile.m_tutorialCompleted = c.tutorial;
        profile.m_missionsCompleted = c.missions;
        tMissionProgressFlags flags;
        GetMissionProgressFlags(&m_world.Users(), 1, flags);
        EXPECT_EQ(flags.missionEndPending, c.end != 0);
        EXPECT_EQ(flags.rewardsPending, c.rewardsPending);
        EXPECT_EQ(flags.lastCompleted, c.last != 0);
        EXPECT_EQ(flags.mayContinue, c.mayContinue);
        EXPECT_FALSE(flags.hasStart);
    }
    // Zero is a valid coordinate: a start at (2, 0) counts as set, whereas the untouched start in
    // the loop above did not.
    Profile(1).GetNodeMapInfo().m_startX = 2;
    Profile(1).GetNodeMapInfo().m_startY = 0;
    tMissionProgressFlags flags;
    GetMissionProgressFlags(&m_world.Users(), 1, flags);
    EXPECT_TRUE(flags.hasStart);
    // No user at the index: everything false.
    GetMissionProgressFlags(&m_world.Users(), 3, flags);
    // The record is reused and hasStart was true before the call, so this also shows that a failed
    // lookup resets it. Index 3 is one past the last user.
    EXPECT_FALSE(flags.hasStart || flags.mayContinue || flags.lastCompleted);
}

TEST_F(KyProfileUserServicesTest, RewardRecordsComeBeforeGainsAndLastingGainsBeforeRecentOnes)
{
    KyGameUserProfile& profile = Profile(0);
    KyGameUserProfile::tPerformanceMaxRewardGain recent;
    recent.perflev = 4;
    recent.amount = 1;
    profile.AddRecentPerformanceMaxRewardGain(recent);
    // Same level as the recent gain but an amount of 2 instead of 1, so the amount tells which was
    // found. It is added second, so the preference cannot come from the order of adding.
    KyGameUserProfile::tPerformanceMaxRewardGain lasting = recent;
    lasting.amount = 2;
    profile.AddPerformanceMaxRewardGain(lasting);
    tRewardRecordMatch match;
    FindRewardRecord(match, &profile, 4);
    ASSERT_NE(match.gain, nullptr);
    EXPECT_EQ(match.gain->amount, 2);
    EXPECT_EQ(match.reward, nullptr);

    KyGameUserProfile::tRewardRecord record;
    record.performanceLevel = 4;
    profile.m_rewards.push_back(record);
    FindRewardRecord(match, &profile, 4);
    // The match points into the profile's own list rather than at a copy, so it is good only until
    // m_rewards changes. The gain found by the earlier call must be null again.
    EXPECT_EQ(match.reward, &profile.m_rewards[0]);
    EXPECT_EQ(match.gain, nullptr);

    FindRewardRecord(match, &profile, 5);
    EXPECT_TRUE(match.reward == nullptr && match.gain == nullptr);
    // A null profile is accepted and gives an empty match.
    FindRewardRecord(match, nullptr, 4);
    EXPECT_TRUE(match.reward == nullptr && match.gain == nullptr);
}

TEST_F(KyProfileUserServicesTest, HostMissionSummaryCopiesTheHostsMission)
{
    KyGameUserProfile& host = Profile(0);
    host.m_missionsCompleted = 7;
    host.m_missionsInCurrentRun = 2;
    host.SetMothershipCoinsEnabled(true);
    KyGameUserNodeMapInfo::tNodeMapModifier modifier;
    modifier.modIdHash = 99;
    ASSERT_TRUE(host.GetNodeMapInfo().AddNodeMapModifier(modifier));
    KyGameUserNodeMapInfo::tPersistentRuleState state;
    // Two identical states, both of which must arrive: the summary does not merge duplicates.
    host.SetPersistentNodeMapStates({state, state});
    tHostMissionSummary summary;
    GetHostMissionSummary(summary);
    EXPECT_EQ(summary.missionsCompleted, 7u);
    EXPECT_EQ(summary.currentRun, 2u);
    EXPECT_EQ(summary.mothershipCoinsEnabled, 1);
    // The key is the hash of the uuid's text form XORed with a constant, so it does not equal the
    // plain hash.
    EXPECT_EQ(summary.uuidKey, KyHash::Compute(host.m_uuid.ToString().CStr()) ^ 0x05050505u);
    ASSERT_EQ(summary.nodeMapModifiers.size(), 1u);
    EXPECT_EQ(summary.nodeMapModifiers[0].modIdHash, 99u);
    EXPECT_EQ(summary.persistentStates.size(), 2u);

    // Without a host profile the record is cleared.
    for (int32_t i = 0; i < 3; ++i)
        Profile(i).SetValid(false);
    // The summary still holds 7 missions and one modifier from the first call, so the empty result
    // shows that it is cleared rather than left alone.
    GetHostMissionSummary(summary);
    EXPECT_EQ(summary.missionsCompleted, 0u);
    EXPECT_TRUE(summary.nodeMapModifiers.empty());
}

TEST_F(KyProfileUserServicesTest, NewItemsCountOnlyWhileTheSetupFlagIsSet)
{
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    hat.SetFlag(KyInventoryItem::kFlagNew, true);
    // A new item of the remote user does not count.
    KyEconomyTestWorld::Add(Profile(2).GetInventory(), hat);
    Profile(2).GetInventory().RecountNewItems();
    // With both the new item and the flag in place, being remote is the only reason this user does
    // not count.
    Profile(2).GetInventory().SetNewItemSincePlayerSetup();
    EXPECT_FALSE(AnyLocalUserHasNewItems());

    KyEconomyTestWorld::Add(Profile(1).GetInventory(), hat);
    Profile(1).GetInventory().RecountNewItems();
    // The flag is not set by hand here: adding a hat marked new and recounting is enough to raise
    // it.
    EXPECT_TRUE(AnyLocalUserHasNewItems());
    // Seen at the player setup: new items alone do not count.
    Profile(1).GetInventory().ClearNewItemSincePlayerSetup();
    EXPECT_FALSE(AnyLocalUserHasNewItems());
    Profile(1).GetInventory().SetNewItemSincePlayerSetup();
    EXPECT_TRUE(AnyLocalUserHasNewItems());

    Profile(1).SetDirty(false);
    ClearNewItemSincePlayerSetupForLocalUsers();
    EXPECT_FALSE(AnyLocalUserHasNewItems());
    // Clearing the flag changes the profile, so it has to be marked dirty. The remote user's flag
    // stays set in the same sweep.
    EXPECT_TRUE(Profile(1).IsDirty());
    EXPECT_TRUE(Profile(2).GetInventory().HasNewItemSincePlayerSetup());

    // The form that takes an index clears whichever user it names, even the remote one.
    ClearNewItemSincePlayerSetup(2);
    EXPECT_FALSE(Profile(2).GetInventory().HasNewItemSincePlayerSetup());
}

TEST_F(KyProfileUserServicesTest, UnloadingClearsTheValidFlagsOnly)
{
    UnloadUserProfile(m_world.Users().m_users[1]);
    EXPECT_FALSE(Profile(1).IsValid());
    EXPECT_TRUE(Profile(0).IsValid());
    UnloadAllUserProfiles();
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(Profile(i).IsValid());
    // Unloading keeps the profile object attached to its user, so a non-null pointer does not mean
    // a loaded profile. Check IsValid for that.
    EXPECT_EQ(m_world.Users().m_users[0]->m_profile, &Profile(0));
}

TEST_F(KyProfileUserServicesTest, AJoinedUsersProfileIsWhatARestartReturnsTo)
{
    KyGameUserProfile& profile = Profile(1);
    profile.m_currency = 40;
    // Joining stores the snapshot that a restore goes back to, so the later change from 40 to 90
    // is undone.
    OnUserJoinedLevel(m_world.Users().m_users[1]);
    profile.m_currency = 90;
    RestoreLevelStartSnapshot(profile);
    EXPECT_EQ(profile.m_currency, 40u);
}

TEST_F(KyProfileUserServicesTest, ARemoteUserLeavingChangesNoProfile)
{
    Profile(2).m_miscFlags = 0;
    EXPECT_FALSE(OnLocalUserLeaving(m_world.Users().m_users[2], true));
    EXPECT_EQ(Profile(2).m_miscFlags, 0u);
    // A null user is accepted and answered with false, just like a remote one.
    EXPECT_FALSE(OnLocalUserLeaving(nullptr, false));
}

}  // namespace
