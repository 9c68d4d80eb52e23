// The engine heap beside the C library's malloc, pattern by pattern, in one
// program. Each pattern runs twice, as "Heap/..." on the process-wide engine
// heap (the path global new takes when the engine heap serves it) and as
// "Malloc/..." on malloc/free; the summary at the end prints the heap's speed
// as a fraction of malloc's (above 1: the heap is faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KyEngineHeap.h"

namespace
{
struct HeapAllocator
{
    static void* Alloc(size_t bytes) { return KyEngineHeap::GetInstance().AllocGlobal(bytes, 16, false); }
    static void Free(void* pointer) { KyEngineHeap::GetInstance().FreeGlobal(pointer); }
};

struct MallocAllocator
{
    static void* Alloc(size_t bytes) { return std::malloc(bytes); }
    static void Free(void* pointer) { std::free(pointer); }
};

// A cheap generator, so that the pattern and not the random numbers is measured.
struct XorShift
{
    uint64_t state;
    explicit XorShift(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
    size_t Size() { return 8 + Next() % (2048 - 8 + 1); }  // 8 to 2048 bytes
};

template <class A>
void* Touch(size_t bytes)
{
    void* pointer = A::Alloc(bytes);
    *static_cast<volatile char*>(pointer) = 1;
    return pointer;
}

// Random release and allocation with a fixed number of live blocks of 8 to
// 2048 bytes: the heap under fragmentation.
template <class A>
void RandomReplace(benchmark::State& state)
{
    XorShift random(uint64_t(state.thread_index()) + 7);
    std::vector<void*> live(size_t(state.range(0)));
    for (void*& pointer : live)
        pointer = Touch<A>(random.Size());
    for (auto _ : state)
    {
        size_t index = random.Next() % live.size();
        A::Free(live[index]);
        live[index] = Touch<A>(random.Size());
    }
    for (void* pointer : live)
        A::Free(pointer);
    state.SetItemsProcessed(state.iterations());
}

// A batch of 1,000 mixed sizes allocated, then released in the order given.
template <class A, bool kReverse>
void Batch(benchmark::State& state)
{
    XorShift random(uint64_t(state.thread_index()) + 11);
    std::vector<size_t> sizes(1000);
    for (size_t& size : sizes)
        size = random.Size();
    std::vector<void*> blocks(sizes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
            blocks[i] = Touch<A>(sizes[i]);
        if (kReverse)
        {
            for (size_t i = blocks.size(); i-- > 0;)
                A::Free(blocks[i]);
        }
        else
        {
            for (void* pointer : blocks)
                A::Free(pointer);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sizes.size()));
}

// The summary: every "Heap/..." run beside its "Malloc/..." twin.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Repetitions are averaged; a reported mean stands for its repetitions.
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            Sample& sample = m_samples[run.run_name.str()];
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name != "mean")
                    continue;
                sample = Sample();
                sample.fromMean = true;
            }
            else if (sample.fromMean)
            {
                continue;
            }
            sample.time += run.GetAdjustedRealTime();
            ++sample.count;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const
    {
        std::printf("\nEngine heap speed as a fraction of malloc's (malloc time / heap time):\n");
        for (const auto& [name, heap] : m_samples)
        {
            if (name.rfind("Heap/", 0) != 0)
                continue;
            auto reference = m_samples.find("Malloc/" + name.substr(5));
            if (reference == m_samples.end() || heap.time <= 0)
                continue;
            double ratio = (reference->second.time / reference->second.count) / (heap.time / heap.count);
            std::printf("  %-48s %6.2f\n", name.substr(5).c_str(), ratio);
        }
    }

private:
    struct Sample
    {
        double time = 0;
        int count = 0;
        bool fromMean = false;
    };
    std::map<std::string, Sample> m_samples;
};

template <class A>
void Register(const char* prefix)
{
    std::string p = prefix;
    benchmark::RegisterBenchmark((p + "/RandomReplace").c_str(), RandomReplace<A>)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000);
    benchmark::RegisterBenchmark((p + "/BatchReverse").c_str(), Batch<A, true>);
    benchmark::RegisterBenchmark((p + "/ThreadsBatch").c_str(), Batch<A, false>)->Threads(4)->UseRealTime();
    benchmark::RegisterBenchmark((p + "/ThreadsChurn").c_str(), RandomReplace<A>)
        ->Arg(1000)
        ->Threads(4)
        ->UseRealTime();
}
}

int main(int argc, char** argv)
{
    Register<HeapAllocator>("Heap");
    Register<MallocAllocator>("Malloc");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
