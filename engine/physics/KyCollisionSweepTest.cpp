/*
 * Tests one swept circle against one fixture, either for the earliest contact or only for whether
 * it reaches. Both ways go through one dispatch on the Box2D shape type, which converts the shape
 * to world points in game units and breaks edges and chain children down to segments. The full
 * tests write into the hit record given with the sweep, which keeps the earliest contact. The
 * reach tests look only at the sweep's start and record nothing, so they apply to a sweep that
 * does not move.
 */
#include "engine/physics/KyCollisionSweepTest.h"

#include <box2d/box2d.h>

#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionSweep.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
using KyCollisionSweepDefs::kEpsilon;

float SweepTestDot(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.x + a.y * b.y; }

Math::KyVector2 WorldPoint(const b2Transform& xf, const b2Vec2& local)
{
    const b2Vec2 world = b2Mul(xf, local);
    Math::KyVector2 out;
    KyPhysicsUtils::FromPhysics(out, Math::KyVector2(world.x, world.y));
    return out;
}
}  // namespace

bool KyCollisionSweepTest::Check(const b2Fixture* fixture, int32_t childIndex, int32_t shapeType)
{
    // Checked here and not in Dispatch, because the reach tests share that path and need no hit
    // record.
    if (m_hit == nullptr)
        return false;
    return Dispatch(fixture, childIndex, shapeType, false);
}

bool KyCollisionSweepTest::Dispatch(const b2Fixture* fixture, int32_t childIndex, int32_t shapeType, bool reachOnly)
{
    if (m_sweep == nullptr)
        return false;
    if (fixture == nullptr || fixture->GetShape() == nullptr || fixture->GetBody() == nullptr)
        return false;
    if (!m_sweep->IsFinite())
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionSweepTest::Check", "refused non-finite sweep");
        return false;
    }
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        const Math::KyVector2 centre = WorldPoint(xf, circle->m_p);
        const float radius = KyPhysicsUtils::FromPhysicsScalar(circle->m_radius);
        return reachOnly ? ReachesCircle(centre, radius) : TestCircle(centre, radius);
    }
    case b2Shape::e_edge:
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        return Segment(WorldPoint(xf, edge->m_vertex1), WorldPoint(xf, edge->m_vertex2), reachOnly);
    }
    case b2Shape::e_polygon:
    {
        // Box2D reports an edge box as an ordinary polygon, so the caller's shapeType has to tell
        // them apart.
        if (shapeType != kPhysicsShapeEdgeBox)
            return reachOnly ? ReachesPolygon(fixture) : TestPolygon(fixture);
        // An edge box is a one-sided surface: only its base segment counts.
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        if (polygon->m_count < 2)
            return false;
        return Segment(WorldPoint(xf, polygon->m_vertices[0]), WorldPoint(xf, polygon->m_vertices[1]), reachOnly);
    }
    case b2Shape::e_chain:
    {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        // Each link of a chain is a child of its own, so one call tests a single link and the
        // index must be in range before GetChildEdge is asked for it.
        if (childIndex < 0 || childIndex >= chain->GetChildCount())
            return false;
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, childIndex);
        return Segment(WorldPoint(xf, edge.m_vertex1), WorldPoint(xf, edge.m_vertex2), reachOnly);
    }
    default:
        KyLog(kLogError, g_logChannelDefault, "KyCollisionSweepTest::Check", "Unknown shape type %d",
              int(shape->GetType()));
        return false;
    }
}

bool KyCollisionSweepTest::TestSegment(const Math::KyVector2& a, const Math::KyVector2& b)
{
    const Math::KyVector2& start = m_sweep->m_start;
    const Math::KyVector2& end = m_sweep->m_end;
    const float radius = m_sweep->m_radius;
    // The distance between the centre's path and the segment decides whether there is a touch at
    // all; when it happens is worked out below.
    const KyCollisionSweepDefs::SegmentClosest first =
        KyCollisionSweepDefs::ClosestPointsSegmentSegment(start, end, a, b);
    if (first.m_distanceSquared > radius * radius)
        return false;

    // The normal points to the right of a-to-b, which is outward for counter-clockwise polygon
    // sides. From (0, 0) to (10, 0) it is (0, -1), so a one-sided sweep moving by (0, 5) is tested
    // further and one moving by (0, -5) is dropped. Motion along the surface gives 0 and is kept.
    Math::KyVector2 normal(b.y - a.y, a.x - b.x);
    normal.Normalize();
    const Math::KyVector2 motion = end - start;
    if (m_sweep->m_oneSided && SweepTestDot(motion, normal) > 0.0f)
        return false;

    // Closest at an end point: the sweep meets that corner first.
    if (std::fabs(first.m_t) <= kEpsilon || std::fabs(first.m_t - 1.0f) <= kEpsilon)
    {
        const Math::KyVector2& corner = std::fabs(first.m_t) <= kEpsilon ? a : b;
        float time = 0.0f;
        if (!KyCollisionSweepDefs::SweepPointTime(start, end, corner, radius, time))
            return false;
        // The contact at a corner still carries the segment's normal, not the direction from the
        // corner to the circle.
        m_hit->Record(corner, normal, time);
        return true;
    }

    // Otherwise the circle's centre meets the segment pushed out by the radius
    // toward the side the sweep comes from.
    const Math::KyVector2 offset = (SweepTestDot(normal, motion) <= 0.0f ? normal : -normal) * radius;
    const KyCollisionSweepDefs::SegmentClosest second =
        KyCollisionSweepDefs::ClosestPointsSegmentSegment(start, end, a + offset, b + offset);
    const Math::KyVector2 point = a + (b - a) * second.m_t;
    float time = 0.0f;
    // When the path misses the shifted segment, as it does for a start already nearer than the
    // radius, the time comes from the contact point instead.
    if (second.m_distanceSquared <= kEpsilon)
        time = second.m_s;
    else if (!KyCollisionSweepDefs::SweepPointTime(start, end, point, radius, time))
        time = 0.0f;  // already overlapping at the start
    m_hit->Record(point, normal, time);
    return true;
}

bool KyCollisionSweepTest::TestCircle(const Math::KyVector2& centre, float radius)
{
    const float sweepRadius = m_sweep->m_radius;
    float time = 0.0f;
    // Adding the radii reduces the two circles to a moving point and a distance. Sweeping radius 1
    // from (0, 0) to (20, 0) at a circle of radius 2 centred at (10, 0) gives time 0.35, with the
    // centre at (7, 0), the contact at (8, 0) and the normal (-1, 0).
    if (!KyCollisionSweepDefs::SweepPointTime(m_sweep->m_start, m_sweep->m_end, centre, sweepRadius + radius, time))
        return false;
    const Math::KyVector2 at = m_sweep->m_start + (m_sweep->m_end - m_sweep->m_start) * time;
    const Math::KyVector2 away = at - centre;
    const float distance = away.Length();
    // If the sweep's circle already covers the other centre, that centre serves as the contact
    // point; this also avoids dividing by a zero distance.
    const Math::KyVector2 point = distance > sweepRadius ? at - away * (sweepRadius / distance) : centre;
    // From the circle's centre toward the sweep's centre: the same as from the
    // centre to the contact point, and still a direction when the sweep's
    // circle already covers the centre.
    Math::KyVector2 normal = away;
    normal.Normalize();
    m_hit->Record(point, normal, time);
    return true;
}

bool KyCollisionSweepTest::TestPolygon(const b2Fixture* fixture)
{
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    const b2Body* body = fixture->GetBody();
    const b2Transform& xf = body->GetTransform();
    const Math::KyVector2& start = m_sweep->m_start;

    Math::KyVector2 startPhysics;
    KyPhysicsUtils::ToPhysics(startPhysics, start);
    // The side tests cannot stand in for this: a radius 1 circle in the middle of a 10 by 10 box
    // is 5 away from each side. TestPoint works in physics units, hence the conversion back.
    if (polygon->TestPoint(xf, b2Vec2(startPhysics.x, startPhysics.y)))
    {
        // Starting inside: touching from the first moment, out through the
        // side facing the start.
        Math::KyVector2 back = m_sweep->m_start - m_sweep->m_end;
        back.Normalize();
        const Math::KyVector2 normal = KyCollisionSweepDefs::PolygonWedgeNormal(body, *polygon, start, back);
        m_hit->Record(start, normal, 0.0f);
        return true;
    }
    const int32_t count = polygon->m_count;
    if (count < 2)
        return false;
    // Starting from the last vertex includes the side that closes the polygon.
    Math::KyVector2 previous = WorldPoint(xf, polygon->m_vertices[count - 1]);
    for (int32_t i = 0; i < count; ++i)
    {
        const Math::KyVector2 current = WorldPoint(xf, polygon->m_vertices[i]);
        // The result is ignored because no side may end the loop: a later one can be hit earlier,
        // and Record keeps the smallest fraction.
        TestSegment(previous, current);
        previous = current;
    }
    // Read from the shared record, so the answer concerns this polygon alone when the record was
    // empty on entry.
    return m_hit->HasHit();
}

bool KyCollisionSweepTest::Overlaps(const b2Fixture* fixture, int32_t childIndex, int32_t shapeType)
{
    if (m_sweep == nullptr)
        return false;
    // Compared exactly, since the reach tests ignore m_end and even a tiny motion needs the full
    // test. The local hit leaves m_hit untouched, so m_hit may be null here.
    if (m_sweep->m_start.x != m_sweep->m_end.x || m_sweep->m_start.y != m_sweep->m_end.y)
    {
        KyCollisionSweepHit hit;
        KyCollisionSweepTest full(m_sweep, &hit);
        return full.Check(fixture, childIndex, shapeType) && hit.HasHit();
    }
    return Dispatch(fixture, childIndex, shapeType, true);
}

bool KyCollisionSweepTest::ReachesCircle(const Math::KyVector2& centre, float radius) const
{
    // Within the sum of the radii, as the full test's first-touch time finds
    // for a sweep that does not move.
    const float reach = m_sweep->m_radius + radius;
    // Touching counts: radii 1 and 2 with centres 3 apart compare 9 with 9 and reach.
    return !((centre - m_sweep->m_start).LengthSquared() > reach * reach);
}

bool KyCollisionSweepTest::ReachesPolygon(const b2Fixture* fixture) const
{
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    Math::KyVector2 centrePhysics;
    KyPhysicsUtils::ToPhysics(centrePhysics, m_sweep->m_start);
    if (polygon->TestPoint(xf, b2Vec2(centrePhysics.x, centrePhysics.y)))
        return true;
    const int32_t count = polygon->m_count;
    // Unlike TestPolygon this stops at the first side in reach, as no earliest contact is wanted.
    // The count check keeps a single vertex from being paired with itself.
    for (int32_t i = 0, previous = count - 1; i < count && count >= 2; previous = i++)
    {
        if (ReachesSegment(WorldPoint(xf, polygon->m_vertices[previous]), WorldPoint(xf, polygon->m_vertices[i])))
            return true;
    }
    return false;
}

bool KyCollisionSweepTest::ReachesSegment(const Math::KyVector2& a, const Math::KyVector2& b) const
{
    // The decisions of TestSegment for a sweep that does not move: the facing
    // never rejects (no motion), and a contact off the ends always counts. The
    // same closest-point arithmetic keeps touching and near-miss answers equal.
    const Math::KyVector2& centre = m_sweep->m_start;
    const float radius = m_sweep->m_radius;
    // Passing the centre twice makes the first segment a point. For centre (4, 3) and a segment
    // (0, 0) to (10, 0), m_t is 0.4 and the squared distance 9, so radius 3 reaches and 2.9 does
    // not.
    const KyCollisionSweepDefs::SegmentClosest closest =
        KyCollisionSweepDefs::ClosestPointsSegmentSegment(centre, centre, a, b);
    if (closest.m_distanceSquared > radius * radius)
        return false;
    if (std::fabs(closest.m_t) <= kEpsilon || std::fabs(closest.m_t - 1.0f) <= kEpsilon)
    {
        // Closest at (or within rounding of) an end: that corner must be in reach.
        const Math::KyVector2& corner = std::fabs(closest.m_t) <= kEpsilon ? a : b;
        return !((corner - centre).LengthSquared() > radius * radius);
    }
    return true;
}
