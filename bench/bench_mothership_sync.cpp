// The mothership's fullest component update, kind 6 (14 tractor beams, 129
// bytes): written by the host and applied by a peer's boss, beside a plain
// copy of the same bytes (the least any format costs).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
using Mothership = KyBossMothershipMainStateMachineComponent;

// Only the receiving boss is built. The encoder is called on the class with a plain list of beams,
// so the sending side needs no entity.
struct SyncWorld : KyBenchEntityWorld
{
    SyncWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        peer = Build("<bossmothershipmainstatemachine serial='1'/>", 0.0f, -8.0f)->GetComponent<Mothership>();
        // The peer has to be a remote copy, as it is the side that takes updates instead of making
        // them.
        peer->GetEntity()->SetAuthorityState(kEntityAuthorityRemote);
        // With 14 beams the positions run from -20 to 25.5 in steps of 3.5 and the network ids
        // from 100 to 113; only the first beam has its flag set. No entities are built for these
        // ids.
        for (size_t i = 0; i < Mothership::kMaxSyncedBeams; ++i)
            beams.push_back({float(i) * 3.5f - 20.0f, KyEntityHandle::FromNetworkId(int32_t(100 + i)), i == 0});
    }
    Mothership* peer = nullptr;
    std::vector<Mothership::tTractorBeam> beams;
};

void BM_MothershipBeamsPlainCopy(benchmark::State& state)
{
    SyncWorld world;
    uint8_t body[Mothership::kMaxSyncBody];
    // The encoder returns the bytes it used, and only those are copied below, not the full
    // capacity of the buffer.
    const size_t size = Mothership::EncodeTractorBeams(world.beams, body);
    uint8_t copy[Mothership::kMaxSyncBody];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(copy, body, size);
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("beam sync", state, clock);
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_MothershipBeamsPlainCopy);

void BM_MothershipBeamsEncodeAndApply(benchmark::State& state)
{
    SyncWorld world;
    uint8_t body[Mothership::kMaxSyncBody];
    bool applied = true;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Encoded anew in each iteration, unlike in the reference, so the ratio covers writing and
        // applying together.
        const size_t size = Mothership::EncodeTractorBeams(world.beams, body);
        // ApplySync comes first in the expression, so that it runs in each iteration even when an
        // earlier one was refused.
        applied = world.peer->ApplySync(body, size) && applied;
        benchmark::DoNotOptimize(applied);
    }
    KyBenchRatio::ReportRatio("beam sync", state, clock);
    // The count is checked as well as the result: the same update is applied many times over, so
    // it must replace the peer's list and not add to it, and no beam may be dropped.
    if (!applied || world.peer->GetTractorBeams().size() != Mothership::kMaxSyncedBeams)
        state.SkipWithError("the peer refused the beams");
}
BENCHMARK(BM_MothershipBeamsEncodeAndApply);
}  // namespace
