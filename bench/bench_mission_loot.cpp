// End-of-mission pickup conversion: ConvertStandardLootPickupItems on four
// profiles holding 128 standard pickups each, beside generating the same 512
// items directly with GenerateItemForPickup into the same inventories.
#include <benchmark/benchmark.h>

#include <memory>

#include "KyBenchLootWorld.h"
#include "KyBenchRatio.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"

namespace
{
// Measures turning standard pickups into items against generating items directly. Both benchmarks
// go through MissionLootBenchRun, which refills the profiles with the timer paused, installs a
// generator with a fixed seed and calls the given function once per profile. The reference is
// registered first and records its time under "direct", the key that the conversion's ratio is
// reported against.
constexpr int kMissionLootBenchProfiles = 4;
constexpr int kMissionLootBenchPickups = 128;

// Four profiles, each with its collected inventory full of pickups of event 0.
struct MissionLootBenchProfiles
{
    std::unique_ptr<KyGameUserProfile> profiles[kMissionLootBenchProfiles];

    // The profiles are created once and reused; only their collected inventories are reset between
    // iterations.
    MissionLootBenchProfiles()
    {
        for (auto& profile : profiles)
            profile = std::make_unique<KyGameUserProfile>();
    }
    void Refill()
    {
        for (auto& profile : profiles)
        {
            KyInventory& collected = profile->GetCollectedItemInventory();
            // Removes whatever the previous iteration produced, so each run starts with exactly
            // the new pickups.
            collected.Clear();
            for (int i = 0; i < kMissionLootBenchPickups; ++i)
            {
                KyLootPickupItemData data;
                data.dropEvent = 0;
                // The same 12 is passed to ChooseStandardLootTierIndices in the reference; change
                // both together to keep the comparison fair.
                data.perfLevel = 12;
                KyInventoryItem pickup;
                pickup.InitPickupItem(data, 0);
                // The id comes from the receiving inventory and is set before the pickup is added
                // to it.
                pickup.SetUniqueId(static_cast<int32_t>(collected.NextItemId()));
                collected.AddPickupItem(pickup);
            }
        }
    }
};

// Times the conversion step over freshly refilled profiles with one seed.
template <class Convert>
void MissionLootBenchRun(benchmark::State& state, KyBenchLootWorld& world, MissionLootBenchProfiles& set,
                         Convert convert)
{
    KyLootManager::Generator seed;
    seed.Reseed(7);
    for (auto _ : state)
    {
        // The convert step uses up the pickups, so they are needed afresh every iteration, but
        // making them is not part of the measured work.
        state.PauseTiming();
        set.Refill();
        state.ResumeTiming();
        world.Loot().PushOverrideGenerator(seed);
        for (auto& profile : set.profiles)
            convert(*profile);
        // Pairs with the push above, so overrides do not pile up over the iterations.
        world.Loot().PopOverrideGenerator();
        benchmark::DoNotOptimize(set.profiles[0]->GetCollectedItemInventory().GetItemCount());
    }
}

// Reference: the same drops generated straight into the inventories.
void BM_MissionLootDirectGeneration(benchmark::State& state)
{
    KyBenchLootWorld world;
    MissionLootBenchProfiles set;
    KyBenchRatio::LoopClock clock;
    MissionLootBenchRun(state, world, set, [&](KyGameUserProfile& profile) {
        KyInventory& collected = profile.GetCollectedItemInventory();
        for (int i = 0; i < kMissionLootBenchPickups; ++i)
        {
            int32_t tiers[KyLootManager::kTierSlots];
            world.Loot().ChooseStandardLootTierIndices(tiers, 12, 1, true, 0);
            KyInventoryItem item;
            // When generation reports failure nothing is added, so a profile can end with fewer
            // than 128 items.
            if (world.Loot().GenerateItemForPickup(&profile, &collected, 0, tiers, 0.0f, item))
            {
                item.SetUniqueId(static_cast<int32_t>(collected.NextItemId()));
                KyInventoryUtils::AddItemToInventory(item, collected);
            }
        }
        // The pickups stay in the inventory while the items are generated and are dropped in one
        // call at the end.
        collected.ClearPickupItems();
    });
    KyBenchRatio::RecordReference("direct", state, clock);
}
BENCHMARK(BM_MissionLootDirectGeneration)->Unit(benchmark::kMillisecond);

void BM_MissionLootConvertPickups(benchmark::State& state)
{
    KyBenchLootWorld world;
    MissionLootBenchProfiles set;
    KyBenchRatio::LoopClock clock;
    MissionLootBenchRun(state, world, set, [](KyGameUserProfile& profile) {
        KyGameUserProfileUtils::ConvertStandardLootPickupItems(profile, profile.GetCollectedItemInventory());
    });
    KyBenchRatio::ReportRatio("direct", state, clock);
}
BENCHMARK(BM_MissionLootConvertPickups)->Unit(benchmark::kMillisecond);
}  // namespace
