// Invoking an event list of 1,000 listeners, beside the plain loop over a
// vector of {function, object} pairs that it replaces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "KyBenchRatio.h"
#include "engine/core/KyCallbackList.h"

namespace
{
constexpr int kListeners = 1000;

struct Counter
{
    uint64_t total = 0;
};

// The cast is unchecked: userData must point to a Counter, as it does in both rows.
void OnEvent(void* userData, int value) { static_cast<Counter*>(userData)->total += uint64_t(value); }

struct Pair
{
    void (*callback)(void*, int);
    void* userData;
};

void BM_CallbackVectorReference(benchmark::State& state)
{
    std::vector<Counter> counters(kListeners);
    std::vector<Pair> pairs;
    pairs.reserve(kListeners);
    // The pairs keep addresses of vector elements, which stay valid because counters is created at
    // full size and never grows.
    for (Counter& counter : counters)
        pairs.push_back({&OnEvent, &counter});
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const Pair& pair : pairs)
            pair.callback(pair.userData, 1);
        // Makes the compiler treat the totals as read here, so it cannot merge the additions of
        // several iterations into one.
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("callback_list_invoke", state, clock);
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_CallbackVectorReference);

void BM_CallbackListInvoke(benchmark::State& state)
{
    // Declared before the list, so the counters are destroyed after it and its user data pointers
    // never outlive their targets.
    std::vector<Counter> counters(kListeners);
    KyCallbackList<int> list;
    for (Counter& counter : counters)
        list.Add(&OnEvent, &counter);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        list.Invoke(1);
        benchmark::ClobberMemory();
    }
    KyBenchRatio::ReportRatio("callback_list_invoke", state, clock);
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_CallbackListInvoke);
}  // namespace
