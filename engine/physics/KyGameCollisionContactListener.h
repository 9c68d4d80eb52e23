#pragma once

#include <box2d/b2_world_callbacks.h>

// Turns Box2D's contact reports into contact records of both collision
// interfaces and lets the volumes veto a contact before it is solved. Runs
// inside the Box2D step, under the physics lock. Reports between fixtures
// without an interface or a volume are ignored.
class KyGameCollisionContactListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
};
