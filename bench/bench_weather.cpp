// The weather fill while the camera pans: a rain fill element over a 16 x 9
// view moving one unit a frame, so that one column of cells comes into view
// per frame. The reference is the plain form that refills every cell of the
// view each frame, which the element avoids by remembering last frame's cells.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/KyBenchRatio.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "game/flow/KyGameLayerManager.h"
#include "game/level/KyWeatherSystem.h"

namespace
{
KyWeatherDataFillParticle BenchRain()
{
    KyWeatherDataFillParticle data;
    data.asset = "rain";
    data.density = {1.0f, 1.0f};
    data.verticallimit = {-1000.0f, 2000.0f};
    return data;
}

struct BenchWeatherWorld
{
    BenchWeatherWorld()
    {
        layers.Initialize();
        particles = std::make_unique<KyParticleManager>(&layers, 4096, 4096);
        particles->AddEffectTemplate("rain", new KyParticleEffectTemplate());
        context.particles = particles.get();
        view.view = Math::KyAABB(0.0f, 0.0f, 16.0f, 9.0f);
    }
    KyGameLayerManager layers{nullptr};
    std::unique_ptr<KyParticleManager> particles;
    KyWeatherContext context;
    KyWeatherView view;
};

void BM_WeatherRefillEveryCell(benchmark::State& state)
{
    BenchWeatherWorld world;
    uint64_t spawns = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A fresh element knows no earlier cells: every cell of the view spawns.
        KyWeatherElementFillParticle fill(BenchRain());
        world.view.view.Translate(Math::KyVector2(1.0f, 0.0f));
        fill.Update(0.016f, world.view, world.context);
        spawns += fill.GetLastSpawnCount();
    }
    state.counters["spawns/frame"] = double(spawns) / double(state.iterations());
    KyBenchRatio::RecordReference("refill", state, clock);
}
BENCHMARK(BM_WeatherRefillEveryCell);

void BM_WeatherFillWhilePanning(benchmark::State& state)
{
    BenchWeatherWorld world;
    KyWeatherElementFillParticle fill(BenchRain());
    uint64_t spawns = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        world.view.view.Translate(Math::KyVector2(1.0f, 0.0f));
        fill.Update(0.016f, world.view, world.context);
        spawns += fill.GetLastSpawnCount();
    }
    state.counters["spawns/frame"] = double(spawns) / double(state.iterations());
    KyBenchRatio::ReportRatio("refill", state, clock);
}
BENCHMARK(BM_WeatherFillWhilePanning);
}  // namespace
