/*
 * Fills a complete set of design data and installs it as the global instance for as long as the
 * object lives. The constructor adds stats with their ranges, then tiers and item categories, then
 * the armory, and installs the result last, when it is whole. Tests may extend the world
 * afterwards through its helpers, since they work on the same installed data. As there is one
 * global instance, two worlds must not overlap: the first to be destroyed would clear the instance
 * for the other.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyLootManager_local.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/data/KyLootDataManager.h"

// Installed design data with a small loot world: four tiers t0-t3, float
// stats "speed", "armor", "deltastatuschance", "deltareloadspeed" and
// "deltashotspersecond" with ranges for hats, guns and boosts, one modifier
// per item (or as many as asked), hats 1-3 (hat 0 exists too), the guns "duvev_blaster" and
// "popper", three palettes, and drop event 0 with the given loot weights.
class KyLootTestWorld
{
public:
    // Passing 0 makes items without modifiers, so that two hats with the same id count as the same
    // hat.
    explicit KyLootTestWorld(uint32_t modifiersPerItem = 1)
    {
        KyStatModifierDataManager* stats = m_design.GetStatModifierDataManager();
        for (const char* stat : {"speed", "armor", "deltastatuschance", "deltareloadspeed", "deltashotspersecond"})
        {
            KyStatModifierMetadata metadata;
            metadata.statHash = KyHash::Compute(stat);
            metadata.statName = stat;
            metadata.paramType = kStatParamFloat;
            stats->AddStatModifierMetadata(metadata);
            // Kinds 0, 1 and 3 are hat, gun and boost, the same three that get an item category
            // below. AddRanges hashes the name again, and the equal hash links the ranges to this
            // metadata.
            AddRanges(stat, {0, 1, 3}, 10.0f, 40.0f);
        }
        stats->SetLoading(false);
        KyLootDataManager* loot = m_design.GetLootDataManager();
        for (uint32_t i = 0; i < 4; ++i)
        {
            KyLootTier tier;
            tier.id = ("t" + std::to_string(i)).c_str();
            // The temporary string ends with the statement above, so the hash is taken from the
            // stored id.
            tier.idHash = KyHash::Compute(tier.id.CStr());
            // Tiers cover ten levels each without gaps: t2 spans 20 to 29.
            tier.performanceLevelMin = i * 10;
            tier.performanceLevelMax = i * 10 + 9;
            loot->AddTierInfo(tier);
        }
        for (int32_t kind : {0, 1, 3})
        {
            KyLootItemCategoryData category;
            category.itemType = kind;
            category.modifierSets.push_back({modifiersPerItem, 1, 0.0f});
            loot->AddItemCategory(category);
        }
        loot->SetLoading(false);
        KyArmoryLibrary* armory = Armory();
        for (uint32_t id = 0; id <= 3; ++id)
        {
            KyHatData hat;
            hat.id = id;
            hat.name = ("hat" + std::to_string(id)).c_str();
            // Only hat 1 is unlocked, which leaves a profile without unlocks of its own a single
            // hat to draw.
            hat.locked = id != 1;
            armory->AddHatData(hat);
        }
        AddGun("duvev_blaster");
        AddGun("popper");
        for (const char* palette : {"duvev.default", "duvev.red", "other.blue"})
        {
            KyPaletteData data;
            data.id = palette;
            armory->AddPaletteData(data);
        }
        armory->SetLoading(0);
        KyGameDesignData::SetInstance(&m_design);
    }
    // This runs before m_design is destroyed, so the global pointer never refers to a dead object.
    ~KyLootTestWorld() { KyGameDesignData::SetInstance(nullptr); }

    KyGameDesignData& Design() { return m_design; }
    KyLootManager& Loot() { return *m_design.GetLootManager(); }
    KyArmoryLibrary* Armory() { return m_design.GetArmoryLibrary(); }

    // A clip of 0 gives a gun that gets no reload speed modifier. The clip is stored unsigned, so
    // it must not be negative.
    void AddGun(const char* id, int32_t clip = 6)
    {
        KyGunData gun;
        gun.id = id;
        gun.basicShot.reloadClip = static_cast<uint32_t>(clip);
        Armory()->AddGunData(gun);
    }
    // Adds one range per listed kind, all with the same values; a kind left out gets no range for
    // this stat.
    void AddRanges(const char* stat, std::initializer_list<int32_t> kinds, float base, float span)
    {
        KyModifierGenerationData data;
        data.statName = stat;
        data.statHash = KyHash::Compute(stat);
        for (int32_t kind : kinds)
        {
            KyModifierGenerationRange range;
            range.itemType = kind;
            range.flags = KyModifierGenerationRange::kHasRange;
            range.range = {base, span};
            data.ranges.push_back(range);
        }
        m_design.GetLootDataManager()->AddModifierGenerationData(data);
    }
    // The weights belong to event 0, so lookups for another event find no table.
    void SetDropWeights(const std::vector<KyDropItemWeight>& weights)
    {
        KyDropRateData rates;
        rates.event = 0;
        rates.lootItemWeights = weights;
        m_design.GetDropRateDataManager()->AddDropRateData(rates);
    }
    static KyLootManager::Generator Seeded(uint32_t seed)
    {
        KyLootManager::Generator generator;
        generator.Reseed(seed);
        return generator;
    }
    // Every stat of the item's slots.
    static std::vector<uint32_t> StatsOf(KyInventoryItem& item)
    {
        // An item has one kind, so at most one of the branches below adds anything and other kinds
        // give an empty list. Slots come in order, and unset ones are listed with the stat they
        // hold.
        std::vector<uint32_t> out;
        if (const KyHatItemData* hat = item.AsHat())
            for (const KyStatModifier& m : hat->modifiers)
                out.push_back(m.stat);
        if (const KyGunItemData* gun = item.AsGun())
            out.push_back(gun->modifier.stat);
        if (const KyBoostItemData* boost = item.AsBoost())
            for (const KyStatModifier& m : boost->modifiers)
                out.push_back(m.stat);
        return out;
    }

private:
    KyGameDesignData m_design;
};
