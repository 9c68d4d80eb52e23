#include <benchmark/benchmark.h>

#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"

namespace
{
class BenchEngine : public KyEngine
{
public:
    void RequestDisplayChange(const KyDisplayChangeRequest&) override {}
    void MessagePump() override {}
};

void EmptyTick(float) {}

// One frame's update in fixed mode: the manager updates and two game ticks.
void BM_EngineUpdateFixed(benchmark::State& state)
{
    BenchEngine engine;
    engine.SetTimeStepMode(1);
    KyEngine::SetTickCallback(&EmptyTick);
    for (auto _ : state)
        engine.Update(2.0f / 60.0f);
    KyEngine::SetTickCallback(nullptr);
}
BENCHMARK(BM_EngineUpdateFixed);

// A message that the channel masks filter out costs no formatting.
void BM_LogFilteredOut(benchmark::State& state)
{
    KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
    log->SetChannelMask(g_logChannelStartup.Bit());
    for (auto _ : state)
        KyLog(kLogWarning, g_logChannelRendering, "Bench::Run", "value %d", 42);
}
BENCHMARK(BM_LogFilteredOut);
}  // namespace
