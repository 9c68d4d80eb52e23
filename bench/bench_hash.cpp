// Name hashes of typical resource, message and property names.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyHashUtils.h"

namespace
{
// The benchmark argument is an index into this list. Lengths run from 8 characters to 41, which
// shows how the cost grows with the name.
const char* const kNames[] = {
    "Position",
    "InformPreRenderLayers",
    "layerdefault",
    "design\\global\\particles.xml",
    "textures\\characters\\hero\\hero_idle_01.png",
    "MsgEntityDestroyed",
};
// Taken from the array, so a new name joins both hash benchmarks by itself.
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

void BM_KyHashName(benchmark::State& state)
{
    const char* name = kNames[state.range(0)];
    for (auto _ : state)
    {
        // Hides the pointer's value from the compiler, which could otherwise hash the known text
        // once, outside the loop.
        benchmark::DoNotOptimize(name);
        KyHash hash(name);
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::strlen(name)));
    state.SetLabel(name);
}
// DenseRange includes its upper end, hence the minus 1.
BENCHMARK(BM_KyHashName)->DenseRange(0, int(kNameCount) - 1);

void BM_HashString(benchmark::State& state)
{
    const char* name = kNames[state.range(0)];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(KyHashUtils::HashString(name));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::strlen(name)));
    state.SetLabel(name);
}
BENCHMARK(BM_HashString)->DenseRange(0, int(kNameCount) - 1);

void BM_HashFloat(benchmark::State& state)
{
    float value = 0.0f;
    for (auto _ : state)
    {
        // The addition keeps the input from being one constant that could be folded away.
        value += 0.125f;
        benchmark::DoNotOptimize(KyHashUtils::HashFloat(value));
    }
}
BENCHMARK(BM_HashFloat);
}
