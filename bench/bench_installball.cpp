// The install ball's decision in a level of 500 fixtures (ledges and blocks
// of terrain and platforms around it, a player ahead): 32 frames of its AI's
// thinking, each the three probes and the idle decision (reactions, the platform
// test, the leap-target search, the attack choice and the ground search near
// its target); beside it the reference casts as many bare rays as those 32
// through the same world with a callback that only counts the hits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyInstallBallAiComponent.h"
#include "game/actors/bosses/KyInstallBallStates_local.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
constexpr int kFixtures = 500;
constexpr float kStep = 1.0f / 60.0f;
// Each measured round is this many decisions (their ray counts differ with
// what each one searches for).
constexpr int kDecisions = 32;

struct BallWorld : KyBenchEntityWorld
{
    BallWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(kFixtures + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        // Ledges and blocks in rows above and beside the boss, near and far.
        BuildLedgeRows(kFixtures);
        player = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                       "<shapes><shape><primary>true</primary><category>playercollide</category><mask>terrain</mask>"
                       "<type>circle</type><radius>0.5</radius></shape></shapes></collision>",
                       6.0f, -0.5f);
        boss = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                     "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain,platform</mask>"
                     "<type>circle</type><radius>1.25</radius></shape></shapes></collision>"
                     "<health serial='2'><maxhealth>100</maxhealth></health><tunablevars serial='3'/>"
                     "<bosscommon serial='4'><standardattacks><attack><name>slam</name><weight>1</weight></attack>"
                     "</standardattacks></bosscommon><installballstatemachine serial='5'/><installballai serial='6'/>"
                     "<installballaitunablevars serial='7'/>",
                     0.0f, -1.25f);
        for (int i = 0; i < 10; ++i)
            physics.Step(kStep, 8, 3);
        ai = boss->GetComponent<KyInstallBallAiComponent>();
        ai->SetTarget(player->GetHandle());
    }

    KyEntity* player = nullptr;
    KyEntity* boss = nullptr;
    KyInstallBallAiComponent* ai = nullptr;
};

// One frame's thinking: the probes, then the decision that follows an idle.
void Decide(BallWorld& world)
{
    world.ai->SetBehavior(KyInstallBallAiComponent::kIdle);
    world.ai->Tick(kStep);
    world.ai->SetBehavior(KyInstallBallAiComponent::kIdle);
    world.ai->DecideAfterIdle();
}

struct CountHits
{
    bool OnHit(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)
    {
        ++hits;
        return true;
    }
    uint32_t hits = 0;
};

void BM_InstallBallBareRaysReference(benchmark::State& state)
{
    BallWorld world;
    const uint32_t before = world.ai->GetRayCasts();
    for (int i = 0; i < kDecisions; ++i)
        Decide(world);
    const uint32_t rays = world.ai->GetRayCasts() - before;
    CountHits counter;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (uint32_t i = 0; i < rays; ++i)
        {
            // Rays of the probes' lengths fanned ahead of the boss.
            KyCollisionQueryRayCast ray;
            ray.m_categoryFilter = 0x0007;
            ray.m_callback.Set<&CountHits::OnHit>(&counter);
            const float a = -1.5f + 3.0f * float(i % 8) / 8.0f;
            ray.RunQuery(Math::KyVector2(0.0f, -2.0f), Math::KyVector2(8.0f * std::cos(a), -2.0f + 8.0f * std::sin(a)));
        }
    benchmark::DoNotOptimize(counter.hits);
    KyBenchRatio::RecordReference("install ball decision", state, clock);
    state.counters["rays"] = double(rays) / kDecisions;
}
BENCHMARK(BM_InstallBallBareRaysReference);

void BM_InstallBallDecision500Fixtures(benchmark::State& state)
{
    BallWorld world;
    KyBenchRatio::LoopClock clock;
    const uint32_t before = world.ai->GetRayCasts();
    for (auto _ : state)
        for (int i = 0; i < kDecisions; ++i)
            Decide(world);
    KyBenchRatio::ReportRatio("install ball decision", state, clock);
    state.counters["rays"] = double(world.ai->GetRayCasts() - before) / double(state.iterations() * kDecisions);
}
BENCHMARK(BM_InstallBallDecision500Fixtures);
}  // namespace

