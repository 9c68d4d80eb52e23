// The per-frame work of the look components: "PostTick" reaching 1,000
// entities that carry a colour tint, a graphic animator and a silhouette
// (the silhouettes subscribe), beside calling the silhouettes directly; and
// the colour transforms of tints and silhouettes for 500 entities per render,
// beside the bare transform products they compute.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyNullRenderContext.h"
#include "game/components/KyColorTintComponent.h"
#include "game/components/KyGraphicAnimatorComponent.h"
#include "game/level/KySilhouetteComponent.h"

namespace
{
// Sets the cost of going through the look components against the bare work behind them. BenchLooks
// builds the entities and keeps plain pointers to their tints and silhouettes, which lets one
// benchmark call a silhouette directly while another goes through SendMsgToSubscribers. The
// message pair shares the key "direct" and the colour pair "products"; in each, the reference is
// registered before the benchmark that reports against it. One iteration covers all entities of
// the fixture on both sides, so the ratios compare whole frames.
constexpr int32_t kTickEntities = 1000;
constexpr int32_t kRenderEntities = 500;

struct BenchLooks
{
    explicit BenchLooks(int32_t count)
    {
        // Leaves 16 entries beyond the benchmark's own entities: 1016 for the tick runs, 516 for
        // the render runs.
        KyEntityMgr::GetInstance()->InitializeEntityTable(uint32_t(count) + 16);
        KyColorTransform red;
        red.m_add[0] = 0.25f;
        for (int32_t i = 0; i < count; ++i)
        {
            auto* entity = new KyEntity();
            auto* tint = new KyColorTintComponent();
            auto* silhouette = new KySilhouetteComponent();
            entity->AddComponent(tint);
            entity->AddComponent(new KyGraphicAnimatorComponent());
            entity->AddComponent(silhouette);
            // Runs once all three components are attached, so each is initialised with the others
            // already on the entity; the tint is adjusted after that.
            entity->InitializeComponents();
            tint->AdjustColor(&red, KyColorTintComponent::kTintAdd);
            // The three lists grow together, so one index means the same entity in each; the
            // render loop relies on this.
            entities.push_back(entity);
            tints.push_back(tint);
            silhouettes.push_back(silhouette);
        }
    }
    ~BenchLooks()
    {
        // Destroy comes first, then the release of pending entities, and the manager goes last
        // because both steps need it. The component pointers are not to be used after this.
        for (KyEntity* entity : entities)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }

    std::vector<KyEntity*> entities;
    std::vector<KyColorTintComponent*> tints;
    std::vector<KySilhouetteComponent*> silhouettes;
};

void BM_PostTickDirectCalls(benchmark::State& state)
{
    BenchLooks looks(kTickEntities);
    // Built once outside the loop, so this reference times the handler calls alone.
    KyEntityMessage tick(KyHash("PostTick"));
    tick.SetArgument(0.016f);
    tick.SetResult(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KySilhouetteComponent* silhouette : looks.silhouettes)
            benchmark::DoNotOptimize(silhouette->HandleMessage(tick));
    KyBenchRatio::RecordReference("direct", state, clock);
}
BENCHMARK(BM_PostTickDirectCalls);

void BM_PostTickFanOut(benchmark::State& state)
{
    BenchLooks looks(kTickEntities);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A fresh message each iteration, as one frame would send; building it is part of the
        // measured cost but is spread over 1000 entities.
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(0.016f);
        tick.SetResult(false);
        entities->SendMsgToSubscribers(tick);
    }
    KyBenchRatio::ReportRatio("direct", state, clock);
}
BENCHMARK(BM_PostTickFanOut);

void BM_ColorProductsOnly(benchmark::State& state)
{
    std::vector<KyColorTransform> own(kRenderEntities);
    KyColorTransform tint;
    tint.m_add[0] = 0.25f;
    KyColorTransform out;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const KyColorTransform& color : own)
        {
            // Two products per entity, the second taking the first's result as input.
            // DoNotOptimize after each one keeps the compiler from dropping or merging them.
            out = KyColorTransform::Multiply(tint, color);
            benchmark::DoNotOptimize(out);
            out = KyColorTransform::Multiply(tint, out);
            benchmark::DoNotOptimize(out);
        }
    KyBenchRatio::RecordReference("products", state, clock);
}
BENCHMARK(BM_ColorProductsOnly);

void BM_TintAndSilhouetteRender(benchmark::State& state)
{
    BenchLooks looks(kRenderEntities);
    KyNullRenderContext context;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (size_t i = 0; i < looks.tints.size(); ++i)
        {
            // Each Pre call is closed by its Post on the same context before the next component
            // begins, so no colour change is left open between entities. Nothing is drawn in
            // between, which leaves the components' own work as the measured cost.
            looks.tints[i]->PreRender(nullptr, &context);
            looks.tints[i]->PostRender(nullptr, &context);
            looks.silhouettes[i]->PreRenderPass(nullptr, &context, 1, 1);
            looks.silhouettes[i]->PostRenderPass(nullptr, &context, 1, 1);
        }
    KyBenchRatio::ReportRatio("products", state, clock);
}
BENCHMARK(BM_TintAndSilhouetteRender);
}  // namespace
