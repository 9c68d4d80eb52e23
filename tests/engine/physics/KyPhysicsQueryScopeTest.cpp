#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/physics/KyCollisionQuerySweepPath.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"
#include "engine/physics/KyPhysicalCollisionVolume.h"
#include "engine/physics/KyPhysicsQueryScope.h"
#include "engine/physics/KyRayCastRequest.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"

using namespace KyPhysicsTest;

namespace
{
using Fixtures = std::vector<b2Fixture*>;

// Every fixture a query reports, in its order.
struct ReportedFixtures
{
    bool OnRay(b2Fixture* fixture, const Math::KyVector2&, const Math::KyVector2&, float)
    {
        fixtures.push_back(fixture);
        return true;
    }
    bool OnRange(const KyEntityHandle&, b2Fixture* fixture, const KyCollisionSweep&)
    {
        fixtures.push_back(fixture);
        return true;
    }
    Fixtures fixtures;
};

struct BoxRayCallback : b2RayCastCallback
{
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float) override
    {
        fixtures.push_back(fixture);
        return 1.0f;
    }
    Fixtures fixtures;
};

// A wall volume at x = 5 in front of another at x = 9, both in the way of
// every query below, which looks along y = 0 from x = 0 to x = 12.
class ReleasedFixtureTest : public CollisionFixture
{
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        m_near = NewActor(Math::KyVector2(0.0f, 0.0f), false);
        m_nearVolume = new KyPhysicalCollisionVolume();
        ASSERT_FALSE(m_near->AddVolume(m_nearVolume, 7, Wall(5.0f)).IsEmpty());
        KyCollisionInterface* far = NewActor(Math::KyVector2(0.0f, 0.0f), false);
        auto* farVolume = new KyPhysicalCollisionVolume();
        ASSERT_FALSE(far->AddVolume(farVolume, 7, Wall(9.0f)).IsEmpty());
        m_far = farVolume->GetFixture();
    }

    static KyPhysicsShapeDefinition Wall(float x)
    {
        KyPhysicsShapeDefinition wall = Box(0.5f, 3.0f, Math::KyVector2(x, 0.0f));
        wall.m_categoryBits = 0x0001;
        return wall;
    }

    // What each way of querying the world reports: all it meets, or the
    // nearest for the queries that keep only that.
    struct Query
    {
        const char* name;
        std::function<Fixtures()> run;
    };
    std::vector<Query> Queries()
    {
        const Math::KyVector2 from(0.0f, 0.0f);
        const Math::KyVector2 to(12.0f, 0.0f);
        return {
            {"ray cast query",
             [this, from, to] {
                 ReportedFixtures seen;
                 KyCollisionQueryRayCast query;
                 query.m_callback.Set<&ReportedFixtures::OnRay>(&seen);
                 query.RunQuery(from, to);
                 return seen.fixtures;
             }},
            {"manager ray cast",
             [this, from, to] {
                 BoxRayCallback seen;
                 m_physics->RayCast(&seen, from, to);
                 return seen.fixtures;
             }},
            {"simple ray cast",
             [this, from, to] {
                 KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult result;
                 KyGameCollisionSimpleRayCast::Cast(result, from, to, 0x0001, true, false);
                 return result.m_fixture != nullptr ? Fixtures{result.m_fixture} : Fixtures{};
             }},
            {"ground and wall probe",
             [this, from, to] {
                 KyRayCastRequest probe;
                 probe.m_enabledVolumesOnly = false;
                 return probe.Cast(0, 0, from, to) ? Fixtures{probe.m_hitFixture} : Fixtures{};
             }},
            {"shapes in range",
             [this, from, to] {
                 ReportedFixtures seen;
                 KyCollisionQueryShapesInRange query(Math::KyVector2(6.0f, 0.0f), 6.0f);
                 query.m_callback.Set<&ReportedFixtures::OnRange>(&seen);
                 query.RunQuery();
                 return seen.fixtures;
             }},
            {"swept circle",
             [this, from, to] {
                 ReportedFixtures seen;
                 KyCollisionQuerySweepPath query(from, to, 0.5f);
                 query.m_callback.Set<&ReportedFixtures::OnRay>(&seen);
                 query.RunQuery();
                 return seen.fixtures;
             }},
        };
    }

    static bool Holds(const Fixtures& fixtures, const b2Fixture* fixture)
    {
        return std::find(fixtures.begin(), fixtures.end(), fixture) != fixtures.end();
    }

    KyCollisionInterface* m_near = nullptr;
    KyCollisionVolume* m_nearVolume = nullptr;
    b2Fixture* m_far = nullptr;
};
}  // namespace

// A volume switched off or given a new shape while removals wait (inside a
// step or a query) lets go of its fixture, which stays in Box2D until the
// wait ends. No query may report that fixture: it belongs to no volume. The
// fixture behind it is still found, and a replacing fixture is.
TEST_F(ReleasedFixtureTest, NoQueryReportsAFixtureItsVolumeLetGoOf)
{
    b2Fixture* const old = m_nearVolume->GetFixture();
    for (const Query& query : Queries())
    {
        SCOPED_TRACE(query.name);
        EXPECT_TRUE(Holds(query.run(), old));
    }
    {
        // Removals wait while this batch of queries is open.
        const KyPhysicsQueryScope hold(m_physics);
        ASSERT_TRUE(m_near->RemoveVolumeFixture(m_nearVolume));
        ASSERT_EQ(m_near->GetBody()->GetFixtureList(), old);
        for (const Query& query : Queries())
        {
            SCOPED_TRACE(std::string("switched off: ") + query.name);
            const Fixtures seen = query.run();
            EXPECT_FALSE(Holds(seen, old));
            EXPECT_TRUE(Holds(seen, m_far));
        }

        ASSERT_TRUE(m_near->AddFixtureToVolume(Wall(5.0f), m_nearVolume));
        b2Fixture* const replacement = m_nearVolume->GetFixture();
        ASSERT_NE(replacement, old);
        for (const Query& query : Queries())
        {
            SCOPED_TRACE(std::string("replaced: ") + query.name);
            const Fixtures seen = query.run();
            EXPECT_FALSE(Holds(seen, old));
            EXPECT_TRUE(Holds(seen, replacement));
        }
    }
    // The wait is over: the old fixture is gone from Box2D.
    EXPECT_EQ(m_near->GetBody()->GetFixtureList(), m_nearVolume->GetFixture());
    EXPECT_EQ(m_near->GetBody()->GetFixtureList()->GetNext(), nullptr);
}
