// The level's per-tick plane work: 3 planes of 64 chunks while the camera pans
// across them (8 chunks tested for visibility per plane and tick, chunks
// wrapped around the camera), beside testing every chunk every tick; and the
// wrapped-coordinate helpers per chunk test beside a plain fmod.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/components/KyGameLayerManager.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyLevelUtils_lists.h"
#include "game/camera/KyGameCameraManager.h"
#include "tests/game/level/KyLevelTestSupport.h"

namespace
{
// Times the level's tick against a brute-force visibility test, and two wrapping helpers against
// std::fmod. Both level benchmarks build the same BenchLevel and pan the camera by the same step,
// so they run through the same positions. The references record under "every_chunk" and "fmod" and
// are registered ahead of the benchmarks that report against those keys, an order that has to
// stay. The helper benchmarks need no level, just a running x.
constexpr int32_t kPlanes = 3;
// 64 chunks of 16 units span 1024, the range written as a literal in the wrap benchmarks below;
// change them together.
constexpr int32_t kChunks = 64;
constexpr float kChunkWidth = 16.0f;

struct BenchLevel
{
    BenchLevel()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        graphics = std::make_unique<KyLevelTest::ChunkGraphics>();
        layers.Initialize();
        cameras.InitCameras(40.0f, 22.5f);
        camera = cameras.GetCamera(0);
        // The level receives the addresses of layers and cameras, so both are initialised before
        // this point and have to outlive it.
        level = new KyLevel(&layers, &cameras, nullptr, KyEntityMgr::GetInstance(), nullptr, nullptr, kPlanes);
        for (int32_t p = 0; p < kPlanes; ++p)
        {
            KyLevelPlaneSettings settings;
            // Gives the planes camera scales of 1.0, 0.75 and 0.5.
            settings.cameraScaleX = 1.0f - 0.25f * float(p);
            level->AddLevelPlaneRoot(p, KyLevelTest::MakePlaneRoot(kChunks, kChunkWidth).Get(), "", settings, true, p);
        }
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
    ~BenchLevel()
    {
        // The level is released while the entity manager still exists, and the clips go last
        // because the chunks use them. Leaving this to the members' own destruction would run it
        // after DestroyInstance.
        level = nullptr;
        KyEntityMgr::DestroyInstance();
        graphics.reset();
    }

    std::unique_ptr<KyLevelTest::ChunkGraphics> graphics;  // the chunks' clips
    KyGameLayerManager layers{nullptr};
    KyGameCameraManager cameras;
    KyCameraOrthographic* camera = nullptr;
    KySmartPointer<KyLevel> level;
};

// Every chunk of every plane tested against the view each tick.
void BM_EveryChunkEveryTick(benchmark::State& state)
{
    BenchLevel bench;
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // At 3 units a tick the camera has passed 1024 units after 342 ticks.
        x += 3.0f;
        bench.camera->SetPosition(x, 5.0f);
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        bench.camera->GetBounds(left, right, top, bottom);
        int32_t visible = 0;
        // A chunk counts unless it lies wholly outside the view widened by 1 unit on each side.
        // With a right edge of 40, a chunk starting at 41 counts and one starting at 42 does not.
        // The level is not ticked here, so the bounds stay as they were built.
        for (int32_t p = 0; p < kPlanes; ++p)
            for (const KyLevelChunkRecord& chunk : bench.level->GetPlane(p)->chunks)
                visible += (chunk.visibleBounds.m_left > right + 1.0f || left - 1.0f > chunk.visibleBounds.m_right) ? 0 : 1;
        benchmark::DoNotOptimize(visible);
    }
    KyBenchRatio::RecordReference("every_chunk", state, clock);
}
BENCHMARK(BM_EveryChunkEveryTick);

void BM_LevelTickPanning(benchmark::State& state)
{
    BenchLevel bench;
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        x += 3.0f;
        bench.camera->SetPosition(x, 5.0f);
        bench.level->Tick(1.0f / 60.0f, false);
    }
    KyBenchRatio::ReportRatio("every_chunk", state, clock);
}
BENCHMARK(BM_LevelTickPanning);

void BM_FmodPerChunkTest(benchmark::State& state)
{
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        x += 7.25f;
        float r = std::fmod(x, 1024.0f);
        // fmod keeps the sign of its first argument, so -8 would become 1016 here. x only grows
        // from 0, so the loop pays for the test but not the addition.
        if (r < 0.0f)
            r += 1024.0f;
        benchmark::DoNotOptimize(r);
    }
    KyBenchRatio::RecordReference("fmod", state, clock);
}
BENCHMARK(BM_FmodPerChunkTest);

void BM_WrapPerChunkTest(benchmark::State& state)
{
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        x += 7.25f;
        // Same step and range as the fmod loop, so the two differ only in how they wrap.
        benchmark::DoNotOptimize(KyMathUtils::Wrap(x, 0.0f, 1024.0f));
    }
    KyBenchRatio::ReportRatio("fmod", state, clock);
}
BENCHMARK(BM_WrapPerChunkTest);

void BM_SplitWrappedIntervalPerChunkTest(benchmark::State& state)
{
    std::vector<KyLevelUtils::tInterval> out;
    // An interval crossing an edge gives two pieces; reserving room for them up front keeps that
    // allocation out of the timed loop.
    out.reserve(2);
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // x sweeps from -80 up to 1101.75 and starts over, so the 16-unit interval crosses both
        // edges: at -7.5 it spans 0, and at 1014.75 it spans 1024.
        x = x > 1100.0f ? -80.0f : x + 7.25f;
        KyLevelUtils::SplitWrappedInterval({x, x + kChunkWidth}, 0.0f, 1024.0f, out);
        benchmark::DoNotOptimize(out.data());
    }
    KyBenchRatio::ReportRatio("fmod", state, clock);
}
BENCHMARK(BM_SplitWrappedIntervalPerChunkTest);
}  // namespace
