// The engine heap beside the C library's malloc, pattern by pattern, in one
// program. Each pattern runs as "Heap/..." on the process-wide engine heap
// (the path global new takes when the engine heap serves it) and as
// "Malloc/..." on malloc/free; the summary at the end prints the heap's speed
// as a fraction of malloc's (above 1: the heap is faster). When mimalloc is
// installed (libmimalloc-dev) the patterns run a third time as "Mimalloc/..."
// and the summary adds the heap's speed as a fraction of mimalloc's. mimalloc
// is opened at run time with its symbols kept local: linked in, it would
// replace malloc itself and the malloc reference with it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/KyEngineHeap.h"

namespace
{
struct HeapAllocator
{
    static void* Alloc(size_t bytes) { return KyEngineHeap::NewProcessWide(bytes); }
    static void Free(void* pointer) { KyEngineHeap::FreeProcessWide(pointer); }
};

struct MallocAllocator
{
    static void* Alloc(size_t bytes) { return std::malloc(bytes); }
    static void Free(void* pointer) { std::free(pointer); }
};

// mimalloc's own entry points, when the library could be opened.
struct MimallocAllocator
{
    using AllocFunction = void* (*)(size_t);
    using FreeFunction = void (*)(void*);
    static inline AllocFunction s_alloc = nullptr;
    static inline FreeFunction s_free = nullptr;

    static bool Open()
    {
        for (const char* name : {"libmimalloc.so.2", "libmimalloc.so"})
        {
            if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL))
            {
                s_alloc = reinterpret_cast<AllocFunction>(dlsym(library, "mi_malloc"));
                s_free = reinterpret_cast<FreeFunction>(dlsym(library, "mi_free"));
                return s_alloc != nullptr && s_free != nullptr;
            }
        }
        return false;
    }
    static void* Alloc(size_t bytes) { return s_alloc(bytes); }
    static void Free(void* pointer) { s_free(pointer); }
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

// The sizes of a pattern.
struct UniformSizes  // 8 to 2048 bytes, evenly
{
    static size_t Draw(XorShift& random) { return random.Size(); }
};
struct SmallSizes  // 8 to 256 bytes, evenly
{
    static size_t Draw(XorShift& random) { return 8 + random.Next() % (256 - 8 + 1); }
};
// Weighted to small blocks as the game's objects are: half of 8-64 bytes, a
// third of 64-256, the rest 256-1024 and one in fifty 1-4 KiB.
struct GameMixSizes
{
    static size_t Draw(XorShift& random)
    {
        const uint32_t pick = random.Next() % 100;
        if (pick < 50)
            return 8 + random.Next() % (64 - 8 + 1);
        if (pick < 83)
            return 64 + random.Next() % (256 - 64 + 1);
        if (pick < 98)
            return 256 + random.Next() % (1024 - 256 + 1);
        return 1024 + random.Next() % (4096 - 1024 + 1);
    }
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
template <class A, class Sizes = UniformSizes>
void RandomReplace(benchmark::State& state)
{
    XorShift random(uint64_t(state.thread_index()) + 7);
    std::vector<void*> live(size_t(state.range(0)));
    for (void*& pointer : live)
        pointer = Touch<A>(Sizes::Draw(random));
    for (auto _ : state)
    {
        size_t index = random.Next() % live.size();
        A::Free(live[index]);
        live[index] = Touch<A>(Sizes::Draw(random));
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

// Blocks released on another thread than the one that took them: each of the
// threads takes a batch of the game's mix, leaves it in its mailbox, and
// releases what its neighbour left in the neighbour's mailbox. The mailboxes
// are fixed arrays, so the pattern allocates nothing else.
struct Mailbox
{
    static constexpr size_t kCapacity = 4096;
    std::mutex lock;
    size_t count = 0;
    void* blocks[kCapacity];
};
constexpr int kHandOffThreads = 4;
Mailbox g_mailboxes[kHandOffThreads];

template <class A>
void ThreadsHandOff(benchmark::State& state)
{
    constexpr size_t kBatch = 64;
    const int self = state.thread_index() % kHandOffThreads;
    Mailbox& mine = g_mailboxes[self];
    Mailbox& neighbour = g_mailboxes[(self + 1) % kHandOffThreads];
    XorShift random(uint64_t(self) + 13);
    void* batch[kBatch];
    void* taken[Mailbox::kCapacity];
    for (auto _ : state)
    {
        for (void*& pointer : batch)
            pointer = Touch<A>(GameMixSizes::Draw(random));
        {
            std::lock_guard<std::mutex> guard(mine.lock);
            size_t i = 0;
            for (; i < kBatch && mine.count < Mailbox::kCapacity; ++i)
                mine.blocks[mine.count++] = batch[i];
            for (; i < kBatch; ++i)  // the neighbour is behind: released here
                A::Free(batch[i]);
        }
        size_t count = 0;
        {
            std::lock_guard<std::mutex> guard(neighbour.lock);
            count = neighbour.count;
            std::memcpy(taken, neighbour.blocks, count * sizeof(void*));
            neighbour.count = 0;
        }
        for (size_t i = 0; i < count; ++i)
            A::Free(taken[i]);
    }
    {
        std::lock_guard<std::mutex> guard(mine.lock);
        for (size_t i = 0; i < mine.count; ++i)
            A::Free(mine.blocks[i]);
        mine.count = 0;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBatch));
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
        PrintRatios("Malloc", "malloc");
        PrintRatios("Mimalloc", "mimalloc");
    }

private:
    void PrintRatios(const std::string& prefix, const char* reference) const
    {
        bool header = false;
        for (const auto& [name, heap] : m_samples)
        {
            if (name.rfind("Heap/", 0) != 0)
                continue;
            auto other = m_samples.find(prefix + "/" + name.substr(5));
            if (other == m_samples.end() || heap.time <= 0)
                continue;
            if (!header)
                std::printf("\nEngine heap speed as a fraction of %s's (%s time / heap time):\n", reference, reference);
            header = true;
            double ratio = (other->second.time / other->second.count) / (heap.time / heap.count);
            std::printf("  %-48s %6.2f\n", name.substr(5).c_str(), ratio);
        }
    }

    struct Sample
    {
        double time = 0;
        int count = 0;
        bool fromMean = false;
    };
    std::map<std::string, Sample> m_samples;
};

// One pattern for one allocator. The patterns are registered allocator by
// allocator within each pattern, so that the runs a ratio compares follow one
// another and see the same load on a busy machine.
// A buffer just over a memory page (a 4 KiB file and its terminating zero),
// taken and released one at a time, as loading a text file does.
template <class A>
void PageBuffer(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* pointer = Touch<A>(4097);
        benchmark::DoNotOptimize(pointer);
        A::Free(pointer);
    }
}

constexpr int kPatternCount = 13;

template <class A>
void Register(const char* prefix, int pattern)
{
    const std::string p = prefix;
    switch (pattern)
    {
    case 0:
    case 1:
    case 2:
        benchmark::RegisterBenchmark((p + "/RandomReplace").c_str(), RandomReplace<A>)
            ->Arg(pattern == 0 ? 1000 : pattern == 1 ? 10000 : 100000);
        break;
    case 3:
        benchmark::RegisterBenchmark((p + "/BatchReverse").c_str(), Batch<A, true>);
        break;
    case 4:
        benchmark::RegisterBenchmark((p + "/ThreadsBatch").c_str(), Batch<A, false>)->Threads(4)->UseRealTime();
        break;
    case 5:
        benchmark::RegisterBenchmark((p + "/ThreadsChurn").c_str(), RandomReplace<A>)
            ->Arg(1000)
            ->Threads(4)
            ->UseRealTime();
        break;
    // Small blocks, and the game's mix, on one thread and on four.
    case 6:
    case 7:
        benchmark::RegisterBenchmark((p + "/SmallReplace").c_str(), RandomReplace<A, SmallSizes>)
            ->Arg(pattern == 6 ? 10000 : 100000);
        break;
    case 8:
    case 9:
        benchmark::RegisterBenchmark((p + "/GameMixReplace").c_str(), RandomReplace<A, GameMixSizes>)
            ->Arg(pattern == 8 ? 10000 : 100000);
        break;
    case 10:
        benchmark::RegisterBenchmark((p + "/ThreadsGameMixChurn").c_str(), RandomReplace<A, GameMixSizes>)
            ->Arg(10000)
            ->Threads(4)
            ->UseRealTime();
        break;
    case 11:
        benchmark::RegisterBenchmark((p + "/ThreadsHandOff").c_str(), ThreadsHandOff<A>)
            ->Threads(kHandOffThreads)
            ->UseRealTime();
        break;
    case 12:
        benchmark::RegisterBenchmark((p + "/PageBuffer").c_str(), PageBuffer<A>);
        break;
    default:
        break;
    }
}
}

int main(int argc, char** argv)
{
    const bool mimalloc = MimallocAllocator::Open();
    if (!mimalloc)
        std::printf("mimalloc not installed: no mimalloc reference\n");
    for (int pattern = 0; pattern < kPatternCount; ++pattern)
    {
        Register<HeapAllocator>("Heap", pattern);
        Register<MallocAllocator>("Malloc", pattern);
        if (mimalloc)
            Register<MimallocAllocator>("Mimalloc", pattern);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
