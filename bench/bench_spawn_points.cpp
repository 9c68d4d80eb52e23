// One AI director spawn search over 200 level spawn points: "FindEnemySpawns"
// to every subscribed point, each transforming its position and scoring
// itself, beside the bare scoring of the same 200 positions (the arithmetic
// without the message delivery).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/level/KyEnemySpawnComponent.h"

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
}  // namespace
