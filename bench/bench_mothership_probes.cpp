// A mothership probe's brain snapshot, written by the probe on the machine
// that steers it and read by its copy on another machine (position and
// destination in 8.8 fixed point, the flight values, the entrance time),
// beside a plain copy of the same bytes (the least any format costs).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "bench/KyBenchRatio.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/actors/bosses/KyMothershipProbeAiComponent.h"
#include "game/actors/bosses/KyMothershipProbeStateMachineComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
// Both probes are built from this one string, so writer and reader have the same components with
// the same serials.
const char* const kProbe = "<tunablevars serial='1'><flybotai_entrancespeedmult>2</flybotai_entrancespeedmult>"
                           "<flybotai_entrancespeedtime>3</flybotai_entrancespeedtime></tunablevars>"
                           "<collision serial='2'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                           "<shapes><shape><primary>true</primary><category>enemycollide</category><type>circle</type>"
                           "<radius>0.3</radius></shape></shapes></collision>"
                           "<mothershipprobeai serial='3'/><mothershipprobestatemachine serial='4'/>";

// Holds both ends of the exchange in one process: host writes the snapshot and peer reads it.
struct ProbeWorld : KyBenchEntityWorld
{
    ProbeWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        // The two stand at different places, so the snapshot carries a position the peer does not
        // start with.
        host = Build(kProbe, 2.0f, -6.0f)->GetComponent<KyMothershipProbeAiComponent>();
        peer = Build(kProbe, 8.0f, -3.0f)->GetComponent<KyMothershipProbeAiComponent>();
        // Marks the peer as the copy of a probe steered elsewhere, before its first tick.
        peer->GetEntity()->SetAuthorityState(kEntityAuthorityRemote);
        for (KyMothershipProbeAiComponent* ai : {host, peer})
            ai->GetStateMachine()->Tick(1.0f / 60.0f);  // spawn -> fly
        // Set after the tick, so that the step out of the spawn state cannot change the velocity
        // that is written.
        host->GetStateMachine()->SetVelocity(Math::KyVector2(1.5f, -0.5f));
    }
    // Returns a copy, because the bytes belong to the stream and the stream ends with this
    // function.
    std::vector<uint8_t> Write() const
    {
        KyMemoryOutputStream out;
        out.Reserve(256);
        host->ToSnapshot(out, 0);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }

    KyMothershipProbeAiComponent* host = nullptr;
    KyMothershipProbeAiComponent* peer = nullptr;
};

void BM_ProbeSnapshotPlainCopy(benchmark::State& state)
{
    ProbeWorld world;
    // Written once, outside the loop, so that the reference times the copy alone.
    const std::vector<uint8_t> bytes = world.Write();
    std::vector<uint8_t> copy(bytes.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // Keeps the compiler from treating the copied bytes as never needed.
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("probe snapshot", state, clock);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ProbeSnapshotPlainCopy);

void BM_ProbeSnapshotRoundTrip(benchmark::State& state)
{
    ProbeWorld world;
    bool applied = true;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A new stream in each iteration, so its construction and the reserve count towards the
        // round trip.
        KyMemoryOutputStream out;
        out.Reserve(256);
        world.host->ToSnapshot(out, 0);
        // The reader starts after the first byte, which FromSnapshot is not given: a snapshot of n
        // bytes is read as n - 1. It relies on ToSnapshot having written something, since a size
        // of 0 would wrap around. The output stream is declared first and so outlives the reader.
        KyMemoryInputStream in(out.GetData() + 1, uint32_t(out.GetSize() - 1));
        // FromSnapshot stands on the left of the and, so it still runs after an earlier refusal,
        // and a single refusal keeps applied false to the end.
        applied = world.peer->FromSnapshot(in) && applied;
        benchmark::DoNotOptimize(applied);
    }
    KyBenchRatio::ReportRatio("probe snapshot", state, clock);
    // Tested once after the loop, so that reporting a failure adds nothing to the measured time.
    if (!applied)
        state.SkipWithError("the peer refused the snapshot");
}
BENCHMARK(BM_ProbeSnapshotRoundTrip);
}  // namespace
