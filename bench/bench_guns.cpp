// One trigger pull of the widest player gun: four parallel shots, three
// spread shots, each with its double and triple extra (21 projectiles), beside
// the bare stream draws such a shot makes (the reference: what the shot's
// randomness costs without describing, building or creating anything). And a
// damaging beam frame through 8 targets with pierce 8, beside the raw physics
// sweep it runs. And the shooter information the armory builds before each
// firing, for a shooter standing on ground before a rise, beside the bare
// attack ray it casts to find that rise.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/core/KyRandomStream.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayer.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/physics/KyCollisionQuerySweepPath.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyBeamWeaponComponent.h"
#include "game/actors/KyCombat_local.h"  // the collision interface and physics manager
#include "game/actors/KyGun.h"
#include "game/actors/KyHealthComponent.h"
#include "game/data/KyProjectileData.h"
#include "game/actors/KyProjectileUtil.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "bench/KyBenchGamePhysics.h"  // after the physics headers it uses

namespace
{
// Answers "ArmoryGenerateRand" with its stream, as the armory does.
class BenchStream : public KyComponentBase
{
public:
    // The base constructor gets 0 because the shooter is built in code here, not parsed from an
    // element with a serial.
    BenchStream() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchstream"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // Other ids go on to the base class, so the component takes over only the stream request
        // and leaves all further messages with their usual handling.
        if (message.GetId() != KyShotRandom::GetStreamMessageId())
            return KyComponentBase::HandleMessage(message);
        // The answer carries the address of the member, so the component has to stay alive for as
        // long as the gun draws from the stream.
        KyShotRandom::SetAnswerStream(message, &m_stream);
        return kMsgResultHandled;
    }
    // Built from the same two constants as the stream in BM_ShotStreamDrawsRaw, so the shot and
    // its reference start from the same state.
    KyRandomStream m_stream{99u, 0u};
};

// One basic shot is 1 + 3 parallel plus 3 spread, so 7 shots; each brings a double and a triple
// extra, and 7 * 3 = 21. The raw draw loops and the projectiles_per_shot counter repeat these
// numbers by hand, so they have to change together with this gun.
KyGunData WidestGun()
{
    KyGunData gun;
    // The "armory" element in ShooterWorld names its gun by this id, so both strings must stay
    // equal.
    gun.id = "pistol";
    gun.firerate = KyFromToRange<float>{0.25f, 0.25f};
    // At 100 percent both extras come with every shot. A lower chance would make the projectile
    // count vary between iterations, and the fixed 21 would no longer describe the work.
    gun.doublebasicshotpct = 100.0f;
    gun.triplebasicshotpercent = 100.0f;
    // This counts the shots beyond the first one, so 3 here gives the four parallel shots.
    gun.basicShot.parallelExtrashot = 3;
    gun.basicShot.parallelDist = 0.2f;
    gun.basicShot.spreadExtrashot = 3;
    gun.basicShot.spreadAngle = 8.0f;
    KyProjectileData& p = gun.basicProjectile;
    p.speedMin = KyProjectileSpeedData(20.0f);
    p.speedMax = KyProjectileSpeedData(24.0f);
    // The inaccuracy of 2 each way and the damage from 2 to 4 are the ranges that the raw draws
    // use: RangeFloat(-2, 2) and RangeFloat(2, 4).
    p.inaccuracyUp = 2.0f;
    p.inaccuracyDown = 2.0f;
    p.critchance = 10.0f;
    p.damageMin = KyFromToRange<float>{2.0f, 2.0f};
    p.damageMax = KyFromToRange<float>{4.0f, 4.0f};
    p.life = 0.5f;
    return gun;
}

// Holds what a gun needs to fire outside the game: the entity table, the weapon data with its
// layers, and a shooter that answers the stream request. The members depend on each other, so
// setup and teardown both follow a fixed order.
struct GunWorld
{
    GunWorld()
    {
        // The table has to exist before the first KyEntity is made. Its 4096 places are ample,
        // because ClearShots empties the projectile layer after each pull of 21.
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        weapons = new KyCombatTest::Weapons(WidestGun());
        shooter = new KyEntity();
        stream = new BenchStream();
        shooter->AddComponent(stream);
        gun.SetOwner(shooter->GetHandle(), true);
        gun.SetGunData(WidestGun(), false);
        // The request names the same entity that owns the gun, which is the one carrying the
        // BenchStream.
        request.shooter = shooter->GetHandle();
        request.attackFlags = 64;
    }
    // Shots go first, while weapons still holds the layer they are found through. The shooter is
    // then released before weapons is deleted, and the entity manager goes last because the steps
    // before still use it.
    ~GunWorld()
    {
        ClearShots();
        shooter->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        delete weapons;
        KyEntityMgr::DestroyInstance();
    }
    // Destroys every projectile the shots put into the projectile layer.
    void ClearShots()
    {
        // The entities are gathered before any is destroyed, so the walk never asks a destroyed
        // node for its next sibling.
        std::vector<KyEntity*> shots;
        if (KyLayer* layer = weapons->layers.GetLayer(1))
            for (KyDisplayNodeObject* node = layer->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
                if (auto* entity = dynamic_cast<KyEntity*>(node))
                    shots.push_back(entity);
        for (KyEntity* entity : shots)
            entity->Destroy();
        // Destroy leaves entities pending; releasing them here keeps 21 more from piling up with
        // every iteration.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }

    KyCombatTest::Weapons* weapons = nullptr;
    KyEntity* shooter = nullptr;
    BenchStream* stream = nullptr;
    KyGun gun;
    KyGunFireContext request;
};

// The draws of one pull: per projectile speed, spread, critical roll and
// damage, plus the two extra rolls and the spread step's unused draw.
void BM_ShotStreamDrawsRaw(benchmark::State& state)
{
    KyRandomStream stream(99u, 0u);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        // 21 * 4 = 84 draws here, 7 * 2 = 14 for the extra rolls and 3 for the spread make 101
        // draws per iteration.
        for (int i = 0; i < 21; ++i)
        {
            sum += stream.NextUnit();
            sum += stream.RangeFloat(-2.0f, 2.0f);
            sum += stream.NextUnit();
            sum += stream.RangeFloat(2.0f, 4.0f);
        }
        // The two extra rolls are made per base shot, of which there are 7, and not per
        // projectile.
        for (int i = 0; i < 7; ++i)
            sum += stream.NextUnit() + stream.NextUnit();
        for (int i = 0; i < 3; ++i)
            sum += stream.RangeFloat(-2.0f, 2.0f);
        // Without a use of the sum the compiler could drop the draws altogether.
        benchmark::DoNotOptimize(sum);
    }
    // Stored under a name that BM_FireBasicShotWidest21 looks up. Benchmarks run in the order they
    // are registered, so this one has to stay above it.
    KyBenchRatio::RecordReference("shotdraws", state, clock);
}
BENCHMARK(BM_ShotStreamDrawsRaw);

void BM_FireBasicShotWidest21(benchmark::State& state)
{
    GunWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // No game time passes between iterations, so the cooldown of the last pull would never run
        // down by itself.
        world.gun.m_cooldown = 0.0f;
        benchmark::DoNotOptimize(world.gun.FireBasicShot(world.request));
        // The projectiles go again at once, so the time holds their whole life
        // outside flight: made, placed, and destroyed.
        world.ClearShots();
    }
    state.counters["projectiles_per_shot"] = 21;
    KyBenchRatio::ReportRatio("shotdraws", state, clock);
}
BENCHMARK(BM_FireBasicShotWidest21);

// A physics world with 8 live targets in a row along +x and a beam entity
// aimed through them.
struct BeamWorld
{
    // The physics manager is initialized and made known to KyCollisionInterface before the first
    // body is created, and the targets stand ready before the beam is aimed.
    BeamWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyPhysicsInitParams params;
        params.m_worldScale = 1.0f;
        physics.Initialize(params);
        KyCollisionInterface::SetPhysicsManager(&physics);
        for (int i = 0; i < 8; ++i)
        {
            auto* entity = new KyEntity();
            auto* health = new KyHealthComponent();
            // With 1 damage per hit against 1e9 health the targets outlast the run, so every frame
            // meets the same 8.
            health->SetMaxHealth(1e9f, true);
            entity->AddComponent(health);
            auto* collision = new KyCollisionInterface();
            collision->SetOwner(entity->GetHandle());
            KyPhysicsBodyDefinition body;
            // The centers run from x = 1.0 to 4.5. With radius 0.2 neighbors stay 0.1 apart, and
            // the last target ends at 4.7, well inside the beam's range of 8.
            body.m_position = Math::KyVector2(1.0f + 0.5f * float(i), 0.0f);
            collision->CreateCollisionBody(body);
            KyPhysicsShapeDefinition shape;
            shape.m_type = kPhysicsShapeCircle;
            shape.m_extents = Math::KyVector2(0.2f, 0.0f);
            // The beam's sweep mask and the raw query's category filter both contain 256; a target
            // in another category would drop out of one or both.
            shape.m_categoryBits = 256;
            collision->AddVolume(new KyCollisionVolume(kCollisionVolumeHit), 1, shape);
            interfaces.push_back(collision);
        }
        KyProjectileData data;
        // Range 8 and extent 0.1 repeat the raw query's path from 0 to 8 and its width of 0.1, so
        // both benchmarks sweep the same space.
        data.rangeMin = KyFromToRange<float>{8.0f, 8.0f};
        data.attackshape.extentx = data.attackshape.extenty = 0.1f;
        data.damageMin = data.damageMax = KyFromToRange<float>{1.0f, 1.0f};
        // As many as there are targets, so the pierce count does not end the beam before the last
        // one.
        data.pierce = 8;
        data.lossperhit = 0.1f;
        auto* entity = new KyEntity();
        beam = new KyBeamWeaponComponent();
        beam->SetProjectileData(data);
        beam->SetSweep(256 | 1, 0);
        beam->SetGraphic(96.0f, 0.0f);
        entity->AddComponent(beam);
        entity->InitializeComponents();
        beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), 0.0f);
    }
    // The collision interfaces are deleted while the physics manager is still set. The manager
    // itself is a member and so is destroyed only after this body has run.
    ~BeamWorld()
    {
        for (KyCollisionInterface* collision : interfaces)
            delete collision;
        KyCollisionInterface::ClearPhysicsManager();
        KyEntityMgr::DestroyInstance();
    }

    KyPhysicsManager physics;
    std::vector<KyCollisionInterface*> interfaces;
    KyBeamWeaponComponent* beam = nullptr;
};

struct SweepCounter
{
    int count = 0;
    bool OnSweep(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)
    {
        ++count;
        return true;
    }
};

void BM_BeamSweepRaw(benchmark::State& state)
{
    BeamWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        SweepCounter counter;
        KyCollisionQuerySweepPath query({0.0f, 0.0f}, {8.0f, 0.0f}, 0.1f);
        query.m_categoryFilter = 256 | 1;
        // The query calls back into the local counter, so the callback has to be bound before
        // RunQuery and the counter must outlive it.
        query.m_callback.Set<&SweepCounter::OnSweep>(&counter);
        query.RunQuery();
        benchmark::DoNotOptimize(counter.count);
    }
    KyBenchRatio::RecordReference("beamsweep", state, clock);
}
BENCHMARK(BM_BeamSweepRaw);

void BM_BeamFireFramePierce8Targets8(benchmark::State& state)
{
    BeamWorld world;
    KyBeamWeaponMessage::tBeamInfo info;
    info.direction = Math::KyVector2(1.0f, 0.0f);
    info.directionGiven = true;
    const KyEntityHandle handle = world.beam->GetEntityHandle();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The fire message is sent again before each update, so every measured frame is a firing
        // one.
        KyBeamWeaponMessage::Fire(handle, handle, info);
        world.beam->UpdateFrame();
    }
    KyBenchRatio::ReportRatio("beamsweep", state, clock);
}
BENCHMARK(BM_BeamFireFramePierce8Targets8);
// A shooter with an armory standing on a floor, a low block just ahead of it,
// all built from their "collision" and "armory" elements.
struct ShooterWorld
{
    // The height of the floor's upper surface. Gravity is +28 along y, so y grows downward and
    // smaller values lie higher.
    static constexpr float kFloorY = 10.0f;

    ShooterWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        // Build finds components by element name, so both names have to be registered before the
        // first call.
        KyComponentFactory::RegisterCreateFunction("collision", &KyComponentCollision::Create);
        KyComponentFactory::RegisterCreateFunction("armory", &KyArmoryComponent::Create);
        weapons = new KyCombatTest::Weapons(WidestGun());
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f));
        // Half height 1 around y = 11 puts the top of the floor at 10.
        Build(Block(20.0f, 1.0f), Math::KyVector2(0.0f, kFloorY + 1.0f));
        // The block covers x from 0.425 to 0.825 and y from 9 to 10, so a ray coming down 0.625
        // ahead of the shooter meets its top at 9.
        Build(Block(0.2f, 0.5f), Math::KyVector2(0.625f, kFloorY - 0.5f));
        shooter = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                        "<shapes><shape><primary>true</primary><category>playercollide</category>"
                        "<mask>terrain</mask><type>circle</type><radius>0.5</radius></shape>"
                        "<shape><volumetype>hit</volumetype><sensor>true</sensor><category>playerhitvolume</category>"
                        "<type>box</type><halfextent><x>0.4</x><y>0.5</y></halfextent></shape></shapes></collision>"
                        "<armory serial='2'><gun>pistol</gun></armory>",
                        Math::KyVector2(0.0f, kFloorY - 0.5f));
        auto* collision = shooter->GetComponent<KyComponentCollision>();
        // The flag is set before UpdateGravityScale, so that the update can take it into account.
        collision->m_characterMotion = true;
        collision->UpdateGravityScale();
        collision->SetStepTime(1.0f / 60.0f);
        armory = shooter->GetComponent<KyArmoryComponent>();
        // 30 steps of 1/60 give the shooter half a second to come to rest against floor and block
        // before anything is measured.
        for (int i = 0; i < 30; ++i)
        {
            physics.Step(1.0f / 60.0f, 16, 16);
            physics.FinishSteps();
        }
    }
    ~ShooterWorld()
    {
        // Handles are kept instead of pointers, so an entity that is already gone gives null and
        // is skipped.
        for (const KyEntityHandle& handle : entities)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        // The entities are released before the physics stops, because their bodies live in it.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyBenchGamePhysics::Stop(physics);
        delete weapons;
        KyComponentFactory::Shutdown();
        KyEntityMgr::DestroyInstance();
    }
    // Takes half extents, so Block(20, 1) is 40 wide and 2 high. It leaves the body element empty,
    // while the shooter's asks for a dynamic body.
    static std::string Block(float halfX, float halfY)
    {
        return "<collision serial='1'><body/><shapes><shape><category>terrain</category><type>box</type>"
               "<halfextent><x>" + std::to_string(halfX) + "</x><y>" + std::to_string(halfY) +
               "</y></halfextent></shape></shapes></collision>";
    }
    // Wraps the component elements in one root, since a document needs a single top element. The
    // position is set before the components are parsed and initialized, and the handle is noted
    // for the destructor.
    KyEntity* Build(const std::string& components, const Math::KyVector2& at)
    {
        tinyxml2::XMLDocument document;
        document.Parse(("<entity>" + components + "</entity>").c_str());
        auto* entity = new KyEntity();
        entity->SetPosition(at.x, at.y);
        KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), entity);
        entity->InitializeComponents();
        entities.push_back(entity->GetHandle());
        return entity;
    }

    KyCombatTest::Weapons* weapons = nullptr;
    KyPhysicsManager physics;
    std::vector<KyEntityHandle> entities;
    KyEntity* shooter = nullptr;
    KyArmoryComponent* armory = nullptr;
};

void BM_SlopeRayRaw(benchmark::State& state)
{
    ShooterWorld world;
    const KyEntityHandle handle = world.shooter->GetHandle();
    // Worked out once, since nothing steps the physics inside the loop and the shooter stays where
    // it is.
    const Math::KyVector2 at(world.shooter->GetPosition().x + 0.625f, world.shooter->GetPosition().y);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyQueryAttackRayCast ray;
        // The ray runs down from one unit above the shooter's height. For a shooter at y = 9.5
        // that is 8.5 to 9.5, which crosses the block's top at 9.
        ray.FindTargets(Math::KyVector2(at.x, at.y - 1.0f), at, 1 | 2 | 4, handle);
        benchmark::DoNotOptimize(ray.GetTargets().size());
    }
    KyBenchRatio::RecordReference("sloperay", state, clock);
}
BENCHMARK(BM_SlopeRayRaw);

void BM_ShooterInformationOnGround(benchmark::State& state)
{
    ShooterWorld world;
    KyGunFireContext context;
    world.armory->BuildFireContext(context);
    // Upward is negative y, so a movement that does not point up means the rise was not found. The
    // run then ends with an error and never times the cheaper case.
    if (context.movement.y >= 0.0f)
        state.SkipWithError("the shooter does not stand before the rise");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        world.armory->BuildFireContext(context);
        benchmark::DoNotOptimize(context.movement);
    }
    KyBenchRatio::ReportRatio("sloperay", state, clock);
}
BENCHMARK(BM_ShooterInformationOnGround);
}  // namespace
