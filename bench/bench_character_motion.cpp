// 100 characters walking on a level edge chain, one physics tick each
// iteration: the collision components' motion, contact classification and
// step sync around the manager's step, beside a raw Box2D world where the same
// circles on the same edges get a walking velocity set by hand (and, as a
// second reference, then find their ground from their contacts); and the same
// with a crowd of 400 walkers on one ground. Then riders:
// 50 spinning carriers with 4 riders each over one physics step, the riders'
// inherited motion down every chain beside the same bodies with no riding, and
// beside bare riders given their carrier's velocity by hand. The riders are no
// character-motion bodies: nothing takes back the velocity they inherit, so
// they gather speed tick by tick up to Box2D's largest move per step, and
// Box2D moves their proxies through its tree every step (the resting riders
// of the first reference cost it nothing).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <utility>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyLevelEdgeConnector.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyRayCastRequest.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "game/level/KyInheritMotionComponent.h"
#include "bench/KyBenchGamePhysics.h"  // after the physics headers it uses

namespace
{
// The walkers of the main benchmarks; the level has as many edges as walkers.
constexpr int kCharacters = 100;
// A crowd: the level's ground then holds four times the contact records.
constexpr int kCrowd = 400;
constexpr float kEdgeLength = 20.0f;
constexpr float kGroundY = 100.0f;
constexpr float kRadius = 4.0f;
constexpr float kWalkSpeed = 40.0f;
constexpr float kStep = 1.0f / 60.0f;
// Walkers turn round every this many ticks, so they stay on the chain.
constexpr int kTurnTicks = 240;

float CharacterX(int i) { return float(i) * 18.0f + 100.0f; }

// Floors above the ground, for the probes: the same chain of edges again this
// far above each floor below it, out of the walkers' reach.
constexpr float kFloorGap = 24.0f;
float FloorY(int floor) { return kGroundY - float(floor) * kFloorGap; }

struct CharacterWorld
{
    explicit CharacterWorld(int count = kCharacters, int floors = 1)
    {
        const int edges = count;
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(2 * count + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);

        // The level: one static entity holding a chain of one-sided edges.
        auto* level = new KyEntity();
        auto* ground = new KyComponentCollision();
        ground->SetSerial(1);
        ground->SetBodyInfo(KyCollisionBodyInfo());
        for (int f = 0; f < floors; ++f)
            for (int i = 0; i < edges; ++i)
            {
                KyCollisionShapeInfo edge;
                edge.m_shape.m_type = kPhysicsShapeEdge;
                const float x = float(i) * kEdgeLength;
                const float y = FloorY(f) - kGroundY;
                edge.m_shape.m_offset = Math::KyVector2(x, y);
                edge.m_shape.m_extents = Math::KyVector2(x + kEdgeLength, y);
                edge.m_shape.m_extraPoint1 = Math::KyVector2(x - kEdgeLength, y);
                edge.m_shape.m_extraPoint2 = Math::KyVector2(x + 2.0f * kEdgeLength, y);
                edge.m_shape.m_categoryBits = 0x0002;
                ground->AddShapeInfo(edge);
            }
        level->AddComponent(ground);
        level->SetPosition(0.0f, kGroundY);
        level->InitializeComponents();
        entities.push_back(level->GetHandle());
        KyLevelEdgeConnector connector;
        connector.ConnectAll();

        for (int i = 0; i < count; ++i)
        {
            auto* entity = new KyEntity();
            auto* collision = new KyComponentCollision();
            collision->SetSerial(1);
            KyCollisionBodyInfo body;
            body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagDynamic |
                           KyCollisionBodyInfo::kFlagFixedRotation;
            collision->SetBodyInfo(body);
            KyCollisionShapeInfo circle;
            circle.m_primary = true;
            circle.m_shape.m_type = kPhysicsShapeCircle;
            circle.m_shape.m_extents = Math::KyVector2(kRadius, 0.0f);
            circle.m_shape.m_categoryBits = 0x0010;
            circle.m_shape.m_maskBits = 0x0007;
            collision->AddShapeInfo(circle);
            entity->AddComponent(collision);
            entity->SetPosition(CharacterX(i), kGroundY - kRadius);
            entity->InitializeComponents();
            collision->m_characterMotion = true;
            collision->UpdateGravityScale();
            collision->SetStepTime(kStep);
            collision->SetMoveVelocity(Math::KyVector2(kWalkSpeed, 0.0f));
            characters.push_back(collision);
            entities.push_back(entity->GetHandle());
        }
    }
    ~CharacterWorld()
    {
        for (const KyEntityHandle& handle : entities)
        {
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        }
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyBenchGamePhysics::Stop(physics);
        KyEntityMgr::DestroyInstance();
    }
    void Tick(int tick)
    {
        if (tick % kTurnTicks == 0)
        {
            const float speed = (tick / kTurnTicks) % 2 == 0 ? kWalkSpeed : -kWalkSpeed;
            for (KyComponentCollision* character : characters)
                character->SetMoveVelocity(Math::KyVector2(speed, character->GetVerticalSpeed()));
        }
        physics.Step(kStep, 16, 16);
        physics.FinishSteps();
    }

    KyPhysicsManager physics;
    std::vector<KyComponentCollision*> characters;
    std::vector<KyEntityHandle> entities;
};

// The same bodies and edges on bare Box2D, walked by setting their velocity.
struct RawWorld
{
    explicit RawWorld(int count = kCharacters, int floors = 1) : world(b2Vec2(0.0f, 28.0f))
    {
        const int edges = count;
        world.SetAllowSleeping(false);
        world.SetAutoClearForces(false);
        b2BodyDef groundDef;
        groundDef.position.Set(0.0f, kGroundY);
        b2Body* ground = world.CreateBody(&groundDef);
        for (int f = 0; f < floors; ++f)
            for (int i = 0; i < edges; ++i)
            {
                const float x = float(i) * kEdgeLength;
                const float y = FloorY(f) - kGroundY;
                b2EdgeShape edge;
                edge.SetOneSided(b2Vec2(x - kEdgeLength, y), b2Vec2(x, y), b2Vec2(x + kEdgeLength, y),
                                 b2Vec2(x + 2.0f * kEdgeLength, y));
                ground->CreateFixture(&edge, 0.0f);
            }
        for (int i = 0; i < count; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.fixedRotation = true;
            def.gravityScale = 0.0f;
            def.position.Set(CharacterX(i), kGroundY - kRadius);
            b2Body* body = world.CreateBody(&def);
            b2CircleShape circle;
            circle.m_radius = kRadius;
            body->CreateFixture(&circle, 1.0f);
            bodies.push_back(body);
        }
    }
    void Tick(int tick)
    {
        const float speed = (tick / kTurnTicks) % 2 == 0 ? kWalkSpeed : -kWalkSpeed;
        for (b2Body* body : bodies)
            body->SetLinearVelocity(b2Vec2(speed, body->GetLinearVelocity().y + kStep * 28.0f));
        world.Step(kStep, 16, 16);
        world.Step(0.0f, 16, 16);
        world.ClearForces();
    }
    // What a walker on bare Box2D must still find after the step: whether it
    // stands on ground, from the normals of its touching contacts.
    int CountGrounded()
    {
        // cos(50 degrees): the game's ground angle; y grows downwards.
        constexpr float kGroundCos = 0.6428f;
        int grounded = 0;
        for (b2Body* body : bodies)
        {
            bool onGround = false;
            for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
            {
                b2Contact* contact = edge->contact;
                if (!contact->IsTouching() || !contact->IsEnabled())
                    continue;
                b2WorldManifold manifold;
                contact->GetWorldManifold(&manifold);
                // From the other body towards this one.
                const b2Vec2 n = contact->GetFixtureA()->GetBody() == body ? -manifold.normal : manifold.normal;
                onGround = onGround || n.y <= -kGroundCos;
            }
            grounded += onGround ? 1 : 0;
        }
        return grounded;
    }

    b2World world;
    std::vector<b2Body*> bodies;
};

// count bare bodies walked, timed as the reference of that name.
void RawWalk(benchmark::State& state, int count, const char* reference)
{
    RawWorld world(count);
    int tick = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(tick++);
    KyBenchRatio::RecordReference(reference, state, clock);
    state.SetItemsProcessed(state.iterations() * count);
}

// count game walkers, with their ratio to the reference of that name.
void GameWalk(benchmark::State& state, int count, const char* reference)
{
    CharacterWorld world(count);
    int tick = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(tick++);
    KyBenchRatio::ReportRatio(reference, state, clock);
    if (count == kCharacters)
        KyBenchRatio::ReportRatio("walk finding ground", state, clock, "vs_ground_finding");
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_RawBox2DWalk100Bodies(benchmark::State& state) { RawWalk(state, kCharacters, "walk"); }
BENCHMARK(BM_RawBox2DWalk100Bodies);

// The same walk, each body then finding its ground from its contacts: the
// least a bare Box2D walker does of what the game's contact classification
// does ("vs_ground_finding" of the game's walk).
void BM_RawBox2DWalkFindingGround100Bodies(benchmark::State& state)
{
    RawWorld world;
    int tick = 0;
    int grounded = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        world.Tick(tick++);
        grounded += world.CountGrounded();
    }
    KyBenchRatio::RecordReference("walk finding ground", state, clock);
    state.counters["grounded_share"] = double(grounded) / double(state.iterations() * kCharacters);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_RawBox2DWalkFindingGround100Bodies);

void BM_CharacterMotion100Walkers(benchmark::State& state) { GameWalk(state, kCharacters, "walk"); }
BENCHMARK(BM_CharacterMotion100Walkers);

// Ground probes (the collision component's ray probe, as a walker that lost
// its ground casts it) straight down from above the top of three floors
// through all of them, one per walker, passing over the walker's own body;
// beside the same rays on bare Box2D with a closest-hit callback (one-sided
// edges seen from their fixed front, the own body passed over). A probe
// keeps the nearest floor: the rest of the ray need not be tested.
constexpr int kProbeFloors = 3;

Math::KyVector2 ProbeStart(int i) { return Math::KyVector2(CharacterX(i), FloorY(kProbeFloors - 1) - 10.0f); }
Math::KyVector2 ProbeEnd(int i) { return Math::KyVector2(CharacterX(i), kGroundY + 10.0f); }

struct ClosestFloor : b2RayCastCallback
{
    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        if (f->GetBody() == own)
            return -1.0f;
        if (f->GetShape()->GetType() == b2Shape::e_edge)
        {
            const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
            const b2Transform& xf = f->GetBody()->GetTransform();
            const b2Vec2 a = b2Mul(xf, edge->m_vertex1);
            const b2Vec2 b = b2Mul(xf, edge->m_vertex2);
            if (b2Dot(b2Vec2(b.y - a.y, -(b.x - a.x)), ray) >= 0.0f)
                return -1.0f;
        }
        fixture = f;
        return fraction;
    }
    const b2Body* own = nullptr;
    b2Vec2 ray{0.0f, 0.0f};
    b2Fixture* fixture = nullptr;
};

// Every walker's probe once per iteration; cast(i) answers whether probe i
// hit. The reference records its time under "probes", the path reports its
// ratio to it.
template <class Cast>
void RunProbes(benchmark::State& state, bool reference, Cast cast)
{
    int hits = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        hits = 0;
        for (int i = 0; i < kCharacters; ++i)
            hits += cast(i) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    if (reference)
        KyBenchRatio::RecordReference("probes", state, clock);
    else
        KyBenchRatio::ReportRatio("probes", state, clock);
    state.counters["hits"] = double(hits);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

void BM_RawBox2DProbes100Through3Floors(benchmark::State& state)
{
    RawWorld world(kCharacters, kProbeFloors);
    RunProbes(state, true, [&world](int i) {
        const Math::KyVector2 from = ProbeStart(i);
        const Math::KyVector2 to = ProbeEnd(i);
        ClosestFloor closest;
        closest.own = world.bodies[size_t(i)];
        closest.ray = b2Vec2(to.x - from.x, to.y - from.y);
        world.world.RayCast(&closest, b2Vec2(from.x, from.y), b2Vec2(to.x, to.y));
        return closest.fixture != nullptr;
    });
}
BENCHMARK(BM_RawBox2DProbes100Through3Floors);

void BM_GroundProbes100Through3Floors(benchmark::State& state)
{
    CharacterWorld world(kCharacters, kProbeFloors);
    RunProbes(state, false, [&world](int i) {
        KyRayCastRequest probe;
        probe.AddIgnoredBody(world.characters[size_t(i)]->GetInterface().GetBody());
        return probe.Cast(0, 0, ProbeStart(i), ProbeEnd(i));
    });
}
BENCHMARK(BM_GroundProbes100Through3Floors);

// The crowd on one long ground: the cost per walker should stay that of the
// hundred (the ground's records are searched by index, not walked).
void BM_RawBox2DWalk400Bodies(benchmark::State& state) { RawWalk(state, kCrowd, "walk 400"); }
BENCHMARK(BM_RawBox2DWalk400Bodies);
void BM_CharacterMotion400Walkers(benchmark::State& state) { GameWalk(state, kCrowd, "walk 400"); }
BENCHMARK(BM_CharacterMotion400Walkers);
}  // namespace

namespace riding
{
constexpr int kCarriers = 50;
constexpr int kRiders = 4;
constexpr float kStep = 1.0f / 60.0f;

struct RidingWorld
{
    explicit RidingWorld(bool riding)
    {
        // Riders of each carrier, for the reference that moves them by hand.
        b2Body* carrierBody = nullptr;
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 0.0f));
        for (int c = 0; c < kCarriers; ++c)
        {
            KyEntity* carrier = Body(float(c) * 20.0f, 0.0f, riding ? KyInheritMotionComponent::kRoleCarrier : -1);
            carrier->GetComponent<KyComponentCollision>()->SetAngularVelocity(0.5f);
            carrier->GetComponent<KyComponentCollision>()->SetLinearVelocity(1.0f, 0.0f);
            carrierBody = carrier->GetComponent<KyComponentCollision>()->GetInterface().GetBody();
            for (int r = 0; r < kRiders; ++r)
            {
                KyEntity* rider =
                    Body(float(c) * 20.0f + float(r) * 2.0f - 3.0f, -3.0f, riding ? KyInheritMotionComponent::kRoleTraveler : -1);
                pairs.emplace_back(rider->GetComponent<KyComponentCollision>()->GetInterface().GetBody(), carrierBody);
                if (!riding)
                    continue;
                const KyEntityHandle handle = carrier->GetHandle();
                KyEntityMessage message(0u);
                KyEntityMgr::GetInstance()->SendMsg(rider->GetHandle(),
                                                    KyInheritMotionMessage::MakeSetCarrier(message, &handle));
            }
        }
    }
    ~RidingWorld()
    {
        for (const KyEntityHandle& handle : entities)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyBenchGamePhysics::Stop(physics);
        KyEntityMgr::DestroyInstance();
    }
    KyEntity* Body(float x, float y, int32_t role)
    {
        auto* entity = new KyEntity();
        auto* collision = new KyComponentCollision();
        collision->SetSerial(1);
        KyCollisionBodyInfo body;
        body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagDynamic;
        collision->SetBodyInfo(body);
        KyCollisionShapeInfo circle;
        circle.m_primary = true;
        circle.m_shape.m_type = kPhysicsShapeCircle;
        circle.m_shape.m_extents = Math::KyVector2(0.5f, 0.0f);
        circle.m_shape.m_categoryBits = 0x0010;
        circle.m_shape.m_maskBits = 0;
        collision->AddShapeInfo(circle);
        entity->AddComponent(collision);
        if (role >= 0)
        {
            auto* motion = new KyInheritMotionComponent();
            motion->SetRole(role);
            entity->AddComponent(motion);
        }
        entity->SetPosition(x, y);
        entity->InitializeComponents();
        entities.push_back(entity->GetHandle());
        return entity;
    }
    void Tick(bool riding)
    {
        if (riding)
            KyInheritMotionMessage::UpdateTravelerMovement();
        physics.Step(kStep, 8, 8);
        physics.FinishSteps();
    }
    // Each rider adds its carrier's velocity at its centre, as a traveller
    // adds the velocity its carrier hands down.
    void TickMovingRidersByHand()
    {
        for (const auto& [rider, carrier] : pairs)
            rider->SetLinearVelocity(rider->GetLinearVelocity() +
                                     carrier->GetLinearVelocityFromWorldPoint(rider->GetWorldCenter()));
        physics.Step(kStep, 8, 8);
        physics.FinishSteps();
    }
    // The mean speed of the riders (physics units per second).
    double MeanRiderSpeed() const
    {
        double sum = 0.0;
        for (const auto& pair : pairs)
            sum += double(pair.first->GetLinearVelocity().Length());
        return pairs.empty() ? 0.0 : sum / double(pairs.size());
    }

    KyPhysicsManager physics;
    std::vector<KyEntityHandle> entities;
    std::vector<std::pair<b2Body*, b2Body*>> pairs;  // rider, carrier
};

void BM_PhysicsStep250BodiesNoRiding(benchmark::State& state)
{
    RidingWorld world(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(false);
    KyBenchRatio::RecordReference("step", state, clock);
    state.SetItemsProcessed(state.iterations() * kCarriers * (kRiders + 1));
}
BENCHMARK(BM_PhysicsStep250BodiesNoRiding);

// The riders moved as riding moves them, by hand on the bare bodies: the
// physics step's own share of riding ("vs_moved_by_hand" of the riding).
void BM_PhysicsStep250BodiesRidersMovedByHand(benchmark::State& state)
{
    RidingWorld world(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.TickMovingRidersByHand();
    KyBenchRatio::RecordReference("step moving riders by hand", state, clock);
    state.counters["rider_speed"] = world.MeanRiderSpeed();
    state.SetItemsProcessed(state.iterations() * kCarriers * (kRiders + 1));
}
BENCHMARK(BM_PhysicsStep250BodiesRidersMovedByHand);

void BM_InheritMotion50CarriersOf4(benchmark::State& state)
{
    RidingWorld world(true);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(true);
    KyBenchRatio::ReportRatio("step", state, clock);
    KyBenchRatio::ReportRatio("step moving riders by hand", state, clock, "vs_moved_by_hand");
    state.counters["rider_speed"] = world.MeanRiderSpeed();
    state.SetItemsProcessed(state.iterations() * kCarriers * (kRiders + 1));
}
BENCHMARK(BM_InheritMotion50CarriersOf4);
}  // namespace riding
