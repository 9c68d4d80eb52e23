/*
 * Checks how mission loot and currency move through player profiles: picking up, losing on
 * failure, settling at a level's end, restoring a level start and committing to the inventory. The
 * fixture holds a two-user economy world; a test puts balances, items or settings straight into
 * it, calls one of the profile utilities and reads the profile or inventory back. Utilities that
 * take no profile act on the world's current users, so both profiles can change in one call.
 * GoogleTest builds a new fixture per test, so changed settings reach later steps of the same test
 * but not another test. The last test needs no world and covers the byte form of a pickup's data.
 */
#include <gtest/gtest.h>

#include "game/profile/KyEconomyTestWorld.h"

namespace
{
using namespace KyGameUserProfileUtils;

class KyMissionLootTest : public ::testing::Test
{
protected:
    // Two users, so valid indices for Profile() are 0 and 1. The second one shows what the calls
    // for current users do to a profile in a different state.
    KyEconomyTestWorld m_world{2};

    KyGameUserProfile& Profile(int32_t i = 0) { return m_world.Profile(i); }
    static void AddPickups(KyInventory& inventory, int32_t count)
    {
        // A count of 0 adds nothing, which the loss tests use for an empty earlier-level
        // inventory.
        for (int32_t i = 0; i < count; ++i)
            KyEconomyTestWorld::Add(inventory, KyEconomyTestWorld::Pickup());
    }
};

TEST_F(KyMissionLootTest, CurrenciesStopAtTheirLimitsWhileTotalsGrowAndSaturate)
{
    Profile().m_currency = 99998;
    // The balance has room for just 1 of the 2, yet the lifetime total counts the full amount.
    AddCurrency(Profile(), 2);
    EXPECT_EQ(Profile().m_currency, 99999u);
    EXPECT_EQ(Profile().m_lifetimeStats.totalCurrency, 2u);
    // The amount needs 33 bits; the balance must stay at its limit of 99999.
    AddCurrency(Profile(), 0x100000000ull);
    EXPECT_EQ(Profile().m_currency, 99999u);
    // One below the largest 64-bit value: a plain sum with 5 would wrap round to 3, so the total
    // has to stop at the maximum instead.
    Profile().m_lifetimeStats.totalCurrency = ~uint64_t(0) - 1;
    AddCurrency(Profile(), 5);
    EXPECT_EQ(Profile().m_lifetimeStats.totalCurrency, ~uint64_t(0));

    Profile().m_mothershipCoins = 98;
    Profile().m_lifetimeStats.totalMothershipCoins = ~uint64_t(0);
    AddMothershipCoins(Profile(), 5);
    EXPECT_EQ(Profile().m_mothershipCoins, 99u);
    EXPECT_EQ(Profile().m_lifetimeStats.totalMothershipCoins, ~uint64_t(0));

    // Profile 1 has not been touched so far, so its balance shows the 10 directly; profile 0
    // already sits at its limit.
    AddCurrencyToCurrentUsers(10);
    EXPECT_EQ(Profile(1).m_currency, 10u);
}

TEST_F(KyMissionLootTest, PickupsAndHeartsGoToTheCollectedItems)
{
    KyPickupItemData pickup;
    pickup.m_perfLevel = 7;
    EXPECT_TRUE(AddCollectedPickupItem(pickup, 0, Profile()));
    ASSERT_EQ(Profile().GetCollectedItemInventory().GetPickupItemCount(), 1);
    EXPECT_EQ(Profile().GetCollectedItemInventory().GetPickupItem(0)->AsPickupItem()->perfLevel, 7u);

    // User 0 is at the cap (3), user 1 has room.
    KyEconomyTestWorld::AddHearts(Profile(0).GetInventory(), 3);
    // One call offers the heart to both users. The full user gets no item, but the heart is still
    // counted in that user's heartsPending.
    AddCollectedHeartToCurrentUsers(KyPickupItemData());
    EXPECT_EQ(Profile(0).GetCollectedItemInventory().GetHeartPickupCount(), 0);
    EXPECT_EQ(Profile(1).GetCollectedItemInventory().GetHeartPickupCount(), 1);
    EXPECT_EQ(Profile(0).m_currentMissionStats.heartsPending, 1u);
}

TEST_F(KyMissionLootTest, EquipmentThatLowersTheCapTurnsHeartsAway)
{
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    // The modifier takes 2 off the cap of 3, so the single heart added below already fills user 1.
    hat.AsHat()->modifiers[0] = KyEconomyTestWorld::IntPair("deltaheartcap", -2);
    // Equipment refers to an item by its inventory id, so the hat has to be added before it can be
    // equipped.
    Profile(1).GetEquippedItems().SetHatId(KyEconomyTestWorld::Add(Profile(1).GetInventory(), hat));
    KyEconomyTestWorld::AddHearts(Profile(1).GetInventory(), 1);
    AddCollectedHeartToCurrentUsers(KyPickupItemData());
    EXPECT_EQ(Profile(1).GetCollectedItemInventory().GetHeartPickupCount(), 0);
}

TEST_F(KyMissionLootTest, FailedMissionLosesItsShareStartingWithEarlierLevels)
{
    AddPickups(Profile().GetPrevCollectedItemInventory(), 6);
    AddPickups(Profile().GetCollectedItemInventory(), 4);
    // Ten pickups are at stake and 90 % of them go: 9 lost, 1 left across the two inventories. The
    // mission and the run statistics both record the 9.
    ApplyMissionLootLoss(Profile());
    EXPECT_EQ(Profile().GetPrevCollectedItemInventory().GetPickupItemCount() +
                  Profile().GetCollectedItemInventory().GetPickupItemCount(),
              1);
    EXPECT_EQ(Profile().m_currentMissionStats.lootLost, 9u);
    EXPECT_EQ(Profile().m_runMissionStats.lootLost, 9u);
    EXPECT_EQ(Profile().m_miscFlags & 0x100u, 0u);

    // The same loss sets bit 0x100 of m_miscFlags once permadeath mode is on; the call above left
    // it clear.
    Profile().m_permadeathMode = 1;
    ApplyMissionLootLoss(Profile());
    EXPECT_EQ(Profile().m_miscFlags & 0x100u, 0x100u);
}

// The items spilled for a failed mission are exactly what its loss takes.
TEST_F(KyMissionLootTest, FailItemsCountWhatTheLossWillTake)
{
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    for (int32_t pickups : {0, 3, 10})
    {
        // The profile is reused for each pickup count, so leftovers of the previous round must go
        // or they would raise the amount at stake.
        Profile().GetPrevCollectedItemInventory().Clear();
        Profile().GetCollectedItemInventory().Clear();
        Profile().GetSpecialItemInventory().Clear();
        AddPickups(Profile().GetPrevCollectedItemInventory(), pickups);
        AddPickups(Profile().GetCollectedItemInventory(), 4);
        KyEconomyTestWorld::Add(Profile().GetSpecialItemInventory(), hat);
        KyEconomyTestWorld::Add(Profile().GetSpecialItemInventory(), hat);
        uint32_t standard = 0;
        uint32_t special = 0;
        // The forecast has to come before the loss, because the loss changes the very inventories
        // it counts. It must also choose the same numbers as the loss does, or the items spilled
        // would differ from the items taken.
        ComputeFailItemLosses(Profile(), standard, special);
        const int32_t standardBefore = pickups + 4;
        ApplyMissionLootLoss(Profile());
        EXPECT_EQ(standard, uint32_t(standardBefore - Profile().GetPrevCollectedItemInventory().GetPickupItemCount() -
                                     Profile().GetCollectedItemInventory().GetPickupItemCount()))
            << pickups;
        EXPECT_EQ(special, 2u - uint32_t(Profile().GetSpecialItemInventory().GetHatCount())) << pickups;
        // At least 4 pickups and 2 hats are at stake in each round, so a forecast of zero matched
        // by a loss of zero cannot pass.
        EXPECT_GT(standard + special, 0u);
    }
}

TEST_F(KyMissionLootTest, StandardLossesChargeTheEarlierLevelsFirst)
{
    for (uint32_t seed : {1u, 77u, 4242u})
    {
        uint32_t lost[4];
        // 90 % of 6 + 4 is 9. The 6 from earlier levels go first, reported in lost[2], and the
        // remaining 3 come from the current level's 4, in lost[0]. The seed must not change this.
        ChooseLostLootCounts(lost, seed, 6, 4, 0, 0);
        EXPECT_EQ(lost[2], 6u) << seed;
        EXPECT_EQ(lost[0], 3u) << seed;
        ChooseLostLootCounts(lost, seed, 2, 2, 0, 0);
        // Half of 2 + 2 is 2, whichever slots it is charged to.
        m_world.Settings().m_deathPenalty.m_failMissionLoseLootPercent = {50.0f, 50.0f};
        ChooseLostLootCounts(lost, seed, 2, 2, 0, 0);
        EXPECT_EQ(lost[0] + lost[2], 2u);
        // The world outlives the loop round, so 90 % has to be back before the next seed expects 9
        // of 10 again. With no loot, each slot must still be written as 0.
        m_world.Settings().m_deathPenalty.m_failMissionLoseLootPercent = {90.0f, 90.0f};
        ChooseLostLootCounts(lost, seed, 0, 0, 0, 0);
        EXPECT_EQ(lost[0] + lost[1] + lost[2] + lost[3], 0u);
    }
}

TEST_F(KyMissionLootTest, MothershipCoinsNoLongerShieldSpecialLoot)
{
    KyInventory& special = Profile().GetSpecialItemInventory();
    for (uint32_t id = 1; id <= 3; ++id)
    {
        KyInventoryItem hat;
        hat.InitHat(KyInventoryItem::kHat, id);
        KyEconomyTestWorld::Add(special, hat);
    }
    KyInventoryItem coin;
    coin.InitKind(KyInventoryItem::kMothershipCoin);
    for (int32_t i = 0; i < 7; ++i)
        KyEconomyTestWorld::Add(special, coin);
    // Three hats at 90 % make 2.7, which counts as 2 lost.
    ApplyMissionLootLoss(Profile());
    // 90 % of the three hats; the coins are neither at stake nor lost.
    EXPECT_EQ(special.GetHatCount(), 1);
    EXPECT_EQ(special.GetMothershipCoinCount(), 7);
    EXPECT_EQ(Profile().m_currentMissionStats.specialLootLost, 2u);
}

// A failed level takes back what it lost of the currency the pickups paid,
// but never what the player held when the level started.
TEST_F(KyMissionLootTest, AFailedLevelTakesBackItsLostCurrencyDownToTheLevelStartBalance)
{
    const struct
    {
        uint64_t levelStart;
        uint64_t balance;
        uint64_t lost;
        uint64_t after;
    } cases[] = {
        {100, 190, 60, 130},                          // the loss comes off the level's gain
        {100, 130, 60, 100},                          // spent in the level: stops at the start balance
        {100, 90, 60, 90},                            // below the start balance already: nothing taken
        {KyGameUserProfile::kUnsetCurrency, 50, 80, 0},  // no start balance: down to zero at most
        {100, 190, 0, 190},
    };
    // The call returns what it really took, not what was asked: in the second row 130 - 60 would
    // be 70, the floor is 100, so it takes and returns 30. No row ends above its balance, so the
    // unsigned difference cannot wrap.
    for (const auto& c : cases)
    {
        KyGameUserProfile& profile = Profile();
        profile.m_levelStartCurrency = c.levelStart;
        profile.m_currency = c.balance;
        // Clears the mark left by the assignments or the previous row, so that IsDirty() tells
        // whether this call changed the balance.
        profile.SetDirty(false);
        EXPECT_EQ(ApplyLevelFailure(profile, c.lost), c.balance - c.after) << c.balance << " " << c.lost;
        EXPECT_EQ(profile.m_currency, c.after) << c.balance << " " << c.lost;
        EXPECT_EQ(profile.IsDirty(), c.balance != c.after);
    }

}

// A level's end leaves each player the same share of the level's coins over
// what it held apart from them: a player the pickups paid more gives the rest
// back (never below its level-start balance), a player who came after some
// coins were picked up is paid what it missed.
TEST_F(KyMissionLootTest, ALevelsEndLeavesEveryPlayerTheSameShareOfItsCoins)
{
    const struct
    {
        uint64_t levelStart;
        uint64_t balance;
        uint64_t paid;  // what the level's pickups paid this profile
        uint64_t settled;
        uint64_t after;
    } cases[] = {
        {100, 190, 90, 30, 130},  // there all along: the rest goes back
        {100, 130, 90, 30, 100},  // spent in the level: stops at the start balance
        {100, 120, 20, 30, 130},  // came late: paid the coins picked up before it
        {100, 100, 0, 30, 130},   // came after the last coin
        {100, 130, 30, 30, 130},  // its share already
    };
    for (const auto& c : cases)
    {
        KyGameUserProfile& profile = Profile();
        profile.m_levelStartCurrency = c.levelStart;
        profile.m_currency = c.balance;
        profile.m_levelPickupCurrency = c.paid;
        profile.SetDirty(false);
        // The change is settled minus paid, held at the level-start balance, and is signed because
        // it can go either way. Row one gives 30 - 90 = -60; row three gives 30 - 20 = +10. The
        // paid count is then zeroed, so the same pickups cannot be settled twice.
        EXPECT_EQ(SettleLevelCurrency(profile, c.settled), int64_t(c.after) - int64_t(c.balance)) << c.balance;
        EXPECT_EQ(profile.m_currency, c.after) << c.balance;
        EXPECT_EQ(profile.IsDirty(), c.balance != c.after) << c.balance;
        EXPECT_EQ(profile.m_levelPickupCurrency, 0u) << "settled: " << c.balance;
    }

    // The pickups pay every current profile and count what they paid; a
    // level start (a join) begins the count again.
    Profile(0).m_currency = 0;
    Profile(1).m_currency = 0;
    for (int32_t user = 0; user < 2; ++user)
        CreateLevelStartSnapshot(*m_world.Users().GetActiveGameUser(user));
    AddPickupCurrencyToCurrentUsers(30);
    // The balance is set before the snapshot so that 7 becomes the level-start balance. The
    // snapshot also drops the 30 counted so far, leaving just the next 10.
    Profile(1).m_currency = 7;
    CreateLevelStartSnapshot(*m_world.Users().GetActiveGameUser(1));
    AddPickupCurrencyToCurrentUsers(10);
    EXPECT_EQ(Profile(0).m_levelPickupCurrency, 40u);
    EXPECT_EQ(Profile(1).m_levelPickupCurrency, 10u);
    // Profile 0 was paid 40 and gives back 20. Profile 1 holds 7 + 10 = 17, was paid 10 and
    // receives 10 more, ending at 27. Each is left with its own 0 or 7 plus the share of 20.
    SettleLevelCurrencyForCurrentUsers(20);
    EXPECT_EQ(Profile(0).m_currency, 20u);
    EXPECT_EQ(Profile(1).m_currency, 27u);
}

TEST_F(KyMissionLootTest, CurrencyLossAndRemovedItemPayments)
{
    // The result is what the player keeps, not what is lost: 1000 less 90 % is 100.
    EXPECT_EQ(ApplyFailMissionCurrencyLoss(1000, 5), 100u);
    m_world.Settings().m_deathPenalty.m_failMissionLoseCurrencyPercent = {0.0f, 100.0f};
    const uint64_t kept = ApplyFailMissionCurrencyLoss(1000, 5);
    EXPECT_LE(kept, 1000u);
    // Equal arguments must give an equal result even when the percentage can fall anywhere from 0
    // to 100.
    EXPECT_EQ(ApplyFailMissionCurrencyLoss(1000, 5), kept);

    std::vector<tRemovedItemCurrency> values;
    // The second and third arguments are the standard and special item counts; the list receives
    // one entry per item, here 3 + 2.
    EXPECT_EQ(ConvertRemovedItemsToCurrency(3, 3, 2, values), 25u);
    EXPECT_EQ(values.size(), 5u);
    values.clear();
    m_world.Settings().m_removedItemCurrencyStandardMin = 10;
    m_world.Settings().m_removedItemCurrencyStandardMax = 20;
    // Four standard items worth 10 to 20 each must total between 40 and 80.
    const uint64_t total = ConvertRemovedItemsToCurrency(3, 4, 0, values);
    EXPECT_GE(total, 40u);
    EXPECT_LE(total, 80u);
    EXPECT_EQ(ConvertRemovedItemsToCurrency(3, 0, 0, values), 0u);
}

TEST_F(KyMissionLootTest, RestoreBringsBackTheLevelStart)
{
    KyGameUserProfile& profile = Profile();
    profile.m_currency = 42;
    // Without a snapshot the restore must leave the balance alone rather than put back an unset
    // value.
    RestoreLevelStartSnapshot(profile);
    EXPECT_EQ(profile.m_currency, 42u) << "no snapshot taken yet";
    KyEconomyTestWorld::AddHearts(profile.GetInventory(), 2);
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    const int32_t hatId = KyEconomyTestWorld::Add(profile.GetInventory(), hat);
    profile.GetEquippedItems().SetHatId(hatId);
    profile.m_currency = 500;
    profile.m_currentMissionStats.kills = 4;
    // Taken once hearts, hat, balance and kills are in place, since this is the state the restore
    // has to bring back.
    CreateLevelStartSnapshot(*m_world.Users().GetActiveGameUser(0));
    EXPECT_EQ(profile.m_levelStartHearts[0], 2u);

    profile.GetInventory().PopHeartPickup();
    KyInventoryItem found;
    found.InitHat(KyInventoryItem::kHat, 2);
    // The flag marks the hat as gained during the level. The restore must remove it and put the
    // earlier hat back on, or the equipped id would point at an item that no longer exists.
    found.SetFlag(KyInventoryItem::kFlagReceivedInLevel, true);
    const int32_t foundId = KyEconomyTestWorld::Add(profile.GetInventory(), found);
    profile.GetEquippedItems().SetHatId(foundId);
    profile.m_currency = 20;
    profile.m_currentMissionStats.kills = 9;
    // Clears the mark so that the check at the end proves the restore itself marks the profile as
    // changed.
    profile.SetDirty(false);

    RestoreLevelStartSnapshot(profile);
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 2);
    EXPECT_EQ(profile.GetEquippedItems().GetHatId(), hatId);
    EXPECT_EQ(profile.GetInventory().FindHat(foundId), nullptr);
    EXPECT_EQ(profile.m_currency, 500u);
    EXPECT_EQ(profile.m_currentMissionStats.kills, 4u);
    EXPECT_TRUE(profile.IsDirty());
}

TEST_F(KyMissionLootTest, CommitMovesCoinsAndItemsIntoTheInventory)
{
    KyGameUserProfile& profile = Profile();
    KyInventoryItem coin;
    coin.InitKind(KyInventoryItem::kMothershipCoin);
    // One coin item can stand for several coins: the balance must grow by the quantity 3, not by 1
    // item.
    coin.AsMothershipCoin()->quantity = 3;
    KyEconomyTestWorld::Add(profile.GetSpecialItemInventory(), coin);
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 2);
    KyEconomyTestWorld::Add(profile.GetPrevCollectedItemInventory(), hat);
    KyEconomyTestWorld::Add(profile.GetSpecialItemInventory(), hat);
    tCommitRequest request;
    request.gameUserId = 0;
    // Empties the earlier-level and special inventories into the main one. The two hats arrive as
    // items marked new, while the coin goes to the balance.
    CommitCollectedItems(request);
    EXPECT_EQ(profile.m_mothershipCoins, 3u);
    EXPECT_EQ(profile.GetInventory().GetHatCount(), 2);
    EXPECT_EQ(profile.GetSpecialItemInventory().GetAllItemCount(), 0);
    EXPECT_EQ(profile.GetPrevCollectedItemInventory().GetAllItemCount(), 0);
    EXPECT_TRUE(profile.GetInventory().GetHatItem(0)->HasFlag(KyInventoryItem::kFlagNew));
}

TEST_F(KyMissionLootTest, TrimmingRemovesOnlyHatsGunsAndBoostsOverTheCapacity)
{
    KyInventory main;
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    for (int32_t i = 0; i < KyInventory::GetMaxItemCapacity() - 1; ++i)
        KyEconomyTestWorld::Add(main, boost);
    KyInventory collected;
    AddPickups(collected, 2);
    for (int32_t i = 0; i < 3; ++i)
        KyEconomyTestWorld::Add(collected, boost);
    // The main inventory has one free place and three boosts want in, so 2 must go, both from the
    // collected inventory. The two pickups take up no capacity; counting them would make it 4. A
    // null entry in the list is skipped.
    EXPECT_EQ(TrimInventoriesToCapacity(main, {nullptr, &collected}), 2);
    EXPECT_EQ(collected.GetBoostCount(), 1);
    EXPECT_EQ(collected.GetPickupItemCount(), 2);
}
}  // namespace

namespace
{
TEST(KyPickupItemDataTest, WireFormRoundTripsAndRefusesShortInput)
{
    KyPickupItemData data;
    data.m_perfLevel = 0x01020304u;
    data.m_deltaTier = -3;
    data.m_deltaBoost = 1.5f;
    data.m_uuid.Create();
    // The event travels as one signed byte, so 300 is held at 127 and reads back as 127, not as
    // 300.
    data.m_event = 300;  // beyond a signed byte
    data.m_vacuumOnExtract = true;
    uint8_t wire[KyPickupItemData::kWireSize];
    data.ToStream(wire);
    EXPECT_EQ(wire[0], 127);
    // Bytes 2 to 5 carry the perf level with its lowest byte first: 0x01020304 starts with 0x04
    // and ends with 0x01.
    EXPECT_EQ(wire[2], 0x04);
    EXPECT_EQ(wire[5], 0x01);
    KyPickupItemData read;
    ASSERT_TRUE(read.FromStream(wire, sizeof(wire)));
    EXPECT_EQ(read.m_event, 127);
    EXPECT_EQ(read.m_perfLevel, data.m_perfLevel);
    EXPECT_EQ(read.m_deltaTier, -3);
    EXPECT_FLOAT_EQ(read.m_deltaBoost, 1.5f);
    EXPECT_TRUE(read.m_uuid == data.m_uuid);
    EXPECT_TRUE(read.m_vacuumOnExtract);

    // Byte 0 is read as signed, so 0xFE becomes -2. A non-zero byte 1 counts as true, not just 1,
    // and a zero in byte 30 leaves the uuid invalid.
    wire[0] = 0xFE;
    wire[1] = 9;
    wire[30] = 0;
    ASSERT_TRUE(read.FromStream(wire, sizeof(wire)));
    EXPECT_EQ(read.m_event, -2);
    EXPECT_TRUE(read.m_vacuumOnExtract);
    EXPECT_FALSE(read.m_uuid.IsValid());

    KyPickupItemData untouched;
    // One byte too few is refused, and so is a null buffer whatever size is claimed. A refused
    // read leaves the event at its initial -1.
    EXPECT_FALSE(untouched.FromStream(wire, KyPickupItemData::kWireSize - 1));
    EXPECT_FALSE(untouched.FromStream(nullptr, 64));
    EXPECT_EQ(untouched.m_event, -1);
}
}  // namespace
