// The per-frame and per-hit paths of combat, each beside the plain work it
// costs on top of: building 200 projectiles, plain and with statuses raised by
// a status bonus (beside 200 bare entities in the layer, and beside 200
// entities given the same components by hand), and the same in the game's
// setting (a physics world for their bodies, the game's component types for
// their palettes), a tick
// of 500 homing projectiles (beside turning 500 velocities in an array), one
// hit through damage application with damage numbers and gore (beside
// subtracting the damage from a float), a sweep past 32 fixtures and an area
// query over 32 targets (each beside the raw physics query they run; once over
// bare targets, once over agents with an enemy's components), and the
// rotation and perpendicular weaves of 500 projectiles (beside adding a sine
// across 500 velocities), and the own tick of 200 plain shots in flight
// (beside reading and writing back their bodies' velocities).
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyEngineHeap.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/physics/KyCollisionQuerySweepPath.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyComponentCollision.h"
#include "game/actors/KyAimAssistQuery.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyCombat_local.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/data/KyProjectileData.h"
#include "game/components/KyColorTintComponent.h"
#include "game/components/KyDissolveComponent.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/components/KyGraphicAdjustmentComponent.h"
#include "game/components/KyTriggerResponseComponent.h"
#include "game/components/KyTunableVariablesComponent.h"
#include "game/actors/KySoundEmitterComponent.h"
#include "tests/game/actors/KyCombatTestSupport.h"

namespace
{
constexpr float kDt = 1.0f / 60.0f;

// An entity manager, a physics world and a row of 32 live targets along +x,
// each a body with one hit circle and a health component, started as every
// entity of a level is before anything can hit it. As agents, each target
// also carries the other components an enemy's entity has (sound, tint,
// tunables, dissolve, graphic adjustment, trigger response, ephemeral), all
// initialised as a level starts its enemies.
struct CombatWorld
{
    explicit CombatWorld(bool agents = false)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_worldScale = 1.0f;
        physics.Initialize(params);
        KyCollisionInterface::SetPhysicsManager(&physics);
        for (int i = 0; i < 32; ++i)
        {
            auto* entity = new KyEntity();
            auto* health = new KyHealthComponent();
            health->SetMaxHealth(1e9f, true);
            entity->AddComponent(health);
            if (agents)
            {
                entity->AddComponent(new KySoundEmitterComponent());
                entity->AddComponent(new KyColorTintComponent());
                entity->AddComponent(new KyTunableVariablesComponent());
                entity->AddComponent(new KyDissolveComponent());
                entity->AddComponent(new KyGraphicAdjustmentComponent());
                entity->AddComponent(new KyTriggerResponseComponent());
                entity->AddComponent(new KyEphemeralComponent());
            }
            entity->InitializeComponents();
            auto* collision = new KyCollisionInterface();
            collision->SetOwner(entity->GetHandle());
            KyPhysicsBodyDefinition body;
            body.m_position = Math::KyVector2(0.5f + 0.25f * float(i), 0.0f);
            collision->CreateCollisionBody(body);
            KyPhysicsShapeDefinition shape;
            shape.m_type = kPhysicsShapeCircle;
            shape.m_extents = Math::KyVector2(0.1f, 0.0f);
            shape.m_categoryBits = 256;
            collision->AddVolume(new KyCollisionVolume(kCollisionVolumeHit), 1, shape);
            interfaces.push_back(collision);
            targets.push_back(entity->GetHandle());
        }
    }
    ~CombatWorld()
    {
        for (KyCollisionInterface* collision : interfaces)
            delete collision;
        KyCollisionInterface::ClearPhysicsManager();
        KyEntityMgr::DestroyInstance();
    }

    KyPhysicsManager physics;
    std::vector<KyCollisionInterface*> interfaces;
    std::vector<KyEntityHandle> targets;
};

// Destroys the entities and ends the frame as the game does: the destroyed
// entities are released and their subscriptions purged.
// Requests the engine heap served on every thread so far (0 where it does not serve global new).
uint64_t HeapAllocations()
{
    KyEngineHeap* heap = KyEngineHeap::PeekInstance();
    return heap != nullptr ? heap->GetAllocationCount() : 0;
}

void DestroyAll(std::vector<KyEntityHandle>& handles)
{
    for (const KyEntityHandle& handle : handles)
        if (KyEntity* entity = handle.Get())
            entity->Destroy();
    handles.clear();
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    KyEntityMgr::GetInstance()->PurgeSubscriptions();
}

struct CountingCallback
{
    int count = 0;
    bool OnRange(const KyEntityHandle&, b2Fixture*, const KyCollisionSweep&)
    {
        ++count;
        return true;
    }
    bool OnSweep(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)
    {
        ++count;
        return true;
    }
};

void RunBareSweep(benchmark::State& state, bool agents, const char* name)
{
    CombatWorld world(agents);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        CountingCallback counter;
        KyCollisionQuerySweepPath query({0.0f, 0.0f}, {9.0f, 0.0f}, 0.05f);
        query.m_callback.Set<&CountingCallback::OnSweep>(&counter);
        query.RunQuery();
        benchmark::DoNotOptimize(counter.count);
    }
    KyBenchRatio::RecordReference(name, state, clock);
}

void BM_SweepRaw(benchmark::State& state)
{
    RunBareSweep(state, false, "sweep");
}
BENCHMARK(BM_SweepRaw);

void RunHitSweep(benchmark::State& state, bool agents, const char* name)
{
    CombatWorld world(agents);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyHitSweepQuery query;
        query.m_extraHits = 40;
        query.Run({0.0f, 0.0f}, {9.0f, 0.0f}, 0.05f, 0, 0, KyEntityHandle());
        benchmark::DoNotOptimize(query.GetHits().size());
    }
    KyBenchRatio::ReportRatio(name, state, clock);
}

void BM_HitSweepQuery32(benchmark::State& state)
{
    RunHitSweep(state, false, "sweep");
}
BENCHMARK(BM_HitSweepQuery32);

// The bare circle query over the row of 32 targets: the reference of the
// area and aim-assist queries.
void RunBareRangeQuery(benchmark::State& state, const Math::KyVector2& centre, float radius, const char* name,
                       bool agents = false)
{
    CombatWorld world(agents);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        CountingCallback counter;
        KyCollisionQueryShapesInRange query(centre, radius);
        query.m_categoryFilter = 256;
        query.m_callback.Set<&CountingCallback::OnRange>(&counter);
        query.RunQuery();
        benchmark::DoNotOptimize(counter.count);
    }
    KyBenchRatio::RecordReference(name, state, clock);
}

void BM_AreaRaw(benchmark::State& state)
{
    RunBareRangeQuery(state, {4.5f, 0.0f}, 5.0f, "area");
}
BENCHMARK(BM_AreaRaw);

void RunAreaHitQuery(benchmark::State& state, bool agents, const char* name)
{
    CombatWorld world(agents);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyAreaHitQuery query;
        query.FindAllInRange({4.5f, 0.0f}, 5.0f, 256, 0, KyEntityHandle());
        benchmark::DoNotOptimize(query.GetCount());
    }
    KyBenchRatio::ReportRatio(name, state, clock);
}

void BM_AreaHitQuery32(benchmark::State& state)
{
    RunAreaHitQuery(state, false, "area");
}
BENCHMARK(BM_AreaHitQuery32);

// A gun's aim assistance: the bare circle query over the row of 32 targets,
// then the aim-assist query that scores every live one in a 10-degree cone.
void BM_AimRaw(benchmark::State& state)
{
    RunBareRangeQuery(state, {0.0f, 0.05f}, 9.0f, "aim");
}
BENCHMARK(BM_AimRaw);

void RunAimAssistQuery(benchmark::State& state, bool agents, const char* name)
{
    CombatWorld world(agents);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyAimAssistQuery query(0.0f, false, {0.0f, 0.05f}, 9.0f, 10.0f, 10.0f, 2.0f, 2.0f, false);
        query.Run(256);
        benchmark::DoNotOptimize(query.GetBestAngle());
    }
    KyBenchRatio::ReportRatio(name, state, clock);
}

void BM_AimAssistQuery32(benchmark::State& state)
{
    RunAimAssistQuery(state, false, "aim");
}
BENCHMARK(BM_AimAssistQuery32);

// The same three queries over 32 agents (targets with an enemy's components),
// each beside its bare physics query over the same agents: every target a
// query asks is offered the question through all its components.
void BM_SweepRawAgents(benchmark::State& state)
{
    RunBareSweep(state, true, "sweep_agents");
}
BENCHMARK(BM_SweepRawAgents);

void BM_HitSweepQuery32Agents(benchmark::State& state)
{
    RunHitSweep(state, true, "sweep_agents");
}
BENCHMARK(BM_HitSweepQuery32Agents);

void BM_AreaRawAgents(benchmark::State& state)
{
    RunBareRangeQuery(state, {4.5f, 0.0f}, 5.0f, "area_agents", true);
}
BENCHMARK(BM_AreaRawAgents);

void BM_AreaHitQuery32Agents(benchmark::State& state)
{
    RunAreaHitQuery(state, true, "area_agents");
}
BENCHMARK(BM_AreaHitQuery32Agents);

void BM_AimRawAgents(benchmark::State& state)
{
    RunBareRangeQuery(state, {0.0f, 0.05f}, 9.0f, "aim_agents", true);
}
BENCHMARK(BM_AimRawAgents);

void BM_AimAssistQuery32Agents(benchmark::State& state)
{
    RunAimAssistQuery(state, true, "aim_agents");
}
BENCHMARK(BM_AimAssistQuery32Agents);

void BM_DamageRaw(benchmark::State& state)
{
    float health = 1e9f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        health -= 1.0f;
        benchmark::DoNotOptimize(health);
    }
    KyBenchRatio::RecordReference("damage", state, clock);
}
BENCHMARK(BM_DamageRaw);

// One hit with numbers shown (a damage-number manager subscribed) and gore
// types set: the whole application path of a projectile's hit.
void BM_DamageApplication(benchmark::State& state)
{
    CombatWorld world;
    KyEntity* attacker = new KyEntity();
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = world.targets[0];
    info.attacker = attacker->GetHandle();
    info.sourceType = kDamageSourceBasicShot;
    info.damage = 1.0f;
    info.showDamageNumber = true;
    info.goreTypes = 1;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        KyDamageMessage::ApplyDamage(info);
    KyBenchRatio::ReportRatio("damage", state, clock);
}
BENCHMARK(BM_DamageApplication);

// Makes 200 entities per iteration, each given its components by addComponents,
// placed, added to the layer and initialised; records the loop as the named
// reference. In a world, the entities find a physics world (a collision
// component makes its body) and the game's component types, as in the game.
template <class AddComponents>
void MakeEntities200(benchmark::State& state, const char* reference, AddComponents addComponents,
                     bool inWorld = false)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
    std::optional<KyCombatTest::ShotWorld> world;
    if (inWorld)
        world.emplace();
    KyLayerManager layers;
    layers.CreateLayers(3);
    std::vector<KyEntityHandle> made;
    made.reserve(200);
    uint64_t allocations = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const uint64_t before = HeapAllocations();
        for (int i = 0; i < 200; ++i)
        {
            auto* entity = new KyEntity();
            addComponents(*entity);
            entity->SetPosition(float(i), 0.0f);
            layers.AddToLayer(1, entity, 32);
            entity->InitializeComponents();
            made.push_back(entity->GetHandle());
        }
        allocations += HeapAllocations() - before;
        state.PauseTiming();
        DestroyAll(made);
        if (world)
            world->physics.Step(kDt, 8, 3);
        state.ResumeTiming();
    }
    KyBenchRatio::RecordReference(reference, state, clock);
    state.counters["allocs_per_entity"] = double(allocations) / (200.0 * double(state.iterations()));
    world.reset();
    KyEntityMgr::DestroyInstance();
}

void BM_EntitiesRaw200(benchmark::State& state)
{
    MakeEntities200(state, "create", [](KyEntity&) {});
}
BENCHMARK(BM_EntitiesRaw200);

// The reference of making projectiles with their components: 200 entities
// each with the components a pistol shot is built from (collision with its
// body settings and shape, projectile, sound emitter, ephemeral), added to
// the layer and initialised, with no definition looked up or read.
void AddShotComponents(KyEntity& entity)
{
    auto* collision = new KyComponentCollision();
    KyCollisionBodyInfo body;
    body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagDynamic;
    collision->SetBodyInfo(body);
    entity.AddComponent(collision);
    auto* projectile = new KyProjectileComponent();
    projectile->SetMotion(Math::KyVector2(10.0f, 0.0f), 1.0f, false, 1.0f);
    entity.AddComponent(projectile);
    entity.AddComponent(new KySoundEmitterComponent());
    entity.AddComponent(new KyEphemeralComponent());
}

void BM_EntitiesWithComponentsRaw200(benchmark::State& state)
{
    MakeEntities200(state, "create_components", AddShotComponents);
}
BENCHMARK(BM_EntitiesWithComponentsRaw200);

// The same in the game's setting: each entity's collision makes its body (a
// circle) in a physics world, and the entity gets the palette the game's
// shots have from the game's component types.
void BM_EntitiesWithComponentsInWorld200(benchmark::State& state)
{
    MakeEntities200(
        state, "create_components_world",
        [](KyEntity& entity) {
            AddShotComponents(entity);
            KyCollisionShapeInfo shape;
            shape.m_shape.m_type = kPhysicsShapeCircle;
            shape.m_shape.m_extents = Math::KyVector2(0.05f, 0.0f);
            entity.GetComponent<KyComponentCollision>()->AddShapeInfo(shape);
            entity.AddComponent(KyComponentFactory::CreateComponent("palette"));
        },
        true);
}
BENCHMARK(BM_EntitiesWithComponentsInWorld200);

// A pistol's basic shot going right at 10 units a second.
KyProjectileUtil::tShotInfo PistolShot(float lifetime)
{
    KyProjectileUtil::tShotInfo shot;
    shot.weaponId = KyHash::Compute("pistol");
    shot.shotKind = 1;
    shot.lifetime = lifetime;
    shot.velocity = Math::KyVector2(10.0f, 0.0f);
    return shot;
}

// Makes 200 pistol shots per iteration through CreateProjectile; the pistol's
// shots carry the given statuses, and the shot raises their power by the
// given percent (as a gun with a status bonus does).
void CreateProjectiles200(benchmark::State& state, size_t statuses, float statusPowerPercent, bool inWorld = false)
{
    KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
    KyGunData gun;
    gun.id = "pistol";
    gun.basicProjectile.life = 1.0f;
    if (inWorld)
    {
        gun.basicProjectile.physicalshape.type = kPhysicsShapeCircle;
        gun.basicProjectile.physicalshape.extentx = 0.05f;
    }
    for (size_t i = 0; i < statuses; ++i)
    {
        KyApplyStatusEffect status;
        status.type = i % 2 == 0 ? "burn" : "slow";
        status.value = 2.0f;
        gun.basicProjectile.applystatus.push_back(status);
    }
    std::vector<KyEntityHandle> made;
    {
        KyCombatTest::Weapons weapons(gun);
        std::optional<KyCombatTest::ShotWorld> world;
        if (inWorld)
            world.emplace();
        KyProjectileUtil::tShotInfo shot = PistolShot(1.0f);
        shot.statusPowerPercent = statusPowerPercent;
        made.reserve(200);
        uint64_t allocations = 0;
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
        {
            const uint64_t before = HeapAllocations();
            for (int i = 0; i < 200; ++i)
            {
                shot.position = Math::KyVector2(float(i), 0.0f);
                made.push_back(KyProjectileUtil::CreateProjectile(shot, true));
            }
            allocations += HeapAllocations() - before;
            state.PauseTiming();
            DestroyAll(made);
            if (world)
                world->physics.Step(kDt, 8, 3);
            state.ResumeTiming();
        }
        KyBenchRatio::ReportRatio("create", state, clock);
        KyBenchRatio::ReportRatio(inWorld ? "create_components_world" : "create_components", state, clock,
                                  "vs_components");
        state.counters["allocs_per_entity"] = double(allocations) / (200.0 * double(state.iterations()));
    }
    KyEntityMgr::DestroyInstance();
}

void BM_CreateProjectile200(benchmark::State& state)
{
    CreateProjectiles200(state, 0, 0.0f);
}
BENCHMARK(BM_CreateProjectile200);

// The pistol's shots in the game's setting: each makes its body (a circle)
// in a physics world and its palette from the game's component types.
void BM_CreateProjectileInWorld200(benchmark::State& state)
{
    CreateProjectiles200(state, 0, 0.0f, true);
}
BENCHMARK(BM_CreateProjectileInWorld200);

// The same shots with two statuses each, their power raised by 25 percent.
void BM_CreateStatusProjectile200(benchmark::State& state)
{
    CreateProjectiles200(state, 2, 25.0f);
}
BENCHMARK(BM_CreateStatusProjectile200);

// The reference of the homing tick: 500 velocities turned toward a point.
void BM_TurnVelocitiesRaw500(benchmark::State& state)
{
    std::vector<Math::KyVector2> velocities(500, Math::KyVector2(10.0f, 0.0f));
    std::vector<Math::KyVector2> positions(500);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = Math::KyVector2(float(i % 25), float(i / 25));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < velocities.size(); ++i)
        {
            const float dx = 30.0f - positions[i].x;
            const float dy = 5.0f - positions[i].y;
            const float angle = std::atan2(dy, dx);
            velocities[i] = Math::KyVector2(std::cos(angle) * 10.0f, std::sin(angle) * 10.0f);
        }
        benchmark::DoNotOptimize(velocities.data());
    }
    KyBenchRatio::RecordReference("homing", state, clock);
}
BENCHMARK(BM_TurnVelocitiesRaw500);

// 500 homing projectiles (no bodies) over a frame: Tick and the flying
// PostTick step with a target search against the 32 targets of the world.
void BM_HomingTick500(benchmark::State& state)
{
    CombatWorld world;
    KyProjectileData data;
    data.homing.maxrange = 4.0f;
    data.homing.turnrate = 360.0f;
    data.homing.refreshtime = 0.5f;
    std::vector<KyProjectileComponent*> projectiles;
    for (int i = 0; i < 500; ++i)
    {
        auto* entity = new KyEntity();
        entity->SetPosition(float(i % 25) * 0.4f, float(i / 25) * 0.1f);
        auto* projectile = new KyProjectileComponent();
        projectile->SetMotion({10.0f, 0.0f}, 1e9f, false, 0.5f);
        projectile->SetFromDefinition(data);
        projectile->SetHitCategory(256, 0);
        entity->AddComponent(projectile);
        entity->InitializeComponents();
        projectiles.push_back(projectile);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyProjectileComponent* projectile : projectiles)
        {
            projectile->Tick(kDt);
            projectile->PostTickStep(kDt);
        }
    }
    KyBenchRatio::ReportRatio("homing", state, clock);
}
BENCHMARK(BM_HomingTick500);

// The reference of the weaves: a sine across each of 500 velocities.
void BM_SineAcrossRaw500(benchmark::State& state)
{
    std::vector<Math::KyVector2> velocities(500, Math::KyVector2(10.0f, 0.0f));
    std::vector<float> phases(500);
    for (size_t i = 0; i < phases.size(); ++i)
        phases[i] = float(i) * 0.01f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < velocities.size(); ++i)
        {
            const float s0 = std::sin(phases[i]);
            phases[i] += 6.2831853f * kDt;
            velocities[i].y += (std::sin(phases[i]) - s0) / kDt;
        }
        benchmark::DoNotOptimize(velocities.data());
    }
    KyBenchRatio::RecordReference("weave", state, clock);
}
BENCHMARK(BM_SineAcrossRaw500);

// 500 projectiles' rotation and perpendicular weaves over a tick: each adds
// its weave velocities for one step, easing in over its lerp frames.
void BM_WeaveAdvance500(benchmark::State& state)
{
    std::vector<KyProjectileComponent::tWaveMotion> rotations(500), perpendiculars(500);
    std::vector<Math::KyVector2> velocities(500, Math::KyVector2(10.0f, 0.0f));
    for (size_t i = 0; i < rotations.size(); ++i)
    {
        rotations[i].Set(false, KyProjectileUtil::MotionPhaseAngle(uint32_t(i % 5)), 0.5f, 0.5f, 0.1f, 6.0f);
        rotations[i].Start(i % 2 == 0);
        perpendiculars[i].Set(true, KyProjectileUtil::MotionPhaseAngle(uint32_t(i % 7)), 0.3f, 0.4f, 0.0f, 4.0f);
        perpendiculars[i].Start(i % 3 == 0);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < velocities.size(); ++i)
        {
            const Math::KyVector2 r = rotations[i].Advance(velocities[i], kDt);
            const Math::KyVector2 p = perpendiculars[i].Advance(velocities[i], kDt);
            velocities[i] = Math::KyVector2(10.0f + (r.x + p.x) * 1e-3f, (r.y + p.y) * 1e-3f);
        }
        benchmark::DoNotOptimize(velocities.data());
    }
    KyBenchRatio::ReportRatio("weave", state, clock);
}
BENCHMARK(BM_WeaveAdvance500);
}  // namespace

namespace
{
// Pistol shots in flight in the game's setting (each a body in a physics
// world), made once through CreateProjectile: 200 by default.
struct FlyingShots
{
    explicit FlyingShots(int count = 200)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(count < 2048 ? 4096 : 2 * count + 1024);
        gun.id = "pistol";
        gun.basicProjectile.life = 1.0f;
        gun.basicProjectile.physicalshape.type = kPhysicsShapeCircle;
        gun.basicProjectile.physicalshape.extentx = 0.05f;
        weapons.emplace(gun);
        world.emplace();
        KyProjectileUtil::tShotInfo shot = PistolShot(1e9f);
        for (int i = 0; i < count; ++i)
        {
            shot.position = Math::KyVector2(float(i % 20), float(i / 20));
            const KyEntityHandle handle = KyProjectileUtil::CreateProjectile(shot, false);
            KyEntity* entity = handle.Get();
            if (entity == nullptr)
                continue;
            handles.push_back(handle);
            projectiles.push_back(entity->GetComponent<KyProjectileComponent>());
            collisions.push_back(entity->GetComponent<KyComponentCollision>());
        }
    }
    ~FlyingShots()
    {
        DestroyAll(handles);
        world.reset();
        weapons.reset();
        KyEntityMgr::DestroyInstance();
    }

    KyGunData gun;
    std::optional<KyCombatTest::Weapons> weapons;
    std::optional<KyCombatTest::ShotWorld> world;
    std::vector<KyEntityHandle> handles;
    std::vector<KyProjectileComponent*> projectiles;
    std::vector<KyComponentCollision*> collisions;
};

// The reference of a shot's own tick: each body's velocity read and written
// back, the least a tick that steers a shot does.
void RunShotFlightRaw(benchmark::State& state, int count, const char* reference)
{
    FlyingShots shots(count);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyComponentCollision* collision : shots.collisions)
            if (collision != nullptr)
                collision->SetLinearVelocity(collision->GetLinearVelocity());
    }
    KyBenchRatio::RecordReference(reference, state, clock);
    state.counters["shots"] = double(shots.projectiles.size());
}

// The same plain shots' Tick and flying PostTick step over a frame (no
// weave, no homing, nothing touched): what every shot of a fight pays each
// tick besides the physics step.
void RunShotFlightTick(benchmark::State& state, int count, const char* reference)
{
    FlyingShots shots(count);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyProjectileComponent* projectile : shots.projectiles)
        {
            projectile->Tick(kDt);
            projectile->PostTickStep(kDt);
        }
    }
    KyBenchRatio::ReportRatio(reference, state, clock);
    state.counters["shots"] = double(shots.projectiles.size());
}

void BM_ShotFlightRaw200(benchmark::State& state) { RunShotFlightRaw(state, 200, "shot_flight"); }
BENCHMARK(BM_ShotFlightRaw200);
void BM_ShotFlightTick200(benchmark::State& state) { RunShotFlightTick(state, 200, "shot_flight"); }
BENCHMARK(BM_ShotFlightTick200);

// The same pair over 3000 shots, whose components (six megabytes) no longer
// fit the per-core cache: here a tick pays for every line of a shot it
// reads, so the ratio shows how few of each component's lines the two steps
// touch.
void BM_ShotFlightRaw3000(benchmark::State& state) { RunShotFlightRaw(state, 3000, "shot_flight_3000"); }
BENCHMARK(BM_ShotFlightRaw3000);
void BM_ShotFlightTick3000(benchmark::State& state) { RunShotFlightTick(state, 3000, "shot_flight_3000"); }
BENCHMARK(BM_ShotFlightTick3000);
}  // namespace
