// One AI director spawn search over 200 level spawn points: "FindEnemySpawns"
// to every subscribed point, each transforming its position and scoring
// itself, beside the bare scoring of the same 200 positions (the arithmetic
// without the message delivery). Also one "PostTick" to 200 idle level
// spawners (each counting its timer down and keeping its live list) beside the
// same "PostTick" to 200 entities with nothing to do, so the ratio shows the
// spawners' own cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "game/level/KySpawnerComponents.h"

namespace
{
constexpr int kPoints = 200;

struct Scene
{
    Scene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(kPoints + 16);
        for (int i = 0; i < kPoints; ++i)
        {
            auto* entity = new KyEntity();
            entity->SetPosition(float(i * 37 % 400) - 200.0f, float(i * 13 % 60));
            auto* spawn = new KyEnemySpawnComponent();
            spawn->SetPosition(1.0f, -2.0f);
            entity->AddComponent(spawn);
            entity->InitializeComponents();
            positions.emplace_back(entity->GetWorldPosition().x + 1.0f, entity->GetWorldPosition().y - 2.0f);
        }
    }
    ~Scene() { KyEntityMgr::DestroyInstance(); }
    std::vector<Math::KyVector2> positions;
};

void BM_SpawnSearch200Points(benchmark::State& state)
{
    Scene scene;
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo info(Math::KyVector2(0.0f, 20.0f), 150.0f);
    for (auto _ : state)
    {
        info.results.clear();
        KyFindEnemySpawnsMessage::Send(info, -5.0f);
        benchmark::DoNotOptimize(info.results.data());
    }
    state.counters["candidates"] = double(info.results.size());
}
BENCHMARK(BM_SpawnSearch200Points);

void BM_SpawnScoresOnly200Points(benchmark::State& state)
{
    Scene scene;
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo info(Math::KyVector2(0.0f, 20.0f), 150.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Math::KyVector2& position : scene.positions)
            sum += KyFindEnemySpawnsMessage::ComputeSpawnWeight(info, -5.0f, position, nullptr, 0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SpawnScoresOnly200Points);

// A component that answers "PostTick" and does nothing else.
class IdleTicker : public KyComponentBase
{
public:
    IdleTicker() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "idleticker"; }
    int32_t HandleMessage(KyEntityMessage&) override { return kMsgResultHandled; }
};

void RunPostTicks(benchmark::State& state, bool spawners)
{
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(kPoints + 16);
    const uint32_t postTick = KyHash::Compute("PostTick");
    for (int i = 0; i < kPoints; ++i)
    {
        auto* entity = new KyEntity();
        if (spawners)
            entity->AddComponent(new KySpawnerComponent());  // no sibling: never spawns
        else
            entity->AddComponent(new IdleTicker());
        entity->InitializeComponents();
        if (!spawners)
            entities->SubscribeToMsg(entity->GetHandle(), postTick);
    }
    KyEntityMessage start{KyHash("LevelStart")};
    entities->SendMsgToSubscribers(start);
    for (auto _ : state)
    {
        KyEntityMessage tick(postTick);
        tick.SetArgument(1.0f / 60.0f);
        entities->SendMsgToSubscribers(tick);
    }
    KyEntityMgr::DestroyInstance();
}

void BM_PostTick200Spawners(benchmark::State& state) { RunPostTicks(state, true); }
BENCHMARK(BM_PostTick200Spawners);

void BM_PostTick200IdleEntities(benchmark::State& state) { RunPostTicks(state, false); }
BENCHMARK(BM_PostTick200IdleEntities);
}  // namespace
