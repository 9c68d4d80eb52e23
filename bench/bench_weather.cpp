// The weather fill while the camera pans: a rain fill element over a 16 x 9
// view moving one unit a frame, so that one column of cells comes into view
// per frame. The reference is the plain form that refills every cell of the
// view each frame, which the element avoids by remembering last frame's cells.
#include <benchmark/benchmark.h>


#include "bench/KyBenchRatio.h"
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

// Without a particle manager the element walks and draws for every new cell
// but hands nothing to a pool, so the two forms compare the grid work itself.
struct BenchWeatherWorld
{
    BenchWeatherWorld() { view.view = Math::KyAABB(0.0f, 0.0f, 16.0f, 9.0f); }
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
        spawns += fill.GetLastVisitCount();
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
        spawns += fill.GetLastVisitCount();
    }
    state.counters["spawns/frame"] = double(spawns) / double(state.iterations());
    KyBenchRatio::ReportRatio("refill", state, clock);
}
BENCHMARK(BM_WeatherFillWhilePanning);
}  // namespace
