// The per-frame work of one player character: the control component's tick
// (sampling a pad and sending the control messages), the state machine's Tick
// and "PostTick", and messages through the whole player entity, each beside
// the direct call it costs on top of; a hurt player's regeneration through its
// end-of-frame post-process step, and a dead player's frame beside an idle one.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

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
