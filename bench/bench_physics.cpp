// The physics world stepped once per tick with 500 bodies, 1,000 simple ray
// casts per tick (to the ground, and static-only down through the bodies),
// and 1,000 area queries per tick (circles in range, swept
// circles), each beside the same work on a bare Box2D world; and eyesight on a
// level of 500 edges: 50 characters (each with its own body, which its eye
// passes over) each casting their two sample rays per tick (random fan
// angles, closest-point normals, the facing filter and the ring writes),
// beside the same 100 rays (drawn from the same streams) on bare Box2D, with
// the same bodies, and a closest-hit callback that applies the eye's
// filters. The bare references ask the same filters as the game's queries (after Box2D's shape
// cast, as its callbacks allow) and take the same normals: an edge's fixed
// front from its vertex order, which the one-sided casts and the eye's facing
// test need, where Box2D's normal faces the ray.
#include <benchmark/benchmark.h>
#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <tinyxml2.h>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyRandomStream.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/physics/KyCollisionQuerySweepPath.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/actors/KyEnemyCommonComponent.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyEyeSightComponent.h"

namespace
{
constexpr int kBodies = 500;
constexpr int kRays = 1000;
constexpr int kQueries = 1000;
constexpr float kQueryRange = 12.0f;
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
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        world.physics.Step(kStep, 16, 16);
        world.physics.FinishSteps();
    }
    KyBenchRatio::ReportRatio("step", state, clock);
    state.SetItemsProcessed(state.iterations() * kBodies);
}

void BM_RawBox2DStep500Bodies(benchmark::State& state)
{
    RawWorld world(true);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The manager's step: the solving step and the contact update.
        world.world.Step(kStep, 16, 16);
        world.world.Step(0.0f, 16, 16);
        world.world.ClearForces();
    }
    KyBenchRatio::RecordReference("step", state, clock);
    state.SetItemsProcessed(state.iterations() * kBodies);
}

// kRays vertical simple casts across the world per iteration.
void SimpleCasts(benchmark::State& state, bool withBodies, uint16_t category, bool oneSided, const char* reference)
{
    ManagedWorld world(withBodies);
    KyBenchRatio::LoopClock clock;
    int lastHits = 0;
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult result;
            const float x = float(i % 900) - 450.0f;
            hits += KyGameCollisionSimpleRayCast::Cast(result, Math::KyVector2(x, -400.0f), Math::KyVector2(x, 400.0f),
                                                       category, true, oneSided);
        }
        benchmark::DoNotOptimize(hits);
        lastHits = hits;
    }
    KyBenchRatio::ReportRatio(reference, state, clock);
    // The same count beside the reference's: both find the same surfaces.
    state.counters["hits"] = double(lastHits);
    state.SetItemsProcessed(state.iterations() * kRays);
}

// The closest hit with the simple cast's filters and normal, asked after
// Box2D's shape cast as bare Box2D allows: the category, static bodies only,
// an edge's normal from its vertex order (its fixed front, as the game needs
// it, where Box2D's faces the ray), and one-sided (a surface seen from behind
// is passed over).
struct ClosestHit : b2RayCastCallback
{
    ClosestHit(uint16_t category, bool staticOnly, bool oneSided, const b2Vec2& ray)
        : m_category(category), m_staticOnly(staticOnly), m_oneSided(oneSided), m_ray(ray)
    {
    }
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fraction) override
    {
        if (m_category != 0 && (f->GetFilterData().categoryBits & m_category) == 0)
            return -1.0f;
        if (m_staticOnly && f->GetBody()->GetType() != b2_staticBody)
            return -1.0f;
        b2Vec2 front = n;
        if (f->GetShape()->GetType() == b2Shape::e_edge)
        {
            const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
            const b2Transform& xf = f->GetBody()->GetTransform();
            const b2Vec2 a = b2Mul(xf, edge->m_vertex1);
            const b2Vec2 b = b2Mul(xf, edge->m_vertex2);
            front = b2Vec2(b.y - a.y, -(b.x - a.x));
        }
        if (m_oneSided && b2Dot(front, m_ray) >= 0.0f)
            return -1.0f;
        fixture = f;
        point = p;
        normal = front;
        return fraction;
    }
    uint16_t m_category;
    bool m_staticOnly;
    bool m_oneSided;
    b2Vec2 m_ray;
    b2Fixture* fixture = nullptr;
    b2Vec2 point{0.0f, 0.0f};
    b2Vec2 normal{0.0f, 0.0f};
};

// The same casts on bare Box2D, with the same filters as the simple casts.
void RawCasts(benchmark::State& state, bool withBodies, uint16_t category, bool oneSided, const char* reference)
{
    RawWorld world(withBodies);
    KyBenchRatio::LoopClock clock;
    int lastHits = 0;
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            ClosestHit callback(category, true, oneSided, b2Vec2(0.0f, 800.0f));
            const float x = float(i % 900) - 450.0f;
            world.world.RayCast(&callback, b2Vec2(x, -400.0f), b2Vec2(x, 400.0f));
            hits += callback.fixture != nullptr;
        }
        benchmark::DoNotOptimize(hits);
        lastHits = hits;
    }
    KyBenchRatio::RecordReference(reference, state, clock);
    state.counters["hits"] = double(lastHits);
    state.SetItemsProcessed(state.iterations() * kRays);
}

void BM_SimpleRayCasts1000(benchmark::State& state) { SimpleCasts(state, false, 1, true, "ray casts"); }
void BM_RawBox2DRayCasts1000(benchmark::State& state) { RawCasts(state, false, 1, true, "ray casts"); }

// Static-only casts down through the stacked circles of the world with bodies
// to the ground below them: the filter refuses each circle before its shape is
// cast. The reference is bare Box2D with the same test in its callback.
void BM_SimpleStaticRayCastsThroughBodies1000(benchmark::State& state)
{
    SimpleCasts(state, true, 0, false, "static ray casts");
}
void BM_RawBox2DStaticRayCastsThroughBodies1000(benchmark::State& state)
{
    RawCasts(state, true, 0, false, "static ray casts");
}

// Where the area queries look: kBodies static circles of radius 4 in a grid,
// each behind a collision interface as gameplay entities have them.
Math::KyVector2 GridPosition(int i) { return Math::KyVector2(float(i % 25) * 20.0f, float(i / 25) * 20.0f); }
Math::KyVector2 QueryCentre(int i) { return Math::KyVector2(float((i * 37) % 500), float((i * 53) % 400)); }

struct QueryWorld : ManagedWorld
{
    QueryWorld() : ManagedWorld(false)
    {
        for (int i = 0; i < kBodies; ++i)
        {
            auto collision = std::make_unique<KyCollisionInterface>();
            KyPhysicsBodyDefinition body;
            body.m_position = GridPosition(i);
            collision->CreateCollisionBody(body);
            KyPhysicsShapeDefinition circle;
            circle.m_type = kPhysicsShapeCircle;
            circle.m_extents = Math::KyVector2(4.0f, 0.0f);
            collision->AddVolume(new KyCollisionVolume(), 1, circle);
            interfaces.push_back(std::move(collision));
        }
    }
    ~QueryWorld()
    {
        for (auto& collision : interfaces)
            collision->ReleaseBody();
    }
    std::vector<std::unique_ptr<KyCollisionInterface>> interfaces;
};

// The same circles on bare Box2D, beside the same ground of edges as the
// managed world has.
struct RawQueryWorld : RawWorld
{
    RawQueryWorld() : RawWorld(false)
    {
        for (int i = 0; i < kBodies; ++i)
        {
            b2BodyDef def;
            def.position = b2Vec2(GridPosition(i).x, GridPosition(i).y);
            b2CircleShape circle;
            circle.m_radius = 4.0f;
            world.CreateBody(&def)->CreateFixture(&circle, 0.0f);
        }
    }
};

struct CountInRange
{
    bool OnShape(const KyEntityHandle&, b2Fixture*, const KyCollisionSweep&)
    {
        ++count;
        return true;
    }
    int count = 0;
};

void BM_ShapesInRangeQueries1000(benchmark::State& state)
{
    QueryWorld world;
    CountInRange counter;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
        {
            KyCollisionQueryShapesInRange query(QueryCentre(i), kQueryRange);
            query.m_callback.Set<&CountInRange::OnShape>(&counter);
            query.RunQuery();
        }
        benchmark::DoNotOptimize(counter.count);
    }
    KyBenchRatio::ReportRatio("range queries", state, clock);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// The same question asked of bare Box2D: the box query, then b2TestOverlap
// (GJK distance) of the query circle with each fixture found.
struct RawOverlap : b2QueryCallback
{
    bool ReportFixture(b2Fixture* fixture) override
    {
        count += b2TestOverlap(&circle, 0, fixture->GetShape(), 0, b2Transform(centre, b2Rot(0.0f)),
                               fixture->GetBody()->GetTransform());
        return true;
    }
    b2CircleShape circle;
    b2Vec2 centre{0.0f, 0.0f};
    int count = 0;
};

void BM_RawBox2DOverlapQueries1000(benchmark::State& state)
{
    RawQueryWorld world;
    RawOverlap callback;
    callback.circle.m_radius = kQueryRange;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
        {
            const Math::KyVector2 c = QueryCentre(i);
            callback.centre.Set(c.x, c.y);
            b2AABB box;
            box.lowerBound.Set(c.x - kQueryRange, c.y - kQueryRange);
            box.upperBound.Set(c.x + kQueryRange, c.y + kQueryRange);
            world.world.QueryAABB(&callback, box);
        }
        benchmark::DoNotOptimize(callback.count);
    }
    KyBenchRatio::RecordReference("range queries", state, clock);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

struct NearestOnPath
{
    bool OnHit(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float fraction)
    {
        if (fraction < nearest)
            nearest = fraction;
        return true;
    }
    float nearest = 1.0f;
};

void BM_SweepPathQueries1000(benchmark::State& state)
{
    QueryWorld world;
    float sum = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
        {
            NearestOnPath nearest;
            const Math::KyVector2 start = QueryCentre(i);
            KyCollisionQuerySweepPath query(start, start + Math::KyVector2(40.0f, 10.0f), 3.0f);
            query.m_callback.Set<&NearestOnPath::OnHit>(&nearest);
            query.RunQuery();
            sum += nearest.nearest;
        }
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::ReportRatio("sweep queries", state, clock);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// The swept circle on bare Box2D: the box query, then b2ShapeCast of the
// moving circle against each fixture found.
struct RawSweep : b2QueryCallback
{
    bool ReportFixture(b2Fixture* fixture) override
    {
        b2ShapeCastInput input;
        input.proxyA.Set(fixture->GetShape(), 0);
        input.proxyB.Set(&circle, 0);
        input.transformA = fixture->GetBody()->GetTransform();
        input.transformB = b2Transform(start, b2Rot(0.0f));
        input.translationB = translation;
        b2ShapeCastOutput output;
        if (b2ShapeCast(&output, &input) && output.lambda < nearest)
            nearest = output.lambda;
        return true;
    }
    b2CircleShape circle;
    b2Vec2 start{0.0f, 0.0f};
    b2Vec2 translation{40.0f, 10.0f};
    float nearest = 1.0f;
};

void BM_RawBox2DShapeCastQueries1000(benchmark::State& state)
{
    RawQueryWorld world;
    RawSweep callback;
    callback.circle.m_radius = 3.0f;
    float sum = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueries; ++i)
        {
            const Math::KyVector2 c = QueryCentre(i);
            callback.start.Set(c.x, c.y);
            callback.nearest = 1.0f;
            b2AABB box;
            box.lowerBound.Set(c.x - 3.0f, c.y - 3.0f);
            box.upperBound.Set(c.x + 40.0f + 3.0f, c.y + 10.0f + 3.0f);
            world.world.QueryAABB(&callback, box);
            sum += callback.nearest;
        }
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::RecordReference("sweep queries", state, clock);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// Each bare Box2D reference runs before the path that reports against it.
BENCHMARK(BM_RawBox2DStep500Bodies);
BENCHMARK(BM_PhysicsManagerStep500Bodies);
BENCHMARK(BM_RawBox2DRayCasts1000);
BENCHMARK(BM_SimpleRayCasts1000);
BENCHMARK(BM_RawBox2DStaticRayCastsThroughBodies1000);
BENCHMARK(BM_SimpleStaticRayCastsThroughBodies1000);
BENCHMARK(BM_RawBox2DOverlapQueries1000);
BENCHMARK(BM_ShapesInRangeQueries1000);
BENCHMARK(BM_RawBox2DShapeCastQueries1000);
BENCHMARK(BM_SweepPathQueries1000);

// An enemy's jump landing prediction (the enemy common component): 179 arc
// steps of 1/60 s, each descending one cast through the collision query,
// against the same segments cast straight into the Box2D world. The world has
// a few static boxes off the arc, so every cast walks the tree and finds
// nothing: the full 179 steps.
struct JumpArcWorld
{
    JumpArcWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_worldScale = 1.0f;
        physics.Initialize(params);
        KyCollisionInterface::SetPhysicsManager(&physics);
        for (int i = 0; i < 32; ++i)
        {
            b2BodyDef def;
            def.position.Set(-200.0f + 3.0f * float(i), -100.0f);
            b2Body* body = physics.GetWorld()->CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(1.0f, 1.0f);
            body->CreateFixture(&box, 0.0f);
        }
    }
    ~JumpArcWorld()
    {
        KyCollisionInterface::ClearPhysicsManager();
        physics.Shutdown();
        KyEntityMgr::DestroyInstance();
    }
    KyPhysicsManager physics;
};

const Math::KyVector2 kArcStart(0.0f, 0.0f);
const Math::KyVector2 kArcVelocity(3.0f, -12.0f);
const Math::KyVector2 kArcGravity(0.0f, 28.0f);

class ArcNearestHit : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        found = true;
        return fraction;
    }
    bool found = false;
};

void BM_RawArcCasts179(benchmark::State& state)
{
    JumpArcWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        Math::KyVector2 previous = kArcStart;
        bool landed = false;
        for (uint32_t n = 1; n <= KyEnemyCommonComponent::kMaxJumpSteps && !landed; ++n)
        {
            const Math::KyVector2 next =
                KyEnemyCommonComponent::JumpPosition(kArcStart, kArcVelocity, kArcGravity, float(n));
            if (next.y - previous.y >= 0.0f)
            {
                ArcNearestHit hit;
                world.physics.GetWorld()->RayCast(&hit, b2Vec2(previous.x, previous.y), b2Vec2(next.x, next.y));
                landed = hit.found;
            }
            previous = next;
        }
        benchmark::DoNotOptimize(landed);
    }
    KyBenchRatio::RecordReference("arc", state, clock);
}
BENCHMARK(BM_RawArcCasts179);

void BM_LandingPrediction179Steps(benchmark::State& state)
{
    JumpArcWorld world;
    KyBenchRatio::LoopClock clock;
    struct Cast
    {
        bool OnHit(b2Fixture*, const Math::KyVector2& point, const Math::KyVector2&, float)
        {
            hit = point;
            found = true;
            return true;
        }
        static bool Segment(void* context, const Math::KyVector2& from, const Math::KyVector2& to,
                            Math::KyVector2& out)
        {
            Cast* self = static_cast<Cast*>(context);
            self->found = false;
            KyCollisionQueryRayCast query;
            query.m_callback.Set<&Cast::OnHit>(self);
            query.RunQuery(from, to);
            out = self->hit;
            return self->found;
        }
        Math::KyVector2 hit;
        bool found = false;
    } cast;
    for (auto _ : state)
    {
        Math::KyVector2 landing;
        benchmark::DoNotOptimize(
            KyEnemyCommonComponent::PredictLanding(kArcStart, kArcVelocity, kArcGravity, &Cast::Segment, &cast, landing));
    }
    KyBenchRatio::ReportRatio("arc", state, clock);
}
BENCHMARK(BM_LandingPrediction179Steps);
}  // namespace

namespace KyBenchEyeSight
{
constexpr int kEdges = 500;
constexpr int kEyes = 50;
constexpr float kPiEye = 3.14159265358979f;

// Edge i of a staircase of platforms and walls around the characters.
void EdgeEnds(int i, float& x0, float& y0, float& x1, float& y1)
{
    const float cx = float(i % 25) * 4.0f - 50.0f;
    const float cy = float(i / 25) * 3.0f - 30.0f;
    if (i % 2 == 0)
    {
        x0 = cx;
        y0 = cy;
        x1 = cx + 3.0f;
        y1 = cy;
    }
    else
    {
        x0 = cx;
        y0 = cy + 2.0f;
        x1 = cx;
        y1 = cy;
    }
}

// Each character's own body: a circle of the characters' category
// ("playercollide") seeing "terrain", "platform" and "digthrough".
constexpr float kEyeBodyRadius = 0.5f;
constexpr uint16_t kEyeBodyCategory = 0x0010;

Math::KyVector2 EyePosition(int i) { return Math::KyVector2(float(i % 10) * 9.0f - 45.0f, float(i / 10) * 11.0f - 25.0f); }
uint32_t EyeSeed(int i) { return 0x9E3779B9u * uint32_t(i + 1); }

struct EyeWorld
{
    EyeWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_worldScale = 1.0f;
        physics.Initialize(params);
        physics.RegisterContactListener(new KyGameCollisionContactListener(), true);
        physics.SetStepWorldListener(new KyGameCollisionStepWorldListener());
        KyCollisionInterface::SetPhysicsManager(&physics);
        b2Body* ground = physics.GetTerrainBody();
        for (int i = 0; i < kEdges; ++i)
        {
            KyPhysicsShapeDefinition edge;
            edge.m_type = kPhysicsShapeEdge;
            float x0, y0, x1, y1;
            EdgeEnds(i, x0, y0, x1, y1);
            edge.m_offset = Math::KyVector2(x0, y0);
            edge.m_extents = Math::KyVector2(x1, y1);
            edge.m_categoryBits = 1;
            edge.m_maskBits = 0xFFFF;
            physics.AddFixtureByDefinition(edge, ground);
        }
        // Each character as a template gives it: its eye and its own body (a
        // circle of the characters' category), which the eye passes over.
        KyGameComponentUtils::RegisterCreateFunctions();
        tinyxml2::XMLDocument document;
        document.Parse("<entity><eyesight><maxviewsamples>8</maxviewsamples></eyesight>"
                       "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                       "<shapes><shape><primary>true</primary><category>playercollide</category>"
                       "<mask>terrain,platform,digthrough</mask><type>circle</type><radius>0.5</radius></shape>"
                       "</shapes></collision></entity>");
        for (int i = 0; i < kEyes; ++i)
        {
            auto* entity = new KyEntity();
            const Math::KyVector2 p = EyePosition(i);
            entity->SetPosition(p.x, p.y);
            if (i % 2 == 1)
                entity->SetScale(-1.0f, 1.0f);
            KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), entity);
            entity->InitializeComponents();
            auto* eye = entity->GetComponent<KyEyeSightComponent>();
            // The reference draws the same angles from the same streams.
            eye->GetRandom() = KyRandomStream(EyeSeed(i), 0);
            eyes.push_back(eye);
            entities.push_back(entity);
        }
    }
    ~EyeWorld()
    {
        for (KyEntity* entity : entities)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyCollisionInterface::ClearPhysicsManager();
        physics.Shutdown();
        KyEntityMgr::DestroyInstance();
        KyGameComponentUtils::UnregisterComponentTypes();
        KyPhysicsUtils::SetWorldScale(1.0f);
    }
    KyPhysicsManager physics;
    std::vector<KyEntity*> entities;
    std::vector<KyEyeSightComponent*> eyes;
};

// The closest edge along one eye ray, with the same filters as the eye's cast
// (its categories and mask, its own body, and on the forward ray the surfaces
// that face away), asked after Box2D's shape cast as bare Box2D allows. The
// normal is the one the eye classifies by: the edge's fixed front (its vertex
// order), of unit length, whichever side the ray comes from.
struct ClosestEdge : b2RayCastCallback
{
    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        const b2Filter& filter = f->GetFilterData();
        if ((filter.categoryBits & 0x0007) == 0 || (filter.maskBits & 0x0080) == 0 || f->GetBody() == excluded)
            return -1.0f;
        const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
        const b2Transform& xf = f->GetBody()->GetTransform();
        const b2Vec2 a = b2Mul(xf, edge->m_vertex1);
        const b2Vec2 b = b2Mul(xf, edge->m_vertex2);
        b2Vec2 n(b.y - a.y, -(b.x - a.x));
        n.Normalize();
        if (facingFilter && n.x * facing.x + n.y * facing.y < -1e-6f)
            return -1.0f;
        fixture = f;
        normal = n;
        return fraction;
    }
    const b2Body* excluded = nullptr;
    bool facingFilter = false;
    b2Vec2 facing{0.0f, 0.0f};
    b2Fixture* fixture = nullptr;
    b2Vec2 normal{0.0f, 0.0f};
};

// The eye's two rays, drawn as the eye draws them from the same streams: the
// upward one from 1 unit above the feet, 4 long, at -90 to -45 degrees; the
// forward one from 0.5 above, 8 long, at -45 to 45 degrees; both mirrored for
// a character facing left (the odd ones).
void BM_RawBox2DEyeRays100(benchmark::State& state)
{
    b2World world(b2Vec2(0.0f, 28.0f));
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    for (int i = 0; i < kEdges; ++i)
    {
        float x0, y0, x1, y1;
        EdgeEnds(i, x0, y0, x1, y1);
        b2EdgeShape edge;
        edge.SetTwoSided(b2Vec2(x0, y0), b2Vec2(x1, y1));
        b2FixtureDef fixture;
        fixture.shape = &edge;
        fixture.filter.categoryBits = 1;
        fixture.filter.maskBits = 0xFFFF;
        ground->CreateFixture(&fixture);
    }
    std::vector<b2Body*> bodies;
    for (int i = 0; i < kEyes; ++i)
    {
        b2BodyDef bodyDef;
        bodyDef.type = b2_dynamicBody;
        bodyDef.fixedRotation = true;
        const Math::KyVector2 p = EyePosition(i);
        bodyDef.position.Set(p.x, p.y);
        b2CircleShape circle;
        circle.m_radius = kEyeBodyRadius;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.filter.categoryBits = kEyeBodyCategory;
        fixture.filter.maskBits = 0x0007;
        bodies.push_back(world.CreateBody(&bodyDef));
        bodies.back()->CreateFixture(&fixture);
    }
    std::vector<KyRandomStream> streams;
    for (int i = 0; i < kEyes; ++i)
        streams.emplace_back(EyeSeed(i), 0);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int floors = 0;
        for (int i = 0; i < kEyes; ++i)
        {
            const Math::KyVector2 p = EyePosition(i);
            const float side = i % 2 == 1 ? -1.0f : 1.0f;
            for (int ray = 0; ray < 2; ++ray)
            {
                const float a0 = ray == 0 ? -kPiEye * 0.5f : -kPiEye * 0.25f;
                const float a1 = ray == 0 ? -kPiEye * 0.25f : kPiEye * 0.25f;
                const float a = a0 + (a1 - a0) * float(double(streams[i].Next() & 0x7FFFFFFFu) *
                                                       (1.0 / double(0x7FFFFFFFu)));
                const float length = ray == 0 ? 4.0f : 8.0f;
                const float startY = p.y - (ray == 0 ? 1.0f : 0.5f);
                ClosestEdge hit;
                hit.excluded = bodies[i];
                hit.facingFilter = ray == 1;
                hit.facing = b2Vec2(-side, 0.0f);
                world.RayCast(&hit, b2Vec2(p.x, startY),
                              b2Vec2(p.x + side * std::cos(a) * length, startY + std::sin(a) * length));
                floors += hit.fixture != nullptr && hit.normal.y <= -0.7071f;
            }
        }
        benchmark::DoNotOptimize(floors);
    }
    KyBenchRatio::RecordReference("eye rays", state, clock);
    state.SetItemsProcessed(state.iterations() * kEyes * 2);
}

void BM_EyeSight50Characters(benchmark::State& state)
{
    EyeWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyEyeSightComponent* eye : world.eyes)
            eye->Tick(1.0f / 60.0f);
        benchmark::DoNotOptimize(world.eyes.front()->GetRing(KyEyeSightComponent::kRingForward).writePosition);
    }
    KyBenchRatio::ReportRatio("eye rays", state, clock);
    int seen = 0;
    for (KyEyeSightComponent* eye : world.eyes)
        for (int ring = 1; ring <= 2; ++ring)
            for (const auto& sample : eye->GetRing(ring).samples)
                seen += sample.kind > 0 ? 1 : 0;
    state.counters["surfaces_in_rings"] = double(seen);
    state.SetItemsProcessed(state.iterations() * kEyes * 2);
}
}  // namespace KyBenchEyeSight

using KyBenchEyeSight::BM_RawBox2DEyeRays100;
using KyBenchEyeSight::BM_EyeSight50Characters;

BENCHMARK(BM_RawBox2DEyeRays100);
BENCHMARK(BM_EyeSight50Characters);
