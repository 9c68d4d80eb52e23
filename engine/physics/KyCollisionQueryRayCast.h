#pragma once

#include <box2d/b2_fixture.h>
#include <box2d/b2_world_callbacks.h>

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/physics/KyCollisionHook.h"
#include "engine/physics/KyPhysicsUtils.h"

class b2Body;
class KyPhysicsQueryScope;

// Reports every fixture along a segment that passes the filters to a user
// callback, in Box2D's order (not sorted); the callback answers true to go on.
// Points are game units.
//
// A callback that keeps only the nearest hit may lower m_clipFraction to the
// fraction of the hit it kept: Box2D then shortens the ray there, walks fewer
// tree nodes and reports no farther fixture. Hits at that same fraction are
// still reported.
class KyCollisionQueryRayCast : public b2RayCastCallback
{
public:
    static constexpr int32_t kMaxExcludedBodies = 4;
    using Callback = KyCollisionHook<bool(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)>;

    void RunQuery(const Math::KyVector2& start, const Math::KyVector2& end);
    // The same inside a batch of queries the caller holds: several rays take
    // the physics lock once.
    void RunQuery(const KyPhysicsQueryScope& scope, const Math::KyVector2& start, const Math::KyVector2& end);
    // Box2D's own cast: the filters, then OnShapeHit.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
    // False when the list is full.
    bool AddExcludedBody(b2Body* body);
    // Whether the category, mask and excluded bodies let the fixture through;
    // RunQuery asks before it casts the fixture's shape.
    bool PassesFilters(const b2Fixture* fixture) const
    {
        const b2Filter& filter = fixture->GetFilterData();
        if (!KyPhysicsUtils::MatchesCategoryAndMask(filter.categoryBits, filter.maskBits, m_categoryFilter,
                                                    m_maskFilter))
            return false;
        for (int32_t i = 0; i < m_excludedCount; ++i)
        {
            if (m_excludedBodies[i] == fixture->GetBody())
                return false;
        }
        return true;
    }
    // A fixture the filters let through, hit by Box2D's shape cast.
    float OnShapeHit(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction);

    Callback m_callback;
    b2Body* m_excludedBodies[kMaxExcludedBodies] = {};
    int32_t m_excludedCount = 0;
    uint16_t m_categoryFilter = 0;  // 0 = no filter
    uint16_t m_maskFilter = 0;      // 0 = no filter
    float m_clipFraction = 1.0f;    // the ray's length of interest, as a fraction of the segment

private:
    // Checks the points (with a log) and converts them to physics units.
    bool PreparePoints(const Math::KyVector2& start, const Math::KyVector2& end, b2Vec2& p1, b2Vec2& p2);

    float m_worldScale = 1.0f;  // game units per physics unit, while a query runs
};
