// Edge spawns: every particle of an effect that enters from the border of the
// view is placed on an edge with one draw of the non-deterministic generator.
// Beside it the raw generator draws the same range, the floor the placement
// adds to.
#include <benchmark/benchmark.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyRandNumManager.h"
#include "game/components/KyParticleEdgeSpawn.h"

namespace
{
constexpr int kParticlesPerBurst = 256;

void BM_RawRangeDraws(benchmark::State& state)
{
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kParticlesPerBurst; ++i)
            sum += random->RandRange(-10.0f, 730.0f);
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::RecordReference("draws", state, clock);
}
BENCHMARK(BM_RawRangeDraws);

void BM_EdgeSpawnPlacement(benchmark::State& state)
{
    const KyParticleUtil::EdgeRect view{0.0f, 0.0f, 1280.0f, 720.0f};
    const float margin[2] = {10.0f, 10.0f};
    const float none[2] = {0.0f, 0.0f};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kParticlesPerBurst; ++i)
        {
            float position[2] = {0.0f, 0.0f};
            float velocity[2] = {-5.0f, 3.0f};
            KyParticleUtil::PlaceOnLeftEdge(view, margin, false, none, none, position, velocity);
            sum += position[1] + velocity[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::ReportRatio("draws", state, clock);
}
BENCHMARK(BM_EdgeSpawnPlacement);
}  // namespace
