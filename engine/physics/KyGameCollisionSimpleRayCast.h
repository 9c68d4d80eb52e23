#pragma once

#include <box2d/b2_math.h>
#include <box2d/b2_world_callbacks.h>

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/physics/KyCollisionHook.h"

namespace KyGameCollisionSimpleRayCastDefs
{
// The nearest hit of a simple ray cast (game units); the fraction stays
// beyond any real hit until one is stored.
struct SimpleRayCastResult
{
    static constexpr float kNoHitFraction = 1.125f;

    // Keeps the hit when it is strictly nearer than the stored one.
    void OnHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);

    b2Fixture* m_fixture = nullptr;
    float m_fraction = kNoHitFraction;
    Math::KyVector2 m_point;
    Math::KyVector2 m_normal;
};

// The Box2D side of the simple ray cast: filters by category and body type,
// sees edge boxes only on their base segment, gives edges a fixed front side
// and, one-sided, ignores surfaces seen from behind.
class SimpleRayCastCallback : public b2RayCastCallback
{
public:
    using HitHandler = KyCollisionHook<void(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)>;

    // Casts from start to end (game units) into out with these filters.
    void Setup(SimpleRayCastResult& out, const Math::KyVector2& start, const Math::KyVector2& end,
               uint16_t categoryBits, bool staticOnly, bool oneSided);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
    // Whether the category and body-type filters let the fixture through; the
    // cast asks before it casts the fixture's shape.
    bool PassesFilters(const b2Fixture* fixture) const;
    static bool FixtureFilter(const void* self, const b2Fixture* fixture);

    HitHandler m_handler;
    b2Vec2 m_start{0.0f, 0.0f};  // physics units
    b2Vec2 m_end{0.0f, 0.0f};
    b2Vec2 m_direction{0.0f, 0.0f};  // the ray (end - start), only when one-sided; its length is not used
    uint16_t m_categoryBits = 0;     // 0 = no filter
    bool m_staticOnly = false;
    bool m_oneSided = false;
    // True while Cast's cast asks the filters before each shape cast: the
    // reports then come only for fixtures they let through.
    bool m_filteredBeforeReports = false;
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
