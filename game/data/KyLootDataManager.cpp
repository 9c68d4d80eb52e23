/*
 * Stores the loot tables and settings that a loader hands over and answers lookups on them. The
 * Add methods look for an entry with the same key first and refuse a second one, so the first
 * entry stays; the Set methods overwrite. The finders walk a vector from the front and return
 * pointers into it, which hold until that vector next changes. Validate runs after loading, since
 * it compares the stored generation data with the stat modifier metadata.
 */
#include "game/data/KyLootDataManager.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyStatModifierDataManager.h"

void KyLootDataManager::Clear()
{
    m_tiers.clear();
    m_categories.clear();
    m_generation.clear();
}

// Checks run from cheap to costly, and nothing is stored until they have passed, so a refused tier
// leaves the list as it was. Adding a tier can move the others, both through vector growth and
// through the sort, so tier pointers and indices taken earlier must not be kept across a call.
bool KyLootDataManager::AddTierInfo(const KyLootTier& tier)
{
    constexpr const char* kFunction = "KyLootDataManager::AddTierInfo";
    // Later lookups compare the hash alone, so a tier stored with a hash foreign to its id could
    // not be found by that id.
    if (tier.idHash != KyHash::Compute(tier.id.CStr()))
        return false;
    if (const KyLootTier* held = FindTier(tier.idHash))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Trying to add multiple rarities with id %s.",
              held->id.CStr());
        return false;
    }
    if (tier.performanceLevelMin > tier.performanceLevelMax)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid tier performance level min/max values %u - %u",
              tier.performanceLevelMin, tier.performanceLevelMax);
        return false;
    }
    for (const KyLootTier& held : m_tiers)
    {
        // Two closed ranges meet when each one ends at or after the start of the other. With 1-10
        // held, 10-20 is refused because both cover level 10, while 11-20 is accepted.
        if (held.performanceLevelMax >= tier.performanceLevelMin && tier.performanceLevelMax >= held.performanceLevelMin)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Trying to add tier %s (%u-%u) overlapping existing tier %s (%u-%u)", tier.id.CStr(),
                  tier.performanceLevelMin, tier.performanceLevelMax, held.id.CStr(), held.performanceLevelMin,
                  held.performanceLevelMax);
            return false;
        }
    }
    // The held ranges do not overlap, so ordering by minimum orders the
    // ranges; a tier's index is its rank from the lowest levels up.
    m_tiers.push_back(tier);
    std::sort(m_tiers.begin(), m_tiers.end(), [](const KyLootTier& a, const KyLootTier& b) {
        return a.performanceLevelMin < b.performanceLevelMin;
    });
    return true;
}

bool KyLootDataManager::AddItemCategory(const KyLootItemCategoryData& category)
{
    if (FindItemCategory(category.itemType) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLootDataManager::AddItemCategory",
              "Trying to add multiple item categories with type %d.", category.itemType);
        return false;
    }
    // The category is copied in first and trimmed afterwards, because the argument is const. The
    // reference to the sets points into the stored copy, so the resize below changes what the
    // manager holds and not the caller's data.
    m_categories.push_back(category);
    std::vector<KyLootModifierSet>& sets = m_categories.back().modifierSets;
    if (sets.size() > kMaxModifierSets)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyLootDataManager::AddItemCategory",
              "Item category of type %d has %u modifier sets; only the first %u are used.", category.itemType,
              static_cast<uint32_t>(sets.size()), kMaxModifierSets);
        // Drops sets from the end: of 20 sets, the first 16 stay in their order.
        sets.resize(kMaxModifierSets);
    }
    return true;
}

bool KyLootDataManager::AddItemCategoryCurrencyData(const KyItemCategoryCurrencyData& data)
{
    if (FindCurrencyData(data.itemType) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLootDataManager::AddItemCategoryCurrencyData",
              "Trying to add multiple item category currency data with type %d.", data.itemType);
        return false;
    }
    m_currency.push_back(data);
    return true;
}

bool KyLootDataManager::AddModifierGenerationData(const KyModifierGenerationData& data)
{
    if (FindModifierGenerationData(data.statHash) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLootDataManager::AddModifierGenerationData",
              "Trying to add multiple modifier generationData entries with id %s.", data.statName.CStr());
        return false;
    }
    m_generation.push_back(data);
    return true;
}

// The three shop operations have one slot apiece instead of a place in the currency list. Setting
// a slot again replaces the whole record, weights included, and FindCurrencyData does not look at
// these slots.
bool KyLootDataManager::SetRandomCurrencyData(const KyItemCategoryCurrencyData& data)
{
    m_random = data;
    return true;
}

bool KyLootDataManager::SetRestockCurrencyData(const KyItemCategoryCurrencyData& data)
{
    m_restock = data;
    return true;
}

bool KyLootDataManager::SetRerollCurrencyData(const KyItemCategoryCurrencyData& data)
{
    m_reroll = data;
    return true;
}

// The array references fix the length at three at compile time, so a caller cannot pass a shorter
// array. Index 0 stands for minus one tier, 1 for plus one and 2 for plus two, in both arrays.
bool KyLootDataManager::SetTierAdjustmentWeights(const float (&bottom)[3], const float (&top)[3])
{
    for (int i = 0; i < 3; ++i)
    {
        m_tierAdjustMin[i] = bottom[i];
        m_tierAdjustMax[i] = top[i];
    }
    return true;
}

void KyLootDataManager::GetTierAdjustmentWeights(float (&bottom)[3], float (&top)[3]) const
{
    for (int i = 0; i < 3; ++i)
    {
        bottom[i] = m_tierAdjustMin[i];
        top[i] = m_tierAdjustMax[i];
    }
}

bool KyLootDataManager::SetGunTierDeltaDamage(float value)
{
    m_gunTierDeltaDamage = value;
    return true;
}

bool KyLootDataManager::SetGunTierDeltaStatusChance(float value)
{
    m_gunTierDeltaStatusChance = value;
    return true;
}

bool KyLootDataManager::SetStandardLootMaxTier(uint32_t value)
{
    m_standardLootMaxTier = value;
    return true;
}

bool KyLootDataManager::SetStandardLootMaxNaturalTier(uint32_t value)
{
    m_standardLootMaxNaturalTier = value;
    return true;
}

bool KyLootDataManager::SetStandardLootMaxTiersAbovePerfLevel(uint32_t value)
{
    m_standardLootMaxTiersAbove = value;
    return true;
}

bool KyLootDataManager::SetSpecialLootMaxTiersAbovePerfLevel(uint32_t value)
{
    m_specialLootMaxTiersAbove = value;
    return true;
}

bool KyLootDataManager::SetShopDeltaTier(int32_t min, int32_t max)
{
    m_shopDeltaTier = {min, max};
    return true;
}

bool KyLootDataManager::SetLevelShopDeltaTier(int32_t min, int32_t max)
{
    m_levelShopDeltaTier = {min, max};
    return true;
}

const KyLootItemCategoryData* KyLootDataManager::FindItemCategory(int32_t itemType) const
{
    for (const KyLootItemCategoryData& category : m_categories)
        if (category.itemType == itemType)
            return &category;
    return nullptr;
}

const KyItemCategoryCurrencyData* KyLootDataManager::FindCurrencyData(int32_t itemType) const
{
    for (const KyItemCategoryCurrencyData& data : m_currency)
        if (data.itemType == itemType)
            return &data;
    return nullptr;
}

const KyModifierGenerationData* KyLootDataManager::FindModifierGenerationData(uint32_t statHash) const
{
    for (const KyModifierGenerationData& data : m_generation)
        if (data.statHash == statHash)
            return &data;
    return nullptr;
}

const KyLootTier* KyLootDataManager::FindTier(uint32_t idHash) const
{
    for (const KyLootTier& tier : m_tiers)
        if (tier.idHash == idHash)
            return &tier;
    return nullptr;
}

// Relies on the ascending order kept by AddTierInfo. A level in a gap goes to the tier above it:
// with tiers 1-10 and 15-20, level 12 gives index 1, and level 25 also gives 1 because no maximum
// reaches it. The 0 returned without tiers is no valid index, and GetTier answers null for it.
uint32_t KyLootDataManager::GetTierIndexForPerformanceLevel(uint32_t level) const
{
    if (m_tiers.empty())
        return 0;
    for (size_t i = 0; i < m_tiers.size(); ++i)
        if (m_tiers[i].performanceLevelMax >= level)
            return static_cast<uint32_t>(i);
    return static_cast<uint32_t>(m_tiers.size() - 1);
}

const KyModifierGenerationRange* KyModifierGenerationData::FindRangeEntry(const KyModifierGenerationData& data,
                                                                          int32_t itemType)
{
    const KyModifierGenerationRange* fallback = nullptr;
    // The scan goes on after a -1 entry is seen, because an exact entry may still follow. With
    // entries for -1 and 1, type 1 gets its own entry and type 3 gets the -1 entry.
    for (const KyModifierGenerationRange& range : data.ranges)
    {
        if (range.itemType == itemType)
            return &range;
        if (range.itemType == -1 && fallback == nullptr)
            fallback = &range;
    }
    return fallback;
}

// The entry is chosen before its flags are looked at. An exact entry that lacks the requested
// range therefore gives null, even when a -1 entry has one.
const KyValueRange<float>* KyModifierGenerationData::FindRange(const KyModifierGenerationData& data, bool disadvantage,
                                                               int32_t itemType)
{
    const KyModifierGenerationRange* entry = FindRangeEntry(data, itemType);
    if (entry == nullptr)
        return nullptr;
    // The flag decides, not the numbers, so callers can tell an absent range from one that is zero
    // at both ends.
    if (disadvantage)
        return (entry->flags & KyModifierGenerationRange::kHasDisadvantageRange) != 0 ? &entry->disadvantageRange
                                                                                     : nullptr;
    return (entry->flags & KyModifierGenerationRange::kHasRange) != 0 ? &entry->range : nullptr;
}

namespace
{
// Names item types for the messages of Validate; a number without a case, such as -1, reads
// "unknown".
const char* LootDataKindName(int32_t itemType)
{
    switch (itemType)
    {
    case 0:
        return "hat";
    case 1:
        return "gun";
    case 3:
        return "boost";
    default:
        return "unknown";
    }
}
}  // namespace

void KyLootDataManager::Validate(const KyStatModifierDataManager& statModifiers) const
{
    constexpr const char* kFunction = "KyLootDataManager::Validate";
    const uint32_t heartCap = KyHash::Compute("deltaheartcap");
    for (const KyModifierGenerationData& data : m_generation)
    {
        // Missing metadata is logged once per stat. It rules out the sign check below, but the
        // "deltaheartcap" check needs no metadata and still runs.
        const KyStatModifierMetadata* metadata = statModifiers.FindStatModifierMetadata(data.statHash);
        if (metadata == nullptr)
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Failed to find stat modifier metadata for generation data with id %s.", data.statName.CStr());
        for (const KyModifierGenerationRange& range : data.ranges)
        {
            if (metadata == nullptr || (range.flags & KyModifierGenerationRange::kHasRange) == 0)
                continue;
            // The lower end stands for the sign of the whole range: -2 to 5 counts as negative,
            // and 0 to 5 triggers neither warning. Taking the minimum of both ends keeps this
            // right when they are stored in descending order.
            const float low = std::min(range.range.Min(), range.range.Max());
            if (low > 0.0f && metadata->negative)
                KyLog(kLogWarning, g_logChannelDefault, kFunction,
                      "Loot generation data %s has positive advantage range but modifier data indicates negative is "
                      "advantage.",
                      data.statName.CStr());
            else if (low < 0.0f && !metadata->negative)
                KyLog(kLogWarning, g_logChannelDefault, kFunction,
                      "Loot generation data %s has negative advantage range but modifier data indicates negative is "
                      "not advantage.",
                      data.statName.CStr());
        }
        if (data.statHash != heartCap)
            continue;
        // Here the upper end decides, so a range that reaches above zero anywhere is reported: -3
        // to 1 is, -3 to -1 is not. An upper end of exactly 0 passes.
        for (const KyModifierGenerationRange& range : data.ranges)
        {
            if ((range.flags & KyModifierGenerationRange::kHasRange) != 0 &&
                std::max(range.range.Min(), range.range.Max()) > 0.0f)
                KyLog(kLogError, g_logChannelDefault, kFunction, "Advantage Range on %s for 'deltaheartcap' must be negative",
                      LootDataKindName(range.itemType));
            if ((range.flags & KyModifierGenerationRange::kHasDisadvantageRange) != 0 &&
                std::max(range.disadvantageRange.Min(), range.disadvantageRange.Max()) > 0.0f)
                KyLog(kLogError, g_logChannelDefault, kFunction,
                      "Disadvantage Range on %s for 'deltaheartcap' must be negative", LootDataKindName(range.itemType));
        }
    }
}
