// The per-frame paths of the defend-side objectives, each beside the work it
// is built on: the destroy-prop objective's walk over 32 live props beside
// asking the same 32 props whether they live; the survival objective's tick
// with 60 tracked enemies beside broadcasting the same 60 compass markers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/objective/KyDestroyPropGameObjectiveInstance.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KySurvivalGameObjectiveInstance.h"

namespace
{
// Only the id and the type's hash are set; the rest of the parameters keep their defaults. What
// sets one objective apart from another comes from the properties passed beside them.
KyObjectiveParams BenchDefendParams(const char* type)
{
    KyObjectiveParams params;
    params.id = "bench";
    params.typeHash = KyHash::Compute(type);
    return params;
}

// count entities with a full health component each.
struct BenchDefendEntities
{
    explicit BenchDefendEntities(int32_t count)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        for (int32_t i = 0; i < count; ++i)
        {
            KyEntity* entity = new KyEntity();
            // Entities stand one unit apart along x, so entity 5 is at (5, 0) and no two share a
            // position.
            entity->SetPosition(float(i), 0.0f);
            auto* health = new KyHealthComponent();
            entity->AddComponent(health);
            health->SetMaxHealth(100.0f, true);
            entities.emplace_back(entity);
        }
    }
    ~BenchDefendEntities()
    {
        // The smart pointers let go of the entities before the manager is destroyed. Left to the
        // member's own destruction, that would happen after the manager is gone.
        entities.clear();
        KyEntityMgr::DestroyInstance();
    }
    std::vector<KySmartPointer<KyEntity>> entities;
};

void BM_PropsAskAlive32(benchmark::State& state)
{
    BenchDefendEntities props(32);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int32_t alive = 0;
        // Asks by handle, as code that holds no entity pointer has to, and sums the answers so
        // that no call can be dropped as unused.
        for (const KySmartPointer<KyEntity>& prop : props.entities)
            alive += KyHealthUtils::IsAlive(prop->GetHandle()) ? 1 : 0;
        benchmark::DoNotOptimize(alive);
    }
    KyBenchRatio::RecordReference("props_alive_32", state, clock);
}
BENCHMARK(BM_PropsAskAlive32);

void BM_DestroyPropUpdateProps32(benchmark::State& state)
{
    BenchDefendEntities props(32);
    // Properties are pairs of key and value, both text. The "32" has to keep up with the number of
    // props made above.
    KyObjectiveProperties properties{{KyStringFixed<64>("createprops"), KyStringFixed<64>("crate")},
                                     {KyStringFixed<64>("max"), KyStringFixed<64>("32")}};
    const KyDestroyPropGameObjectiveTemplate created(BenchDefendParams("destroyprop"), properties);
    KyDestroyPropGameObjectiveInstance objective(created, 0.0f);
    for (const KySmartPointer<KyEntity>& prop : props.entities)
    {
        // The props already exist, so the objective is told of each by the message for a spawned
        // entity, one message per prop, before the timing starts.
        KyEntityMessage spawned(KyHash::Compute("InformSpawnEntityDeferred"));
        spawned.SetArgument(prop->GetHandle());
        objective.HandleMessage(spawned);
    }
    objective.UpdateProps();  // the damage check and the ground questions settle once
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        objective.UpdateProps();
        benchmark::DoNotOptimize(objective.GetLiveCount());
    }
    // The ratio shows what the objective's own bookkeeping costs on top of the 32 bare alive
    // checks.
    KyBenchRatio::ReportRatio("props_alive_32", state, clock);
}
BENCHMARK(BM_DestroyPropUpdateProps32);

void BM_CompassMarkers60(benchmark::State& state)
{
    BenchDefendEntities enemies(60);
    const uint32_t palette[2] = {0, 0};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The index starts again at 0 in each iteration, so the same 60 markers, 0 to 59, are sent
        // every time and their number does not grow with the run.
        uint32_t index = 0;
        for (const KySmartPointer<KyEntity>& enemy : enemies.entities)
            KyUpdateCompassMessage::Broadcast(1, index++, nullptr, true, false, 0, true, enemy->GetPosition(),
                                              KyBounds2D(), Math::KyVector3(), palette, -1, nullptr);
    }
    KyBenchRatio::RecordReference("compass_60", state, clock);
}
BENCHMARK(BM_CompassMarkers60);

void BM_SurvivalTick60Tracked(benchmark::State& state)
{
    BenchDefendEntities enemies(60);
    // The time is set far beyond the length of a run: 62.5 million steps of 0.016 add up to
    // 1000000. The loop should thus measure a running objective and not one that has ended.
    KyObjectiveProperties properties{{KyStringFixed<64>("time"), KyStringFixed<64>("1000000")}};
    const KySurvivalGameObjectiveTemplate survival(BenchDefendParams("survival"), properties);
    KySurvivalGameObjectiveInstance objective(survival, 0.0f);
    // The objective is begun and active before the enemies are reported, so the report reaches it
    // in its running state.
    objective.BeginAndActivate();
    std::vector<KyEntityHandle> tracked;
    for (const KySmartPointer<KyEntity>& enemy : enemies.entities)
        tracked.push_back(enemy->GetHandle());
    KyEntityMessage report(KyHash::Compute("InformTriggeredRequestedSpawnRule"));
    // The message carries the address of the list, not the handles themselves, so the vector must
    // stay alive and unchanged while the message is handled.
    report.SetArgument(&tracked);
    objective.HandleMessage(report);
    // One message is built ahead of the loop and sent again each frame, which keeps its
    // construction out of the time. Its argument is the same 0.016 step that Tick gets.
    KyEntityMessage postTick(KyHash::Compute("PostTick"));
    postTick.SetArgument(0.016f);
    postTick.SetResult(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A frame is both halves, Tick and then the "PostTick" message, so work done in either one
        // is part of the ratio to the 60 broadcasts.
        objective.Tick(0.016f);
        objective.HandleMessage(postTick);
        benchmark::DoNotOptimize(objective.GetRemainingTime());
    }
    KyBenchRatio::ReportRatio("compass_60", state, clock);
}
BENCHMARK(BM_SurvivalTick60Tracked);
}  // namespace
