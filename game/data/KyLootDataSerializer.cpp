/*
 * Reads the loot design XML and fills a KyLootDataManager from it. LoadLootData empties the
 * manager's lists, opens the document and passes its "loot" element to one parser per section. A
 * section parser finds its own child element, turns the entries into the manager's structs and
 * hands them over through the Add and Set methods, where duplicates and overlapping tiers are
 * refused. Modifier generation entries take a further step through FromXML and FillRange at the
 * end. The functions keep no state between calls, so what a load leaves behind is in the manager
 * and the verification registry.
 */
#include "game/data/KyLootDataSerializer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KyInventoryItemKinds.h"
#include "game/data/KyLootDataManager.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
constexpr const char* kLootLoadFunction = "KyLootDataSerializer::LoadLootData";

// These words name shop operations where a currency entry otherwise names an item type.
// ParseLootCurrencyItemCategory compares the same words again to pick the manager's slot, so a new
// operation must be added in both places; added here alone, it would land in the item type list
// under -1. The comparison is case-sensitive.
bool IsShopOperation(const char* text)
{
    return std::strcmp(text, "random") == 0 || std::strcmp(text, "restock") == 0 || std::strcmp(text, "reroll") == 0;
}
}  // namespace

namespace KyLootDataSerializer
{
bool LoadLootData(const char* fileName, KyResourceManager* resources, KyLootDataManager* manager)
{
    // Done before the first early return, so that a failed load does not leave the key registered
    // for a document read earlier.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || manager == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kLootLoadFunction, "Missing required manager");
        return false;
    }
    // From here on a failure leaves the tiers, item categories and generation data empty, as the
    // old ones are gone before the new file is opened. The null check above returns earlier and
    // leaves them alone.
    manager->Clear();
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, fileName, document, kLootLoadFunction, "Failed to load file '%s'",
                                  "failed to parse file '%s'"))
        return false;
    const XMLElement* loot = document.FirstChildElement("loot");
    if (loot == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kLootLoadFunction, "failed to find 'loot' section");
        return false;
    }
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    // The results of the section parsers are not looked at, so one bad section does not keep the
    // others from loading. A true result therefore means that the file was read and has a "loot"
    // element, not that its sections were complete.
    ParseLootSettings(loot, manager);
    ParseTiers(loot, manager);
    ParseLootItemCategories(loot, manager);
    ParseModifierGenerationDataList(loot, manager);
    ParseLootCurrency(loot, manager);
    return true;
}

// Stores the settings one by one as they are read. A gun delta that cannot be read ends the
// function at once: the values set before it stay, and the limits and shop ranges after it are not
// touched.
bool ParseLootSettings(const XMLElement* loot, KyLootDataManager* manager)
{
    if (loot == nullptr || manager == nullptr)
        return false;
    // Both arrays are handed over even when "tieradjustment" is absent, so weights from an earlier
    // load are then replaced by zeros. A step without an element likewise counts as 0 at both
    // ends.
    float mins[3] = {0.0f, 0.0f, 0.0f};
    float maxes[3] = {0.0f, 0.0f, 0.0f};
    if (const XMLElement* adjustment = FindChild(loot, "tieradjustment"))
    {
        // Ties the element names to the manager's index order of minus one, plus one, plus two.
        // The order of the rows does not matter, but the indices do: "plus1" must write to 1 and
        // not to its row number 0.
        static constexpr struct
        {
            const char* name;
            int index;
        } kSteps[] = {{"plus1", 1}, {"plus2", 2}, {"minus1", 0}};
        for (const auto& step : kSteps)
        {
            if (const XMLElement* entry = FindChild(adjustment, step.name))
            {
                float min = 0.0f;
                float max = 0.0f;
                ReadChild(entry, "min", min);
                ReadChild(entry, "max", max);
                mins[step.index] = min;
                maxes[step.index] = max;
            }
        }
    }
    manager->SetTierAdjustmentWeights(mins, maxes);
    if (const XMLElement* element = FindChild(loot, "guntierdeltadamage"))
    {
        float value = 0.0f;
        if (!KySerialize::FromXML(element, value))
            return false;
        manager->SetGunTierDeltaDamage(value);
    }
    if (const XMLElement* element = FindChild(loot, "guntierdeltastatuschance"))
    {
        float value = 0.0f;
        if (!KySerialize::FromXML(element, value))
            return false;
        manager->SetGunTierDeltaStatusChance(value);
    }
    // The limits are stored unconditionally, whereas the gun deltas and the shop ranges keep the
    // manager's earlier value when their element is absent.
    uint32_t limits[4] = {0, 0, 0, 0};
    ReadChild(loot, "standardlootmaxtier", limits[0]);
    ReadChild(loot, "standardlootmaxnaturaltier", limits[1]);
    ReadChild(loot, "standardlootmaxtiersaboveperflevel", limits[2]);
    ReadChild(loot, "speciallootmaxtiersaboveperflevel", limits[3]);
    manager->SetStandardLootMaxTier(limits[0]);
    manager->SetStandardLootMaxNaturalTier(limits[1]);
    manager->SetStandardLootMaxTiersAbovePerfLevel(limits[2]);
    manager->SetSpecialLootMaxTiersAbovePerfLevel(limits[3]);
    if (const XMLElement* element = FindChild(loot, "shopdeltatier"))
    {
        int32_t min = 0;
        int32_t max = 0;
        ReadChild(element, "min", min);
        ReadChild(element, "max", max);
        manager->SetShopDeltaTier(min, max);
    }
    if (const XMLElement* element = FindChild(loot, "levelshopdeltatier"))
    {
        int32_t min = 0;
        int32_t max = 0;
        ReadChild(element, "min", min);
        ReadChild(element, "max", max);
        manager->SetLevelShopDeltaTier(min, max);
    }
    return true;
}

bool ParseTiers(const XMLElement* loot, KyLootDataManager* manager)
{
    if (loot == nullptr || manager == nullptr)
        return false;
    const XMLElement* tiers = FindChild(loot, "tiers");
    if (tiers == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLootDataSerializer::ParseTiers", "Failed to find tiers tag.");
        return false;
    }
    // A tier that fails is logged and skipped, and the rest are still read. ParseTier also returns
    // the verdict of AddTierInfo, so an overlapping tier gives two messages: the manager's with
    // the ranges, then this general one.
    KyDesignReadUtils::ForEachChild(tiers, "tier", [&](const XMLElement* tier) {
        if (!ParseTier(tier, manager))
            KyLog(kLogError, g_logChannelDefault, "KyLootDataSerializer::ParseTiers", "Failed to parse tier.");
    });
    return true;
}

bool ParseTier(const XMLElement* element, KyLootDataManager* manager)
{
    if (element == nullptr || manager == nullptr)
        return false;
    KyLootTier tier;
    if (!KySerialize::FromXML(element, "id", tier.id))
        return false;
    // AddTierInfo recomputes this hash from the stored id and refuses a tier where the two differ,
    // so it must be set after the id has been read and from the same text.
    tier.idHash = KyHash::Compute(tier.id.CStr());
    if (!KySerialize::FromXML(element, "displayname", tier.displayName))
        return false;
    const XMLElement* range = FindChild(element, "performancelevelrange");
    if (range == nullptr)
        return false;
    // Both ends are required. The struct defaults of 0 would otherwise pass for a real range and
    // claim level 0 for this tier.
    if (!KySerialize::FromXML(range, "min", tier.performanceLevelMin) ||
        !KySerialize::FromXML(range, "max", tier.performanceLevelMax))
        return false;
    return manager->AddTierInfo(tier);
}

bool ParseLootItemCategories(const XMLElement* loot, KyLootDataManager* manager)
{
    if (loot == nullptr || manager == nullptr)
        return false;
    const XMLElement* categories = FindChild(loot, "itemcategories");
    if (categories == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLootDataSerializer::ParseLootItemCategories",
              "Failed to find lootitemcategories tag.");
        return false;
    }
    KyDesignReadUtils::ForEachChild(categories, "itemcategory", [&](const XMLElement* category) {
        if (!ParseLootItemCategory(category, manager))
            KyLog(kLogError, g_logChannelDefault, "KyLootDataSerializer::ParseLootItemCategories",
                  "Failed to parse lootitemcategory.");
    });
    return true;
}

// Builds the whole category locally and hands it over at the end, so a category that fails midway
// leaves nothing in the manager.
bool ParseLootItemCategory(const XMLElement* element, KyLootDataManager* manager)
{
    constexpr const char* kFunction = "KyLootDataSerializer::ParseLootItemCategory";
    if (element == nullptr || manager == nullptr)
        return false;
    KyStringFixed<64> type;
    if (!KySerialize::FromXML(element, "type", type))
        return false;
    KyLootItemCategoryData category;
    category.itemType = KyInventoryUtils::ParseItemKindName(type.CStr());
    if (category.itemType == KyInventoryUtils::kItemUnknown)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Unknown item type name.");
        return false;
    }
    const XMLElement* chances = FindChild(element, "modifierchances");
    if (chances == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find modifierchances");
        return false;
    }
    // The callback cannot stop the walk over the children, so this flag makes it skip the
    // remaining sets after an unreadable one, and the whole category is then dropped. Keeping the
    // sets read so far would shift the odds, since the weights count relative to one another.
    bool broken = false;
    KyDesignReadUtils::ForEachChild(chances, "modifierset", [&](const XMLElement* setElement) {
        if (broken)
            return;
        KyLootModifierSet set;
        const XMLElement* count = FindChild(setElement, "count");
        const XMLElement* weight = FindChild(setElement, "weight");
        const XMLElement* pct = FindChild(setElement, "disadvantagepct");
        // An absent child is accepted and keeps its default of 0; a child that is present but
        // unreadable is an error. A set with just a weight of 5 is kept with count 0 and
        // disadvantage 0.
        if ((count != nullptr && !KySerialize::FromXML(count, set.count)) ||
            (weight != nullptr && !KySerialize::FromXML(weight, set.weight)) ||
            (pct != nullptr && !KySerialize::FromXML(pct, set.disadvantagePct)))
        {
            broken = true;
            return;
        }
        // A set without any of the three children is logged and left out, but it does not spoil
        // the category.
        if (pct == nullptr && count == nullptr && weight == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse loot modifierset");
            return;
        }
        category.modifierSets.push_back(set);
    });
    if (broken)
        return false;
    // The result is ignored because the manager logs a duplicate itself; returning false would
    // make the caller report it as a parse failure too.
    manager->AddItemCategory(category);
    return true;
}

bool ParseModifierGenerationDataList(const XMLElement* loot, KyLootDataManager* manager)
{
    if (loot == nullptr || manager == nullptr)
        return false;
    const XMLElement* list = FindChild(loot, "modifiergenerationdatalist");
    if (list == nullptr)
        return false;
    const std::vector<KyModifierGenerationData> entries = KyDesignReadUtils::ReadEntries<KyModifierGenerationData>(
        list, "modifiergenerationdata",
        [](const XMLElement* item, KyModifierGenerationData& data) { return KySerialize::FromXML(item, data); });
    // A second entry for a stat is refused and logged by the manager. That does not change the
    // result, which tells whether entries were read and not whether they were stored.
    for (const KyModifierGenerationData& data : entries)
        manager->AddModifierGenerationData(data);
    return !entries.empty();
}

bool ParseLootCurrency(const XMLElement* loot, KyLootDataManager* manager)
{
    constexpr const char* kFunction = "KyLootDataSerializer::ParseLootCurrency";
    if (loot == nullptr || manager == nullptr)
        return false;
    const XMLElement* currency = FindChild(loot, "currency");
    if (currency == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find currency tag.");
        return false;
    }
    // Shares its tag name with the section that ParseLootItemCategories reads, but sits under
    // "currency" and holds prices instead of modifier sets.
    const XMLElement* categories = FindChild(currency, "itemcategories");
    if (categories == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find itemcategories tag under currency.");
        return false;
    }
    KyDesignReadUtils::ForEachChild(categories, "itemcategory", [&](const XMLElement* category) {
        if (!ParseLootCurrencyItemCategory(category, manager))
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse itemcategory under currency.");
    });
    return true;
}

bool ParseLootCurrencyItemCategory(const XMLElement* element, KyLootDataManager* manager)
{
    constexpr const char* kFunction = "KyLootDataSerializer::ParseLootCurrencyItemCategory";
    if (element == nullptr || manager == nullptr)
        return false;
    KyStringFixed<64> type;
    if (!KySerialize::FromXML(element, "type", type))
        return false;
    KyItemCategoryCurrencyData data;
    // A shop operation skips the name lookup and keeps the default item type of -1, which is how
    // the manager's records mark an operation.
    if (!IsShopOperation(type.CStr()))
    {
        data.itemType = KyInventoryUtils::ParseItemKindName(type.CStr());
        if (data.itemType == KyInventoryUtils::kItemUnknown)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Unknown item type name %s.", type.CStr());
            return false;
        }
    }
    if (const XMLElement* sell = FindChild(element, "sellvalue"))
    {
        ReadChild(sell, "base", data.sellBase);
        ReadChild(sell, "pertier", data.sellPerTier);
    }
    if (const XMLElement* buy = FindChild(element, "buyvalue"))
    {
        data.buyValue = {0, 0};
        if (const XMLElement* base = FindChild(buy, "base"))
        {
            // The base price comes in two forms: a range with "min" and "max" children, or a plain
            // number. Both children must be there for the range form. A plain 50 becomes {50, 0},
            // where the second number is the width and not the upper end, so the price is exactly
            // 50.
            if (FindChild(base, "min") != nullptr && FindChild(base, "max") != nullptr)
                KySerialize::FromXML(base, data.buyValue);
            else
            {
                uint32_t value = 0;
                KySerialize::FromXML(base, value);
                data.buyValue = {value, 0};
            }
        }
    }
    if (const XMLElement* weights = FindChild(element, "weights"))
    {
        KyDesignReadUtils::ForEachChild(weights, "weight", [&](const XMLElement* item) {
            KyItemCategoryWeight weight;
            KyStringFixed<64> weightType;
            if (ReadChild(item, "type", weightType))
                weight.itemType = KyInventoryUtils::ParseItemKindName(weightType.CStr());
            ReadChild(item, "value", weight.weight);
            data.weights.push_back(weight);
        });
    }
    const bool isRandom = std::strcmp(type.CStr(), "random") == 0;
    // This is just a message: the entry is still stored, with its weights.
    if (!data.weights.empty() && !isRandom)
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "item type %s has weight data, but weight data is ignored for any category except random", type.CStr());
    // The operations overwrite their slot, so the last entry in the file counts, while for an item
    // type the manager keeps the first.
    if (isRandom)
        manager->SetRandomCurrencyData(data);
    else if (std::strcmp(type.CStr(), "restock") == 0)
        manager->SetRestockCurrencyData(data);
    else if (std::strcmp(type.CStr(), "reroll") == 0)
        manager->SetRerollCurrencyData(data);
    else
        manager->AddItemCategoryCurrencyData(data);
    return true;
}
}  // namespace KyLootDataSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyModifierGenerationData& data)
{
    if (element == nullptr)
        return false;
    if (!FromXML(element, "modifierstat", data.statName))
        return false;
    data.statHash = KyHash::Compute(data.statName.CStr());
    data.ranges.clear();
    // Walking the types by number, not the elements in file order, gives the ascending order and
    // the single entry per type that the struct promises. A type whose FillRange fails is left out
    // and the others stay; the stat is refused if none remain.
    for (int32_t type = 0; type < KyInventoryUtils::kItemTypeCount; ++type)
    {
        const XMLElement* typeElement = FindChild(element, KyInventoryUtils::GetItemKindName(type));
        if (typeElement == nullptr)
            continue;
        KyModifierGenerationRange range;
        if (FillRange(range, typeElement, type))
            data.ranges.push_back(range);
    }
    if (data.ranges.empty())
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Generation data %s has no ranges.",
              data.statName.CStr());
        return false;
    }
    return true;
}

// Reads the advantage range first, because the generated disadvantage range is derived from it. On
// false the range may be half filled, and the caller discards it. An element with neither range
// still gives true with no flags set; FindRange then answers null for that type.
bool FillRange(KyModifierGenerationRange& range, const XMLElement* element, int32_t itemType)
{
    if (element == nullptr)
        return false;
    range.itemType = itemType;
    if (const XMLElement* advantage = FindChild(element, "range"))
    {
        if (!FromXML(advantage, range.range))
            return false;
        range.flags |= KyModifierGenerationRange::kHasRange;
    }
    const XMLElement* disadvantage = FindChild(element, "disadvantagerange");
    if (disadvantage == nullptr)
        return true;
    uint32_t selector = 0;
    const XMLElement* switchElement = FindChild(disadvantage, "switch");
    if (switchElement == nullptr)
    {
        LogMissingTag("switch");
        return false;
    }
    if (!FromXML(switchElement, selector))
        return false;
    // The switch value tells how the disadvantage is given: 0 for an explicit range, 1 for one
    // generated from the advantage. Another value brings a warning and keeps the entry with what
    // it has so far.
    if (selector == 0)
    {
        KyValueRange<float> explicitRange;
        if (!FromXML(disadvantage, "range", explicitRange))
            return false;
        // An explicit range of 0 to 0 counts as no disadvantage at all. The flag stays clear, so
        // FindRange gives null instead of a range that could yield nothing but 0.
        if (explicitRange.Min() != 0.0f || explicitRange.Max() != 0.0f)
        {
            range.disadvantageRange = explicitRange;
            range.flags |= KyModifierGenerationRange::kHasDisadvantageRange;
        }
    }
    else if (selector == 1)
    {
        bool autogen = false;
        ReadChild(disadvantage, "autogen", autogen);
        if (autogen)
        {
            // Mirrors the advantage around zero. Negation swaps the ends, so they are put in order
            // again: 5 to 10 gives a = -5 and b = -10, hence low = -10 and high = -5. The range is
            // built from its start and its width, here {-10, 5}, which covers -10 to -5.
            const float a = -range.range.Min();
            const float b = -range.range.Max();
            const float low = std::min(a, b);
            const float high = std::max(a, b);
            range.disadvantageRange = {low, high - low};
            range.flags |= KyModifierGenerationRange::kHasDisadvantageRange;
        }
    }
    else
    {
        KyLog(kLogWarning, g_logChannelDefault, "KySerialize::FillRange",
              "Invalid Switch Index for range of type %s. The index is wrong or a new type was added, that isn't "
              "supported in code.",
              KyInventoryUtils::GetItemKindName(itemType));
    }
    return true;
}
}  // namespace KySerialize
