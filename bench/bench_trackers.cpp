// The level trackers' per-frame and per-event paths, each beside the
// reference it builds on: the extraction beam's post-tick with four players
// standing in it beside the bare loop that reads the four positions and
// compares them with the beam; and the score tracker's "AddScore" beside the
// score store's event lookup alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameDesignData.h"
#include "game/objective/KyExtractComponent.h"
#include "game/mission/KyLevelTrackerComponents.h"
#include "game/mission/KyScoreDataManager.h"

namespace
{
struct BeamScene
{
    BeamScene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        beam = KySmartPointer<KyEntity>(new KyEntity());
        extract = new KyExtractComponent();
        extract->SetSources(true, nullptr, nullptr);
        beam->AddComponent(extract);
        beam->InitializeComponents();
        for (int32_t i = 0; i < 4; ++i)
        {
            KySmartPointer<KyEntity> player(new KyEntity());
            player->SetPosition(0.25f * float(i), 0.0f);
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
            players.push_back(player);
        }
    }
    ~BeamScene()
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        for (auto& player : players)
            player->Destroy();
        beam->Destroy();
    }
    KySmartPointer<KyEntity> beam;
    KyExtractComponent* extract = nullptr;
    std::vector<KySmartPointer<KyEntity>> players;
};

void BM_BeamPositionsDirect(benchmark::State& state)
{
    BeamScene scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int32_t inside = 0;
        const float beamX = scene.beam->GetWorldPosition().x;
        for (auto& player : scene.players)
            inside += std::fabs(player->GetWorldPosition().x - beamX) <= 5.0f ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
    KyBenchRatio::RecordReference("extract_post_tick", state, clock);
}
BENCHMARK(BM_BeamPositionsDirect);

void BM_ExtractPostTick(benchmark::State& state)
{
    BeamScene scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A short step keeps the players timing, never extracted.
        scene.extract->HandlePostTickMessage(1e-6f, false);
        benchmark::DoNotOptimize(scene.extract->GetPlayersInBeam());
    }
    KyBenchRatio::ReportRatio("extract_post_tick", state, clock);
}
BENCHMARK(BM_ExtractPostTick);

struct ScoreScene
{
    ScoreScene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyGameDesignData::SetInstance(&design);
        design.GetScoreDataManager()->AddScoreEvent(KyHash::Compute("kill"), 100, false, true);
        util = KySmartPointer<KyEntity>(new KyEntity());
        score = new KyScoreTrackerComponent();
        util->AddComponent(score);
        util->InitializeComponents();
    }
    ~ScoreScene()
    {
        util->Destroy();
        KyGameDesignData::SetInstance(nullptr);
    }
    KyGameDesignData design;
    KySmartPointer<KyEntity> util;
    KyScoreTrackerComponent* score = nullptr;
};

void BM_ScoreEventLookup(benchmark::State& state)
{
    ScoreScene scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.design.GetScoreDataManager()->FindScoreEvent(KyHash::Compute("kill")));
    KyBenchRatio::RecordReference("add_score", state, clock);
}
BENCHMARK(BM_ScoreEventLookup);

void BM_AddScore(benchmark::State& state)
{
    ScoreScene scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.score->HandleAddScoreMessage(KyHash::Compute("kill"), KyEntityHandle(), 1.0f));
    KyBenchRatio::ReportRatio("add_score", state, clock);
}
BENCHMARK(BM_AddScore);
}  // namespace
