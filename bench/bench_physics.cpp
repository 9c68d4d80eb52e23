// The physics world stepped once per tick with 500 bodies, and 1,000 simple
// ray casts per tick, each beside the same work on a bare Box2D world.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"
#include "engine/physics/KyPhysicsManager.h"

namespace
{
constexpr int kBodies = 500;
constexpr int kRays = 1000;
constexpr float kStep = 1.0f / 60.0f;

// A manager as the game sets it up, with a ground of edges and kBodies
// circles stacked above it (when asked).
struct ManagedWorld
{
    explicit ManagedWorld(bool withBodies)
    {
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_sleepMode = 1;
        physics.Initialize(params);
        physics.RegisterContactListener(new KyGameCollisionContactListener(), true);
        physics.SetStepWorldListener(new KyGameCollisionStepWorldListener());
        KyCollisionInterface::SetPhysicsManager(&physics);
        b2Body* ground = physics.GetTerrainBody();
        for (int i = 0; i < 50; ++i)
        {
            KyPhysicsShapeDefinition edge;
            edge.m_type = kPhysicsShapeEdge;
            edge.m_offset = Math::KyVector2(float(i) * 20.0f - 500.0f, 100.0f);
            edge.m_extents = Math::KyVector2(float(i + 1) * 20.0f - 500.0f, 100.0f);
            physics.AddFixtureByDefinition(edge, ground);
        }
        if (!withBodies)
            return;
        for (int i = 0; i < kBodies; ++i)
        {
            KyPhysicsBodyDefinition body;
            body.m_position = Math::KyVector2(float(i % 50) * 18.0f - 450.0f, 90.0f - float(i / 50) * 10.0f);
            body.m_flags = KyPhysicsBodyDefinition::kFlagActive | KyPhysicsBodyDefinition::kFlagDynamic;
            KyPhysicsShapeDefinition circle;
            circle.m_type = kPhysicsShapeCircle;
            circle.m_extents = Math::KyVector2(4.0f, 0.0f);
            physics.AddFixtureByDefinition(circle, physics.CreateBody(body));
        }
    }
    ~ManagedWorld()
    {
        KyCollisionInterface::ClearPhysicsManager();
        physics.Shutdown();
        KyEntityMgr::DestroyInstance();
    }
    KyPhysicsManager physics;
};

// The same world on bare Box2D.
struct RawWorld
{
    explicit RawWorld(bool withBodies) : world(b2Vec2(0.0f, 28.0f))
    {
        world.SetAllowSleeping(false);
        world.SetAutoClearForces(false);
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        for (int i = 0; i < 50; ++i)
        {
            b2EdgeShape edge;
            edge.SetTwoSided(b2Vec2(float(i) * 20.0f - 500.0f, 100.0f), b2Vec2(float(i + 1) * 20.0f - 500.0f, 100.0f));
            ground->CreateFixture(&edge, 0.0f);
        }
        if (!withBodies)
            return;
        for (int i = 0; i < kBodies; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position = b2Vec2(float(i % 50) * 18.0f - 450.0f, 90.0f - float(i / 50) * 10.0f);
            b2CircleShape circle;
            circle.m_radius = 4.0f;
            world.CreateBody(&def)->CreateFixture(&circle, 1.0f);
        }
    }
    b2World world;
};

void BM_PhysicsManagerStep500Bodies(benchmark::State& state)
{
    ManagedWorld world(true);
    for (auto _ : state)
    {
        world.physics.Step(kStep, 16, 16);
        world.physics.FinishSteps();
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_PhysicsManagerStep500Bodies);

void BM_RawBox2DStep500Bodies(benchmark::State& state)
{
    RawWorld world(true);
    for (auto _ : state)
    {
        // The manager's step: the solving step and the contact update.
        world.world.Step(kStep, 16, 16);
        world.world.Step(0.0f, 16, 16);
        world.world.ClearForces();
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_RawBox2DStep500Bodies);

void BM_SimpleRayCasts1000(benchmark::State& state)
{
    ManagedWorld world(false);
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult result;
            const float x = float(i % 900) - 450.0f;
            hits += KyGameCollisionSimpleRayCast::Cast(result, Math::KyVector2(x, -400.0f), Math::KyVector2(x, 400.0f),
                                                       1, true, true);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_SimpleRayCasts1000);

struct ClosestHit : b2RayCastCallback
{
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2&, float fraction) override
    {
        fixture = f;
        point = p;
        return fraction;
    }
    b2Fixture* fixture = nullptr;
    b2Vec2 point{0.0f, 0.0f};
};

void BM_RawBox2DRayCasts1000(benchmark::State& state)
{
    RawWorld world(false);
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            ClosestHit callback;
            const float x = float(i % 900) - 450.0f;
            world.world.RayCast(&callback, b2Vec2(x, -400.0f), b2Vec2(x, 400.0f));
            hits += callback.fixture != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_RawBox2DRayCasts1000);
}  // namespace
