/*
 * Checks how loot modifiers and tiers are drawn: how a value range is split among tiers, how
 * values are rounded, classified and clamped, and how levels and weights lead to a tier. The
 * fixture fills a stat store and a loot store, and the manager reads both through pointers, so a
 * category or setting added later in a test takes effect at once. Random draws come from a stack
 * of generators in the manager. Tests push a seeded one where the draws must be repeatable, and
 * its draw count shows whether a call used randomness at all.
 */
#include "game/profile/KyLootManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyProfileTestSupport.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
constexpr int32_t kLootGenHat = 0;
constexpr int32_t kLootGenGun = 1;

class KyLootGenerationTest : public ::testing::Test
{
protected:
    KyLootGenerationTest()
    {
        AddStat("speed", kStatParamFloat);
        AddStat("ammo", kStatParamInt);
        AddStat("armor", kStatParamFloat);
        // Four tiers of ten levels each: 0-9, 10-19, 20-29 and 30-39.
        for (uint32_t i = 0; i < 4; ++i)
            AddTier(("t" + std::to_string(i)).c_str(), i * 10, i * 10 + 9);
        // The hat kind has two stats, speed from 5 to 25 with a mirrored disadvantage side and
        // armor from 1 to 4. The gun kind has only ammo, from 2 to 10. Several expected values
        // below follow from these numbers.
        AddRange("speed", kLootGenHat, {5.0f, 20.0f}, {-5.0f, -20.0f});
        AddRange("armor", kLootGenHat, {1.0f, 3.0f}, {});
        AddRange("ammo", kLootGenGun, {2.0f, 8.0f}, {});
    }

    void AddStat(const char* name, int32_t type)
    {
        KyStatModifierMetadata metadata;
        metadata.statName = name;
        metadata.statHash = KyHash::Compute(name);
        metadata.paramType = type;
        m_stats.AddStatModifierMetadata(metadata);
    }
    void AddTier(const char* id, uint32_t min, uint32_t max)
    {
        KyLootTier tier;
        tier.id = id;
        tier.idHash = KyHash::Compute(id);
        tier.performanceLevelMin = min;
        tier.performanceLevelMax = max;
        // A failed ASSERT returns from the function it stands in, so it needs a void helper like
        // this and cannot be used directly in the constructor.
        ASSERT_TRUE(m_loot.AddTierInfo(tier));
    }
    void AddRange(const char* stat, int32_t kind, KyValueRange<float> advantage, KyValueRange<float> disadvantage)
    {
        KyModifierGenerationData data;
        data.statName = stat;
        data.statHash = KyHash::Compute(stat);
        KyModifierGenerationRange range;
        range.itemType = kind;
        range.flags = KyModifierGenerationRange::kHasRange;
        range.range = advantage;
        // An empty {} argument means that there is no disadvantage side, so the flag stays unset.
        if (disadvantage.span != 0.0f || disadvantage.base != 0.0f)
        {
            range.flags |= KyModifierGenerationRange::kHasDisadvantageRange;
            range.disadvantageRange = disadvantage;
        }
        data.ranges.push_back(range);
        m_loot.AddModifierGenerationData(data);
    }
    // The store takes one category per kind and the result is not checked here, so call this at
    // most once for a kind in a test.
    void AddCategory(int32_t kind, std::vector<KyLootModifierSet> sets)
    {
        KyLootItemCategoryData category;
        category.itemType = kind;
        category.modifierSets = std::move(sets);
        m_loot.AddItemCategory(category);
    }
    static KyLootManager::Generator Seeded(uint32_t seed)
    {
        KyLootManager::Generator generator;
        generator.Reseed(seed);
        return generator;
    }
    static KyStatModifier Float(const char* stat, float value)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute(stat);
        modifier.SetFloat(value);
        return modifier;
    }

    KyProfileTestLog m_log;
    KyStatModifierDataManager m_stats;
    KyLootDataManager m_loot;
    // Declared last because it points to the two stores: it is built after them and destroyed
    // before them.
    KyLootManager m_manager{&m_loot, nullptr, &m_stats, nullptr};
};

// GetTierValueRange cuts the span into equal parts, with tier 0 nearest zero. A span of 20 over
// four tiers gives parts of 5, so tier 1 starts at 5 + 5 = 10 and ends at 14.95, just short of
// tier 2 at 15. Only the last tier reaches its full end.
TEST_F(KyLootGenerationTest, TierPartsOfARangeStartAtZeroAndMirrorForNegativeRanges)
{
    struct Case
    {
        KyValueRange<float> range;
        int32_t tier;
        float low;
        float high;
    };
    // low is the smaller number even for negative ranges, so tier 0 of -5 to -25 is -9.95 to -5.
    // The last row runs downwards from 25 to 5 and still gives 5 to 9.95: nearness to zero decides
    // the tier, not the base.
    const Case cases[] = {{{5.0f, 20.0f}, 0, 5.0f, 9.95f},     {{5.0f, 20.0f}, 1, 10.0f, 14.95f},
                          {{5.0f, 20.0f}, 3, 20.0f, 25.0f},    {{-5.0f, -20.0f}, 0, -9.95f, -5.0f},
                          {{-5.0f, -20.0f}, 3, -25.0f, -20.0f}, {{25.0f, -20.0f}, 0, 5.0f, 9.95f}};
    for (const Case& c : cases)
    {
        const KyLootManager::tValueRange part = KyLootManager::GetTierValueRange(c.tier, 4, c.range);
        EXPECT_FLOAT_EQ(part.low, c.low) << c.range.base << " " << c.tier;
        EXPECT_FLOAT_EQ(part.high, c.high) << c.range.base << " " << c.tier;
    }
    // Without tiers there is nothing to divide the span by, and the result is 0 to 0.
    const KyLootManager::tValueRange none = KyLootManager::GetTierValueRange(0, 0, {5.0f, 20.0f});
    EXPECT_EQ(none.low, 0.0f);
    EXPECT_EQ(none.high, 0.0f);
}

TEST_F(KyLootGenerationTest, BelowTheTopTierValuesLieInTheHalfNearerZero)
{
    m_manager.PushOverrideGenerator(Seeded(7));
    const uint32_t speed = KyHash::Compute("speed");
    // Many draws from one seeded sequence, so that the bounds are tried with many values and a
    // failure can be repeated.
    for (int i = 0; i < 300; ++i)
    {
        KyStatModifier modifier;
        ASSERT_TRUE(m_manager.GenerateModifier({5.0f, 20.0f}, speed, 0, modifier));
        EXPECT_GE(modifier.GetFloat(), 5.0f);
        // Tier 0 covers 5 to 9.95, and half of that width is 2.475, so draws end at 7.475.
        EXPECT_LE(modifier.GetFloat(), 7.475f);
        ASSERT_TRUE(m_manager.GenerateModifier({-5.0f, -20.0f}, speed, 0, modifier));
        EXPECT_GE(modifier.GetFloat(), -7.475f);
        EXPECT_LE(modifier.GetFloat(), -5.0f);
        // Tier 9 does not exist and is treated as the last one, which draws from its whole part,
        // 20 to 25.
        ASSERT_TRUE(m_manager.GenerateModifier({5.0f, 20.0f}, speed, 9, modifier));
        EXPECT_GE(modifier.GetFloat(), 20.0f);
        EXPECT_LE(modifier.GetFloat(), 25.0f);
    }
    // A tier past the last draws from the last but reports the one asked for.
    std::vector<uint32_t> excluded;
    KyStatModifier modifier;
    // Starts at a value that no tier has, so the 9 below must come from the call.
    int32_t used = -1;
    ASSERT_TRUE(m_manager.GenerateModifierOfTier(9, kLootGenHat, false, excluded, modifier, used));
    EXPECT_EQ(used, 9);
    // The range is fine, but the stat has no metadata to tell its value type, so nothing is
    // generated.
    EXPECT_FALSE(m_manager.GenerateModifier({5.0f, 20.0f}, KyHash::Compute("unknown"), 0, modifier));
}

TEST_F(KyLootGenerationTest, IntegerStatsRoundHalvesAwayFromZero)
{
    // With a single tier the range is not split, and the zero span below leaves the base as the
    // only value that can be drawn. The stored integer therefore shows the rounding alone.
    KyLootDataManager oneTier;
    KyLootTier tier;
    tier.id = "only";
    tier.idHash = KyHash::Compute("only");
    oneTier.AddTierInfo(tier);
    KyLootManager manager(&oneTier, nullptr, &m_stats, nullptr);
    const uint32_t ammo = KyHash::Compute("ammo");
    struct Case
    {
        float value;
        int32_t stored;
    };
    // -2.5 is the telling case: rounding to even or upwards would give -2, while away from zero
    // gives -3.
    for (const Case& c : {Case{7.5f, 8}, Case{-7.5f, -8}, Case{7.4f, 7}, Case{-2.5f, -3}})
    {
        KyStatModifier modifier;
        ASSERT_TRUE(manager.GenerateModifier({c.value, 0.0f}, ammo, 0, modifier));
        EXPECT_EQ(modifier.GetInt(), c.stored) << c.value;
    }
}

TEST_F(KyLootGenerationTest, ThePushedSeedDecidesTheWholeSequence)
{
    // Two sets of different size and weight, so the choice of set, the disadvantage roll, the
    // stats and the values all depend on the seed.
    AddCategory(kLootGenHat, {{1, 3, 50.0f}, {2, 1, 0.0f}});
    const int32_t tiers[3] = {0, 1, 3};
    auto run = [&](uint32_t seed) {
        KyLootManager::Generator mine = Seeded(seed);
        m_manager.PushOverrideGenerator(mine);
        std::vector<float> values;
        for (int i = 0; i < 20; ++i)
        {
            std::vector<KyStatModifier> out;
            int32_t highest = -1;
            EXPECT_TRUE(m_manager.GenerateModifiers(tiers, kLootGenHat, {}, out, highest));
            for (const KyStatModifier& modifier : out)
            {
                // The remainder is below 1000 and fits a float exactly; a whole 32-bit hash could
                // lose its low digits there.
                values.push_back(static_cast<float>(modifier.stat % 1000));
                values.push_back(modifier.GetFloat());
            }
        }
        // Without this pop each run would leave its generator behind and take one of the few slots
        // on the stack.
        m_manager.PopOverrideGenerator();
        // The caller's generator is a copy on the stack: its own never moves.
        EXPECT_EQ(mine.GetDrawCount(), 0u);
        return values;
    };
    const std::vector<float> first = run(42);
    // Two empty runs would compare equal and prove nothing.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(run(42), first);
    EXPECT_NE(run(43), first);

    // The mask is 0x7FFFFFFF on top of MT19937 seeded by the linear fill.
    KyLootManager::Generator reference = Seeded(5489);
    // Pushed before the draw below, so both copies stand at the start of the same sequence.
    // Drawing from the reference first would put the pushed one a step ahead.
    m_manager.PushOverrideGenerator(reference);
    // Dividing by the mask itself lets the fraction reach both 0 and 1.
    const float expected = static_cast<float>(static_cast<double>(reference.NextUInt32() & 0x7FFFFFFFu)) /
                           static_cast<float>(static_cast<double>(0x7FFFFFFFu));
    EXPECT_FLOAT_EQ(m_manager.RandomFloat("test", 0.0f, 1.0f), expected);
    m_manager.PopOverrideGenerator();
    // The stack is already empty here, so this pop only logs.
    m_manager.PopOverrideGenerator();
    EXPECT_EQ(m_log.Texts().back(), "stack underflow");
}

TEST_F(KyLootGenerationTest, DisadvantagePercentIsTruncatedAndAnEmptySetDrawsNone)
{
    // Each row draws the disadvantage from the same seeds: 12.9 % behaves as 12 %, 13 % differs.
    auto disadvantages = [&](float percent) {
        KyLootDataManager loot;
        for (uint32_t i = 0; i < m_loot.GetTierCount(); ++i)
            loot.AddTierInfo(*m_loot.GetTier(i));
        for (uint32_t i = 0; i < m_loot.GetModifierGenerationDataCount(); ++i)
            loot.AddModifierGenerationData(*m_loot.GetModifierGenerationData(i));
        KyLootItemCategoryData category;
        category.itemType = kLootGenHat;
        category.modifierSets = {{1, 1, percent}};
        loot.AddItemCategory(category);
        KyLootManager manager(&loot, nullptr, &m_stats, nullptr);
        std::vector<int> counts;
        const int32_t tiers[3] = {0, 0, 0};
        // Each seed starts a new sequence, so entry n of one result can be compared with entry n
        // of another. One percentage point should change about 1 % of 3000 seeds, roughly 30,
        // which is enough for the 13 % row to differ.
        for (uint32_t seed = 0; seed < 3000; ++seed)
        {
            manager.PushOverrideGenerator(Seeded(seed));
            std::vector<KyStatModifier> out;
            int32_t highest = 0;
            manager.GenerateModifiers(tiers, kLootGenHat, {}, out, highest);
            // The set asks for one modifier, so a disadvantage shows up as a change in the size of
            // the result.
            counts.push_back(static_cast<int>(out.size()));
            manager.PopOverrideGenerator();
        }
        return counts;
    };
    const std::vector<int> twelve = disadvantages(12.0f);
    EXPECT_EQ(disadvantages(12.9f), twelve);
    EXPECT_NE(disadvantages(13.0f), twelve);

    // A count of 0 wins over the 100 % chance: no disadvantage is added to a set without
    // modifiers.
    AddCategory(kLootGenHat, {{0, 1, 100.0f}});
    // Both outputs start with leftovers, to show that the call clears the list and resets the
    // highest tier to 0.
    std::vector<KyStatModifier> out{Float("speed", 1.0f)};
    int32_t highest = 5;
    const int32_t tiers[3] = {3, 3, 3};
    EXPECT_TRUE(m_manager.GenerateModifiers(tiers, kLootGenHat, {}, out, highest));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(highest, 0);
    // An empty set is still a success, but a kind without a category is a failure.
    EXPECT_FALSE(m_manager.GenerateModifiers(tiers, kLootGenGun, {}, out, highest));
}

// A set asking for billions of modifiers used to reserve room for all of
// them and to loop that often; the stats run out after two.
TEST_F(KyLootGenerationTest, AHugeModifierCountStopsWhenTheStatsRunOut)
{
    // The count fits an unsigned 32-bit integer but not a signed one.
    AddCategory(kLootGenHat, {{4000000000u, 1, 0.0f}});
    m_manager.PushOverrideGenerator(Seeded(4));
    std::vector<KyStatModifier> out;
    int32_t highest = 0;
    const int32_t tiers[3] = {0, 1, 2};
    EXPECT_TRUE(m_manager.GenerateModifiers(tiers, kLootGenHat, {}, out, highest));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NE(out[0].stat, out[1].stat);
    // Modifier n takes the nth tier. Only two are made, so tiers 0 and 1 are used and the 2 in the
    // third place never counts.
    EXPECT_EQ(highest, 1);
}

TEST_F(KyLootGenerationTest, SpecialTierDeltasDrawOnlyWhenThereIsAChoice)
{
    m_loot.SetSpecialLootMaxTiersAbovePerfLevel(3);
    m_manager.PushOverrideGenerator(Seeded(11));
    int32_t out[3] = {-1, -1, -1};
    // Level 0 lies in tier 0, and equal deltas of 2 leave one possible answer, tier 2, so the
    // generator is not touched.
    m_manager.ChooseSpecialLootTierIndices(out, 0, 0, 2, 2);
    EXPECT_EQ(m_manager.GetCurrentGenerator().GetDrawCount(), 0u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 2);
    // The upper delta is not itself drawn: 1 and 3 give tier 1 or 2. Each of the three results
    // costs one draw.
    m_manager.ChooseSpecialLootTierIndices(out, 0, 0, 1, 3);
    EXPECT_EQ(m_manager.GetCurrentGenerator().GetDrawCount(), 3u);
    for (const int32_t tier : out)
    {
        EXPECT_GE(tier, 1);
        EXPECT_LE(tier, 2);
    }
    // Capped by the tiers above the second level and by the last tier.
    m_manager.ChooseSpecialLootTierIndices(out, 35, 0, 2, 2);
    EXPECT_EQ(out[1], 3);
    m_loot.SetSpecialLootMaxTiersAbovePerfLevel(0);
    // Level 35 is tier 3, and 3 + 2 would be 5. The second level, 12, is tier 1 and now allows no
    // tiers above it, so the result drops to 1.
    m_manager.ChooseSpecialLootTierIndices(out, 35, 12, 2, 2);
    EXPECT_EQ(out[1], 1);
}

TEST_F(KyLootGenerationTest, StandardTierAdjustmentNeverGoesBelowTierZero)
{
    m_loot.SetStandardLootMaxNaturalTier(3);
    m_loot.SetStandardLootMaxTier(3);
    m_loot.SetSpecialLootMaxTiersAbovePerfLevel(3);
    // Minus one, plus one, plus two: at tier 0 only the two plus weights count.
    const float bottom[3] = {60.0f, 60.0f, 50.0f};
    const float top[3] = {60.0f, 60.0f, 50.0f};
    m_loot.SetTierAdjustmentWeights(bottom, top);
    m_manager.PushOverrideGenerator(Seeded(3));
    // At tier 0 the minus-one entry is out, and weights of 100 or more leave
    // no weight for staying: only the plus entries remain.
    bool sawPlusTwo = false;
    // With weights of 60 and 50 for plus one and plus two, nearly half the draws should give tier
    // 2, so 200 tries are ample to see one.
    for (int i = 0; i < 200; ++i)
    {
        const int32_t tier = m_manager.ChooseStandardLootTierIndex(5, 5, true, 0);
        EXPECT_GE(tier, 1);
        EXPECT_LE(tier, 2);
        sawPlusTwo |= tier == 2;
    }
    EXPECT_TRUE(sawPlusTwo);
    EXPECT_EQ(m_manager.ChooseStandardLootTierIndex(5, 5, false, 0), 0);
    // The last argument shifts the tier: 0 - 4 is held at 0, and below, tier 1 + 9 is held at the
    // last tier, 3.
    EXPECT_EQ(m_manager.ChooseStandardLootTierIndex(5, 5, false, -4), 0);
    EXPECT_EQ(m_manager.ChooseStandardLootTierIndex(15, 15, false, 9), 3);
}

// A tier of one level used to divide by its zero span, giving weights from a
// NaN fraction; the level now counts as the tier's bottom.
TEST_F(KyLootGenerationTest, ATierOfOneLevelUsesItsBottomWeights)
{
    KyLootDataManager loot;
    // The middle tier holds only level 10, so its maximum minus its minimum is zero.
    const uint32_t ranges[3][2] = {{0, 9}, {10, 10}, {11, 20}};
    for (int i = 0; i < 3; ++i)
    {
        KyLootTier tier;
        tier.id = ("tier" + std::to_string(i)).c_str();
        tier.idHash = KyHash::Compute(tier.id.CStr());
        tier.performanceLevelMin = ranges[i][0];
        tier.performanceLevelMax = ranges[i][1];
        loot.AddTierInfo(tier);
    }
    loot.SetStandardLootMaxNaturalTier(2);
    loot.SetStandardLootMaxTier(2);
    loot.SetSpecialLootMaxTiersAbovePerfLevel(2);
    // At its bottom a tier always moves up one; at its top it stays.
    const float bottom[3] = {0.0f, 100.0f, 0.0f};
    const float top[3] = {0.0f, 0.0f, 0.0f};
    loot.SetTierAdjustmentWeights(bottom, top);
    KyLootManager manager(&loot, nullptr, &m_stats, nullptr);
    manager.PushOverrideGenerator(Seeded(9));
    // Level 10 is tier 1, and the sure step up gives 2. With the top weights it would stay at 1.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(manager.ChooseStandardLootTierIndex(10, 10, true, 0), 2);
    EXPECT_EQ(manager.ChooseStandardLootTierIndex(20, 20, true, 0), 2);
    // Level 11 is the bottom of tier 2; the shift of -1 and the sure step up cancel out.
    EXPECT_EQ(manager.ChooseStandardLootTierIndex(11, 11, true, -1), 2);
}

// The sign picks the side and the distance from zero picks the tier. Values outside the range
// count towards its nearest tier, so 2 is tier 0 and -40 is tier 3 of the disadvantage side. Zero
// counts as an advantage.
TEST_F(KyLootGenerationTest, ModifiersAreClassifiedByTierAndSide)
{
    struct Case
    {
        float value;
        int32_t tier;
        int32_t disadvantage;
    };
    const Case cases[] = {{5.0f, 0, 0},    {9.0f, 0, 0},   {10.0f, 1, 0},  {24.9f, 3, 0}, {25.0f, 3, 0},
                          {30.0f, 3, 0},   {2.0f, 0, 0},   {-5.0f, 0, 1},  {-25.0f, 3, 1}, {-40.0f, 3, 1},
                          {-1.0f, 0, 1},   {0.0f, 0, 0}};
    for (const Case& c : cases)
    {
        const KyLootManager::tModifierTier tier = m_manager.GetModifierTierIndex(kLootGenHat, Float("speed", c.value));
        EXPECT_EQ(tier.tier, c.tier) << c.value;
        EXPECT_EQ(tier.disadvantage, c.disadvantage) << c.value;
    }
    // A kind without a range for the stat, or an unknown stat, gives -1 and not tier 0.
    EXPECT_EQ(m_manager.GetModifierTierIndex(kLootGenGun, Float("speed", 5.0f)).tier, -1);
    EXPECT_EQ(m_manager.GetModifierTierIndex(kLootGenHat, Float("unknown", 5.0f)).tier, -1);

    EXPECT_TRUE(m_manager.IsModifierInTier(kLootGenHat, Float("speed", 7.0f), 0));
    // 9.97 falls in the gap between the end of tier 0 at 9.95 and the start of tier 1 at 10.
    EXPECT_FALSE(m_manager.IsModifierInTier(kLootGenHat, Float("speed", 9.97f), 0));
    EXPECT_TRUE(m_manager.IsModifierInTier(kLootGenHat, Float("speed", -22.0f), 3));

    KyStatModifier rolled = Float("speed", 6.0f);
    m_manager.PushOverrideGenerator(Seeded(1));
    // The reroll keeps the stat and its positive side: 6 is replaced by a value from tier 3, which
    // starts at 20.
    EXPECT_TRUE(m_manager.RerollModifierToTier(rolled, kLootGenHat, 3));
    EXPECT_GE(rolled.GetFloat(), 20.0f);
}

TEST_F(KyLootGenerationTest, ClampingPullsValuesIntoTheirRangesOrClearsThem)
{
    struct Case
    {
        float value;
        float clamped;
    };
    // A value moves to the nearest end of the range on its own side of zero. -2 therefore becomes
    // -5 and does not cross over to 5.
    for (const Case& c : {Case{30.0f, 25.0f}, Case{2.0f, 5.0f}, Case{12.0f, 12.0f}, Case{-30.0f, -25.0f},
                          Case{-2.0f, -5.0f}})
    {
        KyStatModifier modifier = Float("speed", c.value);
        m_manager.ClampModifierToRanges(kLootGenHat, modifier);
        EXPECT_FLOAT_EQ(modifier.GetFloat(), c.clamped) << c.value;
    }
    KyStatModifier gunSpeed = Float("speed", 7.0f);
    m_manager.ClampModifierToRanges(kLootGenGun, gunSpeed);
    // A stat that the kind has no range for is emptied: the stat becomes 0xFFFFFFFF and the value
    // 0.
    EXPECT_EQ(gunSpeed.stat, 0xFFFFFFFFu);
    EXPECT_EQ(gunSpeed.GetInt(), 0);

    KyStatModifier ammo;
    ammo.stat = KyHash::Compute("ammo");
    ammo.SetInt(40);
    m_manager.ClampModifierToRanges(kLootGenGun, ammo);
    EXPECT_EQ(ammo.GetInt(), 10);

    // The last argument is a ceiling: 25 stands under 100 but is cut to 10 under 10. Passing false
    // gives the end of the disadvantage range nearest zero.
    EXPECT_FLOAT_EQ(m_manager.GetMaxModifierTotal(KyHash::Compute("speed"), true, 100.0f), 25.0f);
    EXPECT_FLOAT_EQ(m_manager.GetMaxModifierTotal(KyHash::Compute("speed"), false, 100.0f), -5.0f);
    EXPECT_FLOAT_EQ(m_manager.GetMaxModifierTotal(KyHash::Compute("speed"), true, 10.0f), 10.0f);
}

TEST_F(KyLootGenerationTest, TierIdsAndStackLimits)
{
    EXPECT_EQ(m_manager.GetTierId(2), KyHash::Compute("t2"));
    EXPECT_EQ(m_manager.GetTierId(4), 0xFFFFFFFFu);
    EXPECT_EQ(m_manager.GetTierId(-1), 0xFFFFFFFFu);
    EXPECT_EQ(m_manager.GetTierIndex(KyHash::Compute("t3")), 3);
    // An unknown id gives 0, which is also the index of t0, so a caller cannot tell the two apart
    // by the result.
    EXPECT_EQ(m_manager.GetTierIndex(5), 0);
    EXPECT_EQ(m_manager.GetTierIndexForPerformanceLevel(25), 2);
    // The stack holds four generators. The fifth push, seed 4, is logged and dropped, which leaves
    // seed 3 on top.
    for (uint32_t i = 0; i < 5; ++i)
        m_manager.PushOverrideGenerator(Seeded(i));
    EXPECT_EQ(m_log.Texts().back(), "stack overflow");
    EXPECT_EQ(m_manager.GetCurrentGenerator().GetSeed(), 3u);
}
}  // namespace
