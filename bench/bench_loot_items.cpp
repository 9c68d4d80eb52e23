// Per-drop item generation: GenerateItemForPickup 1,000 times for a profile
// that owns 500 items, for one that reached 500 items after removing 500
// others (the lookup index is rebuilt on every removal), beside the same
// generation for a fresh inventory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KyBenchLootWorld.h"
#include "KyBenchRatio.h"

namespace
{
constexpr int kLootItemsBenchDrops = 1000;
constexpr int kLootItemsBenchOwned = 500;
constexpr int32_t kLootItemsBenchTiers[KyLootManager::kTierSlots] = {1, 2, 2};

void LootItemsBenchRun(benchmark::State& state, KyBenchLootWorld& world, KyGameUserProfile& profile)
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
    KyBenchLootWorld world;
    KyGameUserProfile profile;
    KyBenchRatio::LoopClock clock;
    LootItemsBenchRun(state, world, profile);
    KyBenchRatio::RecordReference("fresh", state, clock);
}
BENCHMARK(BM_PickupsFreshInventory)->Unit(benchmark::kMillisecond);

// 500 owned items; with removeFirst, reached after 500 others were removed.
void LootItemsBenchOwned(benchmark::State& state, bool removeFirst)
{
    KyBenchLootWorld world;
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
