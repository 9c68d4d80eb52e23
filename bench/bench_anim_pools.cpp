// Start-up of the animation object pools at the game's sizes, then the first
// objects a title screen takes from them, beside reserving the same bytes
// from the allocator without touching them (what the pools must cost at most
// before play needs their objects).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashGraphic.h"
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
}  // namespace
