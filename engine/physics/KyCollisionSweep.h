#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

class b2Body;
class b2Fixture;
class b2PolygonShape;
class KyEntityHandle;

// A circle moving in a straight line: the capsule covering every position of a
// circle of m_radius whose centre goes from m_start to m_end (game units).
// Fraction 0 is the start, 1 the end. A stationary circle has start == end.
struct KyCollisionSweep
{
    // The capsule a fixture covers while its body moves from `from` to `to`
    // (body positions in game units). Circles keep their radius; a box becomes
    // a capsule along its sides w0-w1 / w3-w2 with half its height as radius,
    // trailing end at the start, leading end at the end. Anything else (or a
    // missing fixture, body or shape) gives the zero sweep.
    static void BuildFromFixture(KyCollisionSweep& out, const Math::KyVector2& from, const Math::KyVector2& to,
                                 const b2Fixture* fixture, const KyEntityHandle& owner);
    // All zero, one-sided.
    void SetZero();
    bool IsFinite() const;

    Math::KyVector2 m_start;
    Math::KyVector2 m_end;
    float m_radius = 0.0f;
    // One-sided sweeps pass through surfaces they leave from the front.
    bool m_oneSided = true;
};

// The earliest contact found so far; the caller starts it with a negative
// fraction ("no hit yet").
struct KyCollisionSweepHit
{
    // Keeps the earliest contact: replaces the stored one when there is none
    // yet or the new fraction is smaller, never with a negative fraction.
    void Record(const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);
    bool HasHit() const { return m_fraction >= 0.0f; }

    Math::KyVector2 m_point;
    Math::KyVector2 m_normal;
    float m_fraction = -1.0f;
};

// The geometry the sweep tests are built from (game units).
namespace KyCollisionSweepDefs
{
constexpr float kEpsilon = 1e-6f;

// The box case of KyCollisionSweep::BuildFromFixture. Logs and gives the zero
// sweep for a polygon that is not four-sided or has zero height.
void BuildFromBoxShape(KyCollisionSweep& out, const Math::KyVector2& from, const Math::KyVector2& to,
                       const KyEntityHandle& owner, const b2Body* body, const b2PolygonShape& polygon);

// The fraction at which a circle moving from p0 to p1 first comes within
// `reach` of point c; false when it never does.
bool SweepPointTime(const Math::KyVector2& p0, const Math::KyVector2& p1, const Math::KyVector2& c, float reach,
                    float& outTime);

struct SegmentClosest
{
    float m_s = 0.0f;  // on the first segment
    float m_t = 0.0f;  // on the second segment
    float m_distanceSquared = 0.0f;
};
// Closest points of the segments p1-q1 and p2-q2, both parameters clamped to [0, 1].
SegmentClosest ClosestPointsSegmentSegment(const Math::KyVector2& p1, const Math::KyVector2& q1,
                                           const Math::KyVector2& p2, const Math::KyVector2& q2);

// The outward normal (world, normalised) of the polygon side whose wedge from
// the centroid holds the world point p; `fallback` when no wedge does.
Math::KyVector2 PolygonWedgeNormal(const b2Body* body, const b2PolygonShape& polygon, const Math::KyVector2& p,
                                   const Math::KyVector2& fallback);
}  // namespace KyCollisionSweepDefs
