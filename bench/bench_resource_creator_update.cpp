// The background jobs' per-frame pump with nothing to complete (as in nearly
// every frame of a level): the creator's update over its queues, with the
// game's four (the default, the network's, the leaderboards' and the
// achievements') and with sixteen. An update takes the list of its queues
// once, under one lock, and serves them from that copy. The reference is the
// walk it replaces, made here over the same queues and locks: every step of
// each of the update's three walks (the lockstep wait, the running jobs'
// ticks, the completions) took the list's lock and searched the sorted list
// for the queue after the last one served, keeping those registered before
// the update began by their registration serial.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/resource/KyAsyncResourceCreator.h"

namespace
{
// A creator with the given number of queues (the default one among them),
// every queue idle: its server threads sleep, as they do between loads.
struct IdleCreator
{
    explicit IdleCreator(int queues)
    {
        for (int i = 1; i < queues; ++i)
            creator.RegisterQueue(KyHash(("BenchQueue" + std::to_string(i)).c_str()));
    }
    ~IdleCreator() { creator.WaitUntilIdle(); }

    KyAsyncResourceCreator creator;
};

void BM_CreatorUpdate(benchmark::State& state)
{
    IdleCreator idle(int(state.range(0)));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        idle.creator.Update();
    KyBenchRatio::ReportRatio("creator_update_" + std::to_string(state.range(0)), state, clock);
}

// The walk an update made before: the queues' names, registration serials
// and locks as the creator keeps them, and the completions they would hold.
struct WalkedQueue
{
    KyHash m_name;
    uint64_t m_registeredAtUpdate = 0;
    KyCriticalSection m_lock;
    void* m_running = nullptr;
    std::deque<int> m_completed;
};

struct WalkedQueues
{
    explicit WalkedQueues(int queues)
    {
        for (int i = 0; i < queues; ++i)
        {
            auto queue = std::make_unique<WalkedQueue>();
            queue->m_name = i == 0 ? KyAsyncResourceCreator::kDefaultQueue
                                   : KyHash(("BenchQueue" + std::to_string(i)).c_str());
            m_items.push_back(std::move(queue));
        }
        std::sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) { return a->m_name < b->m_name; });
    }
    WalkedQueue* Next(const WalkedQueue* after, uint64_t serial) const
    {
        KyScopedLock lock(m_lock);
        auto position = m_items.begin();
        if (after != nullptr)
            position = std::upper_bound(m_items.begin(), m_items.end(), after->m_name,
                                        [](KyHash key, const std::unique_ptr<WalkedQueue>& q) { return key < q->m_name; });
        for (; position != m_items.end(); ++position)
            if ((*position)->m_registeredAtUpdate < serial)
                return position->get();
        return nullptr;
    }
    void Update()
    {
        uint64_t serial;
        {
            KyScopedLock lock(m_lock);
            serial = ++m_serial;
        }
        // The lockstep walk ran only in lockstep, but its test read the flag.
        if (KyAsyncResourceCreator::IsLockstep())
            for (WalkedQueue* queue = Next(nullptr, serial); queue != nullptr; queue = Next(queue, serial))
                benchmark::DoNotOptimize(queue);
        for (WalkedQueue* queue = Next(nullptr, serial); queue != nullptr; queue = Next(queue, serial))
        {
            KyScopedLock lock(queue->m_lock);
            benchmark::DoNotOptimize(queue->m_running);
        }
        for (WalkedQueue* queue = Next(nullptr, serial); queue != nullptr; queue = Next(queue, serial))
        {
            KyScopedLock lock(queue->m_lock);
            if (!queue->m_completed.empty())
                queue->m_completed.pop_front();
        }
    }

    mutable KyCriticalSection m_lock;
    std::vector<std::unique_ptr<WalkedQueue>> m_items;
    uint64_t m_serial = 0;
};

void BM_CreatorUpdateWalkingByName(benchmark::State& state)
{
    // The creator's server threads make the process many-threaded, as in the
    // game: the locks take their atomic paths.
    IdleCreator idle(int(state.range(0)));
    WalkedQueues walked(int(state.range(0)));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        walked.Update();
    KyBenchRatio::RecordReference("creator_update_" + std::to_string(state.range(0)), state, clock);
}

BENCHMARK(BM_CreatorUpdateWalkingByName)->ArgName("queues")->Arg(4)->Arg(16);
BENCHMARK(BM_CreatorUpdate)->ArgName("queues")->Arg(4)->Arg(16);
}  // namespace
