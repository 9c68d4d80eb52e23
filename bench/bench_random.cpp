// Random draws on the per-entity paths: the game's generator and the
// counter-based streams that shots draw from.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRandomStream.h"

namespace
{
using KyGenerator = KyRandNumGenerator<KyRandomSeed>;

// The floor for the generator's other draws. DoNotOptimize uses the result, without which the
// compiler could drop the draw.
void BM_GeneratorNextUInt32(benchmark::State& state)
{
    KyGenerator generator;
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.NextUInt32());
}
BENCHMARK(BM_GeneratorNextUInt32);

void BM_GeneratorRandUnit(benchmark::State& state)
{
    KyGenerator generator;
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.RandUnit());
}
BENCHMARK(BM_GeneratorRandUnit);

void BM_GeneratorRandIndex(benchmark::State& state)
{
    // 37 is not a power of two, so the draw can't be reduced to a plain bit mask.
    KyGenerator generator;
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.RandIndex(37));
}
BENCHMARK(BM_GeneratorRandIndex);

void BM_GeneratorSetSeed(benchmark::State& state)
{
    KyGenerator generator;
    uint32_t seed = 1;
    for (auto _ : state)
    {
        // Each pass seeds and then draws once, so any work the seeding leaves to the first draw is
        // counted. Subtract BM_GeneratorNextUInt32 for the seeding alone. The seed changes every
        // pass and wraps harmlessly, being unsigned.
        generator.SetSeed(seed++);
        benchmark::DoNotOptimize(generator.NextUInt32());
    }
}
BENCHMARK(BM_GeneratorSetSeed);

void BM_GeneratorPermutation(benchmark::State& state)
{
    KyGenerator generator;
    // The argument is the element count, 8 or 64; the buffer is allocated before the loop, so only
    // the shuffling is timed.
    std::vector<uint32_t> order(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        generator.Permutation(order.data(), static_cast<int32_t>(order.size()));
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_GeneratorPermutation)->Arg(8)->Arg(64);

void BM_GeneratorWeightedOrder(benchmark::State& state)
{
    KyGenerator generator;
    const size_t count = static_cast<size_t>(state.range(0));
    // The weights cycle through 0, 1, 2, 3, 4: that leaves two zeros among 8 entries and seven
    // among 32, so the zero-weight path is taken at both sizes.
    std::vector<uint32_t> weights(count);
    for (size_t i = 0; i < count; ++i)
        weights[i] = static_cast<uint32_t>(i % 5);  // a fifth of them zero
    std::vector<uint32_t> order(count);
    for (auto _ : state)
    {
        generator.WeightedOrder(weights.data(), order.data(), static_cast<int32_t>(count));
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_GeneratorWeightedOrder)->Arg(8)->Arg(32);

void BM_StreamNext(benchmark::State& state)
{
    // A fixed seed makes the stream draw the same sequence on every run.
    KyRandomStream stream(0x12345678u);
    for (auto _ : state)
        benchmark::DoNotOptimize(stream.Next());
}
BENCHMARK(BM_StreamNext);

void BM_StreamRangeFloat(benchmark::State& state)
{
    KyRandomStream stream(0x12345678u);
    // Compare with BM_StreamNext, which has the same seed: the difference is the cost of mapping a
    // draw to the range.
    for (auto _ : state)
        benchmark::DoNotOptimize(stream.RangeFloat(-15.0f, 15.0f));
}
BENCHMARK(BM_StreamRangeFloat);
}
