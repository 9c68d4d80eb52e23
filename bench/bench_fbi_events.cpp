// The FBI agents' replication in a busy tick: fifty agents each record a
// full set of seventeen happenings (a move, a jump, a shot and its end, an
// air shot, a sniper shot and a flight from it, the shield and ride
// reactions, a flip, a face plant, a flinch, a ride tumble and its end, a
// ride change) that are encoded as component updates, and the other peer
// decodes every one. Beside it, the reference: the same bytes copied out
// and read back with a plain memcpy, the floor of any encoding.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"

namespace
{
using Fbi = KyFbiStateMachineComponent;
constexpr int kAgents = 50;

struct BenchAgents
{
    BenchAgents()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        for (int i = 0; i < kAgents; ++i)
        {
            auto* entity = new KyEntity();
            auto* machine = new Fbi();
            entity->AddComponent(machine);
            entity->InitializeComponents();
            machines.push_back(machine);
        }
    }
    ~BenchAgents() { KyEntityMgr::DestroyInstance(); }

    // Raises what one agent did in a busy tick.
    static void Record(Fbi& machine, int tick)
    {
        KyControlCharacterMessage::tControlData control;
        control.move = 1 + tick % 2;
        control.extra = tick % 3;
        KyEntityMessage move(KyHash::Compute("CharacterControlMove"));
        move.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
        machine.HandleMessage(move);
        machine.RaiseAction(Fbi::kActionJump | Fbi::kActionShoot | Fbi::kActionShootEnd | Fbi::kActionJetpackShoot |
                            Fbi::kActionSniperShoot);
        machine.RaiseSniperFlee(1 + tick % 2);
        machine.RaiseReaction(Fbi::kReactionChargeTell | Fbi::kReactionShieldMelee | Fbi::kReactionRideStart |
                              Fbi::kReactionRideValue | Fbi::kReactionFlipped | Fbi::kReactionFacePlant);
        machine.SetFlinchEvent(tick % 3);
        machine.RaiseRide(Fbi::kRideTumble | Fbi::kRideTumbleEnded | 0x4);
    }

    std::vector<Fbi*> machines;
};

void BM_FbiEventsEncodeAndDecode(benchmark::State& state)
{
    BenchAgents agents;
    uint8_t bodies[Fbi::kEventCount][Fbi::kMaxEventBytes];
    size_t sizes[Fbi::kEventCount];
    int tick = 0;
    int64_t events = 0;
    for (auto _ : state)
    {
        ++tick;
        for (Fbi* machine : agents.machines)
        {
            BenchAgents::Record(*machine, tick);
            const size_t count = machine->EncodeNetworkEvents(bodies, sizes);
            machine->ResetSentEvents();
            for (size_t i = 0; i < count; ++i)
                Fbi::ApplyNetworkEvent(machine, bodies[i], sizes[i]);
            events += int64_t(count);
        }
    }
    state.SetItemsProcessed(events);
    if (tick > 0)
        state.counters["updates_per_agent"] = double(events) / (double(kAgents) * double(tick));
}
BENCHMARK(BM_FbiEventsEncodeAndDecode);

// The reference: the same number of bodies of the same sizes copied into
// place and read back.
void BM_FbiEventsMemcpyReference(benchmark::State& state)
{
    BenchAgents agents;
    uint8_t bodies[Fbi::kEventCount][Fbi::kMaxEventBytes];
    size_t sizes[Fbi::kEventCount];
    BenchAgents::Record(*agents.machines[0], 1);
    const size_t count = agents.machines[0]->EncodeNetworkEvents(bodies, sizes);
    uint8_t copies[Fbi::kEventCount][Fbi::kMaxEventBytes];
    uint32_t sum = 0;
    int64_t events = 0;
    for (auto _ : state)
    {
        for (int agent = 0; agent < kAgents; ++agent)
        {
            for (size_t i = 0; i < count; ++i)
            {
                std::memcpy(copies[i], bodies[i], sizes[i]);
                sum += copies[i][0];
            }
            benchmark::DoNotOptimize(copies);
            events += int64_t(count);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(events);
}
BENCHMARK(BM_FbiEventsMemcpyReference);
}  // namespace
