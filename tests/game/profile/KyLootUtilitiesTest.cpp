/*
 * Checks the helpers that name, describe, price and convert items, and those that make reward
 * choices and special loot for a profile. The first fixture uses the standard test world and adds
 * stats or currency data as a test needs them. The second uses a world without modifiers and a
 * profile with a fixed uuid, because reward seeds are derived from it. Refused calls are
 * recognised by their result and by the message in the log, and calls that push a generator must
 * leave the override stack empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/data/KyRelicData.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyLootTestWorld.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyProfileTestSupport.h"
#include "tests/engine/core/KyShippedDictionaries.h"

namespace
{
class KyInventoryUtilsTest : public ::testing::Test
{
protected:
    // Registers the stat first and returns a modifier that refers to it by hash, which is how the
    // formatter finds the display text. Integer stats drop the fraction of the value.
    KyStatModifier AddDisplayedStat(const char* name, const char* display, int32_t type, float value)
    {
        KyStatModifierMetadata metadata;
        metadata.statHash = KyHash::Compute(name);
        metadata.statName = name;
        metadata.display = display;
        metadata.paramType = type;
        // Set for every stat made here; it is what turns -150 into -99 in the percent case below.
        metadata.negativePercentDisplayLimit = true;
        m_world.Design().GetStatModifierDataManager()->AddStatModifierMetadata(metadata);
        KyStatModifier modifier;
        modifier.stat = metadata.statHash;
        if (type == kStatParamFloat)
            modifier.SetFloat(value);
        else
            modifier.SetInt(static_cast<int32_t>(value));
        return modifier;
    }

    KyProfileTestLog m_log;
    KyLootTestWorld m_world;
};

TEST_F(KyInventoryUtilsTest, KindNamesAreExact)
{
    struct Case
    {
        const char* name;
        int32_t kind;
    };
    for (const Case& c : {Case{"hat", 0}, Case{"Hat", -1}, Case{"mothershipcoin", 8}, Case{"removeditemreplacement", 7},
                          Case{"", -1}, Case{"hats", -1}})
        EXPECT_EQ(KyInventoryUtils::ParseItemKindName(c.name), c.kind) << c.name;
    // Null is accepted and answers -1 like any unknown name. In the other direction an unknown
    // kind gives an empty text, not null.
    EXPECT_EQ(KyInventoryUtils::ParseItemKindName(nullptr), -1);
    EXPECT_STREQ(KyInventoryUtils::GetItemKindName(6), "heartitem");
    EXPECT_STREQ(KyInventoryUtils::GetItemKindName(9), "");
}

TEST_F(KyInventoryUtilsTest, AddingByKindRefusesReplacementsAndUnknownKinds)
{
    m_log.lines.clear();
    KyInventory inventory;
    KyInventoryItem replacement;
    replacement.InitKind(KyInventoryItem::kRemovedItemReplacement);
    EXPECT_FALSE(KyInventoryUtils::AddItemToInventory(replacement, inventory));
    // A default item has kind -1, which the message below reports.
    EXPECT_FALSE(KyInventoryUtils::AddItemToInventory(KyInventoryItem(), inventory));
    ASSERT_EQ(m_log.lines.size(), 2u);
    EXPECT_EQ(m_log.lines[0].text, "Removed item replacement items cannot be added to inventories");
    EXPECT_EQ(m_log.lines[1].text, "Unknown inventory item type -1.");
    EXPECT_EQ(inventory.GetAllItemCount(), 0);

    KyInventoryItem palette;
    palette.InitGun(KyInventoryItem::kPalette, "duvev.red");
    // Palettes carry no loot tier, so setting one only logs the kind's number, 2.
    KyInventoryUtils::SetLootTierId(palette, 7);
    EXPECT_EQ(m_log.lines.back().text, "Unknown inventory item type 2.");
}

TEST_F(KyInventoryUtilsTest, ModifierTextsFollowTheStatDisplayRules)
{
    struct Case
    {
        const char* display;
        int32_t type;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"%.0f%%", kStatParamFloat, -150.0f, "-99%"},
        {"+%.1f", kStatParamFloat, 12.25f, "+12.2"},
        {"%d shots", kStatParamInt, 3.0f, "3 shots"},
        // Formats from the data that printf could not read safely are not used.
        {"%s", kStatParamFloat, 1.0f, ""},
        {"%f and %f", kStatParamFloat, 1.0f, ""},
        {"%n", kStatParamInt, 1.0f, ""},
        {"%d", kStatParamFloat, 1.0f, ""},
        {"%.1f", kStatParamInt, 1.0f, ""},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // A fresh name per case gives each its own hash; with a shared one, a case could be
        // formatted by the metadata of another.
        const std::string name = "stat" + std::to_string(n++);
        const KyStatModifier modifier = AddDisplayedStat(name.c_str(), c.display, c.type, c.value);
        EXPECT_STREQ(KyInventoryUtils::FormatModifierDescription(modifier).CStr(), c.text) << c.display;
    }
}

TEST_F(KyInventoryUtilsTest, BoostNamesAndHeartCounts)
{
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    EXPECT_STREQ(KyInventoryUtils::GetItemName(boost).CStr(), "ksiEmptyBoost");
    // The stat goes into the second slot, so a check that looked at the first slot alone would
    // still call the boost empty.
    boost.AsBoost()->modifiers[1].stat = KyHash::Compute("speed");
    EXPECT_STREQ(KyInventoryUtils::GetItemName(boost).CStr(), "");

    KyInventory inventory;
    EXPECT_TRUE(KyInventoryUtils::SetHeartItemCount(inventory, 2));
    const int32_t first = inventory.GetHeartPickupItem(0)->GetUniqueId();
    // The result tells whether anything changed. Asking for the count already present answers
    // false and keeps the items, as the unchanged unique id shows.
    EXPECT_FALSE(KyInventoryUtils::SetHeartItemCount(inventory, 2));
    EXPECT_EQ(inventory.GetHeartPickupItem(0)->GetUniqueId(), first);
}

// A relic's design name is the key of its text in the dictionary (the
// cards showed "relic_default_assault" as it stands); a name the dictionary
// does not hold is shown as it stands.
TEST_F(KyInventoryUtilsTest, RelicNamesAreTheirDictionaryTexts)
{
    KyShippedDictionaries dictionaries;
    dictionaries.Load(0);
    KyRelicData relic;
    relic.m_displayName = "relic_default_assault";
    EXPECT_STREQ(KyInventoryUtils::GetRelicDisplayName(relic).CStr(), "Assault");
    relic.m_displayName = "Jet pack of the test";
    EXPECT_STREQ(KyInventoryUtils::GetRelicDisplayName(relic).CStr(), "Jet pack of the test");
    relic.m_displayName = "";
    EXPECT_STREQ(KyInventoryUtils::GetRelicDisplayName(relic).CStr(), "");
}

// A hat is worth 5 + 3 x tier index, so 5 at t0 and 5 + 3 x 2 = 11 at t2. Guns have no currency
// data here and sell for 0.
TEST_F(KyInventoryUtilsTest, SellValuesGrowByTier)
{
    KyLootDataManager* loot = m_world.Design().GetLootDataManager();
    KyItemCategoryCurrencyData hats;
    hats.itemType = KyInventoryItem::kHat;
    hats.sellBase = 5.0f;
    hats.sellPerTier = 3.0f;
    loot->AddItemCategoryCurrencyData(hats);
    KyItemCategoryCurrencyData boosts;
    boosts.itemType = KyInventoryItem::kBoost;
    boosts.sellBase = 0.2f;
    loot->AddItemCategoryCurrencyData(boosts);
    struct Case
    {
        int32_t kind;
        const char* tier;
        uint64_t value;
    };
    for (const Case& c : {Case{0, "t0", 5}, Case{0, "t2", 11}, Case{3, "t3", 1}, Case{1, "t1", 0}})
    {
        KyInventoryItem item;
        // Hats and guns need an id when they are set up, while a boost is set up by its kind
        // alone.
        if (c.kind == KyInventoryItem::kHat)
            item.InitHat(KyInventoryItem::kHat, 1);
        else if (c.kind == KyInventoryItem::kGun)
            item.InitGun(KyInventoryItem::kGun, "popper");
        else
            item.InitKind(c.kind);
        KyInventoryUtils::SetLootTierId(item, KyHash::Compute(c.tier));
        EXPECT_EQ(KyLootUtils::GetItemSellValue(item, loot), c.value) << c.kind << " " << c.tier;
    }
    // An unknown tier name falls back to the lowest tier instead of giving 0, so the result can
    // always be looked up.
    EXPECT_EQ(KyLootUtils::GetTierIdByName("nope"), KyHash::Compute("t0"));
    EXPECT_EQ(KyLootUtils::GetTierIndex(KyHash::Compute("t2")), 2);
}

TEST_F(KyInventoryUtilsTest, GunHashesTurnIntoIdsInTheirOrder)
{
    // The middle hash belongs to no gun and is dropped without leaving a gap. The armory received
    // popper second, so its leading place shows that the order of the hashes counts.
    const std::vector<uint32_t> hashes = {KyHash::Compute("popper"), 12345u, KyHash::Compute("duvev_blaster")};
    const KyLootUtils::IdList ids = KyLootUtils::ConvertGunIdHashesToIds(hashes, "");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_STREQ(ids[0].CStr(), "popper");
    EXPECT_STREQ(ids[1].CStr(), "duvev_blaster");
}

// Hats without modifiers and a profile that owns no gun unlock: only hat
// draws make an item.
class KyRewardChoicesTest : public ::testing::Test
{
protected:
    // The fixed uuid makes the hash that starts the reward seeds the same on every run.
    KyRewardChoicesTest() : m_world(0) { m_profile.m_uuid = KyUuid::FromString("00112233445566778899aabbccddeeff"); }

    KyProfileTestLog m_log;
    KyLootTestWorld m_world;
    KyGameUserProfile m_profile;
};

TEST_F(KyRewardChoicesTest, MissingChoicesBecomeReplacementsAndAllTakeTheirPositions)
{
    // A coin progress whose seed draws exactly one hat among the three kinds.
    const uint32_t base = KyHash::Compute(m_profile.m_uuid.ToString().CStr());
    // Mirrors how the reward seed is formed, uuid hash plus coin progress, and how a kind follows
    // from a draw, where an even number means a hat. If that scheme changes, this search must
    // change with it. Three of the eight odd and even patterns hold exactly one hat, so a match
    // comes after a few steps.
    for (uint64_t progress = 0;; ++progress)
    {
        KyLootManager::Generator generator = KyLootTestWorld::Seeded(base + static_cast<uint32_t>(progress));
        int hats = 0;
        for (int i = 0; i < 3; ++i)
            hats += generator.Draw() % 2 == 0 ? 1 : 0;
        if (hats == 1)
        {
            m_profile.m_lifetimeStats.mothershipCoinProgress = progress;
            break;
        }
    }
    std::vector<KyInventoryItem> out;
    ASSERT_TRUE(KyLootUtils::GenerateRewardChoicesForProfile(&m_profile, 3, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].GetKind(), KyInventoryItem::kHat);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)].GetUniqueId(), i);
    // Three choices were asked for and one hat was made, so the two left over are replacements,
    // each worth a currency of 5.
    for (size_t i = 1; i < 3; ++i)
    {
        ASSERT_NE(out[i].AsRemovedItemReplacement(), nullptr);
        EXPECT_EQ(out[i].AsRemovedItemReplacement()->currency, 5u);
    }
    // A generator left on the stack would keep steering later draws, so the depth must be back at
    // 0.
    EXPECT_EQ(m_world.Loot().GetOverrideGeneratorDepth(), 0);
}

TEST_F(KyRewardChoicesTest, SpecialLootOfAnUnsupportedKindWarnsAndPopsItsGenerator)
{
    KySpecialLootInfoDataType desc;
    desc.itemKind = KyInventoryItem::kPalette;
    std::vector<KyInventoryItem> out;
    EXPECT_FALSE(KyLootUtils::GenerateSpecialLootItemsForProfile(desc, &m_profile, 9, 2, out));
    EXPECT_EQ(m_log.lines.back().text, "trying to add special item of unsuported type");
    // The generator is popped on the failing path too.
    EXPECT_EQ(m_world.Loot().GetOverrideGeneratorDepth(), 0);

    desc.itemKind = KyInventoryItem::kHat;
    desc.uuid.Create();
    // Works without a profile, and the items take over the uuid of the description. The size of 2
    // also shows that the failed call left nothing behind in the list.
    ASSERT_TRUE(KyLootUtils::GenerateSpecialLootItemsForProfile(desc, nullptr, 9, 2, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[1].AsHat()->uuid == desc.uuid);
    std::vector<KyInventoryItem> none;
    // A count of 0 is a success with an empty list, not a failure.
    EXPECT_TRUE(KyLootUtils::GenerateRandomItemsForProfile(&m_profile, 1, 0, none));
    EXPECT_TRUE(none.empty());
}
}  // namespace
