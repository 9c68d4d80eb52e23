// The level trackers' per-frame and per-event paths, each beside the
// reference it builds on: the extraction beam's post-tick with four players
// standing in it beside the bare loop that reads the four positions and
// compares them with the beam; the same post-tick with 200 shots flying in
// the beam (found through the physics world and drawn in front of it) beside
// a bare loop over the 200 shots that tests each against the beam box and
// sets its depth; the score tracker's "AddScore" beside the
// score store's event lookup alone; and the objective tracker's per-tick
// playback over 100 queued state records not yet due beside a bare scan of
// their frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameDesignData.h"
#include "game/objective/KyExtractComponent.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/mission/KyLevelTrackerComponents.h"
#include "game/data/KyScoreDataManager.h"
#include "bench/KyBenchGamePhysics.h"  // after the physics headers it uses

namespace
{
// A beam entity and four registered players at x 0, 0.25, 0.5 and 0.75. No physics world is
// started here, so this scene covers only the player side of the post-tick.
struct BeamScene
{
    BeamScene()
    {
        // The table is sized before the first entity is created; five of its 64 places are needed.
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
            // The registry is shared by the whole program, not owned by the scene, so the
            // destructor has to empty it or the next scene would add its players to these.
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
            players.push_back(player);
        }
    }
    ~BeamScene()
    {
        // Cleared before the players are destroyed, so the registry never lists a destroyed
        // player.
        KyGameEntityUtils::ClearPlayerCharacters();
        for (auto& player : players)
            player->Destroy();
        beam->Destroy();
    }
    KySmartPointer<KyEntity> beam;
    // Points into the beam's component and is not deleted here; use it only while the beam lives.
    KyExtractComponent* extract = nullptr;
    std::vector<KySmartPointer<KyEntity>> players;
};

// Reference for the post-tick: counts players at most 5 units from the beam in x, with y ignored.
// It must run before BM_ExtractPostTick, which looks up the same name.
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

// The beam at x 0 to 4 with four players in it and 200 shots (the
// projectile category, looking for the beam's mask) spread across it, each
// a physics body in a real world.
struct ShotsInBeamScene
{
    static constexpr int kShots = 200;
    static constexpr uint16_t kShotCategory = 0x200;
    static constexpr uint16_t kShotMask = 0x20;
    ShotsInBeamScene()
    {
        // Room for 205 entities: 200 shots, the beam and four players.
        KyEntityMgr::GetInstance()->InitializeEntityTable(512);
        // The world starts before any shot is built, because the collision components are
        // initialised against it.
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f));
        for (int i = 0; i < kShots; ++i)
        {
            auto* shot = new KyEntity();
            auto* collision = new KyComponentCollision();
            collision->SetSerial(1);
            KyCollisionBodyInfo body;
            body.m_flags = KyCollisionBodyInfo::kFlagStartActive;
            collision->SetBodyInfo(body);
            KyCollisionShapeInfo box;
            box.m_primary = true;
            box.m_shape.m_type = kPhysicsShapeCircle;
            box.m_shape.m_extents = Math::KyVector2(0.1f, 0.0f);
            box.m_shape.m_categoryBits = kShotCategory;
            box.m_shape.m_maskBits = kShotMask;
            collision->AddShapeInfo(box);
            shot->AddComponent(collision);
            shot->AddComponent(new KyProjectileComponent());
            // Shots step 0.02 in x and 0.05 in y, with y starting over after 100: shot 150 sits at
            // x 3.0, y 3.5. The largest values are x 3.98 and y 5.95, so all 200 lie inside kBox.
            // The position is set before the components initialise, so the body starts there.
            shot->SetPosition(0.02f * float(i), 1.0f + 0.05f * float(i % 100));
            shot->InitializeComponents();
            // Shots are kept as handles, which do not hold them alive; whoever walks the list gets
            // null for one that has gone.
            shots.push_back(shot->GetHandle());
        }
        beam = KySmartPointer<KyEntity>(new KyEntity());
        extract = new KyExtractComponent();
        extract->SetSources(true, nullptr, nullptr);
        beam->AddComponent(extract);
        beam->InitializeComponents();
        // The component gets the very box that the reference loop tests, so both work on the same
        // 200 shots.
        extract->SetBeamBox(kBox);
        for (int32_t i = 0; i < 4; ++i)
        {
            KySmartPointer<KyEntity> player(new KyEntity());
            player->SetPosition(0.25f * float(i), 0.0f);
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
            players.push_back(player);
        }
    }
    ~ShotsInBeamScene()
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        for (auto& player : players)
            player->Destroy();
        beam->Destroy();
        for (const KyEntityHandle& handle : shots)
            if (KyEntity* shot = handle.Get())
                shot->Destroy();
        // Entities still waiting for release are let go before the world stops, so no body
        // outlives the world it belongs to.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyBenchGamePhysics::Stop(physics);
    }
    static inline const Math::KyAABB kBox{0.0f, 0.0f, 4.0f, 12.0f};
    // Declared ahead of the entities, so it is destroyed after them.
    KyPhysicsManager physics;
    std::vector<KyEntityHandle> shots;
    KySmartPointer<KyEntity> beam;
    KyExtractComponent* extract = nullptr;
    std::vector<KySmartPointer<KyEntity>> players;
};

void BM_ShotsInBeamDirect(benchmark::State& state)
{
    ShotsInBeamScene scene;
    // The depth the component gives a shot in the beam, 20 past the beam's own;
    // BM_ExtractPostTickWith200Shots checks for the same value. Read once, outside the timed loop.
    const int32_t front = scene.extract->GetBeamDepth() + 20;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (const KyEntityHandle& handle : scene.shots)
        {
            KyEntity* shot = handle.Get();
            const Math::KyVector3& at = shot->GetWorldPosition();
            // Edges count as inside. Every shot passes, so each iteration makes 200 depth writes.
            if (at.x >= ShotsInBeamScene::kBox.m_minX && at.x <= ShotsInBeamScene::kBox.m_maxX &&
                at.y >= ShotsInBeamScene::kBox.m_minY && at.y <= ShotsInBeamScene::kBox.m_maxY)
                shot->SetDepth(front);
        }
        benchmark::DoNotOptimize(scene.shots.data());
    }
    KyBenchRatio::RecordReference("extract_post_tick_200_shots", state, clock);
}
BENCHMARK(BM_ShotsInBeamDirect);

void BM_ExtractPostTickWith200Shots(benchmark::State& state)
{
    ShotsInBeamScene scene;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        scene.extract->HandlePostTickMessage(1e-6f, false);
        benchmark::DoNotOptimize(scene.extract->GetPlayersInBeam());
    }
    // Checked after the loop, so it costs no measured time. The last shot, at x 3.98, is the one
    // nearest the beam's far edge; if it is gone or has another depth, the run is marked as failed
    // rather than reporting a ratio for work not done.
    KyEntity* last = scene.shots.back().Get();
    if (last == nullptr || last->GetDepth() != scene.extract->GetBeamDepth() + 20)
        state.SkipWithError("the shots in the beam were not found");
    KyBenchRatio::ReportRatio("extract_post_tick_200_shots", state, clock);
}
BENCHMARK(BM_ExtractPostTickWith200Shots);

// A score tracker with one known event, "kill", worth 100. Both score benchmarks look up this
// event, so the lookup finds an entry each time.
struct ScoreScene
{
    ScoreScene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        // The global instance points at this scene's own member, so it must be reset before the
        // member is destroyed.
        KyGameDesignData::SetInstance(&design);
        design.GetScoreDataManager()->AddScoreEvent(KyHash::Compute("kill"), 100, false, true);
        util = KySmartPointer<KyEntity>(new KyEntity());
        score = new KyScoreTrackerComponent();
        util->AddComponent(score);
        util->InitializeComponents();
    }
    ~ScoreScene()
    {
        // The tracker's entity is destroyed while the design data is still installed, in case its
        // teardown reads it.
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
    // The hash is written inside the loop here and in BM_AddScore alike, so it does not tilt the
    // ratio.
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
        // Byte 0 holds the size, byte 3 the message type and bytes 4 to 7 the frame; the rest
        // stays zero. One buffer serves all 100 messages, with only the frame bytes rewritten.
        uint8_t message[KyObjectiveTrackerComponent::kStateSize] = {};
        message[0] = KyObjectiveTrackerComponent::kStateSize;
        message[3] = KyObjectiveTrackerComponent::kMsgState;
        for (uint32_t frame = 1001; frame <= 1100; ++frame)
        {
            // Lowest byte first: frame 1001 (0x3E9) is written as 233, 3, 0, 0.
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
    // Bound once to the tracker's own queue; nothing in the loop changes it.
    const auto& records = scene.tracker->GetQueuedStateRecords();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        uint32_t due = 0;
        for (const auto& record : records)
        {
            uint32_t frame = 0;
            // A queued record starts with its frame, without the four header bytes of the message.
            // Copying the bytes avoids any demand on their alignment.
            std::memcpy(&frame, record.bytes, sizeof(frame));
            // Frame 0 never counts as due. The lowest queued frame is 1001, so due stays 0 and
            // every record is visited.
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
        // 1000 is one below the first queued frame; passing 1001 would make a record due and
        // shrink the queue during the run.
        scene.tracker->PlayBackStateRecords(1000);
        benchmark::DoNotOptimize(scene.tracker->GetQueuedStateRecords().size());
    }
    // All 100 records must still be queued, or the iterations did not all scan the same amount as
    // the reference.
    if (scene.tracker->GetQueuedStateRecords().size() != 100)
        state.SkipWithError("records were applied or lost");
    KyBenchRatio::ReportRatio("state_record_playback", state, clock);
}
BENCHMARK(BM_StateRecordPlayback);
}  // namespace
