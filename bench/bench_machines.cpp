// The machine enemies' hot paths beside their references: the path
// recording of 10 inchworms of 20 segments (each moved one sample a tick)
// beside writing the same 10 x 20 points into plain arrays; and one organizer
// pass over a pack of 16 hunters (collect, assign, hand out) beside the bare
// broadcast of one message to the same 16 subscribers; and the bolts of 4
// lightning rods (their segment placement, without particles to draw into)
// beside the bare trigonometry of as many segments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyPhysicsManager.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/actors/KyLightningRodArc.h"
#include "game/actors/machines/KyHunterTargetOrganizer.h"
#include "game/actors/machines/KyInchwormStateMachineComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
// Compares three pieces of machine work with a simpler loop or broadcast of matching size. The
// reference of each pair is registered first and records its time under a text key, which its
// partner repeats to report a ratio. The worm and hunter cases build real entities through
// MachineWorld before their clock starts, while the arcs need no entity world. The loops drive the
// code under test directly and do not tick the world. The size constants are shared by both sides
// of a pair, so changing one scales both.
constexpr int kWorms = 10;
constexpr int kSegments = 20;
constexpr int kHunters = 16;
constexpr float kStep = 1.0f / 60.0f;

// Starts empty: a benchmark adds just the worms or just the hunters, so neither kind adds to the
// other's cost.
struct MachineWorld : KyBenchEntityWorld
{
    MachineWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        // Room for both kinds at once plus 64 spare: 10 + 16 + 64 = 90 entities.
        KyEntityMgr::GetInstance()->InitializeEntityTable(kWorms + kHunters + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        // AddWorms and AddHunters build entities from XML component tags, so the component types
        // have to be registered before either is called.
        KyGameComponentUtils::RegisterComponentTypes();
    }
    void AddWorms()
    {
        for (int i = 0; i < kWorms; ++i)
        {
            // The segment count is pasted in from kSegments, which keeps the worms as long as the
            // reference assumes. They stand 4 units apart, from x = 0 to x = 36.
            KyEntity* worm = Build("<inchwormstatemachine serial='1'><travelspeed>2</travelspeed><segment><num>" +
                                       std::to_string(kSegments) +
                                       "</num><graphic>inchworm_segment</graphic><posoffset>0.45</posoffset>"
                                       "</segment></inchwormstatemachine>",
                                   float(i) * 4.0f, -5.0f);
            auto* machine = worm->GetComponent<KyInchwormStateMachineComponent>();
            // Adding one gives the worms the distinct numbers 1 to 10, none of them zero.
            machine->OnSetSpawnInfo(uint32_t(i + 1));
            worms.push_back(machine);
        }
    }
    void AddHunters()
    {
        // Each answers the pack's broadcast as a waiting hunter would.
        for (int i = 0; i < kHunters; ++i)
        {
            KyEntity* hunter = Build("<health serial='3'><maxhealth>10</maxhealth></health><hunterstatemachine serial='1'/>"
                                     "<hunterai serial='2'/>", float(i) * 2.0f, -5.0f);
            hunters.push_back(hunter->GetHandle());
        }
    }

    std::vector<KyInchwormStateMachineComponent*> worms;
    std::vector<KyEntityHandle> hunters;
};

void BM_PlainPointWrites(benchmark::State& state)
{
    std::vector<float> xs(kWorms * kSegments), ys(kWorms * kSegments);
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The same advance as in the worm benchmark: the worms' travelspeed of 2 over one kStep is
        // 2 x 1/60 = 1/30.
        x += 1.0f / 30.0f;
        for (int i = 0; i < kWorms * kSegments; ++i)
        {
            xs[size_t(i)] = x + float(i);
            ys[size_t(i)] = -5.0f;
        }
        benchmark::DoNotOptimize(xs.data());
        benchmark::DoNotOptimize(ys.data());
    }
    KyBenchRatio::RecordReference("10 x 20 point writes", state, clock);
    state.SetItemsProcessed(state.iterations() * kWorms * kSegments);
}
BENCHMARK(BM_PlainPointWrites);

void BM_InchwormPaths10x20(benchmark::State& state)
{
    MachineWorld world;
    world.AddWorms();
    float x = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        x += 1.0f / 30.0f;
        for (int i = 0; i < kWorms; ++i)
        {
            // The position is set by hand, and before OnPostTick, so that the worm has moved by
            // the time its post-tick runs. The third worm, for example, is placed at 8 + x. x
            // keeps growing from pass to pass, so no pass repeats an earlier place, and the cost
            // of SetPosition is included in the ratio.
            world.worms[size_t(i)]->GetEntity()->SetPosition(float(i) * 4.0f + x, -5.0f);
            world.worms[size_t(i)]->OnPostTick(kStep, false);
        }
    }
    KyBenchRatio::ReportRatio("10 x 20 point writes", state, clock);
    state.SetItemsProcessed(state.iterations() * kWorms * kSegments);
}
BENCHMARK(BM_InchwormPaths10x20);

void BM_BroadcastTo16(benchmark::State& state)
{
    MachineWorld world;
    world.AddHunters();
    // Hashed once, ahead of the clock, so that the loop pays for building and sending the message
    // but not for the hash.
    const uint32_t id = KyHash::Compute("HunterTargetOrganizer.CollectHunters");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyEntityMessage message(id);
        // There is no organizer in this benchmark, so the argument is a null pointer of the
        // organizer's type; the figure is meant to hold the delivery alone.
        message.SetArgument<KyHunterTargetOrganizer*>(nullptr);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    }
    KyBenchRatio::RecordReference("broadcast to 16", state, clock);
    state.SetItemsProcessed(state.iterations() * kHunters);
}
BENCHMARK(BM_BroadcastTo16);

void BM_OrganizerPass16Hunters(benchmark::State& state)
{
    MachineWorld world;
    world.AddHunters();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A new organizer for each pass, so nothing collected in one pass carries over to the
        // next. Its construction is part of the measured time.
        KyHunterTargetOrganizer organizer(0.5f, 0.5f);
        benchmark::DoNotOptimize(organizer.Run());
    }
    KyBenchRatio::ReportRatio("broadcast to 16", state, clock);
    state.SetItemsProcessed(state.iterations() * kHunters);
}
BENCHMARK(BM_OrganizerPass16Hunters);

constexpr int kRods = 4;
// Given to the arcs in Configure and used to size the reference, which does 4 x 4 = 16 segments'
// worth of trigonometry in a pass.
constexpr int kArcSegmentsPerStep = 4;

void BM_BareSegmentTrig(benchmark::State& state)
{
    float angle = 0.0f;
    float x = 0.0f, y = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kRods * kArcSegmentsPerStep; ++i)
        {
            angle += 0.37f;
            // The factor is pi / 180, turning degrees into the radians that std::cos and std::sin
            // expect.
            x += std::cos(angle * 0.017453292f) * 0.25f;
            // The arctangent is scaled down to a millionth so that it has to be computed yet
            // barely moves y. It reads the running x and y, which ties each step to the one
            // before.
            y += std::sin(angle * 0.017453292f) * 0.25f + std::atan2(y, x + 1.0f) * 1e-6f;
        }
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    KyBenchRatio::RecordReference("segment trigonometry", state, clock);
    state.SetItemsProcessed(state.iterations() * kRods * kArcSegmentsPerStep);
}
BENCHMARK(BM_BareSegmentTrig);

void BM_ArcSegments4Rods(benchmark::State& state)
{
    std::vector<KyLightningRodArc> arcs(kRods);
    for (KyLightningRodArc& arc : arcs)
    {
        arc.SetSegments({{0.25f, 0.0f}, {0.3f, 10.0f}, {0.2f, -10.0f}, {0.25f, 5.0f}});
        // The segments and settings are in place before Start, and all of this happens once per
        // arc, outside the timed loop.
        arc.Configure(0.0f, 0.0f, 0.3f, 2.0f, 5.0f, 25.0f, 0.5f, 0.2f, kArcSegmentsPerStep);
        arc.Start();
    }
    KyBenchRatio::LoopClock clock;
    int64_t placed = 0;
    for (auto _ : state)
        for (int i = 0; i < kRods; ++i)
        {
            const size_t before = arcs[size_t(i)].GetPlaced().size();
            // Rod i spans from x = 5i to 5i + 6 and rises by 1, so rod 1 runs from (5, 0) to (11,
            // 1). The ends stay fixed for the whole run.
            arcs[size_t(i)].Update(kStep, 0, {float(i) * 5.0f, 0.0f, 0.0f}, {float(i) * 5.0f + 6.0f, 1.0f, 0.0f});
            const size_t after = arcs[size_t(i)].GetPlaced().size();
            // Growth of the list is counted as new segments: from 6 to 10 adds 4. A shorter list
            // means that it was started again during the update, so what it now holds is counted
            // instead: from 20 to 4 also adds 4.
            placed += after >= before ? int64_t(after - before) : int64_t(after);
        }
    KyBenchRatio::ReportRatio("segment trigonometry", state, clock);
    // Uses the counted segments, not a fixed 16 per pass as the reference does, because an update
    // need not place the same number each time.
    state.SetItemsProcessed(placed);
}
BENCHMARK(BM_ArcSegments4Rods);
}  // namespace
