// The level trackers' per-frame and per-event paths, each beside the
// reference it builds on: the extraction beam's post-tick with four players
// standing in it beside the bare loop that reads the four positions and
// compares them with the beam; the score tracker's "AddScore" beside the
// score store's event lookup alone; and the objective tracker's per-tick
// playback over 100 queued state records not yet due beside a bare scan of
// their frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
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
#include "game/objective/KyObjectiveTrackerComponent.h"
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

// A tracker on a client with 100 records of frames 1001 to 1100 queued; the
// playback frame stays at 1000, so every tick scans them all and applies none.
struct PlaybackScene
{
    PlaybackScene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        util = KySmartPointer<KyEntity>(new KyEntity());
        tracker = new KyObjectiveTrackerComponent();
        util->AddComponent(tracker);
        util->InitializeComponents();
        uint8_t message[KyObjectiveTrackerComponent::kStateSize] = {};
        message[0] = KyObjectiveTrackerComponent::kStateSize;
        message[3] = KyObjectiveTrackerComponent::kMsgState;
        for (uint32_t frame = 1001; frame <= 1100; ++frame)
        {
            for (int i = 0; i < 4; ++i)
                message[4 + i] = uint8_t(frame >> (8 * i));
            // Offline counts as the host, so a local delivery is taken.
            tracker->OnObjectiveTrackerState(message, nullptr, nullptr);
        }
    }
    ~PlaybackScene() { util->Destroy(); }
    KySmartPointer<KyEntity> util;
    KyObjectiveTrackerComponent* tracker = nullptr;
};

void BM_RecordFramesScan(benchmark::State& state)
{
    PlaybackScene scene;
    const auto& records = scene.tracker->GetQueuedStateRecords();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        uint32_t due = 0;
        for (const auto& record : records)
        {
            uint32_t frame = 0;
            std::memcpy(&frame, record.bytes, sizeof(frame));
            due += frame != 0 && frame <= 1000 ? 1 : 0;
        }
        benchmark::DoNotOptimize(due);
    }
    KyBenchRatio::RecordReference("state_record_playback", state, clock);
}
BENCHMARK(BM_RecordFramesScan);

void BM_StateRecordPlayback(benchmark::State& state)
{
    PlaybackScene scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        scene.tracker->PlayBackStateRecords(1000);
        benchmark::DoNotOptimize(scene.tracker->GetQueuedStateRecords().size());
    }
    if (scene.tracker->GetQueuedStateRecords().size() != 100)
        state.SkipWithError("records were applied or lost");
    KyBenchRatio::ReportRatio("state_record_playback", state, clock);
}
BENCHMARK(BM_StateRecordPlayback);
}  // namespace
