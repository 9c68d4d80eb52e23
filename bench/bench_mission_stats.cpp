// The per-user mission statistics handler per entity message: an objective's
// result counted under the handler's lock, and the "PostTick" that finds no
// count to move (every frame of a level). The reference is the least the
// event needs: one entry of the same lock around an increment.
#include <benchmark/benchmark.h>

#include "KyBenchRatio.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/online/KyGameUserMissionStatsMessageHandler.h"
#include "game/online/KyObjectiveMessageData.h"

namespace
{
constexpr int kEventsPerIteration = 16;

// The least work an objective's result needs: the lock taken around a count.
struct KyBenchLockedCount
{
    KyCriticalSection lock;
    int32_t count = 0;
    int32_t HandleMessage(KyEntityMessage&)
    {
        KyScopedLock held(lock);
        return ++count;
    }
};

// Hands the message to the receiver kEventsPerIteration times per iteration.
template <class Receiver>
void Deliver(benchmark::State& state, Receiver& receiver, KyEntityMessage& message, bool reference)
{
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < kEventsPerIteration; ++i)
            benchmark::DoNotOptimize(receiver.HandleMessage(message));
    state.SetItemsProcessed(state.iterations() * kEventsPerIteration);
    if (reference)
        KyBenchRatio::RecordReference("event", state, clock);
    else
        KyBenchRatio::ReportRatio("event", state, clock);
}

// result 2 counts an objective; 4 is looked at and left.
void Objective(benchmark::State& state, int32_t result, bool reference)
{
    KyInformEndObjectiveMessageData data;
    data.result = result;
    KyEntityMessage message(KyHash::Compute("InformEndCurrentObjective"));
    message.SetArgument<const KyInformEndObjectiveMessageData*>(&data);
    if (reference)
    {
        KyBenchLockedCount counter;
        Deliver(state, counter, message, true);
        return;
    }
    KyGameUserMissionStatsMessageHandler handler(nullptr);
    Deliver(state, handler, message, false);
}

void BM_LockedIncrement(benchmark::State& state) { Objective(state, 2, true); }
void BM_ObjectiveSucceeded(benchmark::State& state) { Objective(state, 2, false); }
void BM_ObjectiveCancelled(benchmark::State& state) { Objective(state, 4, false); }

void BM_PostTickWithNothingCounted(benchmark::State& state)
{
    KyGameUserMissionStatsMessageHandler handler(nullptr);
    KyEntityMessage message(KyHash::Compute("PostTick"));
    Deliver(state, handler, message, false);
}

BENCHMARK(BM_LockedIncrement);
BENCHMARK(BM_ObjectiveSucceeded);
BENCHMARK(BM_ObjectiveCancelled);
BENCHMARK(BM_PostTickWithNothingCounted);
}  // namespace
