/*
 * Checks swept-circle collision on three levels: the plain geometry helpers, the exact test of one
 * sweep against one Box2D fixture, and the area queries that gather fixtures and hand the
 * survivors of that test to a callback. A sweep is a circle of some radius moving from a start to
 * an end, and contact times are fractions of that path, so 0 is the start and 1 the end. The
 * fixture-based tests build actors through a shared test class, then compare results with values
 * worked out by hand. Queries reach their recorder objects through a bound member function, so a
 * recorder has to outlive the query's run. Expected coordinates are in world units, except where a
 * test looks at the box handed to Box2D.
 */
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/physics/KyCollisionQuerySweepPath.h"
#include "engine/physics/KyCollisionSweep.h"
#include "engine/physics/KyCollisionSweepTest.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"

using namespace KyPhysicsTest;
using Math::KyVector2;

namespace
{
// NaN compares false with everything, itself included, so it slips through plain range checks. The
// tests feed it in to show that the code looks for it explicitly or orders its comparisons to
// reject it.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Compares each component on its own, so the tolerance bounds a square, not a distance. A
// tolerance of 0 demands equal values, which suits results that are copied rather than computed.
// The EXPECT form lets the calling test run on after a mismatch.
void ExpectVector(const KyVector2& actual, const KyVector2& expected, float tolerance, const char* what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// Passing the same point as start and end gives a stationary sweep, which the overlap tests depend
// on. One-sided is the default here, so a test that wants edges to stop a sweep from behind has to
// ask for it.
KyCollisionSweep MakeSweep(const KyVector2& start, const KyVector2& end, float radius, bool oneSided = true)
{
    KyCollisionSweep sweep;
    sweep.m_start = start;
    sweep.m_end = end;
    sweep.m_radius = radius;
    sweep.m_oneSided = oneSided;
    return sweep;
}

// Supplies the two steps shared by the fixture tests: put a shape into the world on its own actor,
// then run a sweep against the resulting fixture. Each call to AddVolume makes a new actor, so two
// volumes on one body need a second AddVolume on the actor handed out through actorOut.
class SweepTest : public CollisionFixture
{
protected:
    // An actor at the origin with one volume of the definition.
    b2Fixture* AddVolume(const KyPhysicsShapeDefinition& definition, bool dynamic = false, uint16_t category = 1,
                         KyCollisionInterface** actorOut = nullptr, const KyVector2& position = {})
    {
        KyCollisionInterface* actor = NewActor(position, dynamic);
        auto* volume = new RecordingVolume("v", nullptr);
        // The definition arrives const and often as a temporary, so the category is written into a
        // copy. The argument replaces whatever category the definition carried, which means a
        // caller has to pass it here and not set it beforehand.
        KyPhysicsShapeDefinition d = definition;
        d.m_categoryBits = category;
        // An ASSERT macro returns from the function without a value and would not compile in one
        // that returns a pointer, so a failure here is recorded and the helper carries on.
        EXPECT_FALSE(actor->AddVolume(volume, 7, d).IsEmpty());
        if (actorOut != nullptr)
            *actorOut = actor;
        return volume->GetFixture();
    }

    // The sweep tested against one fixture with a fresh hit.
    bool Check(const KyCollisionSweep& sweep, const b2Fixture* fixture, KyCollisionSweepHit& hit,
               int32_t childIndex = 0)
    {
        // The hit is cleared first because tests reuse one object for several sweeps. Without this
        // an earlier contact would survive a miss, and since the earliest contact wins it could
        // also keep out a later, valid one.
        hit = KyCollisionSweepHit();
        KyCollisionSweepTest test(&sweep, &hit);
        // The shape type is read from the fixture itself. A test that wants a fixture treated as
        // another type has to call KyCollisionSweepTest directly, as the edge box test does.
        return test.Check(fixture, childIndex, KyCollisionInterface::GetFixtureShapeType(fixture));
    }
};
}  // namespace

// --- Geometry ------------------------------------------------------------

TEST(SweepGeometry, PointTimeIsTheFirstMomentWithinReach)
{
    // Each row moves a point from p0 to p1 and asks when it first comes within reach of c. In the
    // first row the point has to get to x = 5 - 1 = 4 on a path of length 10, so the time is 0.4.
    const struct
    {
        KyVector2 p0, p1, c;
        float reach;
        bool hit;
        float time;
    } cases[] = {
        {{0, 0}, {10, 0}, {5, 0}, 1, true, 0.4f},           // straight on
        {{0, 0}, {10, 0}, {5, 0.6f}, 1, true, 0.42f},       // off the line: 5 - 0.8 = 4.2
        {{0, 0}, {10, 0}, {5, 1.5f}, 1, false, 0},          // passes by
        {{0, 0}, {10, 0}, {-0.5f, 0}, 1, true, 0},          // behind, within reach at the start
        {{0, 0}, {10, 0}, {-2, 0}, 1, false, 0},            // behind, out of reach
        {{0, 0}, {10, 0}, {10.5f, 0}, 1, true, 0.95f},      // beyond the end, reached before it
        {{0, 0}, {10, 0}, {12, 0}, 1, false, 0},            // beyond the end, out of reach
        {{0, 0}, {10, 0}, {10.5f, 0.8f}, 1, true, 0.99f},   // beyond the end, off the line
        {{0, 0}, {10, 0}, {10.5f, 0.95f}, 1, false, 0},     // near the line but out of reach of the end
        {{3, 3}, {3, 3}, {3.5f, 3}, 1, true, 0},            // stationary
        {{3, 3}, {3, 3}, {5, 3}, 1, false, 0},
    };
    for (const auto& c : cases)
    {
        // Starts at a value no hit may have, so a function that reports a hit without writing the
        // time fails even in the rows that expect 0.
        float time = -1.0f;
        const bool hit = KyCollisionSweepDefs::SweepPointTime(c.p0, c.p1, c.c, c.reach, time);
        EXPECT_EQ(hit, c.hit) << c.c.x << "," << c.c.y;
        // The time is compared only when both sides agree on a hit; after a miss its value carries
        // no meaning.
        if (hit && c.hit)
        {
            EXPECT_NEAR(time, c.time, 2e-3f) << c.c.x << "," << c.c.y;
        }
    }
}

// s runs along the first segment and t along the second, both from 0 to 1. In the parallel row
// every s from 0 to 1 is equally close, and the test fixes the choice at s = 0, the start x = -5;
// on the second segment that is (-5 + 10) / 20 = 0.25. In the last row the nearest ends are (20,1)
// and (10,0), so the squared distance is 100 + 1 = 101.
TEST(SweepGeometry, ClosestPointsOfSegmentsHandleCrossingParallelAndDegenerateCases)
{
    const struct
    {
        KyVector2 p1, q1, p2, q2;
        float s, t, distanceSquared;
    } cases[] = {
        {{0, -5}, {0, 5}, {-10, 0}, {10, 0}, 0.5f, 0.5f, 0},     // crossing
        {{0, -5}, {0, -1}, {-10, 0}, {10, 0}, 1.0f, 0.5f, 1},    // short of it
        {{-5, 1}, {5, 1}, {-10, 0}, {10, 0}, 0.0f, 0.25f, 1},    // parallel: s = 0
        {{2, 3}, {2, 3}, {-10, 0}, {10, 0}, 0.0f, 0.6f, 9},      // degenerate sweep
        {{-10, 0}, {10, 0}, {2, 3}, {2, 3}, 0.6f, 0.0f, 9},      // degenerate segment
        {{20, 1}, {30, 1}, {-10, 0}, {10, 0}, 0.0f, 1.0f, 101},  // apart along the line
    };
    for (const auto& c : cases)
    {
        const KyCollisionSweepDefs::SegmentClosest r =
            KyCollisionSweepDefs::ClosestPointsSegmentSegment(c.p1, c.q1, c.p2, c.q2);
        EXPECT_NEAR(r.m_s, c.s, 1e-5f) << c.p1.x << "," << c.p1.y;
        EXPECT_NEAR(r.m_t, c.t, 1e-5f) << c.p1.x << "," << c.p1.y;
        EXPECT_NEAR(r.m_distanceSquared, c.distanceSquared, 1e-3f) << c.p1.x << "," << c.p1.y;
    }
}

// Runs one hit object through a sequence of records, so the order of the calls matters: each
// expectation depends on what the earlier ones left behind. Distinct points make it visible which
// record was kept.
TEST(SweepGeometry, TheEarliestContactWinsAndTiesKeepTheFirst)
{
    KyCollisionSweepHit hit;
    EXPECT_FALSE(hit.HasHit());
    hit.Record({1, 1}, {0, -1}, -0.5f);  // never a negative fraction
    EXPECT_FALSE(hit.HasHit());
    hit.Record({1, 1}, {0, -1}, 0.5f);
    hit.Record({2, 2}, {1, 0}, 0.7f);  // later: kept out
    hit.Record({3, 3}, {1, 0}, 0.5f);  // tie: the first stays
    ExpectVector(hit.m_point, {1, 1}, 0.0f);
    hit.Record({4, 4}, {-1, 0}, 0.2f);
    EXPECT_EQ(hit.m_fraction, 0.2f);
    ExpectVector(hit.m_point, {4, 4}, 0.0f);
    ExpectVector(hit.m_normal, {-1, 0}, 0.0f);
    // A NaN fraction must not replace a stored contact. Once stored, it would make later
    // comparisons false and the hit could no longer be ordered.
    hit.Record({5, 5}, {0, 1}, kNan);
    EXPECT_EQ(hit.m_fraction, 0.2f);
}

// --- The exact test against fixtures ------------------------------------

TEST_F(SweepTest, StationaryCircleTouchesANeighbouringCircle)
{
    // The centres are 1.5 apart and the radii add up to 2, so the circles overlap from the start
    // and the fraction is 0. The expected point (1,0) lies on the sweeping circle's rim, one
    // radius towards the other centre, not on the fixture's rim at x = 0.5. The normal points from
    // the fixture back to the sweep.
    const b2Fixture* circle = AddVolume(Circle(1.0f, {1.5f, 0.0f}));
    KyCollisionSweepHit hit;
    ASSERT_TRUE(Check(MakeSweep({0, 0}, {0, 0}, 1.0f), circle, hit));
    EXPECT_EQ(hit.m_fraction, 0.0f);
    ExpectVector(hit.m_point, {1, 0}, 1e-5f);
    ExpectVector(hit.m_normal, {-1, 0}, 1e-5f);

    // Moving past it: first contact when the centres are 2 apart.
    ASSERT_TRUE(Check(MakeSweep({-10, 0.0f}, {10, 0.0f}, 1.0f), circle, hit));
    // Contact comes with the sweep's centre at x = 1.5 - 2 = -0.5, which is 9.5 along a path of
    // 20. The two rims meet there, so the contact point is x = 0.5 on either circle.
    EXPECT_NEAR(hit.m_fraction, 9.5f / 20.0f, 1e-5f);
    ExpectVector(hit.m_point, {0.5f, 0}, 1e-4f);
    ExpectVector(hit.m_normal, {-1, 0}, 1e-5f);
    // The path passes 2.1 from the circle's centre, just more than the combined radii of 2. The
    // hit object still held the previous contact, so the next check also shows that it was
    // cleared.
    EXPECT_FALSE(Check(MakeSweep({-10, 2.1f}, {10, 2.1f}, 1.0f), circle, hit));
    EXPECT_FALSE(hit.HasHit());
}

TEST_F(SweepTest, EdgesAreMetFromTheirFrontOnly)
{
    // Front normal of (-10,0)->(10,0) is (0,-1); the reversed edge faces (0,1).
    const b2Fixture* down = AddVolume(Edge({-10, 0}, {10, 0}));
    // Placed at y = 100 to keep it well away from the first edge. Its own vertices stay at y = 0,
    // so a wrong handling of the body position would show up as a miss in the two-sided check.
    const b2Fixture* up = AddVolume(Edge({10, 0}, {-10, 0}), false, 1, nullptr, {0, 100});
    const KyCollisionSweep sweep = MakeSweep({0, -5}, {0, 5}, 1.0f);
    KyCollisionSweepHit hit;
    ASSERT_TRUE(Check(sweep, down, hit));
    // The circle touches when its centre is one radius in front of the edge, at y = -1. That is 4
    // of the 10 units travelled.
    EXPECT_NEAR(hit.m_fraction, 0.4f, 1e-5f);
    ExpectVector(hit.m_point, {0, 0}, 1e-5f);
    ExpectVector(hit.m_normal, {0, -1}, 1e-6f);

    const KyCollisionSweep atUp = MakeSweep({0, 95}, {0, 105}, 1.0f);
    EXPECT_FALSE(Check(atUp, up, hit));
    EXPECT_FALSE(hit.HasHit());
    // A two-sided sweep stops on it all the same, with the edge's own normal.
    KyCollisionSweep twoSided = atUp;
    // Only this flag differs from the sweep that just missed. The reported normal (0,1) then
    // points along the motion, so code that uses two-sided sweeps can't assume that the normal
    // opposes the movement.
    twoSided.m_oneSided = false;
    ASSERT_TRUE(Check(twoSided, up, hit));
    EXPECT_NEAR(hit.m_fraction, 0.4f, 1e-5f);
    ExpectVector(hit.m_normal, {0, 1}, 1e-6f);
}

// A circle can miss the edge's span and still catch its end. At x = 0.5 the centre is within 1 of
// the vertex once its height is sqrt(1 - 0.25), about 0.866, so contact comes at (5 - 0.866) / 10,
// about 0.413. The normal remains the edge's own (0,-1) and doesn't turn towards the circle's
// centre.
TEST_F(SweepTest, SweepsPastTheEndOfAnEdgeMeetTheEndVertex)
{
    const b2Fixture* edge = AddVolume(Edge({-10, 0}, {0, 0}));
    KyCollisionSweepHit hit;
    ASSERT_TRUE(Check(MakeSweep({0.5f, -5}, {0.5f, 5}, 1.0f), edge, hit));
    ExpectVector(hit.m_point, {0, 0}, 1e-6f);
    EXPECT_NEAR(hit.m_fraction, 0.5f - std::sqrt(0.75f) / 10.0f, 1e-5f);
    ExpectVector(hit.m_normal, {0, -1}, 1e-6f);
    // The same from the first end.
    ASSERT_TRUE(Check(MakeSweep({-10.5f, -5}, {-10.5f, 5}, 1.0f), edge, hit));
    ExpectVector(hit.m_point, {-10, 0}, 1e-6f);
    // The path runs 1.5 beyond the end, more than the radius of 1, so the vertex is out of reach
    // as well.
    EXPECT_FALSE(Check(MakeSweep({1.5f, -5}, {1.5f, 5}, 1.0f), edge, hit));
}

// Both sweeps start 0.5 in front of the edge with radius 1 and so are already in contact. The
// fraction has to be exactly 0, and the point is the spot on the edge nearest the start, even when
// the sweep then moves parallel to the edge.
TEST_F(SweepTest, SweepsStartingOnTheSurfaceTouchAtTheStart)
{
    const b2Fixture* edge = AddVolume(Edge({-10, 0}, {10, 0}));
    KyCollisionSweepHit hit;
    ASSERT_TRUE(Check(MakeSweep({2, -0.5f}, {2, 5}, 1.0f), edge, hit));
    EXPECT_EQ(hit.m_fraction, 0.0f);
    ExpectVector(hit.m_point, {2, 0}, 1e-5f);
    // Sliding along it within reach.
    ASSERT_TRUE(Check(MakeSweep({-5, -0.5f}, {5, -0.5f}, 1.0f), edge, hit));
    EXPECT_EQ(hit.m_fraction, 0.0f);
    ExpectVector(hit.m_point, {-5, 0}, 1e-5f);
}

TEST_F(SweepTest, BoxesAreMetOnTheFacingSideOrFromInside)
{
    // Box from (-2,-1) to (2,1).
    const b2Fixture* box = AddVolume(Box(2.0f, 1.0f));
    KyCollisionSweepHit hit;
    ASSERT_TRUE(Check(MakeSweep({-10, 0}, {10, 0}, 1.0f), box, hit));
    // The near side is at x = -2 and the radius is 1, so the centre stops at x = -3, which is 7 of
    // the 20 units.
    EXPECT_NEAR(hit.m_fraction, 7.0f / 20.0f, 1e-5f);
    ExpectVector(hit.m_point, {-2, 0}, 1e-5f);
    ExpectVector(hit.m_normal, {-1, 0}, 1e-5f);
    ASSERT_TRUE(Check(MakeSweep({0.5f, 10}, {0.5f, -10}, 1.0f), box, hit));
    ExpectVector(hit.m_normal, {0, 1}, 1e-5f);
    ExpectVector(hit.m_point, {0.5f, 1}, 1e-5f);
    // The top side is at y = 1 and the radius reaches 1 further, so a path at y = 2.5 clears the
    // box by 0.5.
    EXPECT_FALSE(Check(MakeSweep({-10, 2.5f}, {10, 2.5f}, 1.0f), box, hit));

    // Starting inside: the side facing the start's wedge, at fraction 0, even
    // when moving out through another side.
    const struct
    {
        KyVector2 start;
        KyVector2 end;
        KyVector2 normal;
    } inside[] = {
        {{1.5f, 0.2f}, {10, 0.2f}, {1, 0}},
        {{1.5f, 0.2f}, {1.5f, -10}, {1, 0}},
        {{-1.5f, 0.1f}, {0, 0}, {-1, 0}},
        {{0.2f, 0.9f}, {0.2f, 0.9f}, {0, 1}},
        {{0.2f, -0.9f}, {0.2f, 0.9f}, {0, -1}},
    };
    for (const auto& c : inside)
    {
        ASSERT_TRUE(Check(MakeSweep(c.start, c.end, 0.5f), box, hit));
        EXPECT_EQ(hit.m_fraction, 0.0f);
        // For a start inside the box the contact point is the start itself, copied unchanged,
        // hence the zero tolerance. It doesn't lie on the side that the normal belongs to.
        ExpectVector(hit.m_point, c.start, 0.0f, "inside point");
        ExpectVector(hit.m_normal, c.normal, 1e-5f, "inside normal");
    }
}

TEST_F(SweepTest, BoxesWorkInPhysicsUnitsUnderAWorldScale)
{
    // Set before the volumes are added, so that shapes and sweeps are converted with the same
    // scale. Sweeps go in and hits come out in world units; forgetting a conversion on either side
    // would be wrong by a factor of 32.
    KyPhysicsUtils::SetWorldScale(32.0f);
    const b2Fixture* box = AddVolume(Box(64.0f, 32.0f), false, 1, nullptr, {320.0f, 0.0f});
    KyCollisionSweepHit hit;
    ASSERT_TRUE(Check(MakeSweep({0, 0}, {640, 0}, 16.0f), box, hit));
    // The box's left side is at 320 - 64 = 256 and the centre stops one radius earlier at 240,
    // which gives 240 / 640 = 0.375.
    EXPECT_NEAR(hit.m_fraction, (320.0f - 64.0f - 16.0f) / 640.0f, 1e-5f);
    ExpectVector(hit.m_point, {256, 0}, 1e-3f);
    // The start lies inside the box, which spans 256 to 384 in x, so this covers the inside test
    // under the scale too.
    ASSERT_TRUE(Check(MakeSweep({300, 10}, {640, 10}, 16.0f), box, hit));
    EXPECT_EQ(hit.m_fraction, 0.0f);
    const b2Fixture* circle = AddVolume(Circle(32.0f), false, 1, nullptr, {0.0f, 320.0f});
    ASSERT_TRUE(Check(MakeSweep({0, 0}, {0, 640}, 16.0f), circle, hit));
    // The radii add up to 32 + 16 = 48, so contact comes at 272 / 640 = 0.425.
    EXPECT_NEAR(hit.m_fraction, (320.0f - 48.0f) / 640.0f, 1e-5f);
}

TEST_F(SweepTest, EdgeBoxesCountOnlyTheirBase)
{
    // Base (0,0)-(100,0) facing (0,-1); the box fills y 0..8 behind it.
    const b2Fixture* edgeBox = AddVolume(EdgeBox({0, 0}, {100, 0}, 4.0f));
    ASSERT_EQ(KyCollisionInterface::GetFixtureShapeType(edgeBox), kPhysicsShapeEdgeBox);
    KyCollisionSweepHit hit;
    ASSERT_TRUE(Check(MakeSweep({50, -10}, {50, 20}, 1.0f), edgeBox, hit));
    // The base is at y = 0, so the centre touches at y = -1 after 9 of the 30 units. The far side
    // of the box, at y = 8, plays no part.
    EXPECT_NEAR(hit.m_fraction, 9.0f / 30.0f, 1e-5f);
    ExpectVector(hit.m_normal, {0, -1}, 1e-6f);
    // From inside the box out through the base: no contact (a plain box would
    // report one at the start).
    EXPECT_FALSE(Check(MakeSweep({50, 4}, {50, -10}, 1.0f), edgeBox, hit));
    const KyCollisionSweep sweep = MakeSweep({50, 4}, {50, -10}, 1.0f);
    KyCollisionSweepTest plain(&sweep, &hit);
    // The shape type is an argument and selects the test, so the same fixture can be tested as a
    // plain box. A caller that passes the wrong type for an edge box would get contacts from
    // inside it.
    EXPECT_TRUE(plain.Check(edgeBox, 0, kPhysicsShapeBox));
    EXPECT_EQ(hit.m_fraction, 0.0f);
}

// Three vertices make two edges, so the valid child indices are 0 and 1. The sweep at x = 15 meets
// child 1 only, and an index outside the range must give a plain miss and not read past the
// vertices.
TEST_F(SweepTest, ChainsAreTestedOnTheRequestedChild)
{
    b2Body* body = MakeBody({0, 0}, false);
    const b2Vec2 vertices[] = {b2Vec2(0, 0), b2Vec2(10, 0), b2Vec2(20, 0)};
    b2ChainShape chain;
    chain.CreateChain(vertices, 3, b2Vec2(-10, 0), b2Vec2(30, 0));
    // Box2D clones the shape when it makes the fixture, so the local chain doesn't have to outlive
    // this call.
    const b2Fixture* fixture = body->CreateFixture(&chain, 0.0f);
    const KyCollisionSweep sweep = MakeSweep({15, -5}, {15, 5}, 1.0f);
    KyCollisionSweepHit hit;
    ASSERT_TRUE(Check(sweep, fixture, hit, 1));
    EXPECT_NEAR(hit.m_fraction, 0.4f, 1e-5f);
    EXPECT_FALSE(Check(sweep, fixture, hit, 0));  // child 0 ends at x = 10
    EXPECT_FALSE(Check(sweep, fixture, hit, 2));  // past the last child
    EXPECT_FALSE(Check(sweep, fixture, hit, -1));
}

// The overlap test of a stationary circle must give the full test's answer
// for every shape: circles, boxes (plain and turned), polygons, one-sided
// edges met from either side, edge boxes, chain children, touching and just
// missing. The table holds the cases whose answers are known; a grid of
// centres and radii then compares the two tests everywhere else.
TEST_F(SweepTest, StationaryOverlapGivesTheFullTestsAnswerForEveryShape)
{
    b2Fixture* circle = AddVolume(Circle(1.0f), false, 1, nullptr, {20.0f, 0.0f});
    b2Fixture* box = AddVolume(Box(2.0f, 1.0f), false, 1, nullptr, {0.0f, -20.0f});
    b2Fixture* turned = AddVolume(Box(3.0f, 0.5f), true, 1, nullptr, {-20.0f, 0.0f});
    // Turned by 0.7 radians, so the box's sides are aligned with neither axis and a test that
    // ignored the body's rotation would disagree.
    turned->GetBody()->SetTransform(turned->GetBody()->GetPosition(), 0.7f);
    b2Fixture* edge = AddVolume(Edge({-10, 0}, {10, 0}), false, 1, nullptr, {0.0f, 30.0f});
    b2Fixture* reversed = AddVolume(Edge({10, 0}, {-10, 0}), false, 1, nullptr, {0.0f, 40.0f});
    b2Fixture* unit = AddVolume(Edge({0, 0}, {1, 0}));
    b2Fixture* edgeBox = AddVolume(EdgeBox({0, 0}, {10, 0}, 4.0f), false, 1, nullptr, {30.0f, -30.0f});
    b2Body* chainBody = MakeBody({-30.0f, -30.0f}, false);
    const b2Vec2 chainVertices[] = {b2Vec2(0, 0), b2Vec2(10, 0), b2Vec2(20, 5)};
    b2ChainShape chainShape;
    chainShape.CreateChain(chainVertices, 3, b2Vec2(-10, 0), b2Vec2(30, 5));
    b2Fixture* chain = chainBody->CreateFixture(&chainShape, 0.0f);
    b2Body* triangleBody = MakeBody({-40.0f, 30.0f}, false);
    b2PolygonShape triangleShape;
    const b2Vec2 triangleVertices[] = {b2Vec2(0, 0), b2Vec2(6, 1), b2Vec2(1, 5)};
    triangleShape.Set(triangleVertices, 3);
    b2Fixture* triangle = triangleBody->CreateFixture(&triangleShape, 0.0f);

    // The reference answer: the full test with a fresh hit. It asks for both a true result and a
    // recorded contact, so a disagreement between the two counts as no overlap.
    const auto fullAnswer = [this](const KyCollisionSweep& sweep, const b2Fixture* fixture, int32_t child)
    {
        KyCollisionSweepHit hit;
        return Check(sweep, fixture, hit, child) && hit.HasHit();
    };
    const auto overlapAnswer = [](const KyCollisionSweep& sweep, const b2Fixture* fixture, int32_t child)
    {
        // The overlap test is built without a hit object, so it must answer yes or no without
        // recording a contact through that pointer.
        KyCollisionSweepTest test(&sweep, nullptr);
        return test.Overlaps(fixture, child, KyCollisionInterface::GetFixtureShapeType(fixture));
    };

    // Just short of touching the box side 1.5 away.
    const float touchMiss = std::nextafter(1.5f, 0.0f);
    // These sweeps don't move, and they are one-sided by default, yet the edges are expected to be
    // met from behind too: without motion there is no direction of approach. For the corner rows,
    // the box corner is at (2,-19); the centre (3,-18) is 1.414 away and within 1.5, while
    // (3.2,-17.8) is 1.697 away.
    const struct
    {
        const char* what;
        const b2Fixture* fixture;
        int32_t child;
        KyVector2 centre;
        float radius;
        bool overlaps;
    } cases[] = {
        {"circles touching", circle, 0, {17.5f, 0}, 1.5f, true},
        {"circles just apart", circle, 0, {17.5f, 0}, 1.4999f, false},
        {"inside a circle, no radius", circle, 0, {20.2f, 0.1f}, 0.0f, true},
        {"box side touching", box, 0, {-3.5f, -20.0f}, 1.5f, true},
        {"box side just apart", box, 0, {-3.5f, -20.0f}, touchMiss, false},
        {"inside a box", box, 0, {0.5f, -20.2f}, 0.0f, true},
        {"box corner in reach", box, 0, {3.0f, -18.0f}, 1.5f, true},
        {"box corner out of reach", box, 0, {3.2f, -17.8f}, 1.5f, false},
        {"inside a turned box", turned, 0, {-20.0f, 0.0f}, 0.0f, true},
        {"beside a turned box", turned, 0, {-20.0f, 3.0f}, 1.0f, false},
        {"edge from the front", edge, 0, {0.0f, 28.0f}, 2.0f, true},
        {"edge from behind", edge, 0, {0.0f, 32.0f}, 2.0f, true},
        {"edge from behind, just apart", edge, 0, {0.0f, 32.0f}, std::nextafter(2.0f, 0.0f), false},
        {"reversed edge from its front", reversed, 0, {3.0f, 41.0f}, 1.0f, true},
        {"reversed edge from behind", reversed, 0, {3.0f, 39.0f}, 1.0f, true},
        {"past an edge's end", edge, 0, {11.0f, 30.5f}, 1.0f, false},
        {"an edge's end in reach", edge, 0, {10.6f, 30.6f}, 1.0f, true},
        // Nearest within rounding of the end: the end itself must be in reach.
        {"next to an edge's end by less than rounding", unit, 0, {0.9999995f, 0.001f}, 0.001f, false},
        {"edge box base from behind", edgeBox, 0, {35.0f, -29.0f}, 1.0f, true},
        {"inside an edge box away from its base", edgeBox, 0, {35.0f, -25.0f}, 1.0f, false},
        {"on the second chain child", chain, 1, {-15.0f, -28.0f}, 1.0f, true},
        {"the first chain child out of reach", chain, 0, {-15.0f, -28.0f}, 1.0f, false},
        {"a child past the chain", chain, 2, {-15.0f, -30.5f}, 1.0f, false},
        {"a negative child", chain, -1, {-25.0f, -30.0f}, 1.0f, false},
        {"inside a triangle", triangle, 0, {-38.0f, 32.0f}, 0.0f, true},
        {"beside a triangle", triangle, 0, {-41.0f, 36.0f}, 0.5f, false},
    };
    for (const auto& c : cases)
    {
        const KyCollisionSweep sweep = MakeSweep(c.centre, c.centre, c.radius);
        EXPECT_EQ(fullAnswer(sweep, c.fixture, c.child), c.overlaps) << c.what;
        // Both tests are held to the written answer, not merely to each other, so a mistake they
        // share would still be noticed in these rows.
        EXPECT_EQ(overlapAnswer(sweep, c.fixture, c.child), c.overlaps) << c.what;
    }

    // Everywhere around every shape, with both one-sided settings.
    const struct
    {
        const b2Fixture* fixture;
        int32_t child;
        KyVector2 centre;
    } shapes[] = {
        {circle, 0, {20, 0}},    {box, 0, {0, -20}},    {turned, 0, {-20, 0}},  {edge, 0, {0, 30}},
        {reversed, 0, {0, 40}},  {unit, 0, {0.5f, 0}}, {edgeBox, 0, {35, -28}}, {chain, 0, {-25, -30}},
        {chain, 1, {-15, -29}},  {triangle, 0, {-38, 32}},
    };
    // Zero is included because a circle without a radius still overlaps a solid shape that it lies
    // inside.
    const float radii[] = {0.0f, 0.25f, 1.0f, 2.5f, 6.0f};
    int32_t mismatches = 0;
    int32_t overlaps = 0;
    // The step of 0.375 is exact in binary, so each axis has 65 positions from -12 to 12 without
    // drift. With five radii, two side settings and ten shapes that makes 422,500 comparisons,
    // which is why disagreements are counted here instead of each being an expectation.
    for (const auto& shape : shapes)
    {
        for (float dy = -12.0f; dy <= 12.0f; dy += 0.375f)
        {
            for (float dx = -12.0f; dx <= 12.0f; dx += 0.375f)
            {
                for (float radius : radii)
                {
                    for (bool oneSided : {true, false})
                    {
                        const KyVector2 centre(shape.centre.x + dx, shape.centre.y + dy);
                        const KyCollisionSweep sweep = MakeSweep(centre, centre, radius, oneSided);
                        const bool expected = fullAnswer(sweep, shape.fixture, shape.child);
                        overlaps += expected ? 1 : 0;
                        // The counter goes up only on a disagreement, because the second operand
                        // is skipped when the answers match. Details are printed for the first
                        // five, and the total is checked after the loops.
                        if (overlapAnswer(sweep, shape.fixture, shape.child) != expected && ++mismatches <= 5)
                            ADD_FAILURE() << "centre " << centre.x << " " << centre.y << " radius " << radius;
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Two tests that both answered no everywhere would agree perfectly, so at least one overlap
    // has to turn up for the comparison to mean anything.
    EXPECT_GT(overlaps, 0);

    // A moving sweep gets the full test's answer, a one-sided miss included.
    EXPECT_FALSE(overlapAnswer(MakeSweep({0, 45}, {0, 35}, 1.0f), edge, 0));
    EXPECT_TRUE(overlapAnswer(MakeSweep({0, 25}, {0, 35}, 1.0f), edge, 0));
    EXPECT_FALSE(overlapAnswer(MakeSweep({0, 0}, {0, 0}, kNan), circle, 0));
    // The centre sits on the circle's position, so only the null fixture can cause the miss. The
    // pointer also passes through GetFixtureShapeType inside the lambda, so both calls have to
    // accept null.
    EXPECT_FALSE(overlapAnswer(MakeSweep({20, 0}, {20, 0}, 1.0f), nullptr, 0));
}

TEST_F(SweepTest, MissingOrNonFiniteInputReportsNothing)
{
    const b2Fixture* edge = AddVolume(Edge({-10, 0}, {10, 0}));
    KyCollisionSweepHit hit;
    EXPECT_FALSE(Check(MakeSweep({0, -5}, {0, 5}, 1.0f), nullptr, hit));
    EXPECT_FALSE(Check(MakeSweep({kNan, -5}, {0, 5}, 1.0f), edge, hit));
    EXPECT_FALSE(Check(MakeSweep({0, -5}, {0, 5}, std::numeric_limits<float>::infinity()), edge, hit));
    EXPECT_FALSE(hit.HasHit());
    // The count covers the NaN start and the infinite radius. The null fixture came with a finite
    // sweep and must not add to it.
    EXPECT_EQ(CountLog("refused non-finite sweep"), 2);
}

// --- Building sweeps from fixtures ---------------------------------------

TEST_F(SweepTest, CircleSweepsFollowMovingBodiesAndStayPutOnStaticOnes)
{
    const b2Fixture* moving = AddVolume(Circle(3.0f, {2.0f, 1.0f}), true, 1, nullptr, {10.0f, 5.0f});
    const b2Fixture* still = AddVolume(Circle(3.0f, {2.0f, 1.0f}), false, 1, nullptr, {10.0f, 5.0f});
    KyCollisionSweep sweep;
    KyCollisionSweep::BuildFromFixture(sweep, {0, 0}, {5, 0}, moving, KyEntityHandle());
    ExpectVector(sweep.m_start, {2, 1}, 1e-5f);
    ExpectVector(sweep.m_end, {7, 1}, 1e-5f);
    EXPECT_NEAR(sweep.m_radius, 3.0f, 1e-6f);
    EXPECT_TRUE(sweep.m_oneSided);
    KyCollisionSweep::BuildFromFixture(sweep, {0, 0}, {5, 0}, still, KyEntityHandle());
    ExpectVector(sweep.m_start, {12, 6}, 1e-5f);
    ExpectVector(sweep.m_end, {17, 6}, 1e-5f);
}

// A box becomes a circle as large as its half height, here 1, that runs from one side to the other
// in addition to the motion. Moving right from 0 to 4 with half width 2, it starts at 0 - 2 = -2
// and ends at 4 + 2 = 6. Without motion the direction comes from the entity, and the sweep still
// covers the box's width.
TEST_F(SweepTest, BoxSweepsRunFromTheTrailingToTheLeadingSide)
{
    KyEntity* entity = nullptr;
    KyCollisionInterface* actor = NewActor({10.0f, 5.0f}, true, &entity);
    auto* volume = new RecordingVolume("box", nullptr);
    ASSERT_FALSE(actor->AddVolume(volume, 7, Box(2.0f, 1.0f)).IsEmpty());
    const b2Fixture* box = volume->GetFixture();
    const struct
    {
        KyVector2 from, to;
        float facing;
        KyVector2 start, end;
    } cases[] = {
        {{0, 0}, {4, 0}, 1, {-2, 0}, {6, 0}},     // moving right: back to front
        {{0, 0}, {-4, 0}, 1, {2, 0}, {-6, 0}},    // moving left: front to back
        {{0, 0}, {0, 0}, 1, {-2, 0}, {2, 0}},     // standing, facing right
        {{0, 0}, {0, 0}, -1, {2, 0}, {-2, 0}},    // standing, facing left
        {{0, 0}, {-4, 0}, -1, {2, 0}, {-6, 0}},   // moving wins over facing
    };
    for (const auto& c : cases)
    {
        // Facing is the sign of the entity's horizontal scale. The builder gets at it through the
        // entity handle, so the scale has to be set before the sweep is built.
        entity->SetScale(c.facing, 1.0f);
        KyCollisionSweep sweep;
        KyCollisionSweep::BuildFromFixture(sweep, c.from, c.to, box, entity->GetHandle());
        ExpectVector(sweep.m_start, c.start, 1e-5f, "start");
        ExpectVector(sweep.m_end, c.end, 1e-5f, "end");
        EXPECT_NEAR(sweep.m_radius, 1.0f, 1e-6f);
    }
}

TEST_F(SweepTest, ShapesThatCannotBecomeSweepsGiveTheZeroSweepWithALog)
{
    b2Body* body = MakeBody({5, 5}, true);
    b2PolygonShape triangle;
    const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0, 1)};
    triangle.Set(points, 3);
    const b2Fixture* triangleFixture = body->CreateFixture(&triangle, 1.0f);
    const b2Fixture* edge = AddVolume(Edge({-10, 0}, {10, 0}));

    // Filled with values that differ from the defaults, the side flag included, so the checks
    // below prove that a refused build overwrites the sweep. A caller that ignored the log would
    // otherwise go on with the sweep of an earlier shape.
    KyCollisionSweep sweep = MakeSweep({1, 2}, {3, 4}, 5.0f, false);
    KyCollisionSweep::BuildFromFixture(sweep, {0, 0}, {4, 0}, triangleFixture, KyEntityHandle());
    EXPECT_EQ(CountLog("failed to build polygon(3) shape"), 1);
    ExpectVector(sweep.m_start, {0, 0}, 0.0f);
    ExpectVector(sweep.m_end, {0, 0}, 0.0f);
    EXPECT_EQ(sweep.m_radius, 0.0f);
    EXPECT_TRUE(sweep.m_oneSided);

    sweep = MakeSweep({1, 2}, {3, 4}, 5.0f);
    KyCollisionSweep::BuildFromFixture(sweep, {0, 0}, {4, 0}, edge, KyEntityHandle());
    EXPECT_EQ(CountLog("unhandled shape type 1"), 1);
    EXPECT_EQ(sweep.m_radius, 0.0f);

    b2PolygonShape flat;
    flat.SetAsBox(2.0f, 0.0f);
    sweep = MakeSweep({1, 2}, {3, 4}, 5.0f);
    // The box builder is called directly with a bare shape, so this zero-height box never has to
    // be made into a fixture.
    KyCollisionSweepDefs::BuildFromBoxShape(sweep, {0, 0}, {4, 0}, KyEntityHandle(), body, flat);
    EXPECT_EQ(CountLog("box has zero dimensions"), 1);
    EXPECT_EQ(sweep.m_radius, 0.0f);
    ExpectVector(sweep.m_end, {0, 0}, 0.0f);

    sweep = MakeSweep({1, 2}, {3, 4}, 5.0f);
    KyCollisionSweep::BuildFromFixture(sweep, {0, 0}, {kNan, 0}, triangleFixture, KyEntityHandle());
    // The triangle would lead to a zero sweep in any case, so it is this log line that shows the
    // motion was refused.
    EXPECT_EQ(CountLog("refused non-finite motion"), 1);
    EXPECT_EQ(sweep.m_radius, 0.0f);
    KyCollisionSweep::BuildFromFixture(sweep, {0, 0}, {4, 0}, nullptr, KyEntityHandle());
    EXPECT_EQ(sweep.m_radius, 0.0f);
}

// --- Area queries ----------------------------------------------------------

namespace
{
// Receives the in-range query's callbacks. The owners and fixtures lists grow together, so one
// index refers to the same report in both; radius holds the value from the latest report only.
struct InRangeRecorder
{
    bool OnShape(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep& sweep)
    {
        owners.push_back(owner);
        fixtures.push_back(fixture);
        radius = sweep.m_radius;
        // Runs after the fixture has been recorded, so a hook that removes the fixture doesn't
        // lose the entry. From then on the stored pointer is good for comparison only.
        if (onShape)
            onShape(fixture);
        // The entry just added is counted already: with stopAfter = 1 the first report gives 1 <
        // 1, which is false and ends the query. The default is far above what the tests place in
        // the world.
        return fixtures.size() < stopAfter;
    }
    std::vector<KyEntityHandle> owners;
    std::vector<b2Fixture*> fixtures;
    float radius = 0.0f;
    size_t stopAfter = 1000;
    std::function<void(b2Fixture*)> onShape;
};

// Collects what the sweep query reports without cutting it short, in the order of arrival. That
// order is not by distance, so the nearest hit has to be picked afterwards.
struct PathRecorder
{
    struct Hit
    {
        b2Fixture* fixture;
        KyVector2 point;
        KyVector2 normal;
        float fraction;
    };
    bool OnHit(b2Fixture* fixture, const KyVector2& point, const KyVector2& normal, float fraction)
    {
        hits.push_back({fixture, point, normal, fraction});
        return true;
    }
    // Returns null when nothing was hit. The strict comparison keeps the first of two equal
    // fractions. The pointer refers into the vector, so a further hit may invalidate it.
    const Hit* Nearest() const
    {
        const Hit* best = nullptr;
        for (const Hit& hit : hits)
        {
            if (best == nullptr || hit.fraction < best->fraction)
                best = &hit;
        }
        return best;
    }
    std::vector<Hit> hits;
};

// Compares addresses and never looks into a fixture, so it may also be asked about fixtures that
// have been destroyed since they were recorded.
bool Contains(const std::vector<b2Fixture*>& list, const b2Fixture* fixture)
{
    return std::find(list.begin(), list.end(), fixture) != list.end();
}
}  // namespace

TEST_F(SweepTest, ShapesInRangePassTheExactTestAndTheFilters)
{
    KyPhysicsUtils::SetWorldScale(32.0f);
    KyCollisionInterface* nearActor = nullptr;
    b2Fixture* nearCircle = AddVolume(Circle(16.0f), false, 0x0001, &nearActor, {100.0f, 0.0f});
    b2Fixture* otherCategory = AddVolume(Circle(16.0f), false, 0x0004, nullptr, {0.0f, 100.0f});
    // Inside the query box but beyond reach of the circle: sqrt(2) * 140 - 16 > 160.
    b2Fixture* corner = AddVolume(Circle(16.0f), false, 0x0001, nullptr, {140.0f, 140.0f});
    b2Fixture* far = AddVolume(Circle(16.0f), false, 0x0001, nullptr, {400.0f, 0.0f});
    // No collision interface: never reported.
    b2Body* bare = MakeBody({-100.0f, 0.0f}, false);
    // The circle is within range, 84 from the centre at its nearest, so only the absence of an
    // interface on its body can keep it out of the results.
    b2Fixture* bareFixture = m_physics->AddFixtureByDefinition(Circle(16.0f), bare);
    ASSERT_NE(bareFixture, nullptr);

    // The box handed to Box2D is in physics units.
    b2AABB box;
    KyCollisionQuerySweepPath path({-32.0f, 64.0f}, {96.0f, 0.0f}, 32.0f);
    ASSERT_TRUE(path.GetAABB(box));
    // The path's bounds are grown by the radius and then divided by the scale: the left edge is
    // (-32 - 32) / 32 = -2 and the top value (64 + 32) / 32 = 3. The start has the larger y, so
    // the bounds must not assume that start is the lower corner.
    EXPECT_NEAR(box.lowerBound.x, -2.0f, 1e-6f);
    EXPECT_NEAR(box.lowerBound.y, -1.0f, 1e-6f);
    EXPECT_NEAR(box.upperBound.x, 4.0f, 1e-6f);
    EXPECT_NEAR(box.upperBound.y, 3.0f, 1e-6f);

    InRangeRecorder all;
    KyCollisionQueryShapesInRange query({0.0f, 0.0f}, 160.0f);
    query.m_callback.Set<&InRangeRecorder::OnShape>(&all);
    // The result is 1 although two shapes are reported, so it must not be read as the number of
    // shapes found.
    EXPECT_EQ(query.RunQuery(), 1);
    EXPECT_EQ(all.fixtures.size(), 2u);
    EXPECT_TRUE(Contains(all.fixtures, nearCircle));
    EXPECT_TRUE(Contains(all.fixtures, otherCategory));
    EXPECT_FALSE(Contains(all.fixtures, corner));
    EXPECT_FALSE(Contains(all.fixtures, far));
    EXPECT_EQ(all.radius, 160.0f);
    // The query promises no order, so the owner is looked up at the position where the fixture was
    // recorded. Checking the index first keeps a missing fixture from reading past the list.
    const size_t nearIndex = size_t(std::find(all.fixtures.begin(), all.fixtures.end(), nearCircle) - all.fixtures.begin());
    ASSERT_LT(nearIndex, all.owners.size());
    EXPECT_EQ(all.owners[nearIndex], nearActor->GetOwner());
    EXPECT_FALSE(nearActor->GetOwner().IsNull());

    // A zero category or mask leaves that filter off: the last row has both at zero, and only the
    // excluded body takes the near circle away.
    const struct
    {
        uint16_t category;
        uint16_t mask;
        bool excludeNear;
        const b2Fixture* only;
    } filters[] = {
        {0x0004, 0, false, otherCategory},
        {0x0001, 0, false, nearCircle},
        {0, 0, true, otherCategory},
    };
    for (const auto& f : filters)
    {
        InRangeRecorder recorder;
        KyCollisionQueryShapesInRange filtered({0.0f, 0.0f}, 160.0f);
        filtered.m_callback.Set<&InRangeRecorder::OnShape>(&recorder);
        filtered.m_categoryFilter = f.category;
        filtered.m_maskFilter = f.mask;
        filtered.m_excludedBody = f.excludeNear ? nearCircle->GetBody() : nullptr;
        filtered.RunQuery();
        // Has to be an ASSERT, since the next line reads element 0 and an empty list would make
        // that invalid.
        ASSERT_EQ(recorder.fixtures.size(), 1u);
        EXPECT_EQ(recorder.fixtures[0], f.only);
    }
    // Every fixture has mask 0xFFFF unless narrowed: narrow one so that it
    // shares no bit with the mask filter.
    b2Filter narrow = nearCircle->GetFilterData();
    narrow.maskBits = 0x0002;
    // The filter data was copied, so the fixture changes only with this call. Afterwards 0x0002
    // and the query's 0x0010 share no bit and the near circle drops out, while the other circle's
    // 0xFFFF still contains it.
    nearCircle->SetFilterData(narrow);
    InRangeRecorder masked;
    KyCollisionQueryShapesInRange maskQuery({0.0f, 0.0f}, 160.0f);
    maskQuery.m_callback.Set<&InRangeRecorder::OnShape>(&masked);
    maskQuery.m_maskFilter = 0x0010;
    maskQuery.RunQuery();
    ASSERT_EQ(masked.fixtures.size(), 1u);
    EXPECT_EQ(masked.fixtures[0], otherCategory);

    // The callback answers false: the query stops.
    InRangeRecorder first;
    first.stopAfter = 1;
    KyCollisionQueryShapesInRange stopping({0.0f, 0.0f}, 160.0f);
    stopping.m_callback.Set<&InRangeRecorder::OnShape>(&first);
    stopping.RunQuery();
    EXPECT_EQ(first.fixtures.size(), 1u);
}

TEST_F(SweepTest, SweepPathReportsFractionsAndNormalsForTheCallerToPickTheNearest)
{
    b2Fixture* wall = AddVolume(Box(1.0f, 10.0f), false, 0x0001, nullptr, {20.0f, 0.0f});
    b2Fixture* post = AddVolume(Circle(1.0f), false, 0x0001, nullptr, {10.0f, 0.5f});
    b2Fixture* floor = AddVolume(Edge({-50.0f, 3.0f}, {50.0f, 3.0f}));  // out of reach below

    PathRecorder recorder;
    KyCollisionQuerySweepPath query({0.0f, 0.0f}, {40.0f, 0.0f}, 1.0f);
    query.m_callback.Set<&PathRecorder::OnHit>(&recorder);
    EXPECT_EQ(query.RunQuery(), 1);
    // The wall is reported although the post stands in front of it: the query doesn't shorten the
    // path after a hit. Code that wants the first obstacle has to compare the fractions itself.
    ASSERT_EQ(recorder.hits.size(), 2u);
    const PathRecorder::Hit* nearest = recorder.Nearest();
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->fixture, post);
    // Centres 2 apart: x = 10 - sqrt(4 - 0.25).
    EXPECT_NEAR(nearest->fraction, (10.0f - std::sqrt(3.75f)) / 40.0f, 1e-5f);
    for (const auto& hit : recorder.hits)
    {
        EXPECT_NE(hit.fixture, floor);
        if (hit.fixture == wall)
        {
            // The wall's near side is at x = 19 and the radius is 1, so the centre stops at x = 18
            // of 40.
            EXPECT_NEAR(hit.fraction, 18.0f / 40.0f, 1e-5f);
            ExpectVector(hit.point, {19, 0}, 1e-4f);
            ExpectVector(hit.normal, {-1, 0}, 1e-5f);
        }
    }
}

// A chain is one fixture of many edges: both area queries test every edge,
// not only the first, and the sweep reports the earliest edge it meets.
TEST_F(SweepTest, AreaQueriesReachEveryEdgeOfAChain)
{
    KyCollisionInterface* actor = NewActor({0.0f, 0.0f}, false);
    const b2Vec2 vertices[] = {b2Vec2(0, 0), b2Vec2(10, 0), b2Vec2(20, 0), b2Vec2(30, -10)};
    b2ChainShape shape;
    shape.CreateChain(vertices, 4, b2Vec2(-10, 0), b2Vec2(40, -10));
    // Put directly on the actor's body, so the chain has a collision interface behind it, which
    // the in-range query requires before it reports a fixture.
    b2Fixture* chain = actor->GetBody()->CreateFixture(&shape, 0.0f);
    ASSERT_EQ(chain->GetShape()->GetChildCount(), 3);

    // The third edge runs from (20,0) to (30,-10), and (25,-4) is about 0.71 from it, inside the
    // radius of 1. The first two rows lie behind their edges and are still found, as for any
    // circle that doesn't move.
    const struct
    {
        const char* what;
        KyVector2 centre;
        bool found;
    } ranges[] = {
        {"over the first edge", {5, 0.5f}, true},
        {"over the second edge", {15, 0.5f}, true},
        {"beside the third edge", {25, -4}, true},
        {"above the chain, out of reach", {15, 3}, false},
    };
    for (const auto& c : ranges)
    {
        InRangeRecorder recorder;
        KyCollisionQueryShapesInRange query(c.centre, 1.0f);
        query.m_callback.Set<&InRangeRecorder::OnShape>(&recorder);
        query.RunQuery();
        EXPECT_EQ(Contains(recorder.fixtures, chain), c.found) << c.what;
    }

    // Down through the second edge (y = 0 from y = -5, radius 1): fraction 0.4,
    // wherever Box2D reports the fixture from.
    PathRecorder down;
    KyCollisionQuerySweepPath query({15.0f, -5.0f}, {15.0f, 5.0f}, 1.0f);
    query.m_callback.Set<&PathRecorder::OnHit>(&down);
    query.RunQuery();
    ASSERT_FALSE(down.hits.empty()) << "the sweep missed the second edge";
    // The number of reports is left open, since Box2D keeps a separate entry per chain edge and
    // may offer the fixture more than once. Whichever entry led to a report, it has to carry the
    // contact with the second edge.
    for (const PathRecorder::Hit& hit : down.hits)
    {
        EXPECT_EQ(hit.fixture, chain);
        EXPECT_NEAR(hit.fraction, 0.4f, 1e-5f);
        ExpectVector(hit.point, {15, 0}, 1e-4f);
    }
}

TEST_F(SweepTest, QueriesWithoutCallbackOrManagerOrWithBadInputDoNothing)
{
    AddVolume(Circle(1.0f));
    KyCollisionQueryShapesInRange noCallback({0.0f, 0.0f}, 5.0f);
    EXPECT_EQ(noCallback.RunQuery(), 0);

    // The first two rows have finite values but a negative radius, which would turn the bounds
    // inside out. The others are refused for a non-finite value; each row names the message that
    // tells the two refusals apart.
    const struct
    {
        KyVector2 start, end;
        float radius;
        const char* log;
    } bad[] = {
        {{0, 0}, {0, 0}, -1.0f, "failed to make AABB"},
        {{0, 0}, {5, 0}, -0.5f, "failed to make AABB"},
        {{kNan, 0}, {0, 0}, 5.0f, "refused non-finite query"},
        {{0, 0}, {0, std::numeric_limits<float>::infinity()}, 5.0f, "refused non-finite query"},
        {{0, 0}, {5, 0}, kNan, "refused non-finite query"},
    };
    for (const auto& c : bad)
    {
        PathRecorder recorder;
        KyCollisionQuerySweepPath query(c.start, c.end, c.radius);
        query.m_callback.Set<&PathRecorder::OnHit>(&recorder);
        // Rows share messages and the log keeps growing, so each row is measured against the count
        // just before its own run.
        const int before = CountLog(c.log);
        query.RunQuery();
        EXPECT_EQ(CountLog(c.log), before + 1) << c.log;
        EXPECT_TRUE(recorder.hits.empty());
    }
    // Bad input has to be stopped by the query's own checks; this message would mean that a
    // non-finite box had got as far as the next stage.
    EXPECT_EQ(CountLog("refused non-finite AABB"), 0);

    InRangeRecorder recorder;
    KyCollisionQueryShapesInRange query({0.0f, 0.0f}, 5.0f);
    query.m_callback.Set<&InRangeRecorder::OnShape>(&recorder);
    KyCollisionInterface::ClearPhysicsManager();
    EXPECT_EQ(query.RunQuery(), 0);
    KyCollisionInterface::SetPhysicsManager(m_physics);
    // The same query object is run again, so a run without a manager must leave it usable. The
    // single fixture recorded afterwards also shows that the first run reported nothing.
    EXPECT_EQ(query.RunQuery(), 1);
    EXPECT_EQ(recorder.fixtures.size(), 1u);
}

// Destroying a body or fixture while Box2D walks its tree would leave the walk with dangling
// pointers, so removals asked for inside the callback are put off. The test takes its readings
// during the query and compares them with the state after it.
TEST_F(SweepTest, BodiesAndFixturesRemovedByTheCallbackWaitForTheQueryToEnd)
{
    // Two volumes on one body, and another body with a volume to strip.
    KyCollisionInterface* doomed = nullptr;
    b2Fixture* doomedA = AddVolume(Circle(1.0f, {-1.0f, 0.0f}), true, 1, &doomed);
    auto* second = new RecordingVolume("second", nullptr);
    ASSERT_FALSE(doomed->AddVolume(second, 7, Circle(1.0f, {1.0f, 0.0f})).IsEmpty());
    b2Fixture* doomedB = second->GetFixture();
    KyCollisionInterface* stripped = nullptr;
    AddVolume(Circle(1.0f), false, 1, &stripped, {0.0f, 3.0f});
    KyCollisionVolume* strippedVolume = stripped->GetVolume(kCollisionVolumePhysical);
    ASSERT_NE(strippedVolume, nullptr);
    // Taken once all bodies exist, so any later difference comes from the callback.
    const int32_t bodiesBefore = World()->GetBodyCount();

    InRangeRecorder recorder;
    // Fetched before the query, because the checks afterwards go on using this body. It only loses
    // its fixture and stays in the world.
    b2Body* strippedBody = stripped->GetBody();
    size_t pendingDuringQuery = 0;
    int32_t bodiesDuringQuery = 0;
    bool strippedFixtureKept = false;
    recorder.onShape = [&](b2Fixture* fixture) {
        if (fixture == doomedA || fixture == doomedB)
        {
            doomed->ReleaseBody();
        }
        else if (stripped->RemoveVolumeFixture(strippedVolume))
        {
            // RemoveVolumeFixture has already reported success here, yet the fixture must still
            // hang on the body until the query is over.
            strippedFixtureKept = strippedBody->GetFixtureList() != nullptr;
        }
        // Overwritten on each report, so the last one counts. Whether the released body is met
        // first or second, its removal is pending by then and the value ends at 1.
        pendingDuringQuery = m_physics->GetPendingBodyRemovalCount();
        bodiesDuringQuery = World()->GetBodyCount();
    };
    KyCollisionQueryShapesInRange query({0.0f, 0.0f}, 10.0f);
    query.m_callback.Set<&InRangeRecorder::OnShape>(&recorder);
    query.RunQuery();

    // The released body's other fixture was passed over, not reported after
    // its owner let go of it.
    const bool sawA = Contains(recorder.fixtures, doomedA);
    const bool sawB = Contains(recorder.fixtures, doomedB);
    // Exactly one of the two may be seen. Which one depends on the order in which Box2D visits
    // them, so the test doesn't name it.
    EXPECT_NE(sawA, sawB);
    EXPECT_EQ(bodiesDuringQuery, bodiesBefore);
    EXPECT_EQ(pendingDuringQuery, 1u);
    // Only the released body is gone, and the pending list is empty again once RunQuery has
    // returned, without a further call from the test.
    EXPECT_EQ(World()->GetBodyCount(), bodiesBefore - 1);
    EXPECT_EQ(m_physics->GetPendingBodyRemovalCount(), 0u);
    EXPECT_TRUE(strippedFixtureKept);
    EXPECT_EQ(strippedBody->GetFixtureList(), nullptr);
}
