// The WASP's body frame in a level of 500 fixtures (ledges and blocks of
// terrain and platforms around it, a player ahead): 32 frames of its state
// machine's tick and post-tick, each the ground probe under it, the hover's
// forward probe and figure eight, the tilt, the idle state and its turn, and
// the propeller and blade updates; beside it the reference casts the two
// bare rays of each of those frames through the same world with a callback
// that only counts the hits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/bosses/KyWaspAiComponent.h"
#include "game/actors/bosses/KyWaspStates_local.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
constexpr int kFixtures = 500;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kFrames = 32;

struct WaspWorld : KyBenchEntityWorld
{
    WaspWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(kFixtures + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        // Ledges and blocks in rows above and beside the boss, near and far.
        BuildLedgeRows(kFixtures);
        boss = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                     "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain,platform</mask>"
                     "<type>circle</type><radius>1.1</radius></shape></shapes></collision>"
                     "<health serial='2'><maxhealth>100</maxhealth></health><tunablevars serial='3'/>"
                     "<waspstatemachine serial='5'><idleareax>2</idleareax><idleareay>0.75</idleareay>"
                     "</waspstatemachine><waspai serial='6'/>",
                     0.0f, -4.0f);
        machine = boss->GetComponent<KyWaspStateMachineComponent>();
        machine->SetTargetInfo(Math::KyVector2(6.0f, -0.5f), Math::KyVector2(0.0f, 0.0f), false);
        Frame();
    }
    void Frame()
    {
        machine->Tick(kStep);
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kStep);
        tick.SetResult(false);
        machine->HandleMessage(tick);
    }

    KyEntity* boss = nullptr;
    KyWaspStateMachineComponent* machine = nullptr;
};

struct CountHits
{
    bool OnHit(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)
    {
        ++hits;
        return true;
    }
    uint32_t hits = 0;
};

void BM_WaspBareRaysReference(benchmark::State& state)
{
    WaspWorld world;
    CountHits counter;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i)
        {
            // The ground probe and the hover's forward probe of one frame.
            KyCollisionQueryRayCast ground;
            ground.m_categoryFilter = 0x0001;
            ground.m_callback.Set<&CountHits::OnHit>(&counter);
            ground.RunQuery(Math::KyVector2(0.0f, -4.0f), Math::KyVector2(0.0f, 60.0f));
            KyCollisionQueryRayCast ahead;
            ahead.m_categoryFilter = 0x0001;
            ahead.m_callback.Set<&CountHits::OnHit>(&counter);
            ahead.RunQuery(Math::KyVector2(2.25f, -8.0f), Math::KyVector2(2.25f, 60.0f));
        }
    benchmark::DoNotOptimize(counter.hits);
    KyBenchRatio::RecordReference("wasp body frame", state, clock);
}
BENCHMARK(BM_WaspBareRaysReference);

void BM_WaspBodyFrame500Fixtures(benchmark::State& state)
{
    WaspWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i)
            world.Frame();
    KyBenchRatio::ReportRatio("wasp body frame", state, clock);
}
BENCHMARK(BM_WaspBodyFrame500Fixtures);
}  // namespace
