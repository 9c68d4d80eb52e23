#include "engine/physics/KyGameCollisionSimpleRayCast.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsQueryScope.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
bool RayNearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

void LogInvalidPoints(const Math::KyVector2& start, const Math::KyVector2& end)
{
    KyLog(kLogError, g_logChannelDefault, "KyGameCollisionSimpleRayCast::VerifyParams",
          "Failed to ray cast because points are invalid from( %.3f %.3f ) to( %.3f %.3f )", double(start.x),
          double(start.y), double(end.x), double(end.y));
}

void LogEqualPoints(const Math::KyVector2& start, const Math::KyVector2& end)
{
    KyLog(kLogError, g_logChannelDefault, "KyGameCollisionSimpleRayCast::VerifyParams",
          "Failed to ray cast because points are equal from( %.3f, %.3f ) to( %.3f, %.3f )", double(start.x),
          double(start.y), double(end.x), double(end.y));
}

bool GamePointsFinite(const Math::KyVector2& start, const Math::KyVector2& end)
{
    return std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) && std::isfinite(end.y);
}

bool PointsEqual(const Math::KyVector2& start, const Math::KyVector2& end)
{
    return RayNearlyEqual(start.x, end.x) && RayNearlyEqual(start.y, end.y);
}
}  // namespace

namespace KyGameCollisionSimpleRayCastDefs
{
void SimpleRayCastCallback::Setup(SimpleRayCastResult& out, const Math::KyVector2& start, const Math::KyVector2& end,
                                  uint16_t categoryBits, bool staticOnly, bool oneSided)
{
    // The world scale is read once; the points convert as KyPhysicsUtils's
    // conversions do (divided by it into physics units, multiplied back).
    m_worldScale = KyPhysicsUtils::GetWorldScale();
    m_start = b2Vec2(start.x / m_worldScale, start.y / m_worldScale);
    m_end = b2Vec2(end.x / m_worldScale, end.y / m_worldScale);
    // Only the sign of its dot product with a surface normal is used: the
    // ray itself serves, unnormalised.
    if (oneSided)
        m_direction = m_end - m_start;
    m_categoryBits = categoryBits;
    m_staticOnly = staticOnly;
    m_oneSided = oneSided;
    m_result = &out;
}

float SimpleRayCastCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                           float fraction)
{
    if (!PassesFilters(fixture))
        return -1.0f;
    return OnShapeHit(fixture, point, normal, fraction);
}

float SimpleRayCastCallback::OnShapeHit(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                        float fraction)
{
    const b2Body* body = fixture->GetBody();
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& xf = body->GetTransform();

    if (shape->GetType() == b2Shape::e_polygon &&
        KyCollisionInterface::GetFixtureShapeType(fixture) == kPhysicsShapeEdgeBox)
    {
        // An edge box is a surface: only its base segment counts.
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        if (polygon->m_count != 4)
            return -1.0f;
        b2EdgeShape base;
        base.SetTwoSided(polygon->m_vertices[0], polygon->m_vertices[1]);
        b2RayCastInput input;
        input.p1 = m_start;
        input.p2 = m_end;
        input.maxFraction = 1.0f;
        b2RayCastOutput output;
        const b2Vec2 sideNormal = b2Mul(xf.q, polygon->m_normals[0]);
        if (m_oneSided && b2Dot(sideNormal, m_direction) >= 0.0f)
            return -1.0f;
        if (!base.RayCast(&output, input, xf, 0))
            return -1.0f;
        const b2Vec2 hit = m_start + output.fraction * (m_end - m_start);
        if (m_result != nullptr)
            m_result->OnHit(fixture, Math::KyVector2(hit.x * m_worldScale, hit.y * m_worldScale), sideNormal, false,
                            output.fraction);
        return output.fraction;
    }

    b2Vec2 surfaceNormal = normal;
    bool unitPending = false;
    if (shape->GetType() == b2Shape::e_edge)
    {
        // An edge's front is fixed by its vertex order, whichever side the ray
        // comes from. The side test needs only the sign: the normal is made
        // unit length only when the caller reads it.
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        const b2Vec2 a = b2Mul(xf, edge->m_vertex1);
        const b2Vec2 b = b2Mul(xf, edge->m_vertex2);
        surfaceNormal = b2Vec2(b.y - a.y, -(b.x - a.x));
        unitPending = true;
    }
    if (m_oneSided && b2Dot(surfaceNormal, m_direction) >= 0.0f)
        return -1.0f;
    if (m_result != nullptr)
        m_result->OnHit(fixture, Math::KyVector2(point.x * m_worldScale, point.y * m_worldScale), surfaceNormal,
                        unitPending, fraction);
    return fraction;
}
}  // namespace KyGameCollisionSimpleRayCastDefs

namespace KyGameCollisionSimpleRayCast
{
bool VerifyParams(const Math::KyVector2& start, const Math::KyVector2& end)
{
    if (!GamePointsFinite(start, end))
    {
        LogInvalidPoints(start, end);
        return false;
    }
    if (PointsEqual(start, end))
    {
        LogEqualPoints(start, end);
        return false;
    }
    return true;
}

bool Cast(KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult& out, const Math::KyVector2& start,
          const Math::KyVector2& end, uint16_t categoryBits, bool staticOnly, bool oneSided)
{
    KyGameCollisionSimpleRayCastDefs::SimpleRayCastCallback callback;
    callback.Setup(out, start, end, categoryBits, staticOnly, oneSided);
    // One finiteness check, on the converted points: a point that is not
    // finite in game units is not finite in physics units either.
    if (!callback.m_start.IsValid() || !callback.m_end.IsValid())
    {
        if (!GamePointsFinite(start, end))
            LogInvalidPoints(start, end);
        else
            KyLog(kLogError, g_logChannelDefault, "KyGameCollisionSimpleRayCast::Cast", "refused non-finite ray");
        return false;
    }
    if (PointsEqual(start, end))
    {
        LogEqualPoints(start, end);
        return false;
    }
    KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
    if (physics == nullptr)
        return false;
    {
        // The filters are asked before each shape cast: a fixture they refuse
        // costs no shape cast.
        const KyPhysicsQueryScope scope(physics);
        scope.CastRay(callback, callback.m_start, callback.m_end);
    }
    return out.m_fixture != nullptr;
}
}  // namespace KyGameCollisionSimpleRayCast
