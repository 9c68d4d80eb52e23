#pragma once

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_math.h>
#include <box2d/b2_world_callbacks.h>

#include <cstdint>

#include "engine/core/KyVector2.h"

namespace KyGameCollisionSimpleRayCastDefs
{
// The nearest hit of a simple ray cast (game units); the fraction stays
// beyond any real hit until one is stored.
struct SimpleRayCastResult
{
    static constexpr float kNoHitFraction = 1.125f;

    // Keeps the hit when it is strictly nearer than the stored one. An edge's
    // normal comes at the edge's length (unitPending): most callers read only
    // the point, so it is made unit length when GetNormal asks for it.
    void OnHit(b2Fixture* fixture, const Math::KyVector2& point, const b2Vec2& normal, bool unitPending,
               float fraction)
    {
        if (fraction < m_fraction)
        {
            m_fixture = fixture;
            m_point = point;
            m_foundNormal = normal;
            m_normalPending = unitPending;
            m_fraction = fraction;
        }
    }
    // The surface normal at the hit, of unit length; (0, 0) without a hit.
    Math::KyVector2 GetNormal() const
    {
        b2Vec2 normal = m_foundNormal;
        if (m_normalPending)
            normal.Normalize();
        return Math::KyVector2(normal.x, normal.y);
    }

    b2Fixture* m_fixture = nullptr;
    float m_fraction = kNoHitFraction;
    Math::KyVector2 m_point;
    b2Vec2 m_foundNormal{0.0f, 0.0f};  // read through GetNormal
    bool m_normalPending = false;
};

// The Box2D side of the simple ray cast: filters by category and body type,
// sees edge boxes only on their base segment, gives edges a fixed front side
// and, one-sided, ignores surfaces seen from behind. Cast calls PassesFilters
// and OnShapeHit directly (see KyPhysicsQueryScope); ReportFixture serves
// Box2D's own cast.
class SimpleRayCastCallback : public b2RayCastCallback
{
public:
    // Casts from start to end (game units) into out with these filters.
    void Setup(SimpleRayCastResult& out, const Math::KyVector2& start, const Math::KyVector2& end,
               uint16_t categoryBits, bool staticOnly, bool oneSided);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
    // Whether the category and body-type filters let the fixture through.
    bool PassesFilters(const b2Fixture* fixture) const
    {
        if (m_categoryBits != 0 && (fixture->GetFilterData().categoryBits & m_categoryBits) == 0)
            return false;
        return !m_staticOnly || fixture->GetBody()->GetType() == b2_staticBody;
    }
    // A fixture the filters let through, hit by Box2D's shape cast.
    float OnShapeHit(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction);

    SimpleRayCastResult* m_result = nullptr;
    b2Vec2 m_start{0.0f, 0.0f};  // physics units
    b2Vec2 m_end{0.0f, 0.0f};
    b2Vec2 m_direction{0.0f, 0.0f};  // the ray (end - start), only when one-sided; its length is not used
    float m_worldScale = 1.0f;       // game units per physics unit
    uint16_t m_categoryBits = 0;     // 0 = no filter
    bool m_staticOnly = false;
    bool m_oneSided = false;
};
}  // namespace KyGameCollisionSimpleRayCastDefs

// The nearest surface along a segment (game units).
namespace KyGameCollisionSimpleRayCast
{
bool Cast(KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult& out, const Math::KyVector2& start,
          const Math::KyVector2& end, uint16_t categoryBits, bool staticOnly, bool oneSided);
// False, with a log, for equal or non-finite points.
bool VerifyParams(const Math::KyVector2& start, const Math::KyVector2& end);
}  // namespace KyGameCollisionSimpleRayCast
