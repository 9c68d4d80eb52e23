/*
 * Stores loot tiers, item categories, currency data, modifier generation data and single tuning
 * values as they are loaded. The Add methods check a new entry against those held and return false
 * without changing anything when it is refused, while the Set methods overwrite and return true.
 * The Find methods scan in the order of adding and return a pointer to the held entry itself, so a
 * caller must not keep one past a change of that list.
 */
#include "game/profile/KyLootDataManager.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"

void KyLootDataManager::Clear()
{
    m_tiers.clear();
    m_categories.clear();
    m_generation.clear();
}

bool KyLootDataManager::AddTierInfo(const KyLootTier& tier)
{
    constexpr const char* kFunction = "KyLootDataManager::AddTierInfo";
    // A hash that was not computed from the tier's own id is refused without a message, unlike the
    // refusals below. Later lookups compare hashes alone, so a wrong one would make the tier
    // unreachable by its id.
    if (tier.idHash != KyHash::Compute(tier.id.CStr()))
        return false;
    for (const KyLootTier& held : m_tiers)
    {
        if (held.idHash == tier.idHash)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Trying to add multiple rarities with id %s.",
                  tier.id.CStr());
            return false;
        }
    }
    // Must come before the overlap test, which is right only for ranges whose minimum is not above
    // their maximum. A tier of a single level, such as 5 - 5, passes.
    if (tier.performanceLevelMin > tier.performanceLevelMax)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid tier performance level min/max values %u - %u",
              tier.performanceLevelMin, tier.performanceLevelMax);
        return false;
    }
    for (const KyLootTier& held : m_tiers)
    {
        // Both ends belong to a range. With 10-20 held, a tier of 20-30 is refused because level
        // 20 would lie in both, while 21-30 is accepted. Gaps between tiers are not checked.
        if (held.performanceLevelMax >= tier.performanceLevelMin && tier.performanceLevelMax >= held.performanceLevelMin)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Trying to add tier %s (%u-%u) overlapping existing tier %s (%u-%u)", tier.id.CStr(),
                  tier.performanceLevelMin, tier.performanceLevelMax, held.id.CStr(), held.performanceLevelMin,
                  held.performanceLevelMax);
            return false;
        }
    }
    // Tiers are appended, not sorted by level, so the order of the calls is the order held.
    m_tiers.push_back(tier);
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
    m_categories.push_back(category);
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

// The stat hash is the key; the name serves for the message.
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

// Kept apart from the list that AddItemCategoryCurrencyData fills: the item type inside is not
// checked, and FindCurrencyData does not return this entry. The restock and reroll setters work
// the same way.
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

// The array references fix the length at three at compile time. Minimum and maximum are paired by
// index and stored without comparing them.
bool KyLootDataManager::SetTierAdjustments(const float (&mins)[3], const float (&maxes)[3])
{
    for (int i = 0; i < 3; ++i)
    {
        m_tierAdjustMin[i] = mins[i];
        m_tierAdjustMax[i] = maxes[i];
    }
    return true;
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

// At most one entry can match, since AddItemCategory calls this first and refuses a type already
// held.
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
