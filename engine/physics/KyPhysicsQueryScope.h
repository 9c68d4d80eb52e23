#pragma once

#include <box2d/b2_broad_phase.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "engine/physics/KyFixtureRecord.h"

class KyPhysicsManager;

// A batch of queries on the physics world: the manager's lock is held and
// removals wait from construction to destruction, so several ray casts (a
// character's eye rays, say) take the lock once. A null manager, or one
// without a world, gives a scope whose casts find nothing.
//
// CastRay walks Box2D's broad phase as Box2D's own world cast does, but calls
// the cast object's functions directly rather than through a virtual callback.
// A fixture its volume has let go of (KyFixtureRecord.h), still in Box2D while
// removals wait, is passed over before them:
//   bool PassesFilters(const b2Fixture*) const
//       asked before the fixture's shape is cast; false passes over it;
//   float OnShapeHit(b2Fixture*, const b2Vec2& point, const b2Vec2& normal, float fraction)
//       each hit, in Box2D's order, answering as b2RayCastCallback::ReportFixture
//       does (-1 ignore, 0 stop, the fraction to clip the ray, 1 go on).
// Points are physics units and must be finite.
class KyPhysicsQueryScope
{
public:
    // On the game's physics manager (KyCollisionInterface's).
    KyPhysicsQueryScope();
    explicit KyPhysicsQueryScope(KyPhysicsManager* physics);
    ~KyPhysicsQueryScope();

    KyPhysicsQueryScope(const KyPhysicsQueryScope&) = delete;
    KyPhysicsQueryScope& operator=(const KyPhysicsQueryScope&) = delete;

    bool HasWorld() const { return m_world != nullptr; }

    template <class Cast>
    void CastRay(Cast& cast, const b2Vec2& point1, const b2Vec2& point2) const
    {
        if (m_world == nullptr)
            return;
        const b2BroadPhase& broadPhase = m_world->GetContactManager().m_broadPhase;
        Walk<Cast> walk{&broadPhase, &cast};
        b2RayCastInput input;
        input.p1 = point1;
        input.p2 = point2;
        input.maxFraction = 1.0f;
        broadPhase.RayCast(&walk, input);
    }

private:
    template <class Cast>
    struct Walk
    {
        // Out of line: the tree walk's loop over nodes stays small, as in
        // Box2D's own cast; leaves are a small share of the nodes it visits.
        [[gnu::noinline]] float RayCastCallback(const b2RayCastInput& input, int32 proxyId)
        {
            const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
            b2Fixture* fixture = proxy->fixture;
            if (KyFixtureRecord::IsReleased(fixture->GetUserData().pointer) || !cast->PassesFilters(fixture))
                return input.maxFraction;
            b2RayCastOutput output;
            if (!fixture->RayCast(&output, input, proxy->childIndex))
                return input.maxFraction;
            // The hit point as Box2D's world cast gives it.
            const float fraction = output.fraction;
            const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
            return cast->OnShapeHit(fixture, point, output.normal, fraction);
        }

        const b2BroadPhase* broadPhase;
        Cast* cast;
    };

    KyPhysicsManager* m_physics;
    b2World* m_world;
};
