// The job system's parallel-for pattern as the world layers use it each tick: a
// root job with one child job per slice, workers resumed for the section and
// paused after it. Compares one context (everything runs inside Wait) with all
// contexts of the machine.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/core/KyJobThreadManager.h"

namespace
{
constexpr int32_t kItems = 1 << 16;

struct SlicePayload
{
    const float* input;
    float* output;
    int32_t begin;
    int32_t end;
};

// Stands in for ticking a slice of a layer's children.
void SliceJob(KyJob* job, void*)
{
    const SlicePayload* slice = job->GetPayload<SlicePayload>();
    for (int32_t i = slice->begin; i < slice->end; ++i)
    {
        const float x = slice->input[i];
        slice->output[i] = std::sqrt(x * x + 1.0f) * std::sin(x) + std::cos(x * 0.5f);
    }
}

// Arguments: context count (-1 = all processors, up to 8) and slice count.
void BM_JobParallelFor(benchmark::State& state)
{
    const int32_t slices = int32_t(state.range(1));
    KyJobThreadManager manager;
    manager.Initialize(int32_t(state.range(0)));
    manager.PauseWorkers();

    std::vector<float> input(kItems);
    std::vector<float> output(kItems);
    for (int32_t i = 0; i < kItems; ++i)
        input[i] = float(i) * 0.001f;
    std::vector<KyJob*> children(size_t(slices), nullptr);

    for (auto _ : state)
    {
        manager.ResumeWorkers();
        KyJob* root = manager.CreateRootJob();
        const int32_t per = (kItems + slices - 1) / slices;
        for (int32_t s = 0; s < slices; ++s)
        {
            KyJob* child = manager.CreateJob(root);
            child->m_function = &SliceJob;
            const int32_t begin = s * per;
            const int32_t end = begin + per < kItems ? begin + per : kItems;
            *child->GetPayload<SlicePayload>() = {input.data(), output.data(), begin, end};
            manager.Submit(child);
            children[size_t(s)] = child;
        }
        manager.Submit(root);
        manager.Wait(root);
        for (KyJob* child : children)
            manager.Release(child);
        manager.Release(root);
        manager.PauseWorkers();
        benchmark::DoNotOptimize(output.data());
    }

    state.counters["contexts"] = double(manager.GetContextCount());
    state.SetItemsProcessed(state.iterations() * kItems);
    manager.Shutdown();
}
} // namespace

BENCHMARK(BM_JobParallelFor)->ArgsProduct({{1, -1}, {8, 63}})->UseRealTime();

namespace
{
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Workers resumed with nothing to do (as from start-up until the first
// section): the processor time they take while the game thread sleeps 10 ms,
// as a share of their wall time ("worker_cpu_share"; the reference, workers
// that block, is 0).
void BM_IdleWorkersCpu(benchmark::State& state)
{
    KyJobThreadManager manager;
    manager.Initialize(-1);
    const int32_t workers = manager.GetWorkerCount();
    double workerCpu = 0.0;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double processBefore = CpuSeconds(RUSAGE_SELF);
        const double threadBefore = CpuSeconds(RUSAGE_THREAD);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        workerCpu += (CpuSeconds(RUSAGE_SELF) - processBefore) - (CpuSeconds(RUSAGE_THREAD) - threadBefore);
    }
    manager.Shutdown();
    state.counters["workers"] = double(workers);
    if (workers > 0 && wall > 0.0)
        state.counters["worker_cpu_share"] = workerCpu / (wall * workers);
}
}  // namespace

BENCHMARK(BM_IdleWorkersCpu)->Iterations(50)->UseRealTime();
