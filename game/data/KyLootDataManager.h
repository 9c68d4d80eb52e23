#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyValueRange.h"

// One rarity tier with the performance levels it covers.
struct KyLootTier
{
    KyStringFixed<64> id;
    KyStringFixed<64> displayName;
    uint32_t idHash = 0xFFFFFFFFu;
    uint32_t performanceLevelMin = 0;
    uint32_t performanceLevelMax = 0;
};

// One weighted modifier set of a loot category.
struct KyLootModifierSet
{
    uint32_t count = 0;
    uint32_t weight = 0;
    float disadvantagePct = 0.0f;
};

// The loot category of one inventory item type.
struct KyLootItemCategoryData
{
    int32_t itemType = -1;
    std::vector<KyLootModifierSet> modifierSets;
};

struct KyItemCategoryWeight
{
    int32_t itemType = -1;
    uint32_t weight = 1;
};

// Sell and buy values of one item type, or of one shop operation (item type -1).
struct KyItemCategoryCurrencyData
{
    int32_t itemType = -1;
    float sellBase = 0.0f;
    float sellPerTier = 0.0f;
    KyValueRange<uint32_t> buyValue;
    std::vector<KyItemCategoryWeight> weights;
};

// The value ranges a modifier stat may take on one item type.
struct KyModifierGenerationRange
{
    static constexpr uint8_t kHasRange = 0x01;
    static constexpr uint8_t kHasDisadvantageRange = 0x02;

    int32_t itemType = -1;
    uint8_t flags = 0;
    KyValueRange<float> range;
    KyValueRange<float> disadvantageRange;
};

struct KyModifierGenerationData
{
    KyStringFixed<64> statName;
    uint32_t statHash = 0xFFFFFFFFu;
    // At most one per item type, in ascending item type order.
    std::vector<KyModifierGenerationRange> ranges;

    // The entry of the item type, else the first entry for every type (-1), else null.
    static const KyModifierGenerationRange* FindRangeEntry(const KyModifierGenerationData& data, int32_t itemType);
    // Of that entry, the advantage or the disadvantage range when present; else null.
    static const KyValueRange<float>* FindRange(const KyModifierGenerationData& data, bool disadvantage,
                                                int32_t itemType);
};

// What loot generation, the shops and the profile economy know of loot:
// tiers, categories, currency data, modifier generation data and single
// settings. Filled at start-up on the loader thread; read-only afterwards. No lock.
class KyStatModifierDataManager;

class KyLootDataManager
{
public:
    // Generation chooses among at most this many modifier sets of a category.
    static constexpr uint32_t kMaxModifierSets = 16;

    // Empties the tiers, the item categories and the generation data; the
    // currency data and the single settings stay.
    void Clear();

    // Refuses (false) a tier whose hash is not that of its id silently, and
    // with a message a duplicate id, a min above its max and a range that
    // overlaps a held tier's, ends included. Tiers stay in ascending order of
    // their ranges: a tier's index is its rank.
    bool AddTierInfo(const KyLootTier& tier);
    // Refuses (false, logged) a second category of an item type; a category
    // with more modifier sets than generation can choose from keeps its first
    // kMaxModifierSets, with a message.
    bool AddItemCategory(const KyLootItemCategoryData& category);
    bool AddItemCategoryCurrencyData(const KyItemCategoryCurrencyData& data);
    bool AddModifierGenerationData(const KyModifierGenerationData& data);
    bool SetRandomCurrencyData(const KyItemCategoryCurrencyData& data);
    bool SetRestockCurrencyData(const KyItemCategoryCurrencyData& data);
    bool SetRerollCurrencyData(const KyItemCategoryCurrencyData& data);

    // The weights of the adjustments minus one, plus one and plus two tiers at
    // the bottom and at the top of a tier.
    bool SetTierAdjustmentWeights(const float (&bottom)[3], const float (&top)[3]);
    void GetTierAdjustmentWeights(float (&bottom)[3], float (&top)[3]) const;
    bool SetGunTierDeltaDamage(float value);
    bool SetGunTierDeltaStatusChance(float value);
    bool SetStandardLootMaxTier(uint32_t value);
    bool SetStandardLootMaxNaturalTier(uint32_t value);
    bool SetStandardLootMaxTiersAbovePerfLevel(uint32_t value);
    bool SetSpecialLootMaxTiersAbovePerfLevel(uint32_t value);
    bool SetShopDeltaTier(int32_t min, int32_t max);
    bool SetLevelShopDeltaTier(int32_t min, int32_t max);

    // Logs generation data without stat metadata, advantage ranges whose sign
    // disagrees with the stat's "negative" flag, and "deltaheartcap" ranges
    // that are not negative. Changes nothing.
    void Validate(const KyStatModifierDataManager& statModifiers) const;
    void SetLoading(bool loading) { m_loading = loading; }
    bool IsLoading() const { return m_loading; }

    const std::vector<KyLootTier>& GetTiers() const { return m_tiers; }
    uint32_t GetTierCount() const { return static_cast<uint32_t>(m_tiers.size()); }
    // Null past the end.
    const KyLootTier* GetTier(uint32_t index) const { return index < m_tiers.size() ? &m_tiers[index] : nullptr; }
    const KyLootTier* FindTier(uint32_t idHash) const;
    // The first tier whose maximum reaches the level; the last when none
    // does; 0 without tiers.
    uint32_t GetTierIndexForPerformanceLevel(uint32_t level) const;
    // Null past the end.
    const KyModifierGenerationData* GetModifierGenerationData(uint32_t index) const
    {
        return index < m_generation.size() ? &m_generation[index] : nullptr;
    }
    const KyLootItemCategoryData* FindItemCategory(int32_t itemType) const;
    const KyItemCategoryCurrencyData* FindCurrencyData(int32_t itemType) const;
    const KyModifierGenerationData* FindModifierGenerationData(uint32_t statHash) const;
    uint32_t GetItemCategoryCount() const { return static_cast<uint32_t>(m_categories.size()); }
    uint32_t GetModifierGenerationDataCount() const { return static_cast<uint32_t>(m_generation.size()); }
    const KyItemCategoryCurrencyData& GetRandomCurrencyData() const { return m_random; }
    const KyItemCategoryCurrencyData& GetRestockCurrencyData() const { return m_restock; }
    const KyItemCategoryCurrencyData& GetRerollCurrencyData() const { return m_reroll; }

    float GetTierAdjustmentMin(int index) const { return m_tierAdjustMin[index]; }
    float GetTierAdjustmentMax(int index) const { return m_tierAdjustMax[index]; }
    float GetGunTierDeltaDamage() const { return m_gunTierDeltaDamage; }
    float GetGunTierDeltaStatusChance() const { return m_gunTierDeltaStatusChance; }
    uint32_t GetStandardLootMaxTier() const { return m_standardLootMaxTier; }
    uint32_t GetStandardLootMaxNaturalTier() const { return m_standardLootMaxNaturalTier; }
    uint32_t GetStandardLootMaxTiersAbovePerfLevel() const { return m_standardLootMaxTiersAbove; }
    uint32_t GetSpecialLootMaxTiersAbovePerfLevel() const { return m_specialLootMaxTiersAbove; }
    KyFromToRange<int32_t> GetShopDeltaTier() const { return m_shopDeltaTier; }
    KyFromToRange<int32_t> GetLevelShopDeltaTier() const { return m_levelShopDeltaTier; }

private:
    std::vector<KyLootTier> m_tiers;
    std::vector<KyLootItemCategoryData> m_categories;
    std::vector<KyItemCategoryCurrencyData> m_currency;
    std::vector<KyModifierGenerationData> m_generation;
    KyItemCategoryCurrencyData m_random;
    KyItemCategoryCurrencyData m_restock;
    KyItemCategoryCurrencyData m_reroll;
    float m_tierAdjustMin[3] = {0.0f, 0.0f, 0.0f};
    float m_tierAdjustMax[3] = {0.0f, 0.0f, 0.0f};
    float m_gunTierDeltaDamage = 0.0f;
    float m_gunTierDeltaStatusChance = 0.0f;
    uint32_t m_standardLootMaxTier = 0;
    uint32_t m_standardLootMaxNaturalTier = 0;
    uint32_t m_standardLootMaxTiersAbove = 0;
    uint32_t m_specialLootMaxTiersAbove = 0;
    KyFromToRange<int32_t> m_shopDeltaTier;
    KyFromToRange<int32_t> m_levelShopDeltaTier;
    bool m_loading = true;
};
