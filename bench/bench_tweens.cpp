// Menu tweens: every item of a busy menu screen fades and slides in through its
// actions manager once per frame. The reference is the same fade and slide
// written straight onto the nodes, without actions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/anim/KyTweenAction.h"
#include "engine/anim/KyTweenActionsManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyDisplayNodeObject.h"

namespace
{
constexpr float kDt = 1.0f / 60.0f;
constexpr float kDuration = 0.5f;

struct Items
{
    explicit Items(int count)
    {
        for (int i = 0; i < count; ++i)
            nodes.emplace_back(new KyDisplayNodeObject());
    }
    std::vector<KySmartPointer<KyDisplayNodeObject>> nodes;
};

// Straight onto the nodes: the fade and slide as plain arithmetic.
void BM_DirectFadeAndSlide(benchmark::State& state)
{
    Items items(int(state.range(0)));
    std::vector<float> elapsed(items.nodes.size(), 0.0f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < items.nodes.size(); ++i)
        {
            elapsed[i] += kDt;
            if (elapsed[i] > kDuration)
                elapsed[i] = 0.0f;
            const float t = std::clamp(elapsed[i] / kDuration, 0.0f, 1.0f);
            items.nodes[i]->SetAlpha(t);
            items.nodes[i]->SetPosition(100.0f * t, float(i));
        }
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("direct" + std::to_string(state.range(0)), state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(items.nodes.size()));
}
BENCHMARK(BM_DirectFadeAndSlide)->Arg(64)->Arg(1024);

// Each item runs a sequence (fade in, then slide to a point) from its manager;
// finished sequences are played again so every tick does the full work.
void BM_ActionsManagerTick(benchmark::State& state)
{
    Items items(int(state.range(0)));
    std::vector<KyActionsManager> managers(items.nodes.size());
    for (size_t i = 0; i < managers.size(); ++i)
    {
        KyActionSequence* enter = KyActionSequence::Create();
        enter->AddAction(KyActionFadeIn::Create(kDuration));
        enter->AddAction(KyActionMoveTo::Create(kDuration, Math::KyVector2(100.0f, float(i))));
        managers[i].RegisterAction("enter", enter);
        managers[i].PlayAction("enter", items.nodes[i].Get());
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < managers.size(); ++i)
        {
            managers[i].Tick(kDt);
            if (managers[i].IsRunningActionDone())
                managers[i].PlayAction("enter", items.nodes[i].Get());
        }
        benchmark::ClobberMemory();
    }
    KyBenchRatio::ReportRatio("direct" + std::to_string(state.range(0)), state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(managers.size()));
}
BENCHMARK(BM_ActionsManagerTick)->Arg(64)->Arg(1024);
}  // namespace

