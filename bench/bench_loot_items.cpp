// Per-drop item generation: GenerateItemForPickup 1,000 times for a profile
// that owns 500 items, for one that reached 500 items after removing 500
// others (the lookup index is rebuilt on every removal), beside the same
// generation for a fresh inventory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyLootManager_local.h"
#include "game/profile/KyDropRateDataManager.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyLootDataManager.h"

namespace
{
constexpr int kLootItemsBenchDrops = 1000;
constexpr int kLootItemsBenchOwned = 500;
constexpr int32_t kLootItemsBenchTiers[KyLootManager::kTierSlots] = {1, 2, 2};

// Design data with 20 stats for hats, guns and boosts, four tiers, 50 hats,
// two guns and drop event 0 giving boosts and hats.
class LootItemsBenchWorld
{
public:
    LootItemsBenchWorld()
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
        for (uint32_t id = 1; id <= 50; ++id)
        {
            KyHatData hat;
            hat.id = id;
            armory->AddHatData(hat);
        }
        armory->SetLoading(0);
        KyDropRateData rates;
        rates.event = 0;
        rates.lootItemWeights = {{KyStringFixed<64>("boost"), 2.0f, KyInventoryItem::kBoost},
                                 {KyStringFixed<64>("hat"), 1.0f, KyInventoryItem::kHat}};
        m_design.GetDropRateDataManager()->AddDropRateData(rates);
        KyGameDesignData::SetInstance(&m_design);
    }
    ~LootItemsBenchWorld() { KyGameDesignData::SetInstance(nullptr); }

    KyLootManager& Loot() { return *m_design.GetLootManager(); }

    // Fills the inventory with generated boosts up to count items.
    void Fill(KyGameUserProfile& profile, int count)
    {
        KyInventory& inventory = profile.GetInventory();
        while (inventory.GetItemCount() < count)
        {
            KyInventoryItem item;
            if (!Loot().GenerateItem(&profile, KyInventoryItem::kBoost, kLootItemsBenchTiers, false, item))
                continue;
            item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
            KyInventoryUtils::AddItemToInventory(item, inventory);
        }
    }

private:
    KyGameDesignData m_design;
};

void LootItemsBenchRun(benchmark::State& state, LootItemsBenchWorld& world, KyGameUserProfile& profile)
{
    KyLootManager::Generator seed;
    seed.Reseed(99);
    for (auto _ : state)
    {
        world.Loot().PushOverrideGenerator(seed);
        int made = 0;
        for (int i = 0; i < kLootItemsBenchDrops; ++i)
        {
            KyInventoryItem item;
            made += world.Loot().GenerateItemForPickup(&profile, nullptr, 0, kLootItemsBenchTiers, 0.0f, item) ? 1 : 0;
        }
        world.Loot().PopOverrideGenerator();
        benchmark::DoNotOptimize(made);
    }
}

// Reference: the same drops for a profile that owns nothing.
void BM_PickupsFreshInventory(benchmark::State& state)
{
    LootItemsBenchWorld world;
    KyGameUserProfile profile;
    KyBenchRatio::LoopClock clock;
    LootItemsBenchRun(state, world, profile);
    KyBenchRatio::RecordReference("fresh", state, clock);
}
BENCHMARK(BM_PickupsFreshInventory)->Unit(benchmark::kMillisecond);

// 500 owned items; with removeFirst, reached after 500 others were removed.
void LootItemsBenchOwned(benchmark::State& state, bool removeFirst)
{
    LootItemsBenchWorld world;
    KyGameUserProfile profile;
    world.Fill(profile, kLootItemsBenchOwned);
    KyInventory& inventory = profile.GetInventory();
    while (removeFirst && inventory.GetBoostCount() > 0)
        inventory.RemoveBoostAt(0);
    world.Fill(profile, kLootItemsBenchOwned);
    KyBenchRatio::LoopClock clock;
    LootItemsBenchRun(state, world, profile);
    KyBenchRatio::ReportRatio("fresh", state, clock);
}

void BM_PickupsAgainst500Owned(benchmark::State& state) { LootItemsBenchOwned(state, false); }
BENCHMARK(BM_PickupsAgainst500Owned)->Unit(benchmark::kMillisecond);

void BM_PickupsAgainst500OwnedAfter500Removals(benchmark::State& state) { LootItemsBenchOwned(state, true); }
BENCHMARK(BM_PickupsAgainst500OwnedAfter500Removals)->Unit(benchmark::kMillisecond);
}  // namespace
