// The pick-up-objects objective's per-frame compass choice: the four objects
// nearest to the camera among 30 present ones, beside the reference it builds
// on, a stable sort of 30 plain 3-D distances read from an array.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyPickUpObjectsGameObjectiveInstance.h"

namespace
{
constexpr uint32_t kObjects = 30;

// 37 and the prime 101 share no factor, so the 30 indices get distinct, unsorted positions: i = 3
// gives 111 % 101 = 10, hence 95.0.
float BenchX(uint32_t i) { return float((i * 37u) % 101u) * 9.5f; }

struct PickupScene
{
    PickupScene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(128);
        KyObjectiveParams params;
        params.id = "bench";
        params.typeHash = KyHash::Compute("pickupobjects");
        // The text "30" repeats kObjects by hand; change both together, or the configured count
        // and the number of announced objects drift apart.
        KyPickupObjectsGameObjectiveTemplate objectiveTemplate(params, {{"count", "30"}});
        objective = std::make_unique<KyPickupObjectsGameObjectiveInstance>(
            objectiveTemplate, KyGameObjectiveDataTypes::KyObjectiveConfig(), 0.0f);
        // Messages carry only this value's address, so it is declared outside the loop and
        // outlives each send.
        const KyAnyValue none;
        for (uint32_t i = 0; i < kObjects; ++i)
        {
            KyEntity* entity = new KyEntity();
            entities.emplace_back(entity);
            entity->Teleport(Math::KyVector2(BenchX(i), float(i % 7)), true);
            KyEntityMessage inform(KyHash::Compute("InformSpawnEntityDeferred"));
            inform.SetArgument(entity->GetHandle());
            inform.SetResult(&none);
            KyEntityMgr::GetInstance()->SendMsg(objective->GetReceiverHandle(), inform);
        }
    }
    ~PickupScene()
    {
        // The objective goes first, while the entities and manager it was set up with still exist;
        // the manager goes last, after the entity pointers are released.
        objective.reset();
        for (KySmartPointer<KyEntity>& entity : entities)
            entity->Destroy();
        entities.clear();
        KyEntityMgr::DestroyInstance();
    }
    std::unique_ptr<KyPickupObjectsGameObjectiveInstance> objective;
    std::vector<KySmartPointer<KyEntity>> entities;
};

void BM_StableSort30Distances(benchmark::State& state)
{
    float xs[kObjects], ys[kObjects];
    for (uint32_t i = 0; i < kObjects; ++i)
        xs[i] = BenchX(i), ys[i] = float(i % 7);
    struct Entry
    {
        uint32_t index;
        float distance;
    };
    std::vector<Entry> entries;
    // Reserved once, since clear() keeps the capacity and the timed push_backs then never
    // reallocate.
    entries.reserve(kObjects);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Refilled on every pass, because the previous one left the entries already sorted.
        entries.clear();
        for (uint32_t i = 0; i < kObjects; ++i)
            entries.push_back({i, std::sqrt((xs[i] - 500.0f) * (xs[i] - 500.0f) + ys[i] * ys[i])});
        // With these positions the front becomes indices 26, 15, 7, 4, at distances of about 6.1,
        // 25.0, 41.5 and 53.6.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
        benchmark::DoNotOptimize(entries.data());
    }
    KyBenchRatio::RecordReference("sort30", state, clock);
}
// Benchmarks run in registration order by default, so "sort30" is recorded before the compass
// benchmark reports against it.
BENCHMARK(BM_StableSort30Distances);

void BM_PickupCompassNearestOf30(benchmark::State& state)
{
    // Built before the clock, which keeps setup out of the timed loop; each call of this function
    // gets a fresh scene.
    PickupScene scene;
    const float camera[3] = {500.0f, 0.0f, 0.0f};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.objective->FindNearestObjects(camera, 4));
    KyBenchRatio::ReportRatio("sort30", state, clock);
}
BENCHMARK(BM_PickupCompassNearestOf30);
}  // namespace
