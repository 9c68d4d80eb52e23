// One frame of the kill-wave objective with 60 wave enemies off screen: its
// tick (timer and the compass choice of the nearest enemy), its "PostTick"
// and a full snapshot, beside the reference it builds on, the same nearest-
// point search over 60 plain positions and 60 ids copied into a buffer. The
// kill-enemy-group objective's frame with a group of 60 (a compass marker per
// member) stands beside the same reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyKillEnemyGroupGameObjectiveInstance.h"
#include "game/objective/KyKillWaveGameObjectiveInstance.h"
#include "game/objective/KyObjectiveServices.h"
#include "tests/game/KyHeavyGameHeaders.h"

namespace
{
// Times a whole objective frame against a hand-written nearest-point search. WaveScene activates
// an objective and hands it 60 entities through one message; RunObjectiveFrames then drives either
// objective kind through the same loop. The plain search records its time as nearest60 and is
// registered first, because Google Benchmark runs in registration order and the two later
// benchmarks report against that name.
constexpr uint32_t kWaveEnemies = 60;

// Scatters the enemies without repeats: 101 is prime, so 60 indices give 60 different steps. Index
// 3 gives 111 % 101 = 10, so x = 695. No x is below 600, right of the camera's edge at 510.
float WaveBenchX(uint32_t i) { return 600.0f + float((i * 37u) % 101u) * 9.5f; }

// Only one scene may be alive at a time, since it sets up and clears process-wide singletons.
template <class Objective, class Template>
struct WaveScene
{
    explicit WaveScene(const char* type)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyObjectiveServices::Get().getActiveCameraView = [](float& cx, float& cy, float& minX, float& maxX,
                                                            float& minY, float& maxY) {
            cx = 500.0f, cy = 0.0f, minX = 490.0f, maxX = 510.0f, minY = -5.0f, maxY = 5.0f;
            return true;
        };
        KyObjectiveParams params;
        params.id = "bench";
        params.typeHash = KyHash::Compute(type);
        Template objectiveTemplate(params, {{"relevantspawnrule", "a"}, {"time", "600"}});
        objective = std::make_unique<Objective>(objectiveTemplate, 0.0f);
        users.m_host = true;
        objective->SetUserManager(&users);
        objective->BeginAndActivate();
        std::vector<KyEntityHandle> spawned;
        for (uint32_t i = 0; i < kWaveEnemies; ++i)
        {
            KyEntity* entity = new KyEntity();
            entities.emplace_back(entity);
            entity->Teleport(Math::KyVector2(WaveBenchX(i), float(i % 7)), true);
            spawned.push_back(entity->GetHandle());
        }
        KyEntityMessage report(KyHash::Compute("InformTriggeredRequestedSpawnRule"));
        // The message carries the address of a local vector, so it must be handled before the
        // constructor returns.
        report.SetArgument(&spawned);
        report.SetResult<int32_t>(int32_t(kWaveEnemies));
        objective->HandleMessage(report);
    }
    ~WaveScene()
    {
        // The objective goes first, while the entities, services and manager it was set up with
        // still exist. Left to the member destructors, it and the entity pointers would go only
        // after the manager was destroyed.
        objective.reset();
        for (KySmartPointer<KyEntity>& entity : entities)
            entity->Destroy();
        entities.clear();
        KyObjectiveServices::Reset();
        KyEntityMgr::DestroyInstance();
    }
    KyGameUserManagerBase users;
    std::unique_ptr<Objective> objective;
    std::vector<KySmartPointer<KyEntity>> entities;
};

void BM_NearestOf60AndCopyIds(benchmark::State& state)
{
    float xs[kWaveEnemies], ys[kWaveEnemies];
    uint32_t ids[kWaveEnemies];
    for (uint32_t i = 0; i < kWaveEnemies; ++i)
        xs[i] = WaveBenchX(i), ys[i] = float(i % 7), ids[i] = i + 1;
    std::vector<uint8_t> buffer(kWaveEnemies * 4 + 32);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float best = 1.0e7f;
        uint32_t nearest = 0;
        for (uint32_t i = 0; i < kWaveEnemies; ++i)
        {
            // Clamping finds the nearest point of the view rectangle, so an axis on which the
            // enemy is within the view adds nothing. Index 0 at (600, 0) gives dx = 90, dy = 0 and
            // the smallest distance, 90.
            const float dx = xs[i] - std::clamp(xs[i], 490.0f, 510.0f);
            const float dy = ys[i] - std::clamp(ys[i], -5.0f, 5.0f);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= best)
                best = d, nearest = i;
        }
        std::memcpy(buffer.data(), ids, sizeof(ids));
        benchmark::DoNotOptimize(nearest);
        benchmark::DoNotOptimize(buffer.data());
    }
    KyBenchRatio::RecordReference("nearest60", state, clock);
}
BENCHMARK(BM_NearestOf60AndCopyIds);

template <class Scene>
void RunObjectiveFrames(benchmark::State& state, Scene& scene)
{
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Tick and message both get a zero step, so no game time is handed in, however many
        // iterations run.
        scene.objective->Tick(0.0f);
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(0.0f);
        tick.SetResult(false);
        scene.objective->HandleMessage(tick);
        // A fresh stream each frame keeps snapshots from piling up; its setup counts in the
        // measured time.
        KyMemoryOutputStream out;
        scene.objective->ToSnapshot(out, 0);
        benchmark::DoNotOptimize(out.GetSize());
    }
    KyBenchRatio::ReportRatio("nearest60", state, clock);
}

void BM_KillWaveFrameWith60Enemies(benchmark::State& state)
{
    WaveScene<KyKillWaveGameObjectiveInstance, KyKillWaveGameObjectiveTemplate> scene("killwave");
    RunObjectiveFrames(state, scene);
}
BENCHMARK(BM_KillWaveFrameWith60Enemies);

void BM_KillEnemyGroupFrameWith60Members(benchmark::State& state)
{
    WaveScene<KyKillEnemyGroupGameObjectiveInstance, KyKillEnemyGroupGameObjectiveTemplate> scene("killenemygroup");
    RunObjectiveFrames(state, scene);
}
BENCHMARK(BM_KillEnemyGroupFrameWith60Members);
}  // namespace
