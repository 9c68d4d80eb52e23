/*
 * Fills a private set of design data in memory and makes it the global instance, so that loot can
 * be generated from known tables. The constructor enters stats with their value ranges, then
 * tiers, item categories, hats and drop rates, and installs the set last. Fill then draws boosts
 * from these tables into a profile's inventory.
 */
#pragma once

// Design data for the loot benchmarks: 20 stats for hats, guns and boosts,
// four tiers, 50 hats, and drop event 0 giving boosts and hats; installed
// while it lives.
#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootManager_local.h"

class KyBenchLootWorld
{
public:
    KyBenchLootWorld()
    {
        KyStatModifierDataManager* stats = m_design.GetStatModifierDataManager();
        KyLootDataManager* loot = m_design.GetLootDataManager();
        for (int i = 0; i < 20; ++i)
        {
            const std::string name = "deltabench" + std::to_string(i);
            KyStatModifierMetadata metadata;
            metadata.statName = name.c_str();
            metadata.statHash = KyHash::Compute(name.c_str());
            stats->AddStatModifierMetadata(metadata);
            KyModifierGenerationData data;
            // Name and hash are taken over from the metadata, so both managers hold the stat under
            // the same key.
            data.statName = metadata.statName;
            data.statHash = metadata.statHash;
            for (int32_t kind : {0, 1, 3})
            {
                KyModifierGenerationRange range;
                range.itemType = kind;
                range.flags = KyModifierGenerationRange::kHasRange;
                range.range = {1.0f, 50.0f};
                data.ranges.push_back(range);
            }
            loot->AddModifierGenerationData(data);
        }
        stats->SetLoading(false);
        for (uint32_t i = 0; i < 4; ++i)
        {
            KyLootTier tier;
            tier.id = ("bench" + std::to_string(i)).c_str();
            // Hashes the text as the tier stores it, which keeps id and hash in step.
            tier.idHash = KyHash::Compute(tier.id.CStr());
            loot->AddTierInfo(tier);
        }
        for (int32_t kind : {0, 1, 3})
        {
            KyLootItemCategoryData category;
            category.itemType = kind;
            category.modifierSets.push_back({kind == 1 ? 1u : 3u, 1, 0.0f});
            loot->AddItemCategory(category);
        }
        KyArmoryLibrary* armory = m_design.GetArmoryLibrary();
        // Ids run from 1 to 50; no hat gets id 0.
        for (uint32_t id = 1; id <= 50; ++id)
        {
            KyHatData hat;
            hat.id = id;
            armory->AddHatData(hat);
        }
        armory->SetLoading(0);
        KyDropRateData rates;
        rates.event = 0;
        // Boost weighs twice as much as hat: 2 against 1, of 3 in all.
        rates.lootItemWeights = {{KyStringFixed<64>("boost"), 2.0f, KyInventoryItem::kBoost},
                                 {KyStringFixed<64>("hat"), 1.0f, KyInventoryItem::kHat}};
        m_design.GetDropRateDataManager()->AddDropRateData(rates);
        // The global pointer leads into this object, so it must stay in place while installed.
        KyGameDesignData::SetInstance(&m_design);
    }
    // Runs before m_design is destroyed, so the global pointer never outlasts it. It sets null and
    // does not bring back an earlier instance.
    ~KyBenchLootWorld() { KyGameDesignData::SetInstance(nullptr); }

    KyLootManager& Loot() { return *m_design.GetLootManager(); }

    // Fills the inventory with generated boosts up to count items.
    void Fill(KyGameUserProfile& profile, int count)
    {
        const int32_t tiers[KyLootManager::kTierSlots] = {1, 2, 2};
        KyInventory& inventory = profile.GetInventory();
        // Items already held count: with 3 present and count 5, two are added; with 5 or more,
        // none. A failed generation is tried again, with no limit on attempts.
        while (inventory.GetItemCount() < count)
        {
            KyInventoryItem item;
            if (!Loot().GenerateItem(&profile, KyInventoryItem::kBoost, tiers, false, item))
                continue;
            // The id is requested only once an item has been generated.
            item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
            KyInventoryUtils::AddItemToInventory(item, inventory);
        }
    }

private:
    KyGameDesignData m_design;
};
