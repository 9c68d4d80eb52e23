// The step's sync of 300 bodies with their entities, a third of them moving
// and the rest at rest (as coins lying about and agents standing), each
// entity with three nodes under it whose world positions are read after the
// step (as drawing and the game's logic read them): one physics step per
// iteration. The reference writes every body's position back into its
// entity, moved or not (as the sync did before it passed the bodies at rest
// by), so that every entity's subtree computes its transforms again.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyPhysicsManager.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
constexpr int kBodies = 300;
constexpr int kNodesPerEntity = 3;
constexpr float kStep = 1.0f / 60.0f;

struct SyncWorld : KyBenchEntityWorld
{
    SyncWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(kBodies + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 0);
        KyComponentFactory::RegisterCreateFunction("collision", &KyComponentCollision::Create);
        KyComponentFactory::RegisterCloneFunction("collision", &KyComponentCollision::Clone);
        for (int i = 0; i < kBodies; ++i)
        {
            // Apart from each other: no contacts, the sync alone.
            KyEntity* entity = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                     "</body><shapes><shape><primary>true</primary><type>circle</type>"
                                     "<radius>0.4</radius></shape></shapes></collision>",
                                     float(i % 30) * 4.0f, float(i / 30) * -4.0f);
            KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>();
            collision->GetInterface().SetGravityScale(0.0f);
            if (i % 3 == 0)
                collision->SetLinearVelocity(Math::KyVector2(0.5f, 0.0f));
            for (int n = 0; n < kNodesPerEntity; ++n)
            {
                KySmartPointer<KyDisplayNodeObject> node(new KyDisplayNodeObject());
                node->SetPosition(float(n), -1.0f);
                entity->AddChild(node.Get(), n);
                nodes.push_back(node);
            }
            bodies.push_back(entity);
        }
    }

    void Tick(bool rewriteEvery)
    {
        physics.Step(kStep, 16, 16);
        if (rewriteEvery)
        {
            for (KyEntity* entity : bodies)
                entity->SetPosition(entity->GetPosition().x, entity->GetPosition().y);
        }
        float sum = 0.0f;
        for (const KySmartPointer<KyDisplayNodeObject>& node : nodes)
            sum += node->GetWorldPosition().x;
        benchmark::DoNotOptimize(sum);
    }

    std::vector<KyEntity*> bodies;
    std::vector<KySmartPointer<KyDisplayNodeObject>> nodes;
};

void BM_StepSyncRewritingEveryBody300(benchmark::State& state)
{
    SyncWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(true);
    KyBenchRatio::RecordReference("step_sync", state, clock);
}
BENCHMARK(BM_StepSyncRewritingEveryBody300);

void BM_StepSync300OneThirdMoving(benchmark::State& state)
{
    SyncWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(false);
    KyBenchRatio::ReportRatio("step_sync", state, clock);
}
BENCHMARK(BM_StepSync300OneThirdMoving);
}  // namespace
