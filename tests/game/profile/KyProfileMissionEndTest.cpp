/*
 * Covers what happens to player profiles when a mission ends, a player leaves or rejoins, or a
 * permadeath is carried out, along with mothership coin rewards, licence offers, equipped items,
 * collection figures and difficulty changes. KyEconomyTestWorld supplies the users, profiles,
 * settings and loot data, and many functions under test reach these without being handed them, so
 * a world exists before they are called. Outcomes are often recorded first, as pending fields or
 * bits of m_miscFlags, and carried out by a later call. Several tests therefore make the second
 * call twice, to show that the effect comes once.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/profile/KyEconomyTestWorld.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyProfileTestSupport.h"

namespace
{
using namespace KyGameUserProfileUtils;

// Fills both the name and its hash, which have to agree because they identify the same gun.
KyPerformanceRewardItem GunUnlock(const char* name)
{
    KyPerformanceRewardItem unlock;
    unlock.type = kPerformanceRewardGun;
    unlock.id = name;
    unlock.idHash = KyHash::Compute(name);
    unlock.unlock = true;
    return unlock;
}

// Builds a gun that belongs to no inventory yet; the tests use the id returned by Add when they
// equip it.
KyInventoryItem Gun(const char* name)
{
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, name);
    return gun;
}

class KyPermadeathTest : public ::testing::Test
{
protected:
    KyEconomyTestWorld m_world;
    KyGameUserProfile& Profile() { return m_world.Profile(); }
};

// Starts with three unlocked guns of which just a and b are owned, and with b equipped, so the
// reset has to create c, keep the choice of b and bring every gun to the same tier.
TEST_F(KyPermadeathTest, ResetKeepsUnlockedGunsAtOneTierAndHalvesTheScore)
{
    KyGameUserProfile& profile = Profile();
    for (const char* name : {"a", "b", "c"})
        profile.AddUnlock(GunUnlock(name));
    KyEconomyTestWorld::Add(profile.GetInventory(), Gun("a"));
    profile.GetEquippedItems().SetGunId(KyEconomyTestWorld::Add(profile.GetInventory(), Gun("b")));
    KyEconomyTestWorld::Add(profile.GetCollectedItemInventory(), KyEconomyTestWorld::Pickup());
    // The two scores differ so that their roles can be told apart: the new level score is half the
    // lifetime score, 1000 / 2 = 500, and the old level score of 800 becomes the best run.
    profile.m_lifetimeScore = 1000.0;
    profile.m_levelScore = 800.0;
    profile.m_currency = 321;
    // Bit 0x100 marks a reset that is still due. The call below gets no profile as argument, and
    // the bit is gone once the reset is done.
    profile.m_miscFlags = 0x100;

    ApplyPendingPermadeathResets();
    KyInventory& inventory = profile.GetInventory();
    const int32_t unlocked = static_cast<int32_t>(profile.GetGunUnlocks().size());
    // A lower bound, because the test relies on its own three unlocks and not on an exact total;
    // the inventory is then compared with the real number.
    ASSERT_GE(unlocked, 3);
    ASSERT_EQ(inventory.GetGunCount(), unlocked);
    for (int32_t i = 0; i < unlocked; ++i)
        EXPECT_EQ(inventory.GetGunItem(i)->AsGun()->lootTier, inventory.GetGunItem(0)->AsGun()->lootTier);
    // Goes from the equipped id to the gun's name, so the check holds even if the reset gave the
    // gun a new id.
    EXPECT_STREQ(inventory.FindGun(profile.GetEquippedItems().GetGunId())->AsGun()->name.CStr(), "b");
    EXPECT_DOUBLE_EQ(profile.m_levelScore, 500.0);
    EXPECT_DOUBLE_EQ(profile.m_bestRunScore, 800.0);
    EXPECT_EQ(profile.m_currency, 0u);
    EXPECT_EQ(profile.m_miscFlags & 0x100u, 0u);
    EXPECT_EQ(profile.m_currentMissionStats.lootLost, 1u);
    EXPECT_EQ(profile.GetCollectedItemInventory().GetAllItemCount(), 0);
    EXPECT_TRUE(profile.IsDirty());

    // A second run for the same death finds nothing more to lose.
    ResetProfileAfterPermadeath(profile);
    EXPECT_EQ(inventory.GetGunCount(), unlocked);
    EXPECT_EQ(profile.m_currentMissionStats.lootLost, 1u);
}

TEST_F(KyPermadeathTest, LevelStartHeartsTakeTheSmallerOfStartAndCap)
{
    // The cap of 2 lies below the 3 starting hearts, so the level starts with min(3, 2) = 2, all
    // of them in the first entry.
    m_world.Settings().m_difficulty[1].m_heartCap = 2;
    m_world.Settings().m_difficulty[1].m_initialHearts = 3;
    ResetProfileAfterPermadeath(Profile());
    EXPECT_EQ(Profile().m_levelStartHearts[0], 2u);
    EXPECT_EQ(Profile().m_levelStartHearts[1], 0u);
    EXPECT_EQ(Profile().m_levelStartHearts[2], 0u);
    // Without unlocks the profile still carries a gun.
    EXPECT_GT(Profile().GetInventory().GetGunCount(), 0);
}

TEST_F(KyPermadeathTest, SpecialistSlotNeedsASecondGun)
{
    KyGameUserProfile& profile = Profile();
    KyInventoryItem relic;
    // The specialist relic is what calls for a second gun beside the equipped one.
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("specialist"));
    profile.GetEquippedItems().SetRelicId(KyEconomyTestWorld::Add(profile.GetInventory(), relic));
    profile.GetEquippedItems().SetGunId(KyEconomyTestWorld::Add(profile.GetInventory(), Gun("a")));
    KyProfileTestLog log;
    // Finding no second gun is not a failure of the whole call: the main gun is equipped, the
    // result is true, and the empty specialist slot is reported in the log.
    EXPECT_TRUE(EquipPostPermadeathGuns(profile, "a", ""));
    EXPECT_EQ(profile.GetSpecialistAlternateGuns().GetCount(), 0);
    const std::vector<std::string> texts = log.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Failed to find a specialist gun to equip"), texts.end());

    const int32_t second = KyEconomyTestWorld::Add(profile.GetInventory(), Gun("b"));
    // With b in the inventory the same call fills the slot, and the gun itself is marked as the
    // specialist alternate.
    EXPECT_TRUE(EquipPostPermadeathGuns(profile, "a", "b"));
    ASSERT_NE(FindSpecialistGun(profile), nullptr);
    EXPECT_EQ(FindSpecialistGun(profile)->GetUniqueId(), second);
    EXPECT_EQ(FindSpecialistGun(profile)->AsGun()->specialistAlternate, 1);
}

class KyMothershipCoinTest : public ::testing::Test
{
protected:
    KyEconomyTestWorld m_world;
    KyMothershipCoinSettings m_settings;
    KyGameUserProfile& Profile() { return m_world.Profile(); }

    // Coin rewards arrive as inventory items, so the change in this number tells how many rewards
    // were given.
    int32_t Items() { return Profile().GetInventory().GetItemCount(); }
    // Reward guns g1-g4 in one reward set, known to the armory.
    void AddRewardGuns()
    {
        // The set is filled completely before it is added to the score data, and the data is
        // handed over last. Each gun is also added to the loot data, so that a reward name can be
        // turned into a real gun.
        KyPerformanceRewardSet set;
        set.idHash = KyHash::Compute("set");
        for (const char* name : {"g1", "g2", "g3", "g4"})
        {
            m_world.Loot().AddGun(name);
            KyPerformanceRewardItem gun;
            gun.type = kPerformanceRewardGun;
            gun.id = name;
            gun.idHash = KyHash::Compute(name);
            set.items.push_back(gun);
        }
        KyPerformanceScoreData data;
        data.rewardSets.push_back(set);
        m_world.Loot().Design().GetPerformanceScoreDataManager()->SetData(data);
    }
    // The id is the hash of the name, which lets the tests recognise an offer by hashing the name
    // again.
    void AddLicence(const char* name, bool always = false)
    {
        KyMothershipPurchaseItem item;
        item.idName = name;
        item.id = KyHash::Compute(name);
        item.alwaysAvailable = always;
        m_settings.m_purchaseItems.push_back(item);
    }
};

TEST_F(KyMothershipCoinTest, DefaultRewardsFollowTheIntervalUnlessACustomRewardTakesTheCoin)
{
    AddRewardGuns();
    m_settings.m_rewardInterval = 3;
    // Places a custom reward on coin 6, which is also a multiple of the interval 3, so the two
    // kinds compete for the same coin.
    m_settings.m_customRewards.push_back({6, KyMothershipCoinCustomReward::kSecondBoostSlot});
    std::vector<int32_t> counts;
    for (int32_t coin = 1; coin <= 9; ++coin)
    {
        EXPECT_TRUE(ApplyMothershipCoinCustomReward(&m_settings, 1, 0, Profile()));
        counts.push_back(Items());
    }
    // Item counts after each coin: the gun of coin 3 makes 1, coin 6 adds no item because the
    // custom reward replaces the gun, and coin 9 makes 2. The call returns true for the coins
    // without a reward as well.
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 1, 1, 1, 1, 1, 1, 2}));
    // The reward for the second boost slot leaves both slots open, so nobody can own the second
    // without the first.
    EXPECT_FALSE(Profile().IsBoostSlotLocked(0));
    EXPECT_FALSE(Profile().IsBoostSlotLocked(1));
    EXPECT_EQ(Profile().m_lifetimeStats.mothershipCoinProgress, 9u);
    // Each of the two guns, from coins 3 and 9, was also added to the unlocks.
    EXPECT_EQ(Profile().GetGunUnlocks().size(), 2u);
}

TEST_F(KyMothershipCoinTest, SeveralCoinsAtOnceRewardEachStepOnce)
{
    AddRewardGuns();
    m_settings.m_rewardInterval = 3;
    // Two coins on top of 5 pass through 6 and 7. Of these just 6 is a multiple of 3, so one item
    // is given and not one for each coin.
    Profile().m_lifetimeStats.mothershipCoinProgress = 5;
    EXPECT_TRUE(ApplyMothershipCoinCustomReward(&m_settings, 2, 0, Profile()));
    EXPECT_EQ(Items(), 1);
    // Adding no coins succeeds without a reward, while null settings make the call return false.
    EXPECT_TRUE(ApplyMothershipCoinCustomReward(&m_settings, 0, 0, Profile()));
    EXPECT_FALSE(ApplyMothershipCoinCustomReward(nullptr, 1, 0, Profile()));
}

TEST_F(KyMothershipCoinTest, AFullInventoryGetsNoRewardAndNoAnnouncement)
{
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    // Fills every place, so that the reward finds no room; the call must then return false and
    // leave the count at capacity.
    for (int32_t i = 0; i < KyInventory::GetMaxItemCapacity(); ++i)
        KyEconomyTestWorld::Add(Profile().GetInventory(), boost);
    EXPECT_FALSE(ApplyMothershipCoinDefaultReward(0, Profile()));
    EXPECT_EQ(Items(), KyInventory::GetMaxItemCapacity());
}

TEST_F(KyMothershipCoinTest, LicenceOffersPutAlwaysAvailableAndHealthFirst)
{
    AddLicence("one");
    AddLicence("two", true);
    AddLicence("three");
    AddLicence("four", true);
    AddLicence("five");
    AddLicence("plushealth");
    AddLicence("boostslot");
    KyGameUserProfile host;
    // A fail streak together with a mission that was not completed brings the health licence into
    // the offer; after a completed mission the same profile is not offered it.
    host.m_runMissionStats.failStreak = 2;
    // The choice depends on the seed, so the rules are checked for 39 different ones instead of
    // for a single draw.
    for (uint32_t seed = 1; seed < 40; ++seed)
    {
        tLockboxLevelData completed;
        CollectMothershipLicenseV2ItemsCurrentUsers(seed, true, m_settings, host, completed);
        ASSERT_EQ(completed.items.size(), 4u);
        // The two licences that are always available take the first two places in either order.
        // Combining both ids with exclusive or gives the same value whichever comes first.
        EXPECT_EQ(completed.items[0] ^ completed.items[1], KyHash::Compute("two") ^ KyHash::Compute("four"));
        for (uint32_t id : completed.items)
        {
            EXPECT_NE(id, KyHash::Compute("plushealth"));
            EXPECT_NE(id, KyHash::Compute("boostslot"));  // boost slot 0 is locked
        }
        tLockboxLevelData failed;
        CollectMothershipLicenseV2ItemsCurrentUsers(seed, false, m_settings, host, failed);
        // The first two places stay with the licences that are always available, so health comes
        // third.
        EXPECT_EQ(failed.items[2], KyHash::Compute("plushealth"));
    }
}

TEST_F(KyMothershipCoinTest, PoolsYieldAnItemEvenWhenAllWereChosen)
{
    // Pool 7 has two entries for the three slots that name it, and no pool 9 is defined for the
    // fourth slot.
    m_settings.m_pools.push_back({7, {{1, 100}, {3, 200}}});
    m_settings.m_slots = {7, 7, 7, 9};
    tLockboxLevelData out;
    KyProfileTestLog log;
    EXPECT_TRUE(CollectMothershipLicenseV3ItemsCurrentUsers(11, m_settings, out));
    // Slots 0 and 1 take the two different entries, slot 2 finds both chosen and still gets an
    // item, and slot 3 gets none. That makes three items from four slots, with one log line for
    // each of the two problems.
    ASSERT_EQ(out.itemsV3.size(), 3u);
    EXPECT_NE(out.itemsV3[0], out.itemsV3[1]);
    const std::vector<std::string> texts = log.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Failed to get an entry from pool for slot index 2 (all items might have been chosen)"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Failed to find pool definition for mothership coin v3 slot index 3"),
              texts.end());
}

TEST_F(KyMothershipCoinTest, NextRewardStepsFromAMultipleToTheNextOne)
{
    AddRewardGuns();
    tCoinRewardSchedule schedule;
    schedule.interval = 5;
    uint64_t start = 0;
    uint64_t end = 0;
    int32_t kind = 0;
    KyInventoryItem item;
    // From a progress of 10 with interval 5 the next multiple is 15. The progress counts as the
    // start of the new step and not as its end, so the reward lies at 15 and not at 10.
    EXPECT_TRUE(GetNextMothershipCoinReward(&schedule, Profile(), 10, start, end, kind, item));
    EXPECT_EQ(end, 15u);
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(kind, 0);
    ASSERT_NE(item.AsGun(), nullptr);
    EXPECT_EQ(item.AsGun()->name.CStr()[0], 'g');
    // An entry at 12 comes before the regular reward at 15 and so wins, although 13 stands first
    // in the list. Of the two entries for coin 12 the later one decides, which gives kind 5.
    schedule.entries = {{13, 2}, {12, 4}, {12, 5}};
    EXPECT_TRUE(GetNextMothershipCoinReward(&schedule, Profile(), 10, start, end, kind, item));
    EXPECT_EQ(end, 12u);
    EXPECT_EQ(kind, 5);
    // Without an interval there is no schedule and the call returns false, even though the entries
    // are still filled in.
    schedule.interval = 0;
    EXPECT_FALSE(GetNextMothershipCoinReward(&schedule, Profile(), 10, start, end, kind, item));
}

class KyMissionEndTest : public ::testing::Test
{
protected:
    KyEconomyTestWorld m_world;
    KyGameUserProfile& Profile() { return m_world.Profile(); }
};

TEST_F(KyMissionEndTest, CompletionsCountOnlyTheNextMission)
{
    KyGameUserProfile& profile = Profile();
    profile.m_missionsCompleted = 2;
    // The last argument is the mission's number. It equals the 2 missions already completed, so
    // this one is the next and the count rises to 3; the second call passes 0 and leaves it there.
    // Completed headquarters and levels count both times.
    RecordMissionEnd(profile, true, false, {}, "", 2);
    EXPECT_EQ(profile.m_missionsCompleted, 3u);
    EXPECT_EQ(profile.m_hqsCompleted, 1u);
    EXPECT_EQ(profile.m_pendingMissionEnd, 1);
    RecordMissionEnd(profile, true, false, {}, "", 0);
    EXPECT_EQ(profile.m_missionsCompleted, 3u);
    EXPECT_EQ(profile.m_hqsCompleted, 2u);
    // Reads 1 after two completed missions, so it says that rewards are waiting and not how many.
    EXPECT_EQ(profile.m_pendingMissionCompleteRewards, 1);
    EXPECT_EQ(profile.m_levelsCompleted, 2u);
}

TEST_F(KyMissionEndTest, ACompletedMissionLeavesItsRelicChoicePendingAndAFailedOneDoesNot)
{
    KyGameUserProfile& profile = Profile();
    RecordMissionEnd(profile, false, true, {}, "", 0);
    EXPECT_EQ(profile.m_pendingRelicChoice, 0) << "a failed mission earns no relic";
    // Cleared by hand so that the check below sees the mark set by the completed mission and not
    // one left by the failed one.
    profile.SetDirty(false);
    RecordMissionEnd(profile, true, false, {}, "", 0);
    EXPECT_EQ(profile.m_pendingRelicChoice, 1);
    EXPECT_TRUE(profile.IsDirty());
    EXPECT_TRUE(AnyUserHasPendingRelicChoice(&m_world.Users()));
}

TEST_F(KyMissionEndTest, APendingEndRunsOnce)
{
    KyGameUserProfile& profile = Profile();
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 2);
    KyEconomyTestWorld::Add(profile.GetCollectedItemInventory(), hat);
    RecordMissionEnd(profile, true, false, {}, "", 0);
    // Recording the end moves the hat out of the items being collected into the previous ones. It
    // reaches the inventory when the pending end is processed.
    EXPECT_EQ(profile.GetPrevCollectedItemInventory().GetHatCount(), 1);
    profile.m_miscFlags = 0x4;
    ProcessPendingMissionEnd(profile, true, false);
    EXPECT_EQ(profile.GetInventory().GetHatCount(), 1);
    EXPECT_EQ(profile.m_pendingMissionEnd, 0);
    EXPECT_EQ(profile.m_miscFlags & 0x4u, 0u);
    EXPECT_EQ(profile.m_convertedItemsRemoved, 0u);
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 3);
    // A new hat is collected, but no new mission end is recorded for it, so the second call finds
    // nothing pending and leaves the inventory at one hat.
    KyEconomyTestWorld::Add(profile.GetCollectedItemInventory(), hat);
    ProcessPendingMissionEnd(profile, true, false);
    EXPECT_EQ(profile.GetInventory().GetHatCount(), 1);
}

// The lockbox level after a failed mission starts the next one on the map it
// was given: the ended mission is carried out once (its items in the
// inventory, nothing pending any more), and every profile keeps the host's
// new map instead of the empty one a mission end leaves.
TEST(KyMissionResultsTest, SettlingAnEndedMissionKeepsTheNextMissionsMapInEveryProfile)
{
    KyEconomyTestWorld world(2);
    KyGameUserProfile& host = world.Profile(0);
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 2);
    KyEconomyTestWorld::Add(host.GetCollectedItemInventory(), hat);
    for (int32_t i = 0; i < 2; ++i)
        RecordMissionEnd(world.Profile(i), false, true, {}, "", 0);
    // Set after the mission ends are recorded, since recording would wipe the map. The second
    // profile gets a different seed, so that finding the host's seed there proves a copy.
    host.GetNodeMapInfo().m_randSeed = 714290391u;
    world.Profile(1).GetNodeMapInfo().m_randSeed = 5u;
    ASSERT_TRUE(SettlePendingMissionResultsForCurrentUsers());
    for (int32_t i = 0; i < 2; ++i)
    {
        const KyGameUserProfile& profile = world.Profile(i);
        EXPECT_EQ(profile.m_pendingMissionEnd, 0) << i;
        EXPECT_EQ(profile.m_pendingMissionFailCollect, 0) << i;
        EXPECT_EQ(profile.GetNodeMapInfo().m_randSeed, 714290391u) << i;
        EXPECT_TRUE(profile.IsDirty()) << i;
    }
    EXPECT_EQ(host.GetInventory().GetHatCount(), 1) << "the mission's items are in the inventory";
    // Nothing is left to settle: a second call changes nothing.
    host.GetNodeMapInfo().m_randSeed = 9u;
    // The host's seed is now 9 while the other profile keeps the earlier one: with nothing pending
    // the call returns false and does not copy the map either.
    EXPECT_FALSE(SettlePendingMissionResultsForCurrentUsers());
    EXPECT_EQ(world.Profile(1).GetNodeMapInfo().m_randSeed, 714290391u);
}

TEST_F(KyMissionEndTest, LeavingUnderThePenaltyCostsOneHeart)
{
    KyGameUserProfile& profile = Profile();
    KyEconomyTestWorld::AddHearts(profile.GetInventory(), 2);
    KyEconomyTestWorld::AddHearts(profile.GetCollectedItemInventory(), 1);
    // A heart collected in the level is spent first, so the two in the inventory remain and become
    // the hearts of the next level start.
    ApplyLeaveLevelOutcome(profile, false, true, false, false, false);
    EXPECT_EQ(profile.GetCollectedItemInventory().GetHeartPickupCount(), 0);
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 2);
    EXPECT_EQ(profile.m_miscFlags, 0x10u);
    EXPECT_EQ(profile.m_levelStartHearts[0], 2u);
    // No collected heart is left this time, so the penalty comes out of the inventory, which drops
    // from 2 to 1.
    ApplyLeaveLevelOutcome(profile, false, true, false, false, false);
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 1);
}

TEST_F(KyMissionEndTest, ADeferredPermadeathPenaltyIsAppliedOnceAtTheNextJoin)
{
    KyGameUserProfile& profile = Profile();
    profile.m_permadeathMode = 1;
    KyEconomyTestWorld::AddHearts(profile.GetInventory(), 1);
    // Without lives only a heart of the level pays; another machine's user in
    // the session makes the penalty wait.
    ApplyLeaveLevelOutcome(profile, false, true, true, true, true);
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 1);
    // Both bits are set together and the inventory heart is not touched; the penalty is now
    // written down in the profile until the next join.
    EXPECT_EQ(profile.m_miscFlags & 0x600u, 0x600u);

    // Gives the coming reset something to change: a score to halve, guns to hand out again and a
    // previous item to lose.
    profile.m_lifetimeScore = 1000.0;
    for (const char* name : {"a", "b"})
        profile.AddUnlock(GunUnlock(name));
    KyEconomyTestWorld::Add(profile.GetPrevCollectedItemInventory(), KyEconomyTestWorld::Pickup());
    KyGameUserBase* user = m_world.Users().GetActiveGameUser(0);
    UpdateProfileForRejoinLevel(user, user, false, true);
    // The rejoin carries out the waiting reset and clears its bits together with 0x100. The level
    // score becomes 1000 / 2 = 500, as in a direct reset.
    EXPECT_EQ(profile.m_miscFlags & 0x700u, 0u);
    EXPECT_DOUBLE_EQ(profile.m_levelScore, 500.0);
    EXPECT_EQ(profile.GetInventory().GetGunCount(), static_cast<int32_t>(profile.GetGunUnlocks().size()));
    EXPECT_EQ(profile.GetPrevCollectedItemInventory().GetAllItemCount(), 0);
    EXPECT_EQ(profile.m_pendingMissionFailCollect, 1);
    // A score of 900 would fall back to 500 if the reset ran again; with the bits gone the second
    // rejoin leaves it.
    profile.m_levelScore = 900.0;
    UpdateProfileForRejoinLevel(user, user, false, true);
    EXPECT_DOUBLE_EQ(profile.m_levelScore, 900.0);
}

TEST_F(KyMissionEndTest, KeepingThePendingPenaltyTurnsItIntoALeftDeadOutcome)
{
    KyGameUserProfile& profile = Profile();
    // The value 0x210 holds the waiting penalty and the bit of an earlier leave. Both are replaced
    // by 0x20 alone, and the profile is not marked as changed.
    profile.m_miscFlags = 0x200 | 0x10;
    KyGameUserBase* user = m_world.Users().GetActiveGameUser(0);
    UpdateProfileForRejoinLevel(user, user, true, true);
    EXPECT_EQ(profile.m_miscFlags, 0x20u);
    EXPECT_FALSE(profile.IsDirty());
}

TEST_F(KyMissionEndTest, MovesKeepTheNewFlagOfPickupsWithACallback)
{
    KyInventory source;
    KyInventory target;
    KyEconomyTestWorld::Add(source, KyEconomyTestWorld::Pickup());
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    KyEconomyTestWorld::Add(source, hat);
    int32_t calls = 0;
    // The counter's address is passed as context and comes back as the callback's first argument.
    // The return value is the number of items moved, and the callback runs once for each of them.
    EXPECT_EQ(MoveInventoryItemsWithCallback(nullptr, source, target, &calls,
                                             [](void* value, void*, KyInventory&, const KyInventoryItem&, KyInventory&,
                                                int32_t) { ++*static_cast<int32_t*>(value); }),
              2);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(target.GetHatItem(0)->HasFlag(KyInventoryItem::kFlagNew));
    EXPECT_FALSE(target.GetPickupItem(0)->HasFlag(KyInventoryItem::kFlagNew));
    EXPECT_EQ(source.GetAllItemCount(), 0);
}

TEST(KyMissionSummaryTest, TotalsAndPercentagesAreClamped)
{
    KyEconomyTestWorld world;
    KyGameUserProfile& profile = world.Profile();
    // The total needs 33 bits while the summary has 32 for it, so the summary shows the largest
    // 32-bit value.
    profile.m_lifetimeStats.totalCurrency = 0x1FFFFFFFFull;
    profile.m_lifetimeStats.totalMothershipCoins = 12;
    profile.m_levelsCompleted = 3;
    profile.m_levelsFailed = 1;
    profile.m_tutorialLevelCompleted = 1;
    profile.m_lifetimeStats.nonTutorialKills[0] = 9;
    for (const char* name : {"a", "b", "c"})
        profile.AddUnlock(GunUnlock(name));
    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "duvev.red");
    KyEconomyTestWorld::Add(profile.GetInventory(), palette);
    tMissionSummary summary;
    FillMissionSummary(profile, summary);
    EXPECT_EQ(summary.counters[12], 0xFFFFFFFFu);
    EXPECT_EQ(summary.counters[17], 12u);
    EXPECT_EQ(summary.counters[2], 9u);
    EXPECT_FLOAT_EQ(summary.figures[0], 3.0f);
    EXPECT_FLOAT_EQ(summary.figures[9], 100.0f);  // three unlocks over one possible gun
    // One palette is owned out of the three that the world knows.
    EXPECT_NEAR(summary.figures[10], 100.0f / 3.0f, 1e-3f);
}
}  // namespace

namespace
{
TEST(KyEquippedItemCheckTest, RepairsTiersPalettesAndEmptySlots)
{
    KyEconomyTestWorld world;
    KyInventory inventory;
    KyEquippedItems equipped;
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    // No tier has this value, so the check must replace it with the tier named t0 and keep the
    // hat.
    hat.AsHat()->lootTier = 12345;
    const int32_t hatId = KyEconomyTestWorld::Add(inventory, hat);
    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "gone.palette");
    KyEconomyTestWorld::Add(inventory, palette);
    palette.InitGun(KyInventoryItem::kPalette, "duvev.red");
    const int32_t kept = KyEconomyTestWorld::Add(inventory, palette);
    equipped.SetRelicId(77);
    // One pass repairs the hat's tier, drops the palette that the world does not know, and fills
    // the empty hat and palette slots with what the inventory holds.
    KyGameUserProfileUtils::ValidateEquippedItems(equipped, inventory);
    EXPECT_EQ(equipped.GetHatId(), hatId);
    EXPECT_EQ(inventory.GetHatItem(0)->AsHat()->lootTier, KyHash::Compute("t0"));
    ASSERT_EQ(inventory.GetPaletteCount(), 1);
    EXPECT_EQ(equipped.GetPaletteId(), kept);
    EXPECT_EQ(equipped.GetRelicId(), 77);  // no relics: the slot stays as it was

    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("other"));
    KyEconomyTestWorld::Add(inventory, relic);
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("default_assault"));
    const int32_t assault = KyEconomyTestWorld::Add(inventory, relic);
    // Now relics exist but none has the id 77, so the slot is filled. The default relic is chosen
    // although the other one was added first.
    KyGameUserProfileUtils::ValidateEquippedItems(equipped, inventory);
    EXPECT_EQ(equipped.GetRelicId(), assault);
}
}  // namespace

#include "game/online/KyInformPaletteMessage.h"

namespace
{
TEST(KyEquippedLookupTest, PalettesResolveThroughTheArmoryAndUsersByIndexOrUuid)
{
    KyEconomyTestWorld world(2);
    KyGameUserProfile& profile = world.Profile(1);
    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "duvev.red");
    profile.GetEquippedItems().SetPaletteId(KyEconomyTestWorld::Add(profile.GetInventory(), palette));
    KyPaletteHandle handle;
    KyGameUserProfileUtils::GetEquippedPaletteHandleByUuid(handle, &world.Users(), profile.m_uuid);
    // Known to the armory, not to an animation palette library: no palette word.
    EXPECT_EQ(handle.groupHash, KyHash::Compute("duvev"));
    EXPECT_EQ(handle.paletteHash, 0u);
    // The same handle is passed again on purpose: user 0 has no palette equipped, so the values
    // from the earlier lookup must be cleared and not left standing.
    KyGameUserProfileUtils::GetEquippedPaletteHandleForUser(handle, &world.Users(), 0);
    EXPECT_EQ(handle.groupHash, 0u);
    palette.InitGun(KyInventoryItem::kPalette, "unknown");
    EXPECT_EQ(KyInventoryUtils::GetPaletteHandle(palette).groupHash, 0u);
    EXPECT_EQ(KyGameUserProfileUtils::FindEquippedPaletteForUser(&world.Users(), 1)->GetUniqueId(),
              profile.GetEquippedItems().GetPaletteId());
    // The world has two users, so index 3 names nobody and the lookup returns null.
    EXPECT_EQ(KyGameUserProfileUtils::FindEquippedHatForUser(&world.Users(), 3), nullptr);
}
}  // namespace

namespace
{
TEST(KyRejoinTest, OnlyAJoinerOtherThanTheHostTakesTheHostsNodeMap)
{
    KyEconomyTestWorld world(2);
    KyGameUserBase* host = world.Users().GetActiveGameUser(0);
    KyGameUserBase* joiner = world.Users().GetActiveGameUser(1);
    world.Profile(0).GetNodeMapInfo().m_randSeed = 111;
    world.Profile(0).m_shopUnlocks.maxShopHearts = 4;
    world.Profile(1).GetNodeMapInfo().m_randSeed = 222;
    // When the user is the host, there is nothing to copy and its own map stays.
    KyGameUserProfileUtils::UpdateProfileForRejoinLevel(host, host, false, true);
    EXPECT_EQ(world.Profile(0).GetNodeMapInfo().m_randSeed, 111u);
    KyGameUserProfileUtils::UpdateProfileForRejoinLevel(joiner, host, false, false);
    EXPECT_EQ(world.Profile(1).GetNodeMapInfo().m_randSeed, 111u);
    EXPECT_EQ(world.Profile(1).m_shopUnlocks.maxShopHearts, 4u);
    // Joining also fills the joiner's hearts, which the test never added.
    EXPECT_EQ(world.Profile(1).GetInventory().GetHeartPickupCount(), 3);

    KyProfileTestLog log;
    // Without a host user there is no profile to take the map from; the call logs this instead of
    // failing on the null pointer.
    KyGameUserProfileUtils::UpdateProfileForRejoinLevel(joiner, nullptr, false, false);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().text, "Failed to get profile for first host user");
}
}  // namespace

namespace
{
TEST(KyProfileQueriesTest, CollectionFiguresRelicsAndSortedPairs)
{
    KyEconomyTestWorld world;
    KyGameUserProfile& profile = world.Profile();
    using KyGameUserProfileUtils::U32Pair;
    // The world's relic library holds two relics.
    EXPECT_FALSE(KyGameUserProfileUtils::AllLocalUsersOwnAllRelics());
    for (const char* name : {"doomed", "specialist"})
    {
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute(name));
        KyEconomyTestWorld::Add(profile.GetInventory(), relic);
    }
    EXPECT_TRUE(KyGameUserProfileUtils::AllLocalUsersOwnAllRelics());
    const KyGameUserProfileUtils::tCollectionFigures relics = KyGameUserProfileUtils::GetRelicCollectionFigures(profile);
    EXPECT_EQ(relics.total, 2u);
    EXPECT_FLOAT_EQ(relics.percent, 100.0f);
    const KyGameUserProfileUtils::tCollectionFigures palettes =
        KyGameUserProfileUtils::GetPaletteCollectionFigures(profile);
    EXPECT_EQ(palettes.total, 3u);
    EXPECT_EQ(palettes.owned, 0u);
    EXPECT_FLOAT_EQ(palettes.percent, 0.0f);

    EXPECT_FALSE(KyGameUserProfileUtils::AnyCurrentUserHasMiscFlag6(&world.Users()));
    // The value 0x40 is bit 6 counted from zero, and a null user list simply counts as nobody
    // having it.
    profile.m_miscFlags = 0x40;
    EXPECT_TRUE(KyGameUserProfileUtils::AnyCurrentUserHasMiscFlag6(&world.Users()));
    EXPECT_FALSE(KyGameUserProfileUtils::AnyCurrentUserHasMiscFlag6(nullptr));

    // The first list has to be sorted by its first and then its second number, while the pairs
    // looked up may come in any order. Asking for nothing finds nothing missing, and the pair {2,
    // 1} does not match {1, 2}.
    const std::vector<U32Pair> sorted{{1, 2}, {1, 5}, {3, 0}};
    EXPECT_FALSE(KyGameUserProfileUtils::AnyPairMissingFromSortedList(sorted, {}));
    EXPECT_TRUE(KyGameUserProfileUtils::AnyPairMissingFromSortedList({}, {{1, 2}}));
    EXPECT_FALSE(KyGameUserProfileUtils::AnyPairMissingFromSortedList(sorted, {{3, 0}, {1, 5}}));
    EXPECT_TRUE(KyGameUserProfileUtils::AnyPairMissingFromSortedList(sorted, {{1, 2}, {2, 1}}));
}
}  // namespace

namespace
{
// A new mode and difficulty category: the hearts above the new cap go, an
// unplayed profile whose new category starts with more is filled, and an
// unchanged or unknown choice changes nothing.
TEST(KyDifficultyChangeTest, TheNewCategoryTrimsOrFillsTheHeartsAndAnUnchangedChoiceChangesNothing)
{
    KyEconomyTestWorld world;
    KyGlobalSettings& settings = world.Settings();
    // Caps fall from 3 over 2 to 1 from category 0 to 2. Category 0 also starts with 3 hearts and
    // the others with 1, so each switch below has one clear result.
    settings.m_difficulty[0].m_heartCap = 3;
    settings.m_difficulty[0].m_initialHearts = 3;
    settings.m_difficulty[1].m_heartCap = 2;
    settings.m_difficulty[1].m_initialHearts = 1;
    settings.m_difficulty[2].m_heartCap = 1;
    settings.m_difficulty[2].m_initialHearts = 1;
    KyGameUserBase* user = world.Users().m_users[0];
    KyGameUserProfile& profile = world.Profile();
    profile.m_permadeathMode = 0;
    profile.SetDifficultyCategory(1);
    KyEconomyTestWorld::AddHearts(profile.GetInventory(), 2);
    profile.SetDirty(false);

    // Compares the first category with the second: 2 holds fewer hearts than 1, while 0 holds
    // more, and an unknown category such as -1 gives false.
    EXPECT_TRUE(HoldsFewerHearts(2, 1));
    EXPECT_FALSE(HoldsFewerHearts(0, 1));
    EXPECT_FALSE(HoldsFewerHearts(-1, 1));
    // The first pair is the current choice; the others have a mode or a category outside the known
    // range. Each is refused before anything is written, so the profile stays unchanged.
    for (const auto& [mode, category] : {std::pair{0, 1}, std::pair{2, 1}, std::pair{0, 3}, std::pair{-1, 0}})
        EXPECT_FALSE(ChangePermadeathAndDifficulty(user, mode, category)) << mode << " " << category;
    EXPECT_FALSE(profile.IsDirty()) << "nothing changed";
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 2);

    ASSERT_TRUE(ChangePermadeathAndDifficulty(user, 1, 2));
    int32_t mode = -1;
    int32_t category = -1;
    ASSERT_TRUE(GetPermadeathAndDifficulty(user, mode, category));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(category, 2);
    EXPECT_TRUE(profile.IsDirty());
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 1) << "trimmed to the insane cap";

    // Friendly starts with more: an unplayed profile is filled.
    ASSERT_TRUE(ChangePermadeathAndDifficulty(user, 1, 0));
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 3);
    // A played one keeps what it has.
    ASSERT_TRUE(ChangePermadeathAndDifficulty(user, 1, 2));
    // Play time is what separates the two cases: the same switch from category 2 to 0 now leaves
    // the single heart. Otherwise a player could refill hearts by changing the difficulty back and
    // forth.
    profile.SetTotalPlayTime(60);
    ASSERT_TRUE(ChangePermadeathAndDifficulty(user, 1, 0));
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 1);

    // An invalid profile can be neither read nor changed, even with a mode and category that are
    // known.
    profile.SetValid(false);
    EXPECT_FALSE(GetPermadeathAndDifficulty(user, mode, category));
    EXPECT_FALSE(ChangePermadeathAndDifficulty(user, 0, 1));
}
}  // namespace
