#pragma once

#include <cstdint>

#include "engine/physics/KyCollisionSweep.h"
#include "engine/physics/KyPhysicsQueryAABBCallback.h"

class b2Body;
class b2Fixture;
struct b2AABB;

// What the area queries share: Box2D finds the fixtures whose boxes overlap
// the query sweep's box, then each passes the filters and the exact swept-circle
// test before the user callback sees it. Callers fill the public members
// between construction and RunQuery. Box2D reports fixtures in its own order;
// callers that want the nearest keep the smallest fraction themselves.
//
// The callbacks run under the physics lock, inside the Box2D query: bodies
// they destroy through the physics manager stay until the query ends (their
// remaining fixtures are passed over).
class KyCollisionAreaQuery : public KyPhysicsQueryAABBCallback
{
public:
    // 0 without a user callback, a non-finite sweep or a physics manager;
    // otherwise runs the query and gives 1.
    int32_t RunQuery();
    // The box spanning both ends of the sweep widened by its radius, in physics
    // units; false for a negative radius.
    bool GetAABB(b2AABB& out) override;

    KyCollisionSweep m_sweep;
    b2Body* m_excludedBody = nullptr;  // null = none
    uint16_t m_categoryFilter = 0;     // 0 = no filter
    uint16_t m_maskFilter = 0;         // 0 = no filter

protected:
    virtual bool HasCallback() const = 0;
    // True when the fixture passes the filters and the exact test finds a
    // contact, which is then in `hit`.
    bool Accept(b2Fixture* fixture, KyCollisionSweepHit& hit) const;
    // The same answer as Accept without working out the contact (cheaper for
    // a circle that does not move).
    bool AcceptOverlap(b2Fixture* fixture) const;
    // The excluded body and the category and mask filters.
    bool PassesFilters(const b2Fixture* fixture) const;
};
