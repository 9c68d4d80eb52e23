/*
 * Reduces a moving circle or box to a capsule in game units and supplies the geometry for testing
 * that capsule against points, segments and polygons. Building starts from body positions, shifts
 * them by the shape's place on the body and treats boxes separately, since their leading end
 * depends on the motion. The helpers answer with fractions along a segment, 0 at its start and 1
 * at its end, and the hit record keeps the smallest one offered. Shape data comes in physics units
 * and is converted before lengths are measured.
 */
#include "engine/physics/KyCollisionSweep.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
using KyCollisionSweepDefs::kEpsilon;

float SweepDot(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.x + a.y * b.y; }
float Cross(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.y - a.y * b.x; }
bool IsFiniteVector(const Math::KyVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

Math::KyVector2 ToGame(const b2Vec2& physics)
{
    Math::KyVector2 out;
    KyPhysicsUtils::FromPhysics(out, Math::KyVector2(physics.x, physics.y));
    return out;
}

// A world point of the body in game units, made relative to the body position
// when the body moves (so it follows the motion's points); static bodies keep
// world coordinates.
Math::KyVector2 BodyRelative(const b2Body* body, const b2Vec2& worldPhysics)
{
    Math::KyVector2 point = ToGame(worldPhysics);
    // Subtracting the position leaves the rotated offset from the body. A body at (10, 0) with a
    // circle centred at (12, 0) gives (2, 0), so a motion from (10, 0) starts its sweep at (12,
    // 0).
    if (body->GetType() != b2_staticBody)
        point -= ToGame(body->GetPosition());
    return point;
}
}  // namespace

void KyCollisionSweep::SetZero()
{
    m_start = Math::KyVector2();
    m_end = Math::KyVector2();
    m_radius = 0.0f;
    m_oneSided = true;
}

bool KyCollisionSweep::IsFinite() const
{
    return IsFiniteVector(m_start) && IsFiniteVector(m_end) && std::isfinite(m_radius);
}

void KyCollisionSweep::BuildFromFixture(KyCollisionSweep& out, const Math::KyVector2& from,
                                        const Math::KyVector2& to, const b2Fixture* fixture,
                                        const KyEntityHandle& owner)
{
    // Cleared first, so each early return below leaves the zero sweep and not the caller's old
    // values.
    out.SetZero();
    if (fixture == nullptr || fixture->GetBody() == nullptr || fixture->GetShape() == nullptr)
        return;
    if (!IsFiniteVector(from) || !IsFiniteVector(to))
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionSweep::BuildFromFixture",
              "refused non-finite motion from( %.2f %.2f ) to( %.2f %.2f )", double(from.x), double(from.y),
              double(to.x), double(to.y));
        return;
    }
    const b2Body* body = fixture->GetBody();
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        const Math::KyVector2 centre = BodyRelative(body, b2Mul(body->GetTransform(), circle->m_p));
        out.m_start = from + centre;
        out.m_end = to + centre;
        out.m_radius = KyPhysicsUtils::FromPhysicsScalar(circle->m_radius);
        return;
    }
    case b2Shape::e_polygon:
        KyCollisionSweepDefs::BuildFromBoxShape(out, from, to, owner, body,
                                                *static_cast<const b2PolygonShape*>(shape));
        return;
    default:
        KyLog(kLogError, g_logChannelDefault, "KyCollisionSweep::BuildFromFixture", "unhandled shape type %d",
              int(shape->GetType()));
        return;
    }
}

void KyCollisionSweepHit::Record(const Math::KyVector2& point, const Math::KyVector2& normal, float fraction)
{
    // Written as a negated comparison so that a NaN fraction is refused along with negative ones.
    if (!(fraction >= 0.0f))
        return;
    // On equal fractions the contact recorded first stays, so the order of the tests decides ties.
    if (m_fraction >= 0.0f && m_fraction <= fraction)
        return;
    m_point = point;
    m_normal = normal;
    m_fraction = fraction;
}

namespace KyCollisionSweepDefs
{
void BuildFromBoxShape(KyCollisionSweep& out, const Math::KyVector2& from, const Math::KyVector2& to,
                       const KyEntityHandle& owner, const b2Body* body, const b2PolygonShape& polygon)
{
    out.SetZero();
    if (polygon.m_count != 4)
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionSweepDefs::BuildFromBoxShape",
              "failed to build polygon(%d) shape", int(polygon.m_count));
        return;
    }
    if (body == nullptr)
        return;
    const b2Transform& xf = body->GetTransform();
    Math::KyVector2 w[4];
    for (int32_t i = 0; i < 4; ++i)
        w[i] = ToGame(b2Mul(xf, polygon.m_vertices[i]));
    // Relies on the vertex order of b2PolygonShape::SetAsBox, where 0-1 is the base and 3-0 a
    // side. A box 4 wide and 2 high has w0 (-2, -1) and w3 (-2, 1), which gives radius 1, back
    // (-2, 0) and front (2, 0).
    const float radius = 0.5f * (w[0] - w[3]).Length();
    if (!(radius > kEpsilon))
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionSweepDefs::BuildFromBoxShape", "box has zero dimensions");
        return;
    }
    const b2Vec2 backWorld = 0.5f * (b2Mul(xf, polygon.m_vertices[3]) + b2Mul(xf, polygon.m_vertices[0]));
    const b2Vec2 frontWorld = 0.5f * (b2Mul(xf, polygon.m_vertices[1]) + b2Mul(xf, polygon.m_vertices[2]));
    const Math::KyVector2 back = BodyRelative(body, backWorld);
    const Math::KyVector2 front = BodyRelative(body, frontWorld);

    Math::KyVector2 direction = to - from;
    // The squared length is compared, so a move of up to about 0.001 game units counts as standing
    // still.
    if (direction.LengthSquared() <= kEpsilon)
    {
        // Standing still: the box faces where its owner faces.
        const KyEntity* entity = owner.Get();
        if (entity != nullptr)
            direction = Math::KyVector2(entity->GetScale().x < 0.0f ? -1.0f : 1.0f, direction.y);
    }
    // The end that leads the motion goes to m_end. With back (-2, 0) and front (2, 0), moving from
    // (0, 0) to (10, 0) sweeps from (-2, 0) to (12, 0); moving to (-10, 0) sweeps from (2, 0) to
    // (-12, 0). A dot product of 0 counts as facing along the base.
    if (SweepDot(direction, w[1] - w[0]) >= 0.0f)
    {
        out.m_start = from + back;
        out.m_end = to + front;
    }
    else
    {
        out.m_start = from + front;
        out.m_end = to + back;
    }
    out.m_radius = radius;
}

// Projects c onto the motion, then steps back from the nearest point to where the distance first
// equals reach. For (0, 0) to (10, 0), c (6, 3) and reach 5: h / l is 0.6, the squared line
// distance 9 and the step back 0.4, so the time is 0.2. There the centre is at (2, 0), exactly 5
// from c.
bool SweepPointTime(const Math::KyVector2& p0, const Math::KyVector2& p1, const Math::KyVector2& c, float reach,
                    float& outTime)
{
    const Math::KyVector2 m = c - p0;
    const Math::KyVector2 d = p1 - p0;
    const float h = SweepDot(m, d);
    const float reachSquared = reach * reach;
    if (h <= 0.0f)
    {
        // Behind the start: only a start already within reach touches it.
        if (m.LengthSquared() > reachSquared)
            return false;
        outTime = 0.0f;
        return true;
    }
    // A motion of zero length has h = 0 and has already returned, so it does not reach the
    // division by l.
    const float l = d.LengthSquared();
    const float lineDistanceSquared = m.LengthSquared() - h * h / l;
    // The nearest point of the line lies at or beyond the end of the motion, so c is touched only
    // if the end position reaches it.
    if (h >= l)
    {
        if ((c - p1).LengthSquared() > reachSquared)
            return false;
    }
    else if (lineDistanceSquared > reachSquared)
    {
        return false;
    }
    // The max absorbs a slightly negative rounding result before the root; the clamp turns a start
    // already within reach into time 0.
    const float back = std::sqrt(std::max(0.0f, (reachSquared - lineDistanceSquared) / l));
    outTime = std::clamp(h / l - back, 0.0f, 1.0f);
    return true;
}

SegmentClosest ClosestPointsSegmentSegment(const Math::KyVector2& p1, const Math::KyVector2& q1,
                                           const Math::KyVector2& p2, const Math::KyVector2& q2)
{
    const Math::KyVector2 d1 = q1 - p1;
    const Math::KyVector2 d2 = q2 - p2;
    const Math::KyVector2 r = p1 - p2;
    const float a = d1.LengthSquared();
    const float e = d2.LengthSquared();
    const float f = SweepDot(d2, r);
    SegmentClosest out;
    // Segments whose squared length is at most kEpsilon are handled as points, which keeps a and e
    // out of the divisions below when they are near zero.
    if (a <= kEpsilon && e <= kEpsilon)
    {
        out.m_s = 0.0f;
        out.m_t = 0.0f;
    }
    else if (a <= kEpsilon)
    {
        out.m_s = 0.0f;
        out.m_t = std::clamp(f / e, 0.0f, 1.0f);
    }
    else
    {
        const float c = SweepDot(d1, r);
        if (e <= kEpsilon)
        {
            out.m_t = 0.0f;
            out.m_s = std::clamp(-c / a, 0.0f, 1.0f);
        }
        else
        {
            const float b = SweepDot(d1, d2);
            const float denominator = a * e - b * b;
            // A denominator near zero means parallel segments, where many pairs are equally close;
            // s then starts from 0 and t follows from it.
            out.m_s = std::fabs(denominator) > kEpsilon ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
            // t is the best match for s. Once it has to be clamped to an end of the second
            // segment, s no longer fits and is recomputed as the projection of that end onto the
            // first segment.
            out.m_t = (b * out.m_s + f) / e;
            if (out.m_t < 0.0f)
            {
                out.m_t = 0.0f;
                out.m_s = std::clamp(-c / a, 0.0f, 1.0f);
            }
            else if (out.m_t > 1.0f)
            {
                out.m_t = 1.0f;
                out.m_s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    const Math::KyVector2 c1 = p1 + d1 * out.m_s;
    const Math::KyVector2 c2 = p2 + d2 * out.m_t;
    out.m_distanceSquared = (c1 - c2).LengthSquared();
    return out;
}

Math::KyVector2 PolygonWedgeNormal(const b2Body* body, const b2PolygonShape& polygon, const Math::KyVector2& p,
                                   const Math::KyVector2& fallback)
{
    const b2Transform& xf = body->GetTransform();
    const Math::KyVector2 centroid = ToGame(b2Mul(xf, polygon.m_centroid));
    const Math::KyVector2 rel = p - centroid;
    const int32_t count = polygon.m_count;
    for (int32_t i = 0; i < count; ++i)
    {
        const Math::KyVector2 v0 = ToGame(b2Mul(xf, polygon.m_vertices[i]));
        const Math::KyVector2 v1 = ToGame(b2Mul(xf, polygon.m_vertices[(i + 1) % count]));
        // Box2D keeps polygon vertices counter-clockwise, so p is in the wedge when it lies left
        // of the ray to v0 and right of the ray to v1. In a box from (-1, -1) to (1, 1), the point
        // (0.5, 0) picks the side (1, -1) to (1, 1) and the normal (1, 0). The first match wins on
        // a shared ray or at the centroid itself.
        if (Cross(v0 - centroid, rel) >= 0.0f && Cross(v1 - centroid, rel) <= 0.0f)
        {
            Math::KyVector2 normal(v1.y - v0.y, -(v1.x - v0.x));
            normal.Normalize();
            return normal;
        }
    }
    return fallback;
}
}  // namespace KyCollisionSweepDefs
