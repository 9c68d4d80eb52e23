// Eyesight on a level of 500 edges: 50 characters each casting their two
// sample rays per tick (random fan angles, closest-point normals, the facing
// filter and the ring writes), beside the same 100 rays cast on bare Box2D with
// a closest-hit callback.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <tinyxml2.h>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/actors/KyEyeSightComponent.h"

namespace
{
// Compares the eyesight component's tick with plain Box2D ray casts over the same geometry.
// EdgeEnds and EyePosition feed both sides: EyeWorld builds the edges through the physics manager
// and gives each entity an eyesight component, while the raw benchmark builds its own b2World and
// casts with ClosestEdge. Both loops are timed under the key "eye rays", the raw one as the
// reference and the component one as the ratio against it. Neither loop steps the physics, so the
// terrain stays fixed.
constexpr int kEdges = 500;
constexpr int kEyes = 50;
constexpr float kPiEye = 3.14159265358979f;

// Edge i of a staircase of platforms and walls around the characters.
void EdgeEnds(int i, float& x0, float& y0, float& x1, float& y1)
{
    // The edges fill 25 columns 4 units apart and 20 rows 3 units apart. Even indices give a
    // platform 3 units wide, odd ones a wall 2 units high: 26 runs from (-46, -27) to (-43, -27),
    // and 27 from (-42, -25) to (-42, -27).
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

// Ten columns by five rows, from (-45, -25) for index 0 to (36, 19) for index 49, which keeps the
// eyes within the spread of the edges.
Math::KyVector2 EyePosition(int i) { return Math::KyVector2(float(i % 10) * 9.0f - 45.0f, float(i / 10) * 11.0f - 25.0f); }

struct EyeWorld
{
    EyeWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        // With a scale of 1 the edge coordinates mean the same here as in the raw b2World.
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
            // For an edge the offset and extents hold its two end points, not a centre and a size.
            edge.m_offset = Math::KyVector2(x0, y0);
            edge.m_extents = Math::KyVector2(x1, y1);
            edge.m_categoryBits = 1;
            edge.m_maskBits = 0xFFFF;
            physics.AddFixtureByDefinition(edge, ground);
        }
        tinyxml2::XMLDocument document;
        document.Parse("<eyesight><maxviewsamples>8</maxviewsamples></eyesight>");
        for (int i = 0; i < kEyes; ++i)
        {
            auto* entity = new KyEntity();
            const Math::KyVector2 p = EyePosition(i);
            entity->SetPosition(p.x, p.y);
            // Odd-numbered characters are mirrored, so half of them face the other way.
            if (i % 2 == 1)
                entity->SetScale(-1.0f, 1.0f);
            auto* eye = new KyEyeSightComponent();
            eye->ReadXml(document.RootElement());
            entity->AddComponent(eye);
            entity->InitializeComponents();
            eyes.push_back(eye);
            entities.push_back(entity);
        }
    }
    ~EyeWorld()
    {
        // Entities are destroyed and released while the physics manager is still running and
        // registered; only then are the manager and the entity table taken down.
        for (KyEntity* entity : entities)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyCollisionInterface::ClearPhysicsManager();
        physics.Shutdown();
        KyEntityMgr::DestroyInstance();
        KyPhysicsUtils::SetWorldScale(1.0f);
    }
    KyPhysicsManager physics;
    std::vector<KyEntity*> entities;
    std::vector<KyEyeSightComponent*> eyes;
};

// Returning the fraction makes Box2D clip the ray at that hit, so any later report is nearer and
// the last one stored is the closest. On a miss the fixture stays null.
struct ClosestEdge : b2RayCastCallback
{
    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2& n, float fraction) override
    {
        fixture = f;
        normal = n;
        return fraction;
    }
    b2Fixture* fixture = nullptr;
    b2Vec2 normal{0.0f, 0.0f};
};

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
        ground->CreateFixture(&edge, 0.0f);
    }
    uint32_t seed = 1;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int floors = 0;
        for (int i = 0; i < kEyes; ++i)
        {
            const Math::KyVector2 p = EyePosition(i);
            for (int ray = 0; ray < 2; ++ray)
            {
                // The unsigned multiply wraps modulo 2^32, and the fixed starting seed gives the
                // same sequence of angles in every run.
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits divided by 2^24 give a fraction in [0, 1). Ray 0 spans -90 to
                // -45 degrees and ray 1 spans -45 to 45; a fraction of 0.5 gives -67.5 and 0.
                // Gravity is positive y, so negative angles look up.
                const float a = (ray == 0 ? -kPiEye * 0.5f : -kPiEye * 0.25f) +
                                kPiEye * 0.25f * (ray == 0 ? 1.0f : 2.0f) * float(seed >> 8) / 16777216.0f;
                const float length = ray == 0 ? 4.0f : 8.0f;
                ClosestEdge hit;
                world.RayCast(&hit, b2Vec2(p.x, p.y - 0.5f),
                              b2Vec2(p.x + std::cos(a) * length, p.y - 0.5f + std::sin(a) * length));
                // Counts upward-facing surfaces, those whose normal is within about 45 degrees of
                // straight up; the null test keeps misses out.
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
    // Counted after the timing is reported. It covers only the samples the two rings hold at the
    // end, and a nonzero figure shows that the rays did find surfaces.
    int seen = 0;
    for (KyEyeSightComponent* eye : world.eyes)
        for (int ring = 1; ring <= 2; ++ring)
            for (const auto& sample : eye->GetRing(ring).samples)
                seen += sample.kind > 0 ? 1 : 0;
    state.counters["surfaces_in_rings"] = double(seen);
    state.SetItemsProcessed(state.iterations() * kEyes * 2);
}
}  // namespace

// The reference is registered first because benchmarks run in registration order and the second
// one reports its ratio against it.
BENCHMARK(BM_RawBox2DEyeRays100);
BENCHMARK(BM_EyeSight50Characters);
