// The loot stores and generation at start-up and per item: adding 1,000 stat
// metadata entries one by one (each add keeps the vector sorted) beside one
// sort of the same vector, and generating the modifiers of 1,000 items beside
// the bare random draws that those items consume.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootManager.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
// Times two pairs of benchmarks: a reference records its loop under a key ("sort" or "draws"), and
// the measured case reports its ratio against the same key. Google Benchmark runs cases in the
// order they are registered, so each reference has to stay above its partner. The first pair
// shares the entries of LootBenchMetadata. The second shares the rules in LootBenchData, and its
// reference first runs the generation once, untimed, to learn how many draws to make. Clocks are
// created after the data, which keeps set-up out of the figures.
constexpr int kLootBenchStats = 1000;
// LootBenchDrawsPerRun and the timed generation both loop this many times; with different counts
// the reference would stand for another workload.
constexpr int kLootBenchItems = 1000;

std::vector<KyStatModifierMetadata> LootBenchMetadata()
{
    std::vector<KyStatModifierMetadata> entries;
    for (int i = 0; i < kLootBenchStats; ++i)
    {
        KyStatModifierMetadata metadata;
        metadata.statName = ("deltastat" + std::to_string(i)).c_str();
        metadata.statHash = KyHash::Compute(metadata.statName.CStr());
        entries.push_back(metadata);
    }
    return entries;
}

// Reference: the entries appended, then sorted once.
void BM_StatMetadataSortOnce(benchmark::State& state)
{
    const std::vector<KyStatModifierMetadata> entries = LootBenchMetadata();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The copy belongs inside the loop because std::sort works in place: without it, later
        // passes would sort a vector already in order. Its cost is therefore part of the
        // reference.
        std::vector<KyStatModifierMetadata> sorted = entries;
        std::sort(sorted.begin(), sorted.end(), [](const KyStatModifierMetadata& a, const KyStatModifierMetadata& b) {
            return a.statHash < b.statHash;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    KyBenchRatio::RecordReference("sort", state, clock);
}
BENCHMARK(BM_StatMetadataSortOnce);

void BM_StatMetadataAddEach(benchmark::State& state)
{
    const std::vector<KyStatModifierMetadata> entries = LootBenchMetadata();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A new store for each pass makes the adds start from nothing. Building and destroying it
        // counts towards the time.
        KyStatModifierDataManager store;
        for (const KyStatModifierMetadata& metadata : entries)
            store.AddStatModifierMetadata(metadata);
        benchmark::DoNotOptimize(store.GetMetadataCount());
    }
    KyBenchRatio::ReportRatio("sort", state, clock);
}
BENCHMARK(BM_StatMetadataAddEach);

// Both managers are handed to KyLootManager by address, so this object must outlive it. The
// benchmarks declare it first, and locals are destroyed in reverse order.
struct LootBenchData
{
    KyStatModifierDataManager stats;
    KyLootDataManager loot;

    LootBenchData()
    {
        for (uint32_t i = 0; i < 5; ++i)
        {
            KyLootTier tier;
            tier.id = ("tier" + std::to_string(i)).c_str();
            tier.idHash = KyHash::Compute(tier.id.CStr());
            // Tiers cover adjoining blocks of ten levels without overlap: tier0 gets 0 to 9, tier4
            // gets 40 to 49.
            tier.performanceLevelMin = i * 10;
            tier.performanceLevelMax = i * 10 + 9;
            loot.AddTierInfo(tier);
        }
        for (int i = 0; i < 30; ++i)
        {
            KyStatModifierMetadata metadata;
            metadata.statName = ("deltastat" + std::to_string(i)).c_str();
            metadata.statHash = KyHash::Compute(metadata.statName.CStr());
            // Stats 0, 3, 6 and so on up to 27 are integers, which gives 10 integer and 20 float
            // stats.
            metadata.paramType = i % 3 == 0 ? kStatParamInt : kStatParamFloat;
            stats.AddStatModifierMetadata(metadata);
            KyModifierGenerationData data;
            // The rule takes its name and hash from the metadata just added, so no rule refers to
            // a stat that the other manager lacks.
            data.statName = metadata.statName;
            data.statHash = metadata.statHash;
            KyModifierGenerationRange range;
            range.itemType = -1;
            range.flags = KyModifierGenerationRange::kHasRange | KyModifierGenerationRange::kHasDisadvantageRange;
            range.range = {1.0f, 10.0f};
            range.disadvantageRange = {-1.0f, -5.0f};
            data.ranges.push_back(range);
            loot.AddModifierGenerationData(data);
        }
        KyLootItemCategoryData category;
        category.itemType = 0;
        category.modifierSets = {{1, 50, 10.0f}, {2, 30, 20.0f}, {3, 20, 30.0f}};
        loot.AddItemCategory(category);
    }
};

// How many draws the generation of the items takes: those of the pushed
// generator, and those of each item's own generator (one per set position
// and one for the disadvantage).
uint64_t LootBenchDrawsPerRun(LootBenchData& data)
{
    KyLootManager manager(&data.loot, nullptr, &data.stats, nullptr);
    KyLootManager::Generator seed;
    seed.Reseed(99);
    manager.PushOverrideGenerator(seed);
    const int32_t tiers[3] = {0, 2, 4};
    std::vector<KyStatModifier> out;
    for (int i = 0; i < kLootBenchItems; ++i)
    {
        int32_t highest = 0;
        out.clear();
        manager.GenerateModifiers(tiers, 0, {}, out, highest);
    }
    // Read while the pushed generator is still the current one. The items' own generators are not
    // reachable from here, so their share is added by hand: three set positions and one
    // disadvantage make 4 draws, or 4,000 for 1,000 items. If generation draws differently per
    // item, this 4 must follow.
    return manager.GetCurrentGenerator().GetDrawCount() + uint64_t(kLootBenchItems) * 4;
}

// Reference: the raw masked draws alone.
void BM_LootBareDraws(benchmark::State& state)
{
    LootBenchData data;
    const uint64_t draws = LootBenchDrawsPerRun(data);
    KyLootManager::Generator generator;
    generator.Reseed(99);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        uint32_t sum = 0;
        // Summing gives the draws a visible result, so the compiler cannot drop the loop; the
        // unsigned sum may wrap without harm. The generator runs on between passes, since only the
        // number of draws matters.
        for (uint64_t i = 0; i < draws; ++i)
            sum += generator.Draw();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["draws"] = double(draws);
    KyBenchRatio::RecordReference("draws", state, clock);
}
BENCHMARK(BM_LootBareDraws);

void BM_LootGenerateModifiers(benchmark::State& state)
{
    LootBenchData data;
    KyLootManager manager(&data.loot, nullptr, &data.stats, nullptr);
    KyLootManager::Generator seed;
    // Seed, tiers and call arguments repeat those of LootBenchDrawsPerRun, so that the count made
    // there fits this run.
    seed.Reseed(99);
    const int32_t tiers[3] = {0, 2, 4};
    std::vector<KyStatModifier> out;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        manager.PushOverrideGenerator(seed);
        for (int i = 0; i < kLootBenchItems; ++i)
        {
            int32_t highest = 0;
            // Stops modifiers piling up across items, while the vector keeps its capacity for the
            // next one.
            out.clear();
            manager.GenerateModifiers(tiers, 0, {}, out, highest);
        }
        // Balances the push at the top of the pass; without it the overrides would stack up for as
        // long as the benchmark runs.
        manager.PopOverrideGenerator();
        benchmark::DoNotOptimize(out.data());
    }
    KyBenchRatio::ReportRatio("draws", state, clock);
}
BENCHMARK(BM_LootGenerateModifiers);
}  // namespace
