/*
 * Checks the stores for stat modifiers, level modifiers and generation data, and the ids they put
 * into the session registry. The helpers compute a record's hash from its name, so a test can find
 * the record again by hashing the same name. Two tests also read the captured log, because a
 * refused record or a failed validation is reported there as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyLevelModifierChanceDataManager.h"
#include "game/profile/KyProfileTestSupport.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
KyStatModifierMetadata ModifierStoresStat(const char* name)
{
    KyStatModifierMetadata metadata;
    metadata.statName = name;
    metadata.statHash = KyHash::Compute(name);
    return metadata;
}

KyLevelModifierMetadata ModifierStoresLevelModifier(const char* name, const char* icon)
{
    KyLevelModifierMetadata metadata;
    metadata.statName = name;
    metadata.statHash = KyHash::Compute(name);
    metadata.icon = icon;
    return metadata;
}

KyLevelModifierChanceInstance ModifierStoresInstance(const char* icon, const char* type, const char* amount)
{
    KyLevelModifierChanceInstance instance;
    instance.icon = icon;
    instance.typeText = type;
    instance.amountText = amount;
    return instance;
}

// Wraps the instances in one list named "main", which is enough here, since FindInstance takes the
// modifier's hash and a type text but no list name.
KyLevelModifierGenerationData ModifierStoresGeneration(const char* name,
                                                       std::vector<KyLevelModifierChanceInstance> instances)
{
    KyLevelModifierGenerationData data;
    data.referenceName = name;
    data.idHash = KyHash::Compute(name);
    KyLevelModifierChanceList list;
    list.name = "main";
    list.instances = std::move(instances);
    data.lists.push_back(list);
    return data;
}

TEST(KyModifierDataStoresTest, StatMetadataStaysSortedKeepsTheFirstOfAKeyAndNumbersBySortedOrder)
{
    KyProfileTestLog log;
    KyGameSessionIdRegistry registry;
    KyStatModifierDataManager store(&registry);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("stat" + std::to_string(i));
    for (const std::string& name : names)
        EXPECT_TRUE(store.AddStatModifierMetadata(ModifierStoresStat(name.c_str())));
    // Differs from the stored "stat7" in letter case and in the negative flag: the refusal shows
    // that both spellings share one key, and the flag read back below shows which record was kept.
    KyStatModifierMetadata again = ModifierStoresStat("STAT7");
    again.negative = true;
    EXPECT_FALSE(store.AddStatModifierMetadata(again));
    EXPECT_EQ(log.Texts().back(), "Trying to add multple stat modifier metadata with stat 'STAT7'.");
    EXPECT_FALSE(store.FindStatModifierMetadata(KyHash::Compute("stat7"))->negative);

    ASSERT_EQ(store.GetMetadataCount(), 40u);
    EXPECT_EQ(store.GetMetadataAt(40), nullptr);
    uint32_t smallest = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < store.GetMetadataCount(); ++i)
    {
        if (i > 0)
        {
            // Strictly less, so equal neighbours fail too: the check covers order and uniqueness
            // at once.
            EXPECT_LT(store.GetMetadataAt(i - 1)->statHash, store.GetMetadataAt(i)->statHash);
        }
        smallest = std::min(smallest, store.GetMetadataAt(i)->statHash);
    }
    for (const std::string& name : names)
        EXPECT_NE(store.FindStatModifierMetadata(KyHash::Compute(name.c_str())), nullptr) << name;
    EXPECT_EQ(store.FindStatModifierMetadata(KyHash::Compute("stat40")), nullptr);

    store.BuildStatLists();
    // Ids begin at 1 and follow the sorted hashes, not the order of adding, so id 1 must name the
    // stat with the smallest hash.
    EXPECT_EQ(KyHash::Compute(registry.GetStringFromU8Id(KyStatModifierDataManager::kStatIdCategory, 1)), smallest);
    EXPECT_EQ(registry.GetCount(KyStatModifierDataManager::kStatIdCategory), 40u);
}

TEST(KyModifierDataStoresTest, MinimapIconsMatchTheirMainAndAnEmptyOrEqualSub)
{
    KyLevelModifierDataManager store;
    store.SetMinimapIcons({{"fog", "thick"}, {"fog", ""}, {"rain", "light"}, {"rain", "heavy"}});
    // Feeds the store its own list; the cases below need all four entries to be there still, in
    // the same order.
    store.SetMinimapIcons(store.GetMinimapIcons());
    struct Case
    {
        const char* main;
        const char* sub;
        bool found;
        int32_t index;
    };
    // Asking for fog/thin passes entry 0 (thick) and stops at entry 1, whose empty sub accepts any
    // sub. The reverse does not hold: an empty sub asked of rain finds nothing, as both rain
    // entries name one.
    const Case cases[] = {{"fog", "thick", true, 0}, {"fog", "thin", true, 1}, {"fog", "", true, 1},
                          {"rain", "heavy", true, 3}, {"rain", "", false, -1}, {"snow", "light", false, -1}};
    for (const Case& c : cases)
    {
        int32_t index = -1;
        EXPECT_EQ(store.FindMinimapIcon(KyStringFixed<64>(c.main), KyStringFixed<64>(c.sub), index), c.found)
            << c.main << "/" << c.sub;
        EXPECT_EQ(index, c.index) << c.main << "/" << c.sub;
    }
    KyStringFixed<64> main, sub;
    EXPECT_TRUE(store.GetMinimapIcon(2, main, sub));
    EXPECT_STREQ(sub.CStr(), "light");
    EXPECT_FALSE(store.GetMinimapIcon(4, main, sub));
}

TEST(KyModifierDataStoresTest, GenerationDataIsValidatedFoundAndRegistered)
{
    KyProfileTestLog log;
    KyLevelModifierDataManager levelModifiers;
    levelModifiers.AddLevelModifierMetadata(ModifierStoresLevelModifier("fog", "icon_fog"));
    levelModifiers.AddLevelModifierMetadata(ModifierStoresLevelModifier("rain", ""));
    KyLevelModifierChanceDataManager chances;
    EXPECT_TRUE(chances.AddLevelModifierGenerationData(ModifierStoresGeneration(
        "fog", {ModifierStoresInstance("icon_mist", "thick", "1"), ModifierStoresInstance("icon_fog", "thin", "")})));
    // Nothing in levelModifiers is called "hail"; adding it works all the same, and only Validate
    // compares the two stores.
    EXPECT_TRUE(chances.AddLevelModifierGenerationData(
        ModifierStoresGeneration("hail", {ModifierStoresInstance("", "thick", "2")})));
    EXPECT_FALSE(chances.AddLevelModifierGenerationData(ModifierStoresGeneration("FOG", {})));
    EXPECT_EQ(log.Texts().back(), "Trying to add multple level modifier metadata with modifier 'FOG'.");

    const KyLevelModifierChanceInstance* thin = chances.FindInstance(KyHash::Compute("fog"), KyStringFixed<64>("thin"));
    ASSERT_NE(thin, nullptr);
    EXPECT_STREQ(thin->icon.CStr(), "icon_fog");
    EXPECT_EQ(chances.FindInstance(KyHash::Compute("fog"), KyStringFixed<64>("none")), nullptr);
    EXPECT_EQ(chances.FindInstance(KyHash::Compute("snow"), KyStringFixed<64>("thin")), nullptr);

    log.lines.clear();
    chances.Validate(levelModifiers);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Failed to find level modifier metadata for generation data with id hail."});
    // Validate reports the unmatched entry but leaves it in the store.
    EXPECT_NE(chances.FindGenerationData(KyHash::Compute("hail")), nullptr);

    KyGameSessionIdRegistry registry;
    // Without level modifiers nothing is registered, and both counters come back as 1, the first
    // free id.
    const auto none = chances.RegisterSessionIds(nullptr, &registry);
    EXPECT_EQ(none.icons, 1);
    EXPECT_EQ(none.texts, 1);
    const auto next = chances.RegisterSessionIds(&levelModifiers, &registry);
    constexpr int32_t kIcons = KyLevelModifierChanceDataManager::kIconIdCategory;
    constexpr int32_t kTexts = KyLevelModifierChanceDataManager::kInstanceTextIdCategory;
    // icon_mist stands first in the generation data, yet icon_fog gets id 1: the icons of the
    // level modifiers are registered before those of the instances.
    EXPECT_EQ(registry.GetU8IdFromString(kIcons, "icon_fog"), 1);
    EXPECT_EQ(registry.GetU8IdFromString(kIcons, "icon_mist"), 2);
    // Two icons are in, so 3 is the next free id; the empty icons of rain and hail took none, and
    // the second icon_fog kept id 1.
    EXPECT_EQ(next.icons, 3);
    // Generation data in key order; each text once.
    EXPECT_EQ(registry.GetCount(kTexts), 4u);
    // The four distinct texts are "thick", "1", "thin" and "2"; the empty amount takes no id, and
    // 5 is the next free one.
    EXPECT_EQ(next.texts, 5);
    EXPECT_NE(registry.GetU8IdFromString(kTexts, "thin"), 0);
}
}  // namespace
