/*
 * Exercises a user profile on its own: starting values, cloning, change stamps, score factors,
 * list limits and resets, then the helpers that record boss kills and bonus waves for seated
 * users. Stamps come from a fake tick source passed to the constructor, so they can be compared
 * with exact numbers. The score factors and the reset events are static, shared by every profile
 * in the process, so a test that changes them has to clean up after itself. A new profile starts
 * dirty, which is why tests that watch for a change clear the flag first.
 */
#include "game/profile/KyGameUserProfile.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyTypeRecord.h"
#include "game/profile/KyProfileTickSource.h"

namespace
{
// The test moves time by writing these fields. The profile reads them through the pointer it was
// given, so this object must be declared before the profile and outlive it.
class ProfileTestTicks : public IKyProfileTickSource
{
public:
    uint64_t GetProfileTickCount() const override { return ticks; }
    float GetSecondsSinceTickStart() const override { return seconds; }
    uint64_t ticks = 0;
    float seconds = 0.0f;
};

// Puts the factor table back after a test that changes it.
class ProfileTestFactors
{
public:
    // As a destructor this also runs when a failed ASSERT leaves the test early. A factor of 0.5
    // left at index 1 would halve the scores of later tests in the same process.
    ~ProfileTestFactors()
    {
        KyGameUserProfile::SetPerformanceScoreFactor(0, 1.0f);
        KyGameUserProfile::SetPerformanceScoreFactor(1, 1.0f);
    }
};
}  // namespace

TEST(GameUserProfileTest, ANewProfileHasItsDefaults)
{
    const KyGameUserProfile profile;
    EXPECT_TRUE(profile.IsDirty());
    EXPECT_FALSE(profile.IsValid());
    EXPECT_EQ(profile.GetDifficultyCategory(), 1u);
    EXPECT_EQ(profile.m_permadeathMode, 0u);
    // All bits set means that no amount is recorded, which keeps a real amount of 0 distinct from
    // it.
    EXPECT_EQ(profile.m_levelStartCurrency, ~uint64_t(0));
    EXPECT_EQ(KyGameUserProfile::GetUnsetCurrency(), ~uint64_t(0));
    EXPECT_EQ(profile.m_tokenState, -1);
    EXPECT_EQ(profile.GetCachedValidatedUserLabelKey(), 0xFFFFFFFFu);
    EXPECT_EQ(profile.m_levelScoreLevel, 1);
    EXPECT_EQ(profile.m_lifetimeScoreLevel, 1);
    EXPECT_EQ(profile.GetInventory().GetAllItemCount(), 0);
    EXPECT_EQ(profile.GetEquippedItems().GetGunId(), -1);
    // A minimum starts at the largest 32-bit value, so a first result of, say, 3 deaths compares
    // as lower.
    EXPECT_EQ(profile.m_lifetimeStats.bestMission.minDeaths, 0xFFFFFFFFu);
    EXPECT_EQ(profile.GetNodeMapInfo().GetPathRowCount(), 1);
    EXPECT_EQ(profile.GetStoryProgressItemCount(), 0);
    EXPECT_TRUE(KyIsKindOf<KyGameUserProfile>(&profile));
    EXPECT_TRUE(KyIsKindOf<KyUserProfile>(&profile));
    EXPECT_STREQ(profile.GetType()->GetName(), "KyGameUserProfile");
}

TEST(GameUserProfileTest, ACopyIsValidAndDeep)
{
    KyGameUserProfile source;
    source.SetStoryProgressItem("a", "b");
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "ray");
    source.GetInventory().AddGun(gun);
    source.SetNodeMapMode(2);
    // The source is not valid, so the valid flag on the copy below is set by Clone and not copied
    // over.
    ASSERT_FALSE(source.IsValid());
    std::unique_ptr<KyGameUserProfile> copy(KyGameUserProfile::Clone(source));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsValid());
    EXPECT_EQ(copy->GetNodeMapMode(), 2);
    // Both containers of the source change after the copy was made. If the copy shared their
    // storage, it would now read "c" and hold no gun.
    source.SetStoryProgressItem("a", "c");
    source.GetInventory().ClearGuns();
    EXPECT_STREQ(copy->FindStoryProgressValue("a"), "b");
    EXPECT_EQ(copy->GetInventory().GetGunCount(), 1);
}

TEST(GameUserProfileTest, TheChangeStampMovesOnlyWhenTheFlagIsSet)
{
    ProfileTestTicks ticks;
    KyGameUserProfile profile(&ticks);
    ticks.ticks = 40;
    ticks.seconds = 0.25f;
    profile.SetDirty(true);
    EXPECT_EQ(profile.GetChangeTick(), 40u);
    EXPECT_FLOAT_EQ(profile.GetChangeSeconds(), 0.25f);
    // The clock moves on before the flag is cleared. Had clearing written a stamp, the change tick
    // would read 90 instead of 40.
    ticks.ticks = 90;
    profile.SetDirty(false);
    EXPECT_FALSE(profile.IsDirty());
    EXPECT_EQ(profile.GetChangeTick(), 40u);

    // Without a tick source the flag still works and the stamp stays 0.
    KyGameUserProfile withoutSource;
    withoutSource.SetDirty(true);
    EXPECT_EQ(withoutSource.GetChangeTick(), 0u);
}

TEST(GameUserProfileTest, PerformanceScoreFollowsThePermadeathFactor)
{
    ProfileTestFactors restore;
    KyGameUserProfile::SetPerformanceScoreFactor(1, 0.5f);
    KyGameUserProfile::SetPerformanceScoreFactor(2, 9.0f);
    // Ten points are added in each case. Mode 1 gives 10 * 0.5 = 5 and mode 0 keeps factor 1; mode
    // 2 also gives 10 and not 90, so the 9.0 passed for index 2 has no effect on it.
    const struct
    {
        uint32_t mode;
        double added;
    } cases[] = {{1, 5.0}, {0, 10.0}, {2, 10.0}};
    for (const auto& c : cases)
    {
        KyGameUserProfile profile;
        profile.m_permadeathMode = c.mode;
        // Cleared because a new profile is dirty; the last check then shows that adding a score
        // does not mark the profile as changed.
        profile.SetDirty(false);
        profile.AddPerformanceScore(10.0);
        EXPECT_DOUBLE_EQ(profile.m_pendingScore, c.added) << c.mode;
        EXPECT_FALSE(profile.IsDirty());
    }
}

TEST(GameUserProfileTest, ListsKeepTheirLimitsAndRefuseDuplicates)
{
    KyGameUserProfile profile;
    // Twenty gains, 0 to 19, go into two lists that hold 16. The first refuses new entries once
    // full and keeps 0 to 15; the recent one drops its oldest and keeps 4 to 19, hence 15 at the
    // back and 4 at the front.
    for (int32_t i = 0; i < 20; ++i)
    {
        KyGameUserProfile::tPerformanceMaxRewardGain gain;
        gain.amount = i;
        profile.AddPerformanceMaxRewardGain(gain);
        profile.AddRecentPerformanceMaxRewardGain(gain);
    }
    ASSERT_EQ(profile.GetPerformanceMaxRewardGains().size(), 16u);
    EXPECT_EQ(profile.GetPerformanceMaxRewardGains().back().amount, 15);
    ASSERT_EQ(profile.GetRecentPerformanceMaxRewardGains().size(), 16u);
    EXPECT_EQ(profile.GetRecentPerformanceMaxRewardGains().front().amount, 4);

    profile.AddAwardedItemId(3);
    profile.AddAwardedItemId(3);
    profile.AddInsaneBossCompletion(5);
    profile.AddInsaneBossCompletion(5);
    profile.AddSeenNodeMapModifier(6);
    profile.AddSeenNodeMapModifier(6);
    EXPECT_EQ(profile.GetAwardedItemIds().size(), 1u);
    EXPECT_EQ(profile.GetInsaneBossCompletionCount(), 1);
    // One completion is stored, so index 1 is already past the end and gives -1.
    EXPECT_EQ(profile.GetInsaneBossCompletion(1), -1);
    EXPECT_EQ(profile.GetSeenNodeMapModifierCount(), 1);

    profile.SetStoryProgressItem("door", "open");
    profile.SetStoryProgressItem("key", "held");
    // Setting a known name replaces its value in place: the count stays 2 and "door" keeps index
    // 0.
    profile.SetStoryProgressItem("door", "shut");
    EXPECT_EQ(profile.GetStoryProgressItemCount(), 2);
    EXPECT_STREQ(profile.GetStoryProgressItemValue(0), "shut");
    EXPECT_EQ(profile.FindStoryProgressValue("window"), nullptr);
    EXPECT_EQ(profile.GetStoryProgressItemName(2), nullptr);

    KyUuid loot;
    loot.Create();
    EXPECT_FALSE(profile.HasPickedUpItem(loot));
    profile.SetPickedUpItem(loot, true);
    // Marked twice but unmarked once below: a single removal is enough, so marks are not counted.
    profile.SetPickedUpItem(loot, true);
    EXPECT_TRUE(profile.HasPickedUpItem(loot));
    profile.SetPickedUpItem(loot, false);
    EXPECT_FALSE(profile.HasPickedUpItem(loot));

    profile.UpdateMissionsInCurrentRun(true);
    profile.UpdateMissionsInCurrentRun(true);
    EXPECT_EQ(profile.m_missionsInCurrentRun, 2u);
    // Passing false ends the run and sets the count to 0, not back by one.
    profile.UpdateMissionsInCurrentRun(false);
    EXPECT_EQ(profile.m_missionsInCurrentRun, 0u);
}

TEST(GameUserProfileTest, ResetKeepsTheValidFlagAndInvokesItsEvents)
{
    KyGameUserProfile::CreateStaticData();
    int32_t resets = 0;
    const auto onReset = [](void* count, KyGameUserProfile*) { ++*static_cast<int32_t*>(count); };
    // The handler keeps a pointer to the local counter, so it must not be invoked after this test
    // returns.
    KyGameUserProfile::GetResetEvents()->Add(onReset, &resets);
    KyGameUserProfile profile;
    // Construction invokes the reset events as well, so the count is 1 before Reset is called.
    EXPECT_EQ(resets, 1);
    profile.SetValid(true);
    profile.m_currency = 50;
    profile.m_lastLevelGrades[0] = 4;
    profile.m_previousLevelGrades[2] = 5;
    profile.m_bestLevelGrades[3][1] = 6;
    profile.GetInventory().AddMothershipCoin([] {
        KyInventoryItem coin;
        coin.InitKind(KyInventoryItem::kMothershipCoin);
        return coin;
    }());
    profile.SetDirty(false);
    profile.Reset();
    EXPECT_EQ(resets, 2);
    EXPECT_TRUE(profile.IsValid());
    EXPECT_TRUE(profile.IsDirty());
    EXPECT_EQ(profile.m_currency, 0u);
    EXPECT_EQ(profile.m_lastLevelGrades[0], 0u);
    EXPECT_EQ(profile.m_previousLevelGrades[2], 0u);
    EXPECT_EQ(profile.m_bestLevelGrades[3][1], 0u);
    // Mothership coins survive a reset, unlike the currency and the grades above.
    EXPECT_EQ(profile.GetInventory().GetMothershipCoinCount(), 1);
    KyGameUserProfile::DestroyStaticData();
}

#include "engine/input/KyGameUserBase.h"
#include "game/profile/KyGameUserProfileObjectives.h"

namespace
{
TEST(ProfileObjectiveRecordsTest, KilledBossesAndBonusWaves)
{
    KyGameUserManagerBase users;
    KyGameUserBase local;
    KyGameUserBase remote;
    remote.m_local = false;
    auto localProfile = std::make_unique<KyGameUserProfile>();
    auto remoteProfile = std::make_unique<KyGameUserProfile>();
    localProfile->SetValid(true);
    remoteProfile->SetValid(true);
    local.m_profile = localProfile.get();
    remote.m_profile = remoteProfile.get();
    users.m_users[0] = &local;
    users.m_users[1] = &remote;

    // The same boss is recorded twice and kept once, and only in the local user's profile.
    KyGameUserProfileUtils::RecordKilledBoss(&users, 5);
    KyGameUserProfileUtils::RecordKilledBoss(&users, 5);
    EXPECT_EQ(KyGameUserProfileUtils::GetKilledBosses(localProfile.get()), std::vector<uint32_t>{5});
    EXPECT_TRUE(KyGameUserProfileUtils::GetKilledBosses(remoteProfile.get()).empty());

    localProfile->m_maxCompletedBonusWaves = 4;
    localProfile->SetDirty(false);
    // Wave 3 is below the stored 4, so neither the record nor the dirty flag changes.
    KyGameUserProfileUtils::UpdateBestBonusWave(&users, 3);
    EXPECT_FALSE(localProfile->IsDirty());
    KyGameUserProfileUtils::UpdateBestBonusWave(&users, 6);
    EXPECT_EQ(localProfile->m_maxCompletedBonusWaves, 6);
    // Unlike boss kills, the best wave is also written to the remote user's profile.
    EXPECT_EQ(remoteProfile->m_maxCompletedBonusWaves, 6);
    EXPECT_TRUE(localProfile->IsDirty());
    EXPECT_EQ(KyGameUserProfileUtils::GetCurrencyUnitValue(), 1u);
    // The manager is declared first and so destroyed last; clearing the seats keeps it from
    // holding pointers to users that are already gone.
    users.m_users[0] = users.m_users[1] = nullptr;
}
}  // namespace
