// The per-frame work of one player character: the control component's tick
// (sampling a pad and sending the control messages), the state machine's Tick
// and "PostTick", and messages through the whole player entity, each beside
// the direct call it costs on top of; a hurt player's regeneration through its
// end-of-frame post-process step, and a dead player's frame beside an idle one.
// The control word history between machines per tick (record, write, merge,
// read) beside plain array work, and the control tick in a session, recording
// and replaying, beside the same tick outside one. A carrying player's Tick
// and "PostTick" looking its backpack clips up by name each frame, beside the
// same frame with those clips found once.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <cstring>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/input/KyDuvevGamePad.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/online/KyGameSessionReplicationManager_local.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/entity/gameplay/KyControlWordHistory.h"
#include "game/online/KyGameServices.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
constexpr float kDt = 1.0f / 60.0f;

// One player entity with the pad held to the right (a run).
struct Player
{
    Player()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        entity = new KyEntity();
        control = new KyPlayerControlComponent();
        control->SetPlayerIndex(0);
        control->SetGamePad(&pad);
        entity->AddComponent(control);
        entity->AddComponent(new KyHealthComponent());
        entity->AddComponent(new KyMovementStatsComponent());
        entity->AddComponent(new KyCharacterComponent());
        machine = new KyCharacterStateMachineComponent();
        entity->AddComponent(machine);
        entity->InitializeComponents();
        pad.GetAction(3).m_down = true;  // MoveRight
        control->Tick(0.2f);             // past the first tenth of a second
    }
    ~Player()
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        KyEntityMgr::DestroyInstance();
    }

    KyDuvevGamePad pad;
    KyEntity* entity = nullptr;
    KyPlayerControlComponent* control = nullptr;
    KyCharacterStateMachineComponent* machine = nullptr;
};

// The reference of the control tick: the five messages of a word sent directly.
void BM_ControlWordDirect(benchmark::State& state)
{
    Player player;
    const uint32_t word = player.control->GetLastWord();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        KyControlCharacterMessage::SendControlWord(player.entity->GetHandle(), word);
    KyBenchRatio::RecordReference("control", state, clock);
}
BENCHMARK(BM_ControlWordDirect);

void BM_ControlTick(benchmark::State& state)
{
    Player player;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        player.control->Tick(kDt);
    KyBenchRatio::ReportRatio("control", state, clock);
}
BENCHMARK(BM_ControlTick);

// The reference of the state machine's tick: the top state's Tick alone.
void BM_StateTickDirect(benchmark::State& state)
{
    Player player;
    player.machine->ChangeState("run");
    auto* top = player.machine->GetTopState();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        top->Tick(kDt);
    KyBenchRatio::RecordReference("statetick", state, clock);
}
BENCHMARK(BM_StateTickDirect);

void BM_StateMachineTick(benchmark::State& state)
{
    Player player;
    player.machine->ChangeState("run");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        player.machine->Tick(kDt);
    KyBenchRatio::ReportRatio("statetick", state, clock);
}
BENCHMARK(BM_StateMachineTick);

void BM_PostTickDirect(benchmark::State& state)
{
    Player player;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        player.machine->HandlePostTick(kDt, false);
    KyBenchRatio::RecordReference("posttick", state, clock);
}
BENCHMARK(BM_PostTickDirect);

// "PostTick" through the component's message table.
void BM_PostTickMessage(benchmark::State& state)
{
    Player player;
    KyEntityMessage post(KyHash::Compute("PostTick"));
    post.SetArgument(kDt);
    post.SetResult(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(player.machine->HandleMessage(post));
    KyBenchRatio::ReportRatio("posttick", state, clock);
}
BENCHMARK(BM_PostTickMessage);

// A query straight to the state machine, then the same through the whole
// entity (every component asked in turn), then one nobody handles.
void BM_QueryDirect(benchmark::State& state)
{
    Player player;
    player.machine->m_jumpsUsed = 1;
    KyEntityMessage query(KyHash::Compute("CharacterQueryHasJumped"));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(player.machine->HandleMessage(query));
    KyBenchRatio::RecordReference("query", state, clock);
}
BENCHMARK(BM_QueryDirect);

void BM_QueryThroughEntityHandled(benchmark::State& state)
{
    Player player;
    player.machine->m_jumpsUsed = 1;
    KyEntityMessage query(KyHash::Compute("CharacterQueryHasJumped"));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(player.entity->HandleMessage(query));
    KyBenchRatio::ReportRatio("query", state, clock);
}
BENCHMARK(BM_QueryThroughEntityHandled);

void BM_QueryThroughEntityUnhandled(benchmark::State& state)
{
    Player player;
    KyEntityMessage query(KyHash::Compute("BenchNobodyAnswers"));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(player.entity->HandleMessage(query));
    KyBenchRatio::ReportRatio("query", state, clock);
}
BENCHMARK(BM_QueryThroughEntityUnhandled);
}  // namespace

namespace KyBenchReactions
{
constexpr float kReactionDt = 1.0f / 60.0f;

// A player with regenerating health, hurt to half.
struct HurtPlayer
{
    HurtPlayer()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        entity = new KyEntity();
        entity->AddComponent(new KyPlayerControlComponent());
        health = new KyHealthComponent();
        tinyxml2::XMLDocument document;
        document.Parse("<health><maxhealth>1000000</maxhealth><health>1</health><regenrate>0.5</regenrate></health>");
        health->ReadXml(document.RootElement());
        health->SetPlayer(true);
        entity->AddComponent(health);
        entity->AddComponent(new KyMovementStatsComponent());
        entity->AddComponent(new KyCharacterComponent());
        machine = new KyCharacterStateMachineComponent();
        entity->AddComponent(machine);
        entity->InitializeComponents();
    }
    ~HurtPlayer()
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        KyEntityMgr::DestroyInstance();
    }
    void Frame()
    {
        machine->Tick(kReactionDt);
        machine->HandlePostTick(kReactionDt, false);
    }

    KyEntity* entity = nullptr;
    KyHealthComponent* health = nullptr;
    KyCharacterStateMachineComponent* machine = nullptr;
};

void BM_RegenStepDirect(benchmark::State& state)
{
    HurtPlayer player;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        player.health->TickRegen(kReactionDt);
    KyBenchRatio::RecordReference("regen", state, clock);
}
BENCHMARK(BM_RegenStepDirect);

// Tick posts the post-process message; the end of the frame delivers it.
void BM_HealthTickWithPostProcess(benchmark::State& state)
{
    HurtPlayer player;
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        player.health->Tick(kReactionDt);
        entities->ProcessPostedMsgs();
    }
    KyBenchRatio::ReportRatio("regen", state, clock);
}
BENCHMARK(BM_HealthTickWithPostProcess);

void BM_IdleFrame(benchmark::State& state)
{
    HurtPlayer player;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        player.Frame();
    KyBenchRatio::RecordReference("deathframe", state, clock);
}
BENCHMARK(BM_IdleFrame);

// A dead player waiting for revival: the no-revive step has run, the state
// asks nothing more each frame.
void BM_DeathFrame(benchmark::State& state)
{
    HurtPlayer player;
    player.machine->ChangeState("death");
    for (int i = 0; i < 200; ++i)
        player.Frame();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        player.Frame();
    KyBenchRatio::ReportRatio("deathframe", state, clock);
}
BENCHMARK(BM_DeathFrame);
}  // namespace KyBenchReactions

namespace KyBenchControlHistory
{
constexpr uint32_t kFrames = 64;

// A word that changes every few frames, as a player's does.
uint16_t WordOf(uint32_t frame) { return uint16_t(((frame >> 3) & 3u) | ((frame & 16u) << 4)); }

KyControlWordHistory Filled(uint32_t last)
{
    KyControlWordHistory history;
    for (uint32_t frame = last - kFrames + 1; frame <= last; ++frame)
        history.Add(frame, WordOf(frame));
    return history;
}

// The reference of recording: one entry stored in a plain ring.
void BM_RecordPlainRing(benchmark::State& state)
{
    uint16_t ring[kFrames] = {};
    uint32_t frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        ring[frame % kFrames] = WordOf(frame);
        ++frame;
        benchmark::DoNotOptimize(ring);
    }
    KyBenchRatio::RecordReference("record", state, clock);
}
BENCHMARK(BM_RecordPlainRing);

void BM_HistoryRecord(benchmark::State& state)
{
    KyControlWordHistory history;
    uint32_t frame = 1;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        history.Add(frame, WordOf(frame));
        ++frame;
        benchmark::DoNotOptimize(history);
    }
    KyBenchRatio::ReportRatio("record", state, clock);
}
BENCHMARK(BM_HistoryRecord);

// The reference of writing: the four runs' 12 bytes copied as they are.
void BM_WritePlainCopy(benchmark::State& state)
{
    const uint8_t runs[12] = {1, 0, 8, 2, 0, 8, 1, 1, 8, 3, 1, 8};
    uint8_t out[192];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(out, runs, sizeof(runs));
        benchmark::DoNotOptimize(out);
    }
    KyBenchRatio::RecordReference("write", state, clock);
}
BENCHMARK(BM_WritePlainCopy);

void BM_HistoryWriteRuns(benchmark::State& state)
{
    const KyControlWordHistory history = Filled(1000);
    uint8_t out[192];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyMemoryBufferOutputStream stream(out, sizeof(out));
        uint32_t first = 0;
        benchmark::DoNotOptimize(history.WriteRuns(KyGameSessionReplicationManager::kMaxControlHistoryRuns, first,
                                                   stream));
        benchmark::DoNotOptimize(out);
    }
    KyBenchRatio::ReportRatio("write", state, clock);
}
BENCHMARK(BM_HistoryWriteRuns);

// The reference of merging: a window of 64 entries copied over another.
void BM_MergePlainCopy(benchmark::State& state)
{
    uint16_t held[kFrames] = {}, received[kFrames] = {};
    for (uint32_t i = 0; i < kFrames; ++i)
        received[i] = WordOf(i);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(held, received, sizeof(held));
        benchmark::DoNotOptimize(held);
    }
    KyBenchRatio::RecordReference("merge", state, clock);
}
BENCHMARK(BM_MergePlainCopy);

// A received window one frame ahead of the held one, as every tick brings.
void BM_HistoryMerge(benchmark::State& state)
{
    const KyControlWordHistory held = Filled(1000);
    const KyControlWordHistory received = Filled(1001);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyControlWordHistory copy = held;
        copy.MergeReceived(received);
        benchmark::DoNotOptimize(copy);
    }
    KyBenchRatio::ReportRatio("merge", state, clock);
}
BENCHMARK(BM_HistoryMerge);

// The reference of reading: an entry from a plain array by frame.
void BM_ReadPlainArray(benchmark::State& state)
{
    uint16_t ring[kFrames];
    for (uint32_t i = 0; i < kFrames; ++i)
        ring[i] = WordOf(i);
    uint32_t frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ring[frame % kFrames]);
        ++frame;
    }
    KyBenchRatio::RecordReference("read", state, clock);
}
BENCHMARK(BM_ReadPlainArray);

void BM_HistoryRead(benchmark::State& state)
{
    const KyControlWordHistory history = Filled(1000);
    uint32_t frame = 0;
    uint16_t word = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(history.Get(1000 - (frame % kFrames), word));
        ++frame;
    }
    KyBenchRatio::ReportRatio("read", state, clock);
}
BENCHMARK(BM_HistoryRead);

// A replication manager whose sends go nowhere.
class QuietReplication : public KyGameSessionReplicationManager
{
public:
    void SendControlHistory(const KyEntityHandle&, const KyControlWordHistory&) override {}
};

// One player with the pad held right; in a session when a manager is given.
struct Player
{
    explicit Player(KyGameSessionReplicationManager* replication)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyGameServices::Get().m_replicationManager = replication;
        entity = new KyEntity();
        control = new KyPlayerControlComponent();
        control->SetPlayerIndex(0);
        control->SetGamePad(&pad);
        entity->AddComponent(control);
        entity->AddComponent(new KyHealthComponent());
        entity->InitializeComponents();
        pad.GetAction(3).m_down = true;  // MoveRight
        control->Tick(0.2f);
    }
    ~Player()
    {
        KyGameServices::Get().m_replicationManager = nullptr;
        KyGameEntityUtils::ClearPlayerCharacters();
        KyEntityMgr::DestroyInstance();
    }
    KyDuvevGamePad pad;
    KyEntity* entity = nullptr;
    KyPlayerControlComponent* control = nullptr;
};

void BM_ControlTickOutsideASession(benchmark::State& state)
{
    Player player(nullptr);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        player.control->Tick(1.0f / 60.0f);
    KyBenchRatio::RecordReference("tick", state, clock);
}
BENCHMARK(BM_ControlTickOutsideASession);

// The controlling machine: a new frame every tick, recorded and sent.
void BM_ControlTickRecording(benchmark::State& state)
{
    QuietReplication replication;
    Player player(&replication);
    uint32_t frame = 100;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        replication.SetNetworkFrameBase(frame++);
        player.control->Tick(1.0f / 60.0f);
    }
    KyBenchRatio::ReportRatio("tick", state, clock);
}
BENCHMARK(BM_ControlTickRecording);

// Another machine: every tick a history one frame longer arrives and the
// playback frame's entry is replayed.
void BM_ControlTickReplaying(benchmark::State& state)
{
    QuietReplication replication;
    replication.SetPlaybackDelay(8);
    Player player(&replication);
    player.entity->SetAuthorityState(kEntityAuthorityRemote);
    KyControlWordHistory sent = Filled(1000);
    uint32_t frame = 1000;
    KyEntityMessage apply(KyHash::Compute("PlayerControl.ApplyRemoteHistory"));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        ++frame;
        sent.Add(frame, WordOf(frame));
        apply.SetArgument<const KyControlWordHistory*>(&sent);
        player.control->HandleMessage(apply);
        replication.SetNetworkFrameBase(frame);
        player.control->Tick(1.0f / 60.0f);
    }
    KyBenchRatio::ReportRatio("tick", state, clock);
}
BENCHMARK(BM_ControlTickReplaying);
}  // namespace KyBenchControlHistory

namespace KyBenchClipLookups
{
constexpr float kClipDt = 1.0f / 60.0f;

// Two running players carrying a backpack: one in a graphic with the
// backpack's clips (root > "guy" > "backpack" > "anim", "papers"), one with
// no graphic at all.
struct ClipPlayers
{
    ClipPlayers()
    {
        KyEntityMgr::DestroyInstance();
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        clips.Init();
        clips.Sprite(501, 4);  // anim
        clips.Sprite(502, 4);  // papers
        clips.Sprite(503, 2, {{501, "anim"}, {502, "papers"}}, {"pack", "intel"});
        clips.Sprite(504, 1, {{503, "backpack"}});
        clips.Sprite(505, 1, {{504, "guy"}});
        clips.Export("benchduvev", 505);
        dressed = Make(true);
        bare = Make(false);
    }
    ~ClipPlayers()
    {
        for (KyCharacterStateMachineComponent* machine : {dressed, bare})
            machine->GetEntity()->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        clips.Shutdown();
    }
    static KyCharacterStateMachineComponent* Make(bool withGraphic)
    {
        auto* entity = new KyEntity();
        KyGraphicComponent* graphic = nullptr;
        if (withGraphic)
        {
            graphic = new KyGraphicComponent();
            graphic->SetGraphicName("benchduvev");
            entity->AddComponent(graphic);
        }
        entity->AddComponent(new KyMovementStatsComponent());
        entity->AddComponent(new KyCharacterComponent());
        auto* machine = new KyCharacterStateMachineComponent();
        entity->AddComponent(machine);
        entity->InitializeComponents();
        if (graphic != nullptr)
            graphic->CreateGraphic();
        machine->SetBackpack("intel");
        machine->ChangeState("run");
        return machine;
    }
    static void Frame(KyCharacterStateMachineComponent* machine)
    {
        machine->Tick(kClipDt);
        machine->HandlePostTick(kClipDt, false);
    }

    KyClipTestBuilder clips;
    KyCharacterStateMachineComponent* dressed = nullptr;
    KyCharacterStateMachineComponent* bare = nullptr;
};

// The reference: the frame of a player without a graphic, and the backpack's
// clips found once and then only set (label, damage frame, papers frame).
void BM_PlayerFrameCachedClips(benchmark::State& state)
{
    ClipPlayers players;
    KyMovieClipRef pack = players.dressed->GetClip()->GetChildByName("guy").FindDescendant("backpack");
    KyMovieClipRef anim = pack.GetChild("anim");
    KyMovieClipRef papers = pack.GetChild("papers");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        ClipPlayers::Frame(players.bare);
        pack.GotoLabel("intel", false);
        pack.SetVisible(true);
        anim.GotoFrame(1, false);
        papers.GotoFrame(1, false);
    }
    KyBenchRatio::RecordReference("clips", state, clock);
}
BENCHMARK(BM_PlayerFrameCachedClips);

// The player's Tick and "PostTick" as the game runs them: the backpack's clips
// are looked up by name again every frame.
void BM_PlayerFrameClipLookups(benchmark::State& state)
{
    ClipPlayers players;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        ClipPlayers::Frame(players.dressed);
    KyBenchRatio::ReportRatio("clips", state, clock);
}
BENCHMARK(BM_PlayerFrameClipLookups);
}  // namespace KyBenchClipLookups
