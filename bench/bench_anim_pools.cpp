// Start-up of the animation object pools at the game's sizes, then the first
// objects a title screen takes from them, beside reserving the same bytes
// from the allocator without touching them (what the pools must cost at most
// before play needs their objects). Then clips coming and going in a level
// (a window of effects claimed and released while the level's art stays),
// beside the same objects allocated and freed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashObjectAllocator.h"

namespace
{
// Reference: the same bytes reserved and given back, untouched.
void BM_ReservePoolBytes(benchmark::State& state)
{
    const size_t bytes = KyFlashObjectAllocator::GetReservedBytes(KyFlashObjectAllocator::Sizes());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        void* memory = std::malloc(bytes);
        benchmark::DoNotOptimize(memory);
        std::free(memory);
    }
    KyBenchRatio::RecordReference("reserve", state, clock);
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ReservePoolBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The pools made at the game's sizes, 400 graphics and 200 colour transforms
// taken and given back, and the pools destroyed.
void BM_PoolsStartUp(benchmark::State& state)
{
    std::vector<KyFlashObject*> taken;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyFlashObjectAllocator* pools = KyFlashObjectAllocator::GetInstance();
        pools->Init();
        for (int i = 0; i < 200; ++i)
        {
            taken.push_back(pools->AcquireGraphic());
            taken.push_back(pools->AcquireGraphic());
            taken.push_back(pools->AcquireColorTransform(nullptr));
        }
        for (KyFlashObject* object : taken)
        {
            if (object != nullptr)
                object->Release();
        }
        taken.clear();
        KyFlashObjectAllocator::DestroyInstance();
    }
    KyBenchRatio::ReportRatio("reserve", state, clock);
}
// Once in a fresh process, as at the game's start: the first touch of the
// pools' pages is most of their cost, and a second round would find them
// touched already.
BENCHMARK(BM_PoolsStartUp)->Unit(benchmark::kMillisecond)->Iterations(1);

// A level's clips: this many stay, and effects come and go beside them, each
// released once this many newer ones were claimed.
constexpr int kStayingClips = 20000;
constexpr size_t kEffectWindow = 64;

// Reference: clip-sized blocks from the allocator in the same pattern.
void BM_ClipsComeAndGoMalloc(benchmark::State& state)
{
    std::vector<void*> staying;
    for (int i = 0; i < kStayingClips; ++i)
        staying.push_back(std::malloc(sizeof(KyFlashRenderableMovieClip)));
    std::deque<void*> window;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        void* block = std::malloc(sizeof(KyFlashRenderableMovieClip));
        benchmark::DoNotOptimize(block);
        window.push_back(block);
        if (window.size() > kEffectWindow)
        {
            std::free(window.front());
            window.pop_front();
        }
    }
    KyBenchRatio::RecordReference("churn", state, clock);
    for (void* block : window)
        std::free(block);
    for (void* block : staying)
        std::free(block);
}
BENCHMARK(BM_ClipsComeAndGoMalloc)->Iterations(200000);

// The same from the pools at the game's sizes.
void BM_ClipsComeAndGo(benchmark::State& state)
{
    KyFlashObjectAllocator* pools = KyFlashObjectAllocator::GetInstance();
    pools->Init();
    std::vector<KyFlashObject*> staying;
    for (int i = 0; i < kStayingClips; ++i)
        staying.push_back(pools->AcquireMovieClip(nullptr, 0));
    std::deque<KyFlashObject*> window;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyFlashObject* clip = pools->AcquireMovieClip(nullptr, 0);
        benchmark::DoNotOptimize(clip);
        window.push_back(clip);
        if (window.size() > kEffectWindow)
        {
            if (window.front() != nullptr)
                window.front()->Release();
            window.pop_front();
        }
    }
    KyBenchRatio::ReportRatio("churn", state, clock);
    state.counters["clips_used"] = double(pools->CountUsedMovieClips());
    for (KyFlashObject* clip : window)
        if (clip != nullptr)
            clip->Release();
    for (KyFlashObject* clip : staying)
        if (clip != nullptr)
            clip->Release();
    KyFlashObjectAllocator::DestroyInstance();
}
BENCHMARK(BM_ClipsComeAndGo)->Iterations(200000);
}  // namespace
