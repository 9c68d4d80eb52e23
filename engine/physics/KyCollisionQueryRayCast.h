#pragma once

#include <box2d/b2_world_callbacks.h>

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/physics/KyCollisionHook.h"

class b2Body;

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
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
    // False when the list is full.
    bool AddExcludedBody(b2Body* body);
    // Whether the category, mask and excluded bodies let the fixture through;
    // the cast asks before it casts the fixture's shape.
    bool PassesFilters(const b2Fixture* fixture) const;

    Callback m_callback;
    b2Body* m_excludedBodies[kMaxExcludedBodies] = {};
    int32_t m_excludedCount = 0;
    uint16_t m_categoryFilter = 0;  // 0 = no filter
    uint16_t m_maskFilter = 0;      // 0 = no filter
    float m_clipFraction = 1.0f;    // the ray's length of interest, as a fraction of the segment

private:
    static bool FixtureFilter(const void* self, const b2Fixture* fixture);

    // True while RunQuery's cast asks the filters before each shape cast: the
    // reports then come only for fixtures they let through.
    bool m_filteredBeforeReports = false;
};
