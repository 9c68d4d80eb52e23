/*
 * Feeds damaged XML to the loot and performance score readers and checks that what they store
 * still keeps within its limits. Two functions build a valid document each, and LootInputVariants
 * turns it into many broken ones and hands them to a callback. The callback skips what does not
 * parse and reads the rest into a fresh store. The loot test then goes on to generate, classify
 * and clamp modifiers from that store. The random choices use a fixed seed, so a failing variant
 * comes up again on every run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyLootDataSerializer.h"
#include "game/data/KyPerformanceScoreDataSerializer.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootManager.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/profile/KyProfileTestSupport.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
std::string LootInputDocument()
{
    std::string text = "<loot><tiers>";
    // Deliberately out of order, so the store has to sort the tiers.
    const char* ranges[][2] = {{"20", "29"}, {"0", "9"}, {"10", "19"}, {"30", "39"}};
    for (int i = 0; i < 4; ++i)
        text += "<tier><id>tier" + std::to_string(i) + "</id><displayname>T</displayname><performancelevelrange><min>" +
                ranges[i][0] + "</min><max>" + ranges[i][1] + "</max></performancelevelrange></tier>";
    text += "</tiers><itemcategories><itemcategory><type>hat</type><modifierchances>";
    // Eighteen sets, two more than a category may keep, with counts from 0 to 3.
    for (int i = 0; i < 18; ++i)
        text += "<modifierset><count>" + std::to_string(i % 4) + "</count><weight>" + std::to_string(i + 1) +
                "</weight><disadvantagepct>40</disadvantagepct></modifierset>";
    // Each gun weight fits an unsigned 32-bit integer, but their sum of 8000000000 does not. The
    // ranges that follow include a negative one and one of zero width.
    text += "</modifierchances></itemcategory><itemcategory><type>gun</type><modifierchances>"
            "<modifierset><count>3</count><weight>4000000000</weight></modifierset>"
            "<modifierset><count>1</count><weight>4000000000</weight></modifierset></modifierchances></itemcategory>"
            "</itemcategories><modifiergenerationdatalist>"
            "<modifiergenerationdata><modifierstat>damage</modifierstat><gun><range><min>1</min><max>3</max></range></gun>"
            "<hat><range><min>-2</min><max>-9</max></range></hat></modifiergenerationdata>"
            "<modifiergenerationdata><modifierstat>ammo</modifierstat><hat><range><min>2</min><max>40</max></range>"
            "</hat><gun><range><min>5</min><max>5</max></range></gun></modifiergenerationdata>"
            "<modifiergenerationdata><modifierstat>speed</modifierstat><hat><range><min>0.1</min><max>0.5</max>"
            "</range></hat></modifiergenerationdata></modifiergenerationdatalist></loot>";
    return text;
}

std::string PerformanceInputDocument()
{
    std::string text = "<performancescore><performancelevelcaps><cap>100</cap><cap>250</cap></performancelevelcaps>"
                       "<rewardsets><rewardset><id>big</id><items>";
    for (int i = 0; i < 20; ++i)
        text += "<item><type>gun</type><id>g" + std::to_string(i) + "</id><unlock>1</unlock></item>";
    // The first reward item refers to the set by its id, so a variant that changes either id
    // leaves it naming a set that is not there.
    text += "</items></rewardset></rewardsets><rewardlevelitems><item><type>rewardset</type><id>big</id></item>"
            "<item><type>gun</type><id>pistol</id></item></rewardlevelitems><maxlevelrewards><item>"
            "<type>lunchmoney</type><amount>3</amount></item></maxlevelrewards></performancescore>";
    return text;
}

// Truncations of a valid document (which do not parse), then variants that
// parse but carry damaged values or lack elements; each goes to the readers.
template <typename Check>
void LootInputVariants(const std::string& valid, Check check)
{
    // Steps of 5 keep the number of runs down while still cutting through tags, names and values.
    // Length 0 tries an empty document.
    for (size_t length = 0; length < valid.size(); length += 5)
        check(valid.substr(0, length));
    // The spans of element text and the leaf elements of the document.
    std::vector<std::pair<size_t, size_t>> texts;
    std::vector<std::pair<size_t, size_t>> leaves;
    for (size_t open = valid.find('<'); open != std::string::npos; open = valid.find('<', open + 1))
    {
        const size_t close = valid.find('>', open);
        const size_t next = valid.find('<', close);
        // Keeps only an opening tag whose next tag is a closing one, which makes it a leaf. For
        // <min>1</min> at offset 0, close is 4 and next is 6, so the text span is (5, 1) and the
        // leaf span is (0, 12). The npos test must come before next is used as an index.
        if (valid[open + 1] == '/' || next == std::string::npos || valid[next + 1] != '/')
            continue;
        texts.emplace_back(close + 1, next - close - 1);
        leaves.emplace_back(open, valid.find('>', next) + 1 - open);
    }
    // Mixes empty, negative, non-numeric and non-finite values with ones just out of reach:
    // 4294967296 is one more than 32 bits can hold, and 1e39 is beyond the largest float.
    static constexpr const char* kValues[] = {"",    "-1",  "0",    "4294967296", "99999999999999", "nan", "inf",
                                              "-inf", "1e39", "abc", "hat",        "gun",            "-0",  "17"};
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(2024);
    for (int i = 0; i < 400; ++i)
    {
        std::string changed = valid;
        // Replace from the back so that earlier spans keep their places.
        std::vector<size_t> picks;
        for (int k = 0; k < 3; ++k)
            picks.push_back(random.Draw() % texts.size());
        // Sorting through reverse iterators puts the largest index first, and the indices rise
        // with the position in the document.
        std::sort(picks.rbegin(), picks.rend());
        for (const size_t pick : picks)
            changed.replace(texts[pick].first, texts[pick].second, kValues[random.Draw() % std::size(kValues)]);
        check(changed);
        // Starts again from the valid text, so a missing element is tried without other damage.
        std::string shorter = valid;
        const auto& leaf = leaves[random.Draw() % leaves.size()];
        shorter.erase(leaf.first, leaf.second);
        check(shorter);
    }
}

TEST(KyLootInputTest, DamagedLootDataIsReadSafelyAndGeneratesWithinItsLimits)
{
    KyProfileTestLog log;
    KyStatModifierDataManager stats;
    for (const char* name : {"damage", "ammo", "speed"})
    {
        KyStatModifierMetadata metadata;
        metadata.statName = name;
        metadata.statHash = KyHash::Compute(name);
        // One integer stat among floats, so the rounding of drawn values runs on damaged ranges
        // too.
        metadata.paramType = std::string(name) == "ammo" ? kStatParamInt : kStatParamFloat;
        stats.AddStatModifierMetadata(metadata);
    }
    int parsed = 0;
    LootInputVariants(LootInputDocument(), [&](const std::string& text) {
        tinyxml2::XMLDocument document;
        // A return, like a failed ASSERT below, leaves only this callback; the remaining variants
        // still run.
        if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
            return;
        const tinyxml2::XMLElement* loot = document.FirstChildElement("loot");
        if (loot == nullptr)
            return;
        ++parsed;
        KyLootDataManager store;
        KyLootDataSerializer::ParseTiers(loot, &store);
        KyLootDataSerializer::ParseLootItemCategories(loot, &store);
        KyLootDataSerializer::ParseModifierGenerationDataList(loot, &store);
        KyLootDataSerializer::ParseLootSettings(loot, &store);
        store.Validate(stats);
        // Strictly greater covers two rules at once: the tiers are sorted, and no two share a
        // level.
        for (uint32_t i = 1; i < store.GetTierCount(); ++i)
            ASSERT_GT(store.GetTier(i)->performanceLevelMin, store.GetTier(i - 1)->performanceLevelMax) << text;
        for (int32_t kind : {0, 1})
        {
            const KyLootItemCategoryData* category = store.FindItemCategory(kind);
            // Damage to the type text can leave a kind without a category, which counts as size 0.
            ASSERT_LE(category != nullptr ? category->modifierSets.size() : 0u, KyLootDataManager::kMaxModifierSets)
                << text;
        }

        KyLootManager manager(&store, nullptr, &stats, nullptr);
        KyLootManager::Generator seed;
        seed.Reseed(5);
        manager.PushOverrideGenerator(seed);
        // The document has four tiers at most, so 9 asks for one past the end.
        const int32_t tiers[3] = {0, 2, 9};
        // Kind 3 has no category in the document, so generation has to cope with a missing one.
        for (int32_t kind : {0, 1, 3})
        {
            std::vector<KyStatModifier> out;
            int32_t highest = 0;
            manager.GenerateModifiers(tiers, kind, {}, out, highest);
            // A damaged count must not lengthen the list. The document has three stats, and the
            // bound leaves room for one modifier more.
            ASSERT_LE(out.size(), 4u);
            for (KyStatModifier& modifier : out)
            {
                // Results are not compared here or in the tier choices below; the calls only have
                // to cope with whatever values were read.
                manager.GetModifierTierIndex(kind, modifier);
                manager.ClampModifierToRanges(kind, modifier);
            }
        }
        int32_t special[3];
        // Level 50 lies above every tier in the document, and the negative lower delta could lead
        // below tier 0.
        manager.ChooseSpecialLootTierIndices(special, 50, 5, -3, 4);
        manager.ChooseStandardLootTierIndex(12, 40, true, 1);
    });
    // The 400 rounds hand over 800 documents besides the truncations. The threshold allows for
    // some that do not parse, but fails if the variants stop reaching the readers.
    EXPECT_GE(parsed, 700);
}

TEST(KyLootInputTest, DamagedPerformanceDataKeepsSetsWithinTheRewardOrder)
{
    KyProfileTestLog log;
    int parsed = 0;
    LootInputVariants(PerformanceInputDocument(), [&](const std::string& text) {
        tinyxml2::XMLDocument document;
        if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
            return;
        const tinyxml2::XMLElement* root = document.FirstChildElement("performancescore");
        if (root == nullptr)
            return;
        ++parsed;
        KyPerformanceScoreDataManager store;
        KyPerformanceScoreDataSerializer::ParsePerformanceScoreData(root, &store);
        // The limit has to hold for every stored set, whichever elements were changed or removed.
        for (const KyPerformanceRewardSet& set : store.GetData().rewardSets)
            ASSERT_LE(set.items.size(), KyPerformanceScoreDataManager::kMaxRewardSetItems) << text;
    });
    EXPECT_GE(parsed, 700);
    // These factors belong to the class and not to the local store, so they are set to 1 for tests
    // that run later in the same process.
    KyGameUserProfile::SetPerformanceScoreFactor(0, 1.0f);
    KyGameUserProfile::SetPerformanceScoreFactor(1, 1.0f);
}
}  // namespace
