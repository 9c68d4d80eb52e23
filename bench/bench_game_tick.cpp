// The game manager's tick with no level and the physics catch-up of a long
// frame, each beside the bare work it wraps.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"
#include "game/flow/KyGameManager.h"

namespace
{
constexpr float kTickSeconds = 1.0f / 60.0f;

// A world of 64 boxes resting on a floor, as the catch-up steps it.
void FillBenchWorld(b2World* world)
{
    b2BodyDef floorDef;
    b2Body* floor = world->CreateBody(&floorDef);
    b2PolygonShape floorShape;
    floorShape.SetAsBox(50.0f, 0.5f, b2Vec2(0.0f, 10.0f), 0.0f);
    floor->CreateFixture(&floorShape, 0.0f);
    for (int i = 0; i < 64; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(float(i % 16) - 8.0f, 8.0f - float(i / 16));
        b2Body* box = world->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(0.4f, 0.4f);
        box->CreateFixture(&shape, 1.0f);
    }
}

// Reference: 60 Box2D steps of the same world called directly.
void BM_WorldSixtySteps(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, 28.0f));
    world.SetAllowSleeping(false);  // as the game's world
    FillBenchWorld(&world);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < 60; ++i)
            world.Step(kTickSeconds, 16, 16);
    KyBenchRatio::RecordReference("catchup", state, clock);
}
BENCHMARK(BM_WorldSixtySteps);

// A three-second frame through the game's step clock: cut to one second,
// sixty fixed steps and one finish.
void BM_PhysicsCatchUpOfALongFrame(benchmark::State& state)
{
    KyPhysicsManager physics;
    KyPhysicsInitParams params;
    params.m_gravity = Math::KyVector2(0.0f, 28.0f);
    params.m_worldScale = 1.0f;
    params.m_sleepMode = 1;
    physics.Initialize(params);
    FillBenchWorld(physics.GetWorld());
    KyPhysicsStepAccumulator clock;
    int32_t steps = 0;
    KyBenchRatio::LoopClock loop;
    for (auto _ : state)
        steps = clock.Advance(&physics, 3.0f);
    state.counters["steps"] = steps;
    KyBenchRatio::ReportRatio("catchup", state, loop);
    physics.Shutdown();
}
BENCHMARK(BM_PhysicsCatchUpOfALongFrame);

// Reference: what a tick's entity frame costs alone (the pending entities,
// the subscriptions and the posted messages of an idle game).
void BM_EntityFrameAlone(benchmark::State& state)
{
    KyEntityMgr::DestroyInstance();
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(KyGameManager::kEntityTableSlots);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        entities->ReleasePendingEntities();
        entities->PurgeSubscriptions();
        entities->ProcessPostedMsgs();
    }
    KyBenchRatio::RecordReference("tick", state, clock);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_EntityFrameAlone);

// One game tick of the whole game without a level, window or renderer: the
// state stack (the start-up state waiting on its first step), the users and
// session, the menus, the layers, physics and the entity frame.
void BM_GameTickWithoutALevel(benchmark::State& state)
{
    KyEntityMgr::DestroyInstance();
    KyGameManager::OnInit();
    KyGameManager::OnTick(kTickSeconds);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        KyGameManager::OnTick(kTickSeconds);
    KyBenchRatio::ReportRatio("tick", state, clock);
    KyGameManager::OnShutdown();
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_GameTickWithoutALevel);
}  // namespace
