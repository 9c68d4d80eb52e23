// The frame of 50 generic characters (control move, Tick and "PostTick" of
// each, walking back and forth), beside the frame of 50 player-built
// characters' state machines doing the same: the generic body replaces the
// player's heavier state machine for simple characters.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyGenericCharacterStateMachineComponent.h"
#include "game/actors/KyMovementStatsComponent.h"

namespace
{
constexpr int kCharacters = 50;
// One tick of 1/60 s, so the tick / 60 in Frame changes direction once per simulated second.
constexpr float kDt = 1.0f / 60.0f;

// Machine is the state machine under test. It must be a component with HandleMessage and Tick,
// since Frame drives it directly rather than through the entity.
template <class Machine>
struct Walkers
{
    Walkers()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        tinyxml2::XMLDocument document;
        document.Parse("<movementstats><runspeed>4</runspeed><jumpspeed>10</jumpspeed></movementstats>");
        for (int i = 0; i < kCharacters; ++i)
        {
            auto* entity = new KyEntity();
            auto* stats = new KyMovementStatsComponent();
            stats->ReadXml(document.RootElement());
            entity->AddComponent(stats);
            entity->AddComponent(new KyComponentCollision());
            auto* machine = new Machine();
            entity->AddComponent(machine);
            // Runs once all three components are attached, so the machine can find its siblings on
            // the entity.
            entity->InitializeComponents();
            machines.push_back(machine);
        }
        // Ticks 0 to 3 all give move 0, so these frames warm up standing characters before the
        // timed loop begins.
        for (int i = 0; i < 4; ++i)
            Frame(i);
    }
    // The entity manager is a shared singleton; dropping it keeps this run's entities out of the
    // next run's world.
    ~Walkers() { KyEntityMgr::DestroyInstance(); }

    void Frame(int tick)
    {
        KyControlCharacterMessage::tControlData control;
        // Tick 59 gives 0, tick 60 gives 1, tick 130 gives 2, and tick 180 wraps to 0.
        control.move = (tick / 60) % 3;  // none, left, right in turn
        for (Machine* machine : machines)
        {
            KyEntityMessage move(KyHash::Compute("CharacterControlMove"));
            // Passes the address of a local, valid only until Frame returns.
            move.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
            machine->HandleMessage(move);
            machine->Tick(kDt);
            KyEntityMessage post(KyHash::Compute("PostTick"));
            post.SetArgument(kDt);
            post.SetResult(false);
            machine->HandleMessage(post);
        }
    }

    std::vector<Machine*> machines;
};

void BM_PlayerStateMachine50Walkers(benchmark::State& state)
{
    Walkers<KyCharacterStateMachineComponent> world;
    // Advances across iterations; a run of 60 or fewer never leaves the standing phase.
    int tick = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Frame(tick++);
    KyBenchRatio::RecordReference("walkers", state, clock);
    // Counts characters, not frames: 600 iterations report 30000 items.
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_PlayerStateMachine50Walkers);

void BM_GenericCharacter50Walkers(benchmark::State& state)
{
    Walkers<KyGenericCharacterStateMachineComponent> world;
    int tick = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Frame(tick++);
    // The "walkers" key must match the one recorded by the player benchmark, which is registered
    // first and so runs first.
    KyBenchRatio::ReportRatio("walkers", state, clock);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_GenericCharacter50Walkers);
}  // namespace
