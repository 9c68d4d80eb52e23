/*
 * Checks the loot settings read from XML: tiers, item categories, modifier generation ranges,
 * currency and single values, along with the range helpers they build on. The fixture writes a
 * loot file, loads it into one manager and compares the manager's contents and the log. A damaged
 * entry is mostly dropped with a message while the load itself still succeeds, so the tests check
 * the return value, the remaining entries and the messages separately. Several tests load more
 * than once into the same manager to show which values a later load resets and which it keeps.
 */
#include "game/data/KyLootDataSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KySerialize.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/data/KyLootDataManager.h"

namespace
{
constexpr const char* kLootPath = "design\\global\\loot.xml";

class KyLootDataTest : public KyDesignDataTest
{
protected:
    bool LoadText(const std::string& text)
    {
        WriteFile("design/global/loot.xml", text);
        return KyLootDataSerializer::LoadLootData(kLootPath, &m_resources, &m_manager);
    }
    // Adds the root tag around a body. Tests that need a wrong or broken root call LoadText
    // directly.
    bool Load(const std::string& body) { return LoadText("<loot>" + body + "</loot>"); }
    // An empty display string still writes the displayname tag, which is how the nameless tier
    // below is made.
    static std::string Tier(const char* id, const char* min, const char* max, const char* display = "Name")
    {
        return std::string("<tier><id>") + id + "</id><displayname>" + display +
               "</displayname><performancelevelrange><min>" + min + "</min><max>" + max +
               "</max></performancelevelrange></tier>";
    }

    KyLootDataManager m_manager;
};

// A range is held as base and span but written as min and max, so {1, 3} becomes min 1 and max 4.
// With a span of zero the base is written as plain text, with no child tags.
TEST(KyNamedChildRangeTest, WritesTextOrMinMaxAndReadsBack)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("root");
    document.InsertEndChild(root);
    ASSERT_TRUE(KySerialize::ToXML(KyValueRange<float>{2.0f, 0.0f}, root, "single"));
    ASSERT_TRUE(KySerialize::ToXML(KyValueRange<float>{1.0f, 3.0f}, root, "pair"));
    const tinyxml2::XMLElement* single = root->FirstChildElement("single");
    ASSERT_NE(single, nullptr);
    EXPECT_STREQ(single->GetText(), "2");
    EXPECT_EQ(single->FirstChildElement("min"), nullptr);
    const tinyxml2::XMLElement* pair = root->FirstChildElement("pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_STREQ(pair->FirstChildElement("min")->GetText(), "1");
    EXPECT_STREQ(pair->FirstChildElement("max")->GetText(), "4");

    KyValueRange<float> read;
    ASSERT_TRUE(KySerialize::FromXML(root, "pair", read));
    EXPECT_FLOAT_EQ(read.base, 1.0f);
    EXPECT_FLOAT_EQ(read.span, 3.0f);
    // Reads into the variable that still holds span 3 from the pair, so the zero below shows that
    // plain text resets the span too.
    ASSERT_TRUE(KySerialize::FromXML(root, "single", read));
    EXPECT_FLOAT_EQ(read.base, 2.0f);
    EXPECT_FLOAT_EQ(read.span, 0.0f);
    // A null parent is refused with false instead of being written to.
    EXPECT_FALSE(KySerialize::ToXML(KyValueRange<float>{1.0f, 1.0f}, nullptr, "x"));
}

class KyNamedChildLogTest : public KyDesignDataTest
{
};

// Starts from the non-default values 5 and 1, so that a failed read which reset or partly wrote
// the range would show up.
TEST_F(KyNamedChildLogTest, MissingChildIsLoggedOnceAndLeavesTheTarget)
{
    KyXmlFixture xml("<root><other>3</other></root>");
    KyValueRange<float> range{5.0f, 1.0f};
    EXPECT_FALSE(KySerialize::FromXML(xml.Root(), "range", range));
    EXPECT_FLOAT_EQ(range.base, 5.0f);
    EXPECT_FLOAT_EQ(range.span, 1.0f);
    EXPECT_TRUE(HasError("Failed to find tag range"));
    // The exact count matters: a caller that relies on this log line must not get a second one for
    // the same missing tag.
    EXPECT_EQ(ErrorCount(), 1);
}

// Missing parts do not fail the load. Exactly three of them are logged; the other settings that
// are absent stay silent and read as zero.
TEST_F(KyLootDataTest, EmptySectionSetsZeroSettingsAndLogsMissingParts)
{
    ASSERT_TRUE(Load(""));
    EXPECT_TRUE(HasError("Failed to find tiers tag."));
    EXPECT_TRUE(HasError("Failed to find lootitemcategories tag."));
    EXPECT_TRUE(HasError("Failed to find currency tag."));
    EXPECT_EQ(ErrorCount(), 3);
    EXPECT_EQ(m_manager.GetStandardLootMaxTier(), 0u);
    EXPECT_FLOAT_EQ(m_manager.GetTierAdjustmentMax(2), 0.0f);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("lootdata", hash));
}

TEST_F(KyLootDataTest, TiersRefuseOverlapsWithTheManagersMessages)
{
    // Common (0-10) and epic (11-20) are kept. Rare starts at 10, which common already covers,
    // because both ends of a tier belong to it. The second common has a free range of its own but
    // a used id, bad has its limits reversed, nameless has an empty display name and x lacks a
    // max.
    ASSERT_TRUE(Load("<tiers>" + Tier("common", "0", "10") + Tier("rare", "10", "20") + Tier("epic", "11", "20") +
                     Tier("common", "30", "40") + Tier("bad", "9", "3") + Tier("nameless", "50", "60", "") +
                     "<tier><id>x</id><displayname>X</displayname><performancelevelrange><min>70</min>"
                     "</performancelevelrange></tier></tiers>"));
    ASSERT_EQ(m_manager.GetTiers().size(), 2u);
    EXPECT_STREQ(m_manager.GetTiers()[0].id.CStr(), "common");
    EXPECT_STREQ(m_manager.GetTiers()[1].id.CStr(), "epic");
    // The hash has to match the id string, as lookups elsewhere in these tests go by hash.
    EXPECT_EQ(m_manager.GetTiers()[1].idHash, KyHash::Compute("epic"));
    EXPECT_TRUE(HasError("Trying to add tier rare (10-20) overlapping existing tier common (0-10)"));
    EXPECT_TRUE(HasError("Trying to add multiple rarities with id common."));
    EXPECT_TRUE(HasError("Invalid tier performance level min/max values 9 - 3"));
    EXPECT_TRUE(HasError("Failed to find tag max"));
    EXPECT_TRUE(HasError("Failed to parse tier."));
}

TEST_F(KyLootDataTest, CategoriesAndModifierSets)
{
    // Two tags are called itemcategories: the one inside currency holds prices, the one directly
    // under loot holds the modifier sets tested here. The empty one under currency is there to
    // keep them apart.
    ASSERT_TRUE(Load("<tiers/><currency><itemcategories/></currency><itemcategories>"
                     "<itemcategory><type>gun</type><modifierchances>"
                     "<modifierset><count>2</count><weight>5</weight></modifierset>"
                     "<modifierset><disadvantagepct>0.5</disadvantagepct></modifierset>"
                     "<modifierset/></modifierchances></itemcategory>"
                     "<itemcategory><type>hat</type><modifierchances><modifierset><count>x</count></modifierset>"
                     "</modifierchances></itemcategory>"
                     "<itemcategory><type>Gun</type><modifierchances/></itemcategory>"
                     "<itemcategory><type>relic</type></itemcategory>"
                     "<itemcategory><type>gun</type><modifierchances/></itemcategory>"
                     "</itemcategories>"));
    const KyLootItemCategoryData* gun = m_manager.FindItemCategory(KyInventoryUtils::kItemGun);
    ASSERT_NE(gun, nullptr);
    // The third set has no content and is dropped. A set with just one value is kept, and its
    // count stays 0.
    ASSERT_EQ(gun->modifierSets.size(), 2u);
    EXPECT_EQ(gun->modifierSets[0].count, 2u);
    EXPECT_EQ(gun->modifierSets[0].weight, 5u);
    EXPECT_EQ(gun->modifierSets[1].count, 0u);
    EXPECT_FLOAT_EQ(gun->modifierSets[1].disadvantagePct, 0.5f);
    // Hat's one set has a count that is not a number, and no hat category is stored.
    EXPECT_EQ(m_manager.FindItemCategory(KyInventoryUtils::kItemHat), nullptr);
    EXPECT_EQ(m_manager.GetItemCategoryCount(), 1u);
    EXPECT_TRUE(HasError("Failed to parse loot modifierset"));
    // Type names are matched with their case, so Gun is unknown although gun exists.
    EXPECT_TRUE(HasError("Unknown item type name."));
    EXPECT_TRUE(HasError("Failed to find modifierchances"));
    // The second gun is refused and the first one with its two sets stays. Relic is left out as
    // well, for want of modifierchances, so one category remains.
    EXPECT_TRUE(HasError("Trying to add multiple item categories with type 1."));
}

TEST_F(KyLootDataTest, GenerationRangesInItemTypeOrderWithDisadvantages)
{
    // The switch tag selects where a disadvantage range comes from: 1 derives it from the normal
    // range when autogen is set, 0 reads an explicit range. Other values, such as 2 for gun, give
    // a warning and no disadvantage range.
    ASSERT_TRUE(Load(
        "<modifiergenerationdatalist>"
        "<modifiergenerationdata><modifierstat>damage</modifierstat>"
        "<gun><range><min>1</min><max>3</max></range></gun>"
        "<hat><range><min>2</min><max>4</max></range><disadvantagerange><switch>1</switch><autogen>1</autogen>"
        "</disadvantagerange></hat></modifiergenerationdata>"
        "<modifiergenerationdata><modifierstat>speed</modifierstat>"
        "<relic><range><min>0.1</min><max>0.3</max></range><disadvantagerange><switch>1</switch>"
        "<autogen>true</autogen></disadvantagerange></relic>"
        "<palette><range>1</range><disadvantagerange><switch>0</switch><range><min>0</min><max>0</max></range>"
        "</disadvantagerange></palette>"
        "<gun><range>1</range><disadvantagerange><switch>2</switch></disadvantagerange></gun>"
        "<boost><range>1</range><disadvantagerange><switch>0</switch><range><min>-2</min><max>-1</max></range>"
        "</disadvantagerange></boost></modifiergenerationdata>"
        "<modifiergenerationdata><modifierstat>empty</modifierstat><gun><range><min>1</min></range></gun>"
        "</modifiergenerationdata>"
        "<modifiergenerationdata><modifierstat>DAMAGE</modifierstat><hat><range>1</range></hat>"
        "</modifiergenerationdata></modifiergenerationdatalist>"));
    const KyModifierGenerationData* damage = m_manager.FindModifierGenerationData(KyHash::Compute("damage"));
    ASSERT_NE(damage, nullptr);
    ASSERT_EQ(damage->ranges.size(), 2u);
    // The file lists gun before hat, but ranges are stored in item type order, so hat comes first.
    EXPECT_EQ(damage->ranges[0].itemType, KyInventoryUtils::kItemHat);
    EXPECT_EQ(damage->ranges[1].itemType, KyInventoryUtils::kItemGun);
    // Flag value 1 goes with the normal range and 2 with the disadvantage range, so 3 means both
    // are present.
    EXPECT_EQ(damage->ranges[0].flags, 3);
    // Autogen mirrors the range around zero: 2 to 4 becomes -4 to -2, held as base -4 and span 2.
    // The span keeps its size and the negated max becomes the base.
    EXPECT_FLOAT_EQ(damage->ranges[0].disadvantageRange.base, -4.0f);
    EXPECT_FLOAT_EQ(damage->ranges[0].disadvantageRange.span, 2.0f);
    const KyModifierGenerationData* speed = m_manager.FindModifierGenerationData(KyHash::Compute("speed"));
    ASSERT_NE(speed, nullptr);
    ASSERT_EQ(speed->ranges.size(), 4u);  // gun, palette, boost, relic
    EXPECT_EQ(speed->ranges[0].itemType, KyInventoryUtils::kItemGun);
    // The bad switch index costs gun its disadvantage range, while its normal range stays in use.
    EXPECT_EQ(speed->ranges[0].flags, 1);
    EXPECT_EQ(speed->ranges[1].flags, 1);  // 0 to 0 means no disadvantage range
    EXPECT_EQ(speed->ranges[2].flags, 3);
    // An explicit range is taken as written: -2 to -1 gives base -2, with no mirroring.
    EXPECT_FLOAT_EQ(speed->ranges[2].disadvantageRange.base, -2.0f);
    // Compared with a tolerance because 0.1 and 0.3 have no exact float form and the span comes
    // from a subtraction.
    EXPECT_NEAR(speed->ranges[3].disadvantageRange.base, -0.3f, 1e-6f);
    EXPECT_NEAR(speed->ranges[3].disadvantageRange.span, 0.2f, 1e-6f);
    EXPECT_TRUE(HasWarning("Invalid Switch Index for range of type gun. The index is wrong or a new type was added, "
                           "that isn't supported in code."));
    // The gun range of this entry has no max and is dropped, which leaves the entry without
    // ranges, so it is not stored.
    EXPECT_TRUE(HasError("Generation data empty has no ranges."));
    // Stats are compared by a hash that ignores case, so DAMAGE repeats damage and its hat range
    // is not merged in.
    EXPECT_TRUE(HasError("Trying to add multiple modifier generationData entries with id DAMAGE."));
    EXPECT_EQ(m_manager.GetModifierGenerationDataCount(), 2u);
}

TEST_F(KyLootDataTest, CurrencyEntriesAndShopOperations)
{
    // Random, restock and reroll are shop operations with their own getters, while gun is an item
    // type found by number. Type names are matched with their case, so Random is neither an
    // operation nor an item type. The second gun is refused as a duplicate.
    ASSERT_TRUE(Load("<currency><itemcategories>"
                     "<itemcategory><type>random</type><buyvalue><base><min>100</min><max>150</max></base></buyvalue>"
                     "<weights><weight><type>gun</type><value>3</value></weight><weight><type>nope</type></weight>"
                     "</weights></itemcategory>"
                     "<itemcategory><type>restock</type><buyvalue><base>80</base></buyvalue></itemcategory>"
                     "<itemcategory><type>reroll</type><buyvalue><base><min>5</min></base></buyvalue></itemcategory>"
                     "<itemcategory><type>gun</type><sellvalue><base>2.5</base><pertier>1</pertier></sellvalue>"
                     "<weights><weight><value>2</value></weight></weights></itemcategory>"
                     "<itemcategory><type>Random</type></itemcategory>"
                     "<itemcategory><type>gun</type></itemcategory>"
                     "</itemcategories></currency>"));
    const KyItemCategoryCurrencyData& random = m_manager.GetRandomCurrencyData();
    EXPECT_EQ(random.buyValue.base, 100u);
    // The span is the distance from min to max: 150 - 100 = 50.
    EXPECT_EQ(random.buyValue.span, 50u);
    ASSERT_EQ(random.weights.size(), 2u);
    EXPECT_EQ(random.weights[0].itemType, KyInventoryUtils::kItemGun);
    EXPECT_EQ(random.weights[0].weight, 3u);
    // An unknown type in a weight is kept as item type -1, so code that walks the weights must
    // expect it. A weight without a value counts as 1.
    EXPECT_EQ(random.weights[1].itemType, -1);
    EXPECT_EQ(random.weights[1].weight, 1u);
    EXPECT_EQ(m_manager.GetRestockCurrencyData().buyValue.base, 80u);
    // A base with a min but no max is not read in part, so the value stays 0 and not 5.
    EXPECT_EQ(m_manager.GetRerollCurrencyData().buyValue.base, 0u);
    const KyItemCategoryCurrencyData* gun = m_manager.FindCurrencyData(KyInventoryUtils::kItemGun);
    ASSERT_NE(gun, nullptr);
    EXPECT_FLOAT_EQ(gun->sellBase, 2.5f);
    // The weight is reported as ignored for gun, yet it is still stored.
    EXPECT_EQ(gun->weights.size(), 1u);
    EXPECT_TRUE(HasError("item type gun has weight data, but weight data is ignored for any category except random"));
    EXPECT_TRUE(HasError("Unknown item type name Random."));
    EXPECT_TRUE(HasError("Failed to parse itemcategory under currency."));
    EXPECT_TRUE(HasError("Trying to add multiple item category currency data with type 1."));
}

// Shows the order in which settings are read: tier adjustment first, then the gun delta, then the
// max tier and the shop delta. An unreadable gun delta ends the reading there, but the load still
// returns true.
TEST_F(KyLootDataTest, SettingsStopAtAnUnreadableGunDelta)
{
    ASSERT_TRUE(Load("<tieradjustment><plus1><min>1</min><max>2</max></plus1><minus1><max>-1</max></minus1>"
                     "</tieradjustment><guntierdeltadamage>0.5</guntierdeltadamage>"
                     "<standardlootmaxtier>7</standardlootmaxtier><shopdeltatier><min>-1</min><max>2</max>"
                     "</shopdeltatier>"));
    EXPECT_FLOAT_EQ(m_manager.GetTierAdjustmentMin(1), 1.0f);
    // Index 0 holds minus1 and index 1 holds plus1. The missing min of minus1 does not stop its
    // max from being read.
    EXPECT_FLOAT_EQ(m_manager.GetTierAdjustmentMax(0), -1.0f);
    EXPECT_FLOAT_EQ(m_manager.GetGunTierDeltaDamage(), 0.5f);
    EXPECT_EQ(m_manager.GetStandardLootMaxTier(), 7u);
    // This range keeps its two ends as they are, -1 and 2, and not as base and span.
    EXPECT_EQ(m_manager.GetShopDeltaTier().m_from, -1);
    EXPECT_EQ(m_manager.GetShopDeltaTier().m_to, 2);

    ASSERT_TRUE(Load("<guntierdeltadamage>lots</guntierdeltadamage><standardlootmaxtier>9</standardlootmaxtier>"
                     "<shopdeltatier><min>5</min></shopdeltatier>"));
    // The text lots is no number, so the old 0.5 stays. The 9 and the 5 that follow it in the file
    // are not taken over either.
    EXPECT_FLOAT_EQ(m_manager.GetGunTierDeltaDamage(), 0.5f);
    EXPECT_EQ(m_manager.GetStandardLootMaxTier(), 7u);
    EXPECT_EQ(m_manager.GetShopDeltaTier().m_from, -1);
    // Already reset to zero, because the section is missing from the second file and is handled
    // before the gun delta.
    EXPECT_FLOAT_EQ(m_manager.GetTierAdjustmentMin(1), 0.0f);
}

TEST_F(KyLootDataTest, BadFilesKeepCurrencyAndReportClearly)
{
    // Puts a gun currency entry into the manager, which each failed load below has to leave in
    // place.
    ASSERT_TRUE(Load("<currency><itemcategories><itemcategory><type>gun</type></itemcategory></itemcategories>"
                     "</currency><tiers>" + Tier("common", "0", "5") + "</tiers>"));
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<loot><tiers>", "failed to parse file 'design\\global\\loot.xml'"},
        {"<rewards/>", "failed to find 'loot' section"},
        {"", "Failed to load file 'design\\global\\loot.xml'"},
    };
    for (const auto& c : cases)
    {
        // Unlike a bad entry, a file that is empty, cannot be parsed or has another root makes the
        // load return false.
        EXPECT_FALSE(LoadText(c.text));
        EXPECT_TRUE(HasError(c.message)) << c.message;
        EXPECT_NE(m_manager.FindCurrencyData(KyInventoryUtils::kItemGun), nullptr);
    }
    // The loot file on disk is still the empty one from the last case, but the message is about
    // the manager.
    EXPECT_FALSE(KyLootDataSerializer::LoadLootData(kLootPath, &m_resources, nullptr));
    EXPECT_TRUE(HasError("Missing required manager"));
}
}  // namespace
