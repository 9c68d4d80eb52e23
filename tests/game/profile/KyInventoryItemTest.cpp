/*
 * Checks the item value type that holds one of several kinds: how it is initialised, how its flags
 * behave under copying, and when two items count as equal or as duplicates. Equality and
 * uniqueness are separate questions here: equality compares identity and ignores modifiers, while
 * the uniqueness check also compares modifier values with the help of the design data. Tests that
 * compare those values therefore create the design data first and keep it alive.
 */
#include "game/profile/KyInventoryItem.h"

#include <gtest/gtest.h>

#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// Sets only the stats of the three slots, not their values; the small numbers used by the callers
// are not meant to be known to the design data.
KyInventoryItem InventoryItemTestHat(uint32_t hatId, uint32_t a, uint32_t b, uint32_t c)
{
    KyInventoryItem item;
    item.InitHat(KyInventoryItem::kHat, hatId);
    item.AsHat()->modifiers[0].stat = a;
    item.AsHat()->modifiers[1].stat = b;
    item.AsHat()->modifiers[2].stat = c;
    return item;
}

KyInventoryItem InventoryItemTestBoost(float speed)
{
    KyInventoryItem item;
    item.InitKind(KyInventoryItem::kBoost);
    // A stat that the design data knows. One without metadata would be skipped in the comparison
    // and the value would not matter.
    item.AsBoost()->modifiers[0].stat = KyProfileTestDesignData::Speed();
    item.AsBoost()->modifiers[0].SetFloat(speed);
    return item;
}
}  // namespace

TEST(InventoryItemTest, InitMakesOnlyItsOwnKindsAndViewsAnswerTheirKindOnly)
{
    // InitKind makes only kinds 3, 6, 7 and 8. The others, including numbers outside the range,
    // leave the kind at -1.
    const struct
    {
        int32_t kind;
        int32_t expected;
    } cases[] = {{3, 3}, {6, 6}, {7, 7}, {8, 8}, {0, -1}, {1, -1}, {2, -1}, {4, -1}, {5, -1}, {9, -1}, {-1, -1}};
    for (const auto& c : cases)
    {
        KyInventoryItem item;
        item.InitKind(c.kind);
        EXPECT_EQ(item.GetKind(), c.expected) << c.kind;
    }
    KyInventoryItem coin;
    coin.InitKind(KyInventoryItem::kMothershipCoin);
    EXPECT_EQ(coin.AsMothershipCoin()->quantity, 1u);

    KyLootPickupItemData description;
    description.perfLevel = 4;
    description.dropEvent = 2;
    KyInventoryItem heart;
    // The second argument picks the kind: 1 makes a heart, 0 a plain pickup. Both take their
    // fields from the same description, but each is seen only through its own view.
    heart.InitPickupItem(description, 1);
    EXPECT_EQ(heart.GetKind(), KyInventoryItem::kHeartItem);
    EXPECT_EQ(heart.AsPickupItem(), nullptr);
    ASSERT_NE(heart.AsHeartItem(), nullptr);
    EXPECT_EQ(heart.AsHeartItem()->perfLevel, 4u);
    KyInventoryItem pickup;
    pickup.InitPickupItem(description, 0);
    ASSERT_NE(pickup.AsPickupItem(), nullptr);
    EXPECT_EQ(pickup.AsPickupItem()->dropEvent, 2);

    KyInventoryItem gun;
    // InitGun also makes palettes. The view follows the kind, not the initialiser, so the gun view
    // is null here.
    gun.InitGun(KyInventoryItem::kPalette, "lime");
    EXPECT_EQ(gun.AsGun(), nullptr);
    EXPECT_TRUE(gun.AsPalette()->name.EqualsCString("lime"));
    // A kind that does not suit the initialiser empties the item; the palette held before does not
    // survive.
    gun.InitHat(KyInventoryItem::kGun, 3);
    EXPECT_EQ(gun.GetKind(), KyInventoryItem::kNone);
}

TEST(InventoryItemTest, CopiesCarryFlagsZeroToFourAndNeverTouchTheHighBits)
{
    KyInventoryItem source;
    source.InitGun(KyInventoryItem::kGun, "blaster");
    source.SetUniqueId(12);
    source.SetFlag(KyInventoryItem::kFlagNew | KyInventoryItem::kFlagSell, true);
    source.SetFlag(0xE0, true);  // not ours: refused
    EXPECT_EQ(source.GetFlags(), KyInventoryItem::kFlagNew | KyInventoryItem::kFlagSell);
    // Unlike SetFlag, this writes the whole byte, which is how bit 0x40 gets into the source. The
    // copy below must leave it out.
    source.SetFlagByte(static_cast<uint8_t>(source.GetFlags() | 0x40));

    const KyInventoryItem copy(source);
    EXPECT_EQ(copy.GetUniqueId(), 12);
    EXPECT_EQ(copy.GetFlags(), KyInventoryItem::kFlagNew | KyInventoryItem::kFlagSell);
    EXPECT_TRUE(copy.AsGun()->name.EqualsCString("blaster"));

    KyInventoryItem destination;
    destination.InitHat(KyInventoryItem::kHat, 1);
    // 0xA1 is 0x80, 0x20 and 0x01. The assignment replaces the low five bits with those of the
    // source, so the 0x01 goes and 0xA0 stays, while the source's own 0x40 is not taken over.
    destination.SetFlagByte(0xA1);  // favourite, and two bits that are not ours
    destination = source;
    EXPECT_EQ(destination.GetFlags(), 0xA0 | KyInventoryItem::kFlagNew | KyInventoryItem::kFlagSell);
    EXPECT_EQ(destination.GetKind(), KyInventoryItem::kGun);
    destination.Reset();
    EXPECT_EQ(destination.GetFlags(), 0xA0);
    destination.InitKind(KyInventoryItem::kBoost);
    EXPECT_EQ(destination.GetFlags(), 0xA0);
    EXPECT_EQ(destination.GetUniqueId(), -1);
}

TEST(InventoryItemTest, EqualityFollowsTheKindsIdentityNotTheModifiers)
{
    KyProfileTestDesignData design;
    KyInventoryItem a = InventoryItemTestHat(5, 1, 2, 3);
    KyInventoryItem b = InventoryItemTestHat(5, 7, 8, 9);
    EXPECT_TRUE(a == b);
    // The loot tier is part of a hat's identity, whereas the different stats above were not.
    b.AsHat()->lootTier = 4;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(InventoryItemTestBoost(0.1f) == InventoryItemTestBoost(0.9f));
    KyInventoryItem flagged = InventoryItemTestBoost(0.1f);
    // For boosts the favourite mark counts in the comparison, even with equal modifiers.
    flagged.SetFlag(KyInventoryItem::kFlagFavorite, true);
    EXPECT_FALSE(flagged == InventoryItemTestBoost(0.1f));
    KyInventoryItem empty;
    // Two empty items are not equal, so test for emptiness by the kind and not by comparing with a
    // default item.
    EXPECT_FALSE(empty == KyInventoryItem());
    KyInventoryItem coinA, coinB;
    coinA.InitKind(KyInventoryItem::kMothershipCoin);
    coinB.InitKind(KyInventoryItem::kMothershipCoin);
    EXPECT_TRUE(coinA == coinB);
}

TEST(InventoryItemTest, HatModifierKeyIgnoresTheOrderOfTheSlots)
{
    const uint32_t key = InventoryItemTestHat(1, 10, 20, 30).GetModifierKey();
    EXPECT_EQ(InventoryItemTestHat(2, 30, 10, 20).GetModifierKey(), key);
    EXPECT_EQ(InventoryItemTestHat(2, 20, 30, 10).GetModifierKey(), key);
    // One stat goes from 10 to 11, which must change the key; only the order is ignored.
    EXPECT_NE(InventoryItemTestHat(2, 20, 30, 11).GetModifierKey(), key);
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "ray");
    gun.AsGun()->modifier.stat = 77;
    EXPECT_EQ(gun.GetModifierKey(), 77u);
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, 3);
    // A relic gives the key 0.
    EXPECT_EQ(relic.GetModifierKey(), 0u);
}

TEST(InventoryItemTest, FloatModifiersMatchByTenthsAndIntegersExactly)
{
    KyProfileTestDesignData design;
    // The values agree when rounding down to tenths gives the same number: 0.54 and 0.58 both give
    // 5, 0.61 gives 6. Cutting towards zero would turn -0.05 and 0.05 both into 0, yet they must
    // differ.
    const struct
    {
        float a, b;
        bool match;
    } floats[] = {{0.54f, 0.58f, true}, {0.54f, 0.61f, false}, {1.0f, 1.09f, true}, {-0.05f, 0.05f, false}};
    for (const auto& c : floats)
    {
        const KyInventoryItem a = InventoryItemTestBoost(c.a);
        const KyInventoryItem b = InventoryItemTestBoost(c.b);
        EXPECT_EQ(!a.IsUniqueAmong(&b, 1), c.match) << c.a << " " << c.b;
    }
    KyStatModifier first[2];
    first[0].stat = KyProfileTestDesignData::Ammo();
    first[0].SetInt(3);
    first[1].stat = 0x1234;  // no metadata: skipped
    KyStatModifier second[1];
    second[0].stat = KyProfileTestDesignData::Ammo();
    second[0].SetInt(3);
    // The lists have different lengths but still match, because the entry without metadata is left
    // out of the comparison.
    EXPECT_TRUE(KyInventoryItem::ModifiersMatch(first, 2, second, 1));
    second[0].SetInt(4);
    EXPECT_FALSE(KyInventoryItem::ModifiersMatch(first, 2, second, 1));
}

TEST(InventoryItemTest, DuplicatesNeedTheSameIdentityAndAreIgnoredWhileTheStoreLoads)
{
    KyProfileTestDesignData design;
    const KyInventoryItem unknownStats[] = {InventoryItemTestHat(5, 1, 2, 3), InventoryItemTestHat(6, 1, 2, 3)};
    // Stats without metadata never disagree: the same hat id is a duplicate.
    EXPECT_FALSE(InventoryItemTestHat(5, 9, 9, 9).IsUniqueAmong(unknownStats, 2));
    // The hat id is compared too: 7 is not among 5 and 6, so the item is unique whatever its stats
    // are.
    EXPECT_TRUE(InventoryItemTestHat(7, 9, 9, 9).IsUniqueAmong(unknownStats, 2));

    // Same items as in the duplicate case above. While the store loads, the answer turns to
    // unique, and the same holds when there is no design data at all.
    design.Store()->SetLoading(true);
    EXPECT_TRUE(InventoryItemTestHat(5, 9, 9, 9).IsUniqueAmong(unknownStats, 2));
    KyGameDesignData::SetInstance(nullptr);
    EXPECT_TRUE(InventoryItemTestHat(5, 9, 9, 9).IsUniqueAmong(unknownStats, 2));
}
