// The foreground-blur list's per-tick work: the list emptied, then 40
// foreground entities registering (the last 8 dropped), as the components do
// from their ticks. The reference is the obvious locked form: a vector filled
// under a mutex.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/render/KyGamePostProcessManager.h"

namespace
{
constexpr uint32_t kRegistrations = 40;

class BenchHandle : public KyReferenceId<KyEntity*>
{
public:
    explicit BenchHandle(uint32_t id) : KyReferenceId<KyEntity*>(id) {}
    KyEntity* Get() const override { return nullptr; }
    void Release() override {}
};

void BM_ForegroundListLockedVector(benchmark::State& state)
{
    std::mutex lock;
    std::vector<uint32_t> ids;
    ids.reserve(KyGamePostProcessManager::kMaxForegroundBlurEntities);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        ids.clear();
        for (uint32_t i = 1; i <= kRegistrations; ++i)
        {
            std::lock_guard<std::mutex> guard(lock);
            if (ids.size() < KyGamePostProcessManager::kMaxForegroundBlurEntities)
                ids.push_back(i);
        }
        benchmark::DoNotOptimize(ids.data());
    }
    KyBenchRatio::RecordReference("locked", state, clock);
}
BENCHMARK(BM_ForegroundListLockedVector);

void BM_ForegroundListAtomicSlots(benchmark::State& state)
{
    KyGamePostProcessManager manager(nullptr);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        manager.ClearForegroundBlurEntities();
        for (uint32_t i = 1; i <= kRegistrations; ++i)
            manager.AddForegroundBlurEntity(BenchHandle(i));
        benchmark::DoNotOptimize(manager.GetForegroundBlurRegistrationCount());
    }
    KyBenchRatio::ReportRatio("locked", state, clock);
}
BENCHMARK(BM_ForegroundListAtomicSlots);
}  // namespace
