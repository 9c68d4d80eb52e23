// Allocation patterns on a private KyMemoryBlock and on a locked KyEngineHeap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/KyEngineHeap.h"
#include "engine/core/KyMemoryBlock.h"

namespace
{
constexpr int32_t kHeapSize = 64 << 20;

// Allocate and free one block at a time: the tail is split and merged back.
void BM_AllocFreeSingle(benchmark::State& state)
{
    KyMemoryBlock heap;
    heap.Init(kHeapSize, nullptr, 32);
    const int32_t bytes = int32_t(state.range(0));
    for (auto _ : state)
    {
        void* p = heap.Alloc(bytes);
        benchmark::DoNotOptimize(p);
        heap.Free(p);
    }
}
BENCHMARK(BM_AllocFreeSingle)->Arg(16)->Arg(256)->Arg(4096);

// A frame's worth of objects created and then destroyed in reverse order.
void BM_AllocFreeBatchLifo(benchmark::State& state)
{
    KyMemoryBlock heap;
    heap.Init(kHeapSize, nullptr, 32);
    std::vector<void*> blocks(size_t(state.range(0)));
    for (auto _ : state)
    {
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = heap.Alloc(int32_t(16 + (i % 8) * 24));
        for (size_t i = blocks.size(); i-- > 0;)
            heap.Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(blocks.size()));
}
BENCHMARK(BM_AllocFreeBatchLifo)->Arg(64)->Arg(1024);

// Random replacement in a fragmented heap: the free-list walk is the cost.
void BM_AllocFreeFragmented(benchmark::State& state)
{
    KyMemoryBlock heap;
    heap.Init(kHeapSize, nullptr, 32);
    std::mt19937 random(42);
    std::vector<void*> live(size_t(state.range(0)));
    for (void*& p : live)
        p = heap.Alloc(int32_t(random() % 512));
    for (auto _ : state)
    {
        size_t index = random() % live.size();
        heap.Free(live[index]);
        live[index] = heap.Alloc(int32_t(random() % 512));
        benchmark::DoNotOptimize(live[index]);
    }
    state.counters["freeBlocks"] = heap.GetFreeBlockCount();
}
BENCHMARK(BM_AllocFreeFragmented)->Arg(1000)->Arg(20000);

// The same single-block pattern through the engine heap's lock.
void BM_EngineHeapAllocFree(benchmark::State& state)
{
    static KyEngineHeap heap(kHeapSize);
    for (auto _ : state)
    {
        void* p = heap.Alloc(64);
        benchmark::DoNotOptimize(p);
        heap.Free(p);
    }
}
BENCHMARK(BM_EngineHeapAllocFree)->Threads(1)->Threads(4);
}
