/*
 * Exercises the loot data store from outside: what it accepts, in what order it holds it, how
 * lookups answer for missing entries, and what is logged on refusal. Small builders make
 * well-formed tiers, ranges and generation entries, and a test then spoils one aspect at a time.
 * The fixture pairs the store with a captured log, so a refusal is checked both by its return
 * value and by its text. gtest builds a new fixture for each test, so nothing carries over between
 * them.
 */
#include "game/data/KyLootDataManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/profile/KyProfileTestSupport.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
// Both level bounds are inclusive, so 0-9 and 10-19 sit side by side without overlapping. idHash
// has to match id, because the store turns away a tier whose two disagree.
KyLootTier LootStoreTier(const char* id, uint32_t min, uint32_t max)
{
    KyLootTier tier;
    tier.id = id;
    tier.idHash = KyHash::Compute(id);
    tier.performanceLevelMin = min;
    tier.performanceLevelMax = max;
    return tier;
}

// A range is a base and a signed span, not a low and a high: {5, 5} runs from 5 to 10. The
// optional disadvantage range is its mirror image, here -5 to -10.
KyModifierGenerationRange LootStoreRange(int32_t itemType, float base, float span, bool disadvantage = false)
{
    KyModifierGenerationRange range;
    range.itemType = itemType;
    range.flags = KyModifierGenerationRange::kHasRange;
    range.range = {base, span};
    if (disadvantage)
    {
        // The flag has to go with the values: a side without its flag is looked up as null.
        range.flags |= KyModifierGenerationRange::kHasDisadvantageRange;
        range.disadvantageRange = {-base, -span};
    }
    return range;
}

KyModifierGenerationData LootStoreGeneration(const char* stat, std::vector<KyModifierGenerationRange> ranges)
{
    KyModifierGenerationData data;
    data.statName = stat;
    data.statHash = KyHash::Compute(stat);
    data.ranges = std::move(ranges);
    return data;
}

class KyLootDataStoreTest : public ::testing::Test
{
protected:
    std::vector<std::string> TierIds() const
    {
        std::vector<std::string> ids;
        // Copies into std::string so that the vectors compare by text and not by pointer.
        for (uint32_t i = 0; i < m_store.GetTierCount(); ++i)
            ids.emplace_back(m_store.GetTier(i)->id.CStr());
        return ids;
    }

    // Members are built in this order and destroyed in reverse, so the log outlives the store.
    KyProfileTestLog m_log;
    KyLootDataManager m_store;
};

// Tiers used to stay in the order they came, so a tier index did not follow
// the performance levels.
TEST_F(KyLootDataStoreTest, TiersAreHeldInOrderOfTheirLevelRanges)
{
    EXPECT_TRUE(m_store.AddTierInfo(LootStoreTier("epic", 20, 29)));
    EXPECT_TRUE(m_store.AddTierInfo(LootStoreTier("common", 0, 9)));
    EXPECT_TRUE(m_store.AddTierInfo(LootStoreTier("rare", 10, 19)));
    EXPECT_EQ(TierIds(), (std::vector<std::string>{"common", "rare", "epic"}));
    // Index 3 is one past the last of three tiers; a missing index and an unknown hash both give
    // null.
    EXPECT_EQ(m_store.GetTier(3), nullptr);
    EXPECT_STREQ(m_store.FindTier(KyHash::Compute("rare"))->id.CStr(), "rare");
    EXPECT_EQ(m_store.FindTier(KyHash::Compute("none")), nullptr);

    struct Case
    {
        uint32_t level;
        uint32_t index;
    };
    // Levels 9 and 10 check the border between two tiers, and 500, far above the last maximum of
    // 29, still maps to the last tier.
    for (const Case& c : {Case{0, 0}, Case{9, 0}, Case{10, 1}, Case{19, 1}, Case{29, 2}, Case{500, 2}})
        EXPECT_EQ(m_store.GetTierIndexForPerformanceLevel(c.level), c.index) << c.level;
    // An empty store also answers 0, so index 0 alone does not prove that a tier exists.
    EXPECT_EQ(KyLootDataManager().GetTierIndexForPerformanceLevel(5), 0u);
}

TEST_F(KyLootDataStoreTest, RefusedTiersNameWhatTheyMeet)
{
    EXPECT_TRUE(m_store.AddTierInfo(LootStoreTier("rare", 10, 19)));
    EXPECT_TRUE(m_store.AddTierInfo(LootStoreTier("common", 0, 9)));
    // 5-12 meets both held tiers. The message names common, the lower one, although rare was added
    // first.
    EXPECT_FALSE(m_store.AddTierInfo(LootStoreTier("middle", 5, 12)));
    EXPECT_EQ(m_log.Texts().back(), "Trying to add tier middle (5-12) overlapping existing tier common (0-9)");
    EXPECT_FALSE(m_store.AddTierInfo(LootStoreTier("upside", 20, 10)));
    EXPECT_EQ(m_log.Texts().back(), "Invalid tier performance level min/max values 20 - 10");
    // The range 40-50 is free, so only the id can cause this refusal: ids that differ just in case
    // count as the same.
    EXPECT_FALSE(m_store.AddTierInfo(LootStoreTier("RARE", 40, 50)));
    EXPECT_EQ(m_log.Texts().back(), "Trying to add multiple rarities with id rare.");
    KyLootTier wrongHash = LootStoreTier("odd", 60, 70);
    wrongHash.idHash = 5;
    // Cleared so that the empty log below proves that a hash mismatch is refused without a
    // message.
    m_log.lines.clear();
    EXPECT_FALSE(m_store.AddTierInfo(wrongHash));
    EXPECT_TRUE(m_log.lines.empty());
    EXPECT_EQ(m_store.GetTierCount(), 2u);
}

// A category with more than 16 sets would overrun the 16-slot set choice of
// generation; it keeps its first 16.
TEST_F(KyLootDataStoreTest, CategoriesKeepAtMostSixteenModifierSets)
{
    KyLootItemCategoryData category;
    category.itemType = 0;
    // Each count equals its index, so finding 15 in the last slot shows that the first sixteen
    // stayed in order and the seventeenth was dropped.
    for (uint32_t i = 0; i < 17; ++i)
        category.modifierSets.push_back({i, i + 1, 0.0f});
    EXPECT_TRUE(m_store.AddItemCategory(category));
    const KyLootItemCategoryData* held = m_store.FindItemCategory(0);
    ASSERT_EQ(held->modifierSets.size(), 16u);
    EXPECT_EQ(held->modifierSets[15].count, 15u);
    EXPECT_EQ(m_log.Texts().back(), "Item category of type 0 has 17 modifier sets; only the first 16 are used.");
    // Too many sets only shorten a category, but a second category of the same type is refused
    // outright.
    EXPECT_FALSE(m_store.AddItemCategory(category));
    EXPECT_EQ(m_log.Texts().back(), "Trying to add multiple item categories with type 0.");
}

TEST_F(KyLootDataStoreTest, RangesFallBackToTheEntryForEveryKind)
{
    KyModifierGenerationData data =
        LootStoreGeneration("speed", {LootStoreRange(-1, 1.0f, 2.0f), LootStoreRange(1, 5.0f, 5.0f, true)});
    EXPECT_EQ(KyModifierGenerationData::FindRangeEntry(data, 1)->itemType, 1);
    EXPECT_EQ(KyModifierGenerationData::FindRangeEntry(data, 3)->itemType, -1);
    EXPECT_FLOAT_EQ(KyModifierGenerationData::FindRange(data, false, 3)->base, 1.0f);
    // The entry is chosen first and the side second. Kind 3 falls back to the -1 entry, which has
    // no disadvantage range, so the answer is null.
    EXPECT_EQ(KyModifierGenerationData::FindRange(data, true, 3), nullptr);
    EXPECT_FLOAT_EQ(KyModifierGenerationData::FindRange(data, true, 1)->base, -5.0f);
    KyModifierGenerationData gunOnly = LootStoreGeneration("speed", {LootStoreRange(1, 5.0f, 5.0f)});
    EXPECT_EQ(KyModifierGenerationData::FindRangeEntry(gunOnly, 0), nullptr);
    EXPECT_EQ(KyModifierGenerationData::FindRange(gunOnly, false, 0), nullptr);

    EXPECT_TRUE(m_store.AddModifierGenerationData(data));
    EXPECT_FALSE(m_store.AddModifierGenerationData(LootStoreGeneration("SPEED", {})));
    EXPECT_EQ(m_store.GetModifierGenerationDataCount(), 1u);
    EXPECT_EQ(m_store.GetModifierGenerationData(1), nullptr);
}

TEST_F(KyLootDataStoreTest, ValidateLogsSignsAndHeartCapRangesAndKeepsEverything)
{
    KyStatModifierDataManager stats;
    for (const char* name : {"deltaheartcap", "speed", "reload"})
    {
        KyStatModifierMetadata metadata;
        metadata.statName = name;
        metadata.statHash = KyHash::Compute(name);
        // The flag marks stats for which a lower value is the better one: here deltaheartcap and
        // reload, but not speed.
        metadata.negative = std::string(name) != "speed";
        stats.AddStatModifierMetadata(metadata);
    }
    // The hat range 0 to 5 is reported and the gun range -5 to -3 passes. The -1 entry has a good
    // advantage side, but its mirrored disadvantage of 3 to 4 is reported, with the kind printed
    // as unknown.
    m_store.AddModifierGenerationData(LootStoreGeneration(
        "deltaheartcap", {LootStoreRange(0, 0.0f, 5.0f), LootStoreRange(1, -5.0f, 2.0f), LootStoreRange(-1, -3.0f, -1.0f, true)}));
    m_store.AddModifierGenerationData(LootStoreGeneration("speed", {LootStoreRange(0, -2.0f, 1.0f)}));
    m_store.AddModifierGenerationData(LootStoreGeneration("reload", {LootStoreRange(0, 2.0f, 1.0f)}));
    m_store.AddModifierGenerationData(LootStoreGeneration("unknown", {LootStoreRange(0, 2.0f, 1.0f)}));
    m_log.lines.clear();
    m_store.Validate(stats);
    EXPECT_EQ(m_log.Texts(),
              (std::vector<std::string>{
                  "Advantage Range on hat for 'deltaheartcap' must be negative",
                  "Disadvantage Range on unknown for 'deltaheartcap' must be negative",
                  "Loot generation data speed has negative advantage range but modifier data indicates negative is not "
                  "advantage.",
                  "Loot generation data reload has positive advantage range but modifier data indicates negative is "
                  "advantage.",
                  "Failed to find stat modifier metadata for generation data with id unknown."}));
    // Validate only reports; even entries with wrong signs or no metadata stay in the store.
    EXPECT_EQ(m_store.GetModifierGenerationDataCount(), 4u);
}
}  // namespace
