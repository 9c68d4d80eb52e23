// The per-frame cost of a hurt or dead player: health's regeneration through
// its end-of-frame post-process step beside the plain regeneration step, and
// a frame of the death state beside a frame standing idle.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent.h"

namespace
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
}  // namespace
