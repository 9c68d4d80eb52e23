#pragma once

#include <box2d/b2_world_callbacks.h>

struct b2AABB;

// A Box2D AABB query that also names its own box: KyPhysicsManager::QueryAABB
// asks for the box (in physics units) first and runs no query when there is none.
class KyPhysicsQueryAABBCallback : public b2QueryCallback
{
public:
    ~KyPhysicsQueryAABBCallback() override = default;
    // True to go on with the query, false to stop it.
    bool ReportFixture(b2Fixture* fixture) override = 0;
    virtual bool GetAABB(b2AABB& out) = 0;
};
