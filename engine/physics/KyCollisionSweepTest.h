#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

class b2Fixture;
struct KyCollisionSweep;
struct KyCollisionSweepHit;

// The exact test of one sweep against one fixture's shape, in game units. It
// reads Box2D shapes and bodies only: inside a query it runs under the physics
// lock, from attack volumes during the step sync on the game thread.
class KyCollisionSweepTest
{
public:
    KyCollisionSweepTest(const KyCollisionSweep* sweep, KyCollisionSweepHit* hit) : m_sweep(sweep), m_hit(hit) {}

    // True when the shape is within reach of the sweep; the hit then holds the
    // earlier of its previous contact and this one. shapeType is the fixture
    // volume's KyPhysicsShapeType (-1 when unknown): edge boxes are tested on
    // their base segment only.
    bool Check(const b2Fixture* fixture, int32_t childIndex, int32_t shapeType);
    // The same answer as Check on a fresh hit, without working out the
    // contact: for a stationary sweep (start == end) it only asks whether the
    // circle reaches the shape, the range queries' question. The hit is left
    // alone and may be null. A moving sweep runs the full test.
    bool Overlaps(const b2Fixture* fixture, int32_t childIndex, int32_t shapeType);

    // The sweep against the segment a-b, whose front is its right-hand side
    // (the outward side for Box2D's polygon vertex order).
    bool TestSegment(const Math::KyVector2& a, const Math::KyVector2& b);
    // The sweep against a circle of radius `radius` at `centre`.
    bool TestCircle(const Math::KyVector2& centre, float radius);

private:
    // The shape dispatch of Check (reachOnly false) and Overlaps (true).
    bool Dispatch(const b2Fixture* fixture, int32_t childIndex, int32_t shapeType, bool reachOnly);
    bool Segment(const Math::KyVector2& a, const Math::KyVector2& b, bool reachOnly)
    {
        return reachOnly ? ReachesSegment(a, b) : TestSegment(a, b);
    }
    bool TestPolygon(const b2Fixture* fixture);
    bool ReachesCircle(const Math::KyVector2& centre, float radius) const;
    bool ReachesPolygon(const b2Fixture* fixture) const;
    // Whether the stationary circle reaches the segment a-b; a stationary
    // circle has no facing, so both sides of a one-sided segment count.
    bool ReachesSegment(const Math::KyVector2& a, const Math::KyVector2& b) const;

    const KyCollisionSweep* m_sweep;
    KyCollisionSweepHit* m_hit;
};
