/*
 * Checks the inventory's lists, their limits and the bookkeeping around them. Items are built for
 * a kind, given the next id and added through the shared utility, or passed straight to the add
 * method of one list when that list's limit is the subject. Hats, guns and boosts share one
 * capacity and log a refusal, while the other lists have limits of their own and refuse silently.
 * Ids come from a counter that also has to respect ids read from outside, and the modifier index
 * has to keep up with removals.
 */
#include "game/profile/KyInventory.h"

#include <gtest/gtest.h>

#include "game/profile/KyInventoryUtils.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// The value becomes the hat id, the number in the gun or palette name, or the relic id; the other
// kinds ignore it. Different values therefore give different identities where a list refuses
// duplicates.
KyInventoryItem InventoryTestItem(int32_t kind, uint32_t value = 0)
{
    KyInventoryItem item;
    if (kind == KyInventoryItem::kHat)
        item.InitHat(kind, value);
    else if (kind == KyInventoryItem::kGun || kind == KyInventoryItem::kPalette)
        item.InitGun(kind, ("name" + std::to_string(value)).c_str());
    else if (kind == KyInventoryItem::kRelic)
        item.InitRelic(kind, value);
    else if (kind == KyInventoryItem::kPickupItem)
        item.InitPickupItem(KyLootPickupItemData(), 0);
    else
        item.InitKind(kind);
    return item;
}

// Adds with the next id of the inventory; the id, or -1 when refused.
int32_t InventoryTestAdd(KyInventory& inventory, KyInventoryItem item)
{
    // The id is drawn before the add, so a refused item uses one up as well. The item is a copy,
    // and the caller's own keeps its old id.
    item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
    return KyInventoryUtils::AddItemToInventory(item, inventory) ? item.GetUniqueId() : -1;
}
}  // namespace

TEST(InventoryTest, HatsGunsAndBoostsShareTheItemCapacity)
{
    KyProfileTestLog log;
    KyInventory inventory;
    // Cycles through hat, gun and boost, so the limit is reached by all three together and not by
    // one list. The repeated value 1 shows that these lists take items of the same identity.
    for (int32_t i = 0; i < 499; ++i)
        ASSERT_NE(InventoryTestAdd(inventory, InventoryTestItem(i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : 3, 1)), -1);
    EXPECT_EQ(inventory.GetItemCount(), 499);
    // The 500th item is the last one that fits, and it must not log anything.
    EXPECT_TRUE(inventory.AddBoost(InventoryTestItem(KyInventoryItem::kBoost)));
    EXPECT_TRUE(log.lines.empty());

    EXPECT_FALSE(inventory.AddHat(InventoryTestItem(KyInventoryItem::kHat, 2)));
    EXPECT_FALSE(inventory.AddGun(InventoryTestItem(KyInventoryItem::kGun)));
    EXPECT_FALSE(inventory.AddBoost(InventoryTestItem(KyInventoryItem::kBoost)));
    // Stops here on a wrong count, because the lines below index into the log.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].text, "Adding hat would exceed max item capacity");
    EXPECT_EQ(log.lines[0].function, "KyInventory::AddHat");
    EXPECT_EQ(log.lines[0].level, 1);
    EXPECT_EQ(log.lines[1].text, "Adding gun would exceed max item capacity");
    EXPECT_EQ(log.lines[2].text, "Adding boost would exceed max item capacity");
    EXPECT_FALSE(inventory.GetSeenHats().Test(2));  // a refused hat is not recorded
    EXPECT_EQ(inventory.GetItemCount(), 500);

    // Palettes, relics and pickups do not count towards the 500 and can still be added when it is
    // full.
    EXPECT_TRUE(inventory.AddPalette(InventoryTestItem(KyInventoryItem::kPalette, 1)));
    EXPECT_TRUE(inventory.AddRelic(InventoryTestItem(KyInventoryItem::kRelic, 1)));
    EXPECT_TRUE(inventory.AddPickupItem(InventoryTestItem(KyInventoryItem::kPickupItem)));
}

TEST(InventoryTest, ListLimitsAndUniquenessRefuseSilently)
{
    KyProfileTestLog log;
    const struct
    {
        const char* name;
        int32_t kind;
        int32_t limit;
        // Pointers to the add and count methods let one loop check lists that differ only in kind
        // and limit.
        bool (KyInventory::*add)(const KyInventoryItem&);
        int32_t (KyInventory::*count)() const;
    } cases[] = {
        {"palettes", KyInventoryItem::kPalette, 128, &KyInventory::AddPalette, &KyInventory::GetPaletteCount},
        {"relics", KyInventoryItem::kRelic, 256, &KyInventory::AddRelic, &KyInventory::GetRelicCount},
        {"pickups", KyInventoryItem::kPickupItem, 128, &KyInventory::AddPickupItem, &KyInventory::GetPickupItemCount},
        {"hearts", KyInventoryItem::kHeartItem, 64, &KyInventory::AddHeartPickup, &KyInventory::GetHeartPickupCount},
        {"coins", KyInventoryItem::kMothershipCoin, 64, &KyInventory::AddMothershipCoin,
         &KyInventory::GetMothershipCoinCount},
    };
    for (const auto& c : cases)
    {
        KyInventory inventory;
        // Uses a new value each time, since palettes and relics refuse duplicates and would
        // otherwise stop at one.
        for (int32_t i = 0; i < c.limit; ++i)
            ASSERT_TRUE((inventory.*c.add)(InventoryTestItem(c.kind, uint32_t(i)))) << c.name << " " << i;
        // A value not used before, so only the limit can be the reason for the refusal.
        EXPECT_FALSE((inventory.*c.add)(InventoryTestItem(c.kind, 100000))) << c.name;
        EXPECT_EQ((inventory.*c.count)(), c.limit) << c.name;
    }
    KyInventory inventory;
    // 70 adds for a limit of 64: the extra ones are dropped, and the count shows it.
    for (int32_t i = 0; i < 70; ++i)
        inventory.AddHeartReserve(InventoryTestItem(KyInventoryItem::kHeartItem));
    EXPECT_EQ(inventory.GetHeartReserveCount(), 64);

    EXPECT_TRUE(inventory.AddPalette(InventoryTestItem(KyInventoryItem::kPalette, 5)));
    EXPECT_FALSE(inventory.AddPalette(InventoryTestItem(KyInventoryItem::kPalette, 5)));
    EXPECT_TRUE(inventory.AddRelic(InventoryTestItem(KyInventoryItem::kRelic, 9)));
    EXPECT_FALSE(inventory.AddRelic(InventoryTestItem(KyInventoryItem::kRelic, 9)));
    EXPECT_TRUE(inventory.HasRelic(9));
    // Covers the whole test: neither a full list nor a duplicate may log.
    EXPECT_TRUE(log.lines.empty());
}

TEST(InventoryTest, ItemIdsAreNotedOnceAndTheCounterNeverWraps)
{
    KyInventory inventory;
    // Hands out the ids 0, 1 and 2.
    for (int32_t i = 0; i < 3; ++i)
        inventory.NextItemId();
    // Noting 7 moves the counter past it, so the next id is 8 and the gap from 3 to 6 is not
    // filled.
    EXPECT_TRUE(inventory.NoteItemId(7));
    EXPECT_EQ(inventory.NextItemId(), 8u);
    // 2 was already given out, so it is refused and the counter stays where it is; the next id is
    // 9.
    EXPECT_FALSE(inventory.NoteItemId(2));
    EXPECT_EQ(inventory.NextItemId(), 9u);

    // Ids above the signed range are refused, so the counter cannot pass 0x7FFFFFFF.
    EXPECT_FALSE(inventory.NoteItemId(0xFFFFFFFFu));
    EXPECT_FALSE(inventory.NoteItemId(0x7FFFFFFFu));
    // The largest id that can be noted. The counter then rests at 0x7FFFFFFF and returns that
    // value from then on instead of wrapping to a negative or used id.
    EXPECT_TRUE(inventory.NoteItemId(KyInventory::kMaxItemId));
    EXPECT_EQ(inventory.NextItemId(), 0x7FFFFFFFu);
    EXPECT_EQ(inventory.NextItemId(), 0x7FFFFFFFu);

    // Ids read from a file or a peer: in range and unused, else fresh.
    KyInventory read;
    KyInventoryItem item = InventoryTestItem(KyInventoryItem::kGun, 1);
    read.AssignReadItemId(item, 40);
    EXPECT_EQ(item.GetUniqueId(), 40);
    // Has to be added so that 40 is in use when the loop below offers it again.
    ASSERT_TRUE(read.AddGun(item));
    // A duplicate, two negative ids, the first value above the limit and two that do not fit in 32
    // signed bits. The ids are passed as 64-bit values: cut to 32 bits, the last one would look
    // like a valid 0.
    const int64_t bad[] = {40, -1, -5, 0x7FFFFFFFll, 0xFFFFFFFFll, 1ll << 40};
    for (int64_t id : bad)
    {
        KyInventoryItem other = InventoryTestItem(KyInventoryItem::kGun, 2);
        read.AssignReadItemId(other, id);
        // 41 is the first id after the 40 noted above, so a fresh id is at least that.
        EXPECT_GE(other.GetUniqueId(), 41) << id;
        // Looked up before the item is added; the id must not belong to another item yet.
        EXPECT_EQ(read.FindItem(other.GetUniqueId()), nullptr) << id;
        ASSERT_TRUE(read.AddGun(other));
    }
}

TEST(InventoryTest, ClearKeepsTheMothershipCoinsAndSeenHatsSkipLargeIds)
{
    KyInventory inventory;
    // Hat 600 goes into the inventory like any other, but it lies outside the record of seen hats,
    // so only hat 3 is counted there.
    InventoryTestAdd(inventory, InventoryTestItem(KyInventoryItem::kHat, 600));
    InventoryTestAdd(inventory, InventoryTestItem(KyInventoryItem::kHat, 3));
    EXPECT_EQ(inventory.GetHatCount(), 2);
    EXPECT_EQ(inventory.GetSeenHatCount(), 1);
    KyInventoryItem coin = InventoryTestItem(KyInventoryItem::kMothershipCoin);
    // Marked as new so that the state can be checked again after the clear: the mark stays because
    // the coin does.
    coin.SetFlag(KyInventoryItem::kFlagNew, true);
    InventoryTestAdd(inventory, coin);
    InventoryTestAdd(inventory, InventoryTestItem(KyInventoryItem::kRelic, 4));
    EXPECT_TRUE(inventory.HasNewItemSincePlayerSetup());

    inventory.Clear();
    EXPECT_EQ(inventory.GetMothershipCoinCount(), 1);
    EXPECT_TRUE(inventory.HasNewItemSincePlayerSetup());
    EXPECT_EQ(inventory.GetHatCount() + inventory.GetRelicCount(), 0);
    EXPECT_EQ(inventory.GetSeenHatCount(), 0);
    EXPECT_EQ(inventory.PeekNextItemId(), 0u);
}

TEST(InventoryTest, CountsSequencesAndSaleListsCoverTheirOwnLists)
{
    KyInventory inventory;
    // One item of each kind, added in this order, so the ids run from 0 to 7 and match the
    // positions used below.
    const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 8};
    for (int32_t kind : kinds)
    {
        KyInventoryItem item = InventoryTestItem(kind, 1);
        item.SetFlag(KyInventoryItem::kFlagSell | KyInventoryItem::kFlagNew, true);
        ASSERT_NE(InventoryTestAdd(inventory, item), -1) << kind;
    }
    KyInventoryItem reserve = InventoryTestItem(KyInventoryItem::kHeartItem);
    reserve.SetFlag(KyInventoryItem::kFlagNew | KyInventoryItem::kFlagSell, true);
    // The reserve has the same marks but stays out of the totals, the sale list and the count of
    // new items.
    inventory.AddHeartReserve(reserve);

    EXPECT_EQ(inventory.GetAllItemCount(), 8);
    EXPECT_EQ(inventory.GetTotalItemCount(), 7);
    EXPECT_EQ(inventory.CountItemsForSale(), 8u);
    // Starts with a 99 to show that the call replaces the content and does not append to it.
    std::vector<uint32_t> forSale{99};
    inventory.CollectItemsForSale(forSale);
    // Seven ids although eight items are marked for sale: the coin, id 7, is counted but not
    // collected.
    EXPECT_EQ(forSale, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    // The counts per list are checked after this recount, which goes over the marks of the stored
    // items.
    inventory.RecountNewItems();
    for (int32_t list = 0; list < KyInventory::kListCount; ++list)
        EXPECT_EQ(inventory.GetNewItemCount(list), list == KyInventory::kListHeartReserve ? 0u : 1u) << list;
    EXPECT_EQ(inventory.GetNewItemCount(9), 0u);

    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(inventory.GetItemAt(i)->GetKind(), kinds[i]);
    EXPECT_EQ(inventory.GetItemAt(8), nullptr);
    // This call shares the positions of GetItemAt but refuses those of heart pickups, and the item
    // stays. RemoveItemAt accepts the coin's position as well.
    EXPECT_FALSE(inventory.RemoveListedItemAt(6));  // heart pickups are not listed
    EXPECT_TRUE(inventory.RemoveItemAt(7));          // the coin
    EXPECT_EQ(inventory.GetMothershipCoinCount(), 0);
    // Id 2 is the palette, the third item added. The second attempt below fails because the id is
    // gone.
    EXPECT_TRUE(inventory.RemoveItemById(2));
    EXPECT_EQ(inventory.GetPaletteCount(), 0);
    EXPECT_FALSE(inventory.RemoveItemById(2));
}

TEST(InventoryTest, TheModifierIndexSkipsRemovedItems)
{
    // Needed for the whole test: without design data each item counts as unique and the first
    // check would fail.
    KyProfileTestDesignData design;
    KyInventory inventory;
    KyInventoryItem boost = InventoryTestItem(KyInventoryItem::kBoost);
    boost.AsBoost()->modifiers[0].stat = KyProfileTestDesignData::Speed();
    boost.AsBoost()->modifiers[0].SetFloat(0.5f);
    InventoryTestAdd(inventory, boost);
    // The function and the pointer after it tell the index how to find a stored item again, here
    // in the inventory itself.
    EXPECT_FALSE(inventory.IsUniqueInInventory(boost, &KyInventory::ResolveOwnItem, &inventory));
    KyInventoryItem other = boost;
    // Same stat but another value: 0.5 and 0.7 differ in tenths, so this is not a duplicate.
    other.AsBoost()->modifiers[0].SetFloat(0.7f);
    EXPECT_TRUE(inventory.IsUniqueInInventory(other, &KyInventory::ResolveOwnItem, &inventory));

    ASSERT_TRUE(inventory.RemoveBoostAt(0));
    // The boost that was a duplicate before is unique again, so what the index holds about the
    // removed item must no longer match.
    EXPECT_TRUE(inventory.IsUniqueInInventory(boost, &KyInventory::ResolveOwnItem, &inventory));
    EXPECT_TRUE(inventory.IsIndexComplete());
}

TEST(InventoryTest, EquippedItemsHaveTwoBoostSlots)
{
    KyEquippedItems equipped;
    EXPECT_EQ(equipped.GetHatId(), -1);
    equipped.SetBoostId(1, 5);
    // Only slots 0 and 1 exist. Writing slot 2 does nothing, and reading it gives -1, the same as
    // an empty slot.
    equipped.SetBoostId(2, 6);
    EXPECT_EQ(equipped.GetBoostId(1), 5);
    EXPECT_EQ(equipped.GetBoostId(2), -1);
    KyEquippedItems other;
    EXPECT_FALSE(equipped == other);
    other.SetBoostId(1, 5);
    // Also shows that the refused write to slot 2 left no trace, since the other object never had
    // one.
    EXPECT_TRUE(equipped == other);
    equipped.Reset();
    EXPECT_EQ(equipped.GetBoostId(1), -1);

    KyInventoryItemList list;
    // An empty list answers with an item of no kind, so callers check the kind and not a pointer.
    EXPECT_EQ(list.GetFirst().GetKind(), KyInventoryItem::kNone);
    list.Append(InventoryTestItem(KyInventoryItem::kGun, 3));
    EXPECT_EQ(list.GetFirst().GetKind(), KyInventoryItem::kGun);
    EXPECT_TRUE(list.EraseAt(0));
    // Position 0 no longer exists after the first erase; the call reports this with false.
    EXPECT_FALSE(list.EraseAt(0));
}
