#include "engine/physics/KyCollisionQueryRayCast.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsQueryScope.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
bool NearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}
}  // namespace

bool KyCollisionQueryRayCast::AddExcludedBody(b2Body* body)
{
    if (m_excludedCount >= kMaxExcludedBodies)
        return false;
    m_excludedBodies[m_excludedCount++] = body;
    return true;
}

// The scope's default: the game's manager, which this query's casts use too.
KyPhysicsQueryScope::KyPhysicsQueryScope() : KyPhysicsQueryScope(KyCollisionInterface::GetPhysicsManager()) {}

bool KyCollisionQueryRayCast::PreparePoints(const Math::KyVector2& start, const Math::KyVector2& end, b2Vec2& p1,
                                            b2Vec2& p2)
{
    // The world scale is read once; the points convert as KyPhysicsUtils's
    // conversions do (divided by it into physics units, multiplied back).
    m_worldScale = KyPhysicsUtils::GetWorldScale();
    p1 = b2Vec2(start.x / m_worldScale, start.y / m_worldScale);
    p2 = b2Vec2(end.x / m_worldScale, end.y / m_worldScale);
    // One finiteness check, on the converted points: a point that is not
    // finite in game units is not finite in physics units either.
    if (!p1.IsValid() || !p2.IsValid())
    {
        if (std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) && std::isfinite(end.y))
        {
            KyLog(kLogError, g_logChannelDefault, "KyCollisionQueryRayCast::RunQuery", "refused non-finite ray");
            return false;
        }
        KyLog(kLogError, g_logChannelDefault, "KyCollisionQueryRayCast::RunQuery",
              "Failed to ray cast because points are invalid from( %.2f %.2f ) to( %.2f %.2f )", double(start.x),
              double(start.y), double(end.x), double(end.y));
        return false;
    }
    if (NearlyEqual(start.x, end.x) && NearlyEqual(start.y, end.y))
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionQueryRayCast::RunQuery",
              "Failed to ray cast because points are equal from( %.2f, %.2f ) to( %.2f, %.2f )", double(start.x),
              double(start.y), double(end.x), double(end.y));
        return false;
    }
    return true;
}

void KyCollisionQueryRayCast::RunQuery(const Math::KyVector2& start, const Math::KyVector2& end)
{
    b2Vec2 p1;
    b2Vec2 p2;
    if (!PreparePoints(start, end, p1, p2))
        return;
    KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
    if (physics == nullptr)
        return;
    const KyPhysicsQueryScope scope(physics);
    scope.CastRay(*this, p1, p2);
}

void KyCollisionQueryRayCast::RunQuery(const KyPhysicsQueryScope& scope, const Math::KyVector2& start,
                                       const Math::KyVector2& end)
{
    b2Vec2 p1;
    b2Vec2 p2;
    if (PreparePoints(start, end, p1, p2))
        scope.CastRay(*this, p1, p2);
}

float KyCollisionQueryRayCast::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                             float fraction)
{
    if (!m_callback.IsSet())
        return 0.0f;
    if (fixture == nullptr || !PassesFilters(fixture))
        return -1.0f;
    // Box2D's own cast may reach this without RunQuery.
    m_worldScale = KyPhysicsUtils::GetWorldScale();
    return OnShapeHit(fixture, point, normal, fraction);
}

float KyCollisionQueryRayCast::OnShapeHit(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                          float fraction)
{
    if (!m_callback.IsSet())
        return 0.0f;
    if (!m_callback(fixture, Math::KyVector2(point.x * m_worldScale, point.y * m_worldScale),
                    Math::KyVector2(normal.x, normal.y), fraction))
        return 0.0f;
    // Zero would end the cast: a clip at the very start still lets other hits there through.
    return std::max(m_clipFraction, std::numeric_limits<float>::min());
}
