// The engine's re-entrant lock beside std::recursive_mutex, the recursive
// POSIX mutex it used to wrap: a first entry and leave (every physics query,
// message send and table lookup), an entry by the thread that already holds it
// (a message that comes back to its sender), and threads that share one lock.
// The first cases run while the process has one thread (tests and tools); the
// C library's mutex skips its atomics then, so they run again with threads.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <thread>

#include "KyBenchRatio.h"
#include "engine/core/KyCriticalSection.h"

namespace
{
// Taken 16 times per iteration so that the loop's own cost stays small.
constexpr int kEntriesPerIteration = 16;

template <typename Lock>
void EnterAndLeave(benchmark::State& state, Lock& lock)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kEntriesPerIteration; ++i)
        {
            lock.lock();
            benchmark::ClobberMemory();
            lock.unlock();
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntriesPerIteration);
}

template <typename Lock>
void ReEnterAndLeave(benchmark::State& state, Lock& lock)
{
    lock.lock();
    for (auto _ : state)
    {
        for (int i = 0; i < kEntriesPerIteration; ++i)
        {
            lock.lock();
            benchmark::ClobberMemory();
            lock.unlock();
        }
    }
    lock.unlock();
    state.SetItemsProcessed(state.iterations() * kEntriesPerIteration);
}

// Starts and ends a thread so that the process counts as threaded, as the
// game is: the C library's mutex then takes its atomic path too.
void StartAThread()
{
    std::thread([] {}).join();
}

// reference: records the time under name, or else reports the ratio to it.
template <typename Lock>
void Measure(benchmark::State& state, const char* name, bool reference, bool reEnter, bool withThreads)
{
    if (withThreads)
        StartAThread();
    Lock lock;
    KyBenchRatio::LoopClock clock;
    if (reEnter)
        ReEnterAndLeave(state, lock);
    else
        EnterAndLeave(state, lock);
    if (reference)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
}

void BM_RecursiveMutexEnterLeave(benchmark::State& state)
{
    Measure<std::recursive_mutex>(state, "enter", true, false, false);
}
void BM_CriticalSectionEnterLeave(benchmark::State& state)
{
    Measure<KyCriticalSection>(state, "enter", false, false, false);
}
void BM_RecursiveMutexReEnter(benchmark::State& state)
{
    Measure<std::recursive_mutex>(state, "re-enter", true, true, false);
}
void BM_CriticalSectionReEnter(benchmark::State& state)
{
    Measure<KyCriticalSection>(state, "re-enter", false, true, false);
}
void BM_RecursiveMutexEnterLeaveWithThreads(benchmark::State& state)
{
    Measure<std::recursive_mutex>(state, "enter with threads", true, false, true);
}
void BM_CriticalSectionEnterLeaveWithThreads(benchmark::State& state)
{
    Measure<KyCriticalSection>(state, "enter with threads", false, false, true);
}
void BM_RecursiveMutexReEnterWithThreads(benchmark::State& state)
{
    Measure<std::recursive_mutex>(state, "re-enter with threads", true, true, true);
}
void BM_CriticalSectionReEnterWithThreads(benchmark::State& state)
{
    Measure<KyCriticalSection>(state, "re-enter with threads", false, true, true);
}
// While the process has one thread (tests and tools), then with threads.
BENCHMARK(BM_RecursiveMutexEnterLeave);
BENCHMARK(BM_CriticalSectionEnterLeave);
BENCHMARK(BM_RecursiveMutexReEnter);
BENCHMARK(BM_CriticalSectionReEnter);
BENCHMARK(BM_RecursiveMutexEnterLeaveWithThreads);
BENCHMARK(BM_CriticalSectionEnterLeaveWithThreads);
BENCHMARK(BM_RecursiveMutexReEnterWithThreads);
BENCHMARK(BM_CriticalSectionReEnterWithThreads);

// Threads taking one shared lock around a short piece of work. Each thread
// times its own loop; thread 0 records and reports for its thread count.
std::recursive_mutex g_sharedMutex;
KyCriticalSection g_sharedSection;
long g_sharedCounter = 0;

template <typename Lock>
void Shared(benchmark::State& state, Lock& lock, bool reference)
{
    const std::string name = "shared x" + std::to_string(state.threads());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kEntriesPerIteration; ++i)
        {
            lock.lock();
            ++g_sharedCounter;
            benchmark::ClobberMemory();
            lock.unlock();
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntriesPerIteration);
    if (state.thread_index() != 0)
        return;
    if (reference)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
}

void BM_RecursiveMutexShared(benchmark::State& state)
{
    Shared(state, g_sharedMutex, true);
}
void BM_CriticalSectionShared(benchmark::State& state)
{
    Shared(state, g_sharedSection, false);
}
BENCHMARK(BM_RecursiveMutexShared)->Threads(2)->UseRealTime();
BENCHMARK(BM_CriticalSectionShared)->Threads(2)->UseRealTime();
BENCHMARK(BM_RecursiveMutexShared)->Threads(4)->UseRealTime();
BENCHMARK(BM_CriticalSectionShared)->Threads(4)->UseRealTime();
}  // namespace
