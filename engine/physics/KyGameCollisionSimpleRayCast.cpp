#include "engine/physics/KyGameCollisionSimpleRayCast.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
Math::KyVector2 RayToGame(const b2Vec2& p)
{
    Math::KyVector2 out;
    KyPhysicsUtils::FromPhysics(out, Math::KyVector2(p.x, p.y));
    return out;
}

bool RayNearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}
}  // namespace

namespace KyGameCollisionSimpleRayCastDefs
{
void SimpleRayCastResult::OnHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                                float fraction)
{
    if (fraction < m_fraction)
    {
        m_fixture = fixture;
        m_point = point;
        m_normal = normal;
        m_fraction = fraction;
    }
}

void SimpleRayCastCallback::Setup(SimpleRayCastResult& out, const Math::KyVector2& start, const Math::KyVector2& end,
                                  uint16_t categoryBits, bool staticOnly, bool oneSided)
{
    Math::KyVector2 p1;
    Math::KyVector2 p2;
    KyPhysicsUtils::ToPhysics(p1, start);
    KyPhysicsUtils::ToPhysics(p2, end);
    m_start = b2Vec2(p1.x, p1.y);
    m_end = b2Vec2(p2.x, p2.y);
    // Only the sign of its dot product with a surface normal is used: the
    // ray itself serves, unnormalised.
    if (oneSided)
        m_direction = m_end - m_start;
    m_categoryBits = categoryBits;
    m_staticOnly = staticOnly;
    m_oneSided = oneSided;
    m_handler.Set<&SimpleRayCastResult::OnHit>(&out);
}

bool SimpleRayCastCallback::PassesFilters(const b2Fixture* fixture) const
{
    if (m_categoryBits != 0 && (fixture->GetFilterData().categoryBits & m_categoryBits) == 0)
        return false;
    return !m_staticOnly || fixture->GetBody()->GetType() == b2_staticBody;
}

bool SimpleRayCastCallback::FixtureFilter(const void* self, const b2Fixture* fixture)
{
    return static_cast<const SimpleRayCastCallback*>(self)->PassesFilters(fixture);
}

float SimpleRayCastCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                           float fraction)
{
    if (!m_filteredBeforeReports && !PassesFilters(fixture))
        return -1.0f;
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
        if (m_handler.IsSet())
            m_handler(fixture, RayToGame(hit), Math::KyVector2(sideNormal.x, sideNormal.y), output.fraction);
        return output.fraction;
    }

    b2Vec2 surfaceNormal = normal;
    if (shape->GetType() == b2Shape::e_edge)
    {
        // An edge's front is fixed by its vertex order, whichever side the ray comes from.
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        const b2Vec2 a = b2Mul(xf, edge->m_vertex1);
        const b2Vec2 b = b2Mul(xf, edge->m_vertex2);
        surfaceNormal = b2Vec2(b.y - a.y, -(b.x - a.x));
        // The side test needs only the sign: normalised once the hit is kept.
        if (m_oneSided && b2Dot(surfaceNormal, m_direction) >= 0.0f)
            return -1.0f;
        surfaceNormal.Normalize();
    }
    else if (m_oneSided && b2Dot(surfaceNormal, m_direction) >= 0.0f)
    {
        return -1.0f;
    }
    if (m_handler.IsSet())
        m_handler(fixture, RayToGame(point), Math::KyVector2(surfaceNormal.x, surfaceNormal.y), fraction);
    return fraction;
}
}  // namespace KyGameCollisionSimpleRayCastDefs

namespace KyGameCollisionSimpleRayCast
{
bool VerifyParams(const Math::KyVector2& start, const Math::KyVector2& end)
{
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameCollisionSimpleRayCast::VerifyParams",
              "Failed to ray cast because points are invalid from( %.3f %.3f ) to( %.3f %.3f )", double(start.x),
              double(start.y), double(end.x), double(end.y));
        return false;
    }
    if (RayNearlyEqual(start.x, end.x) && RayNearlyEqual(start.y, end.y))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameCollisionSimpleRayCast::VerifyParams",
              "Failed to ray cast because points are equal from( %.3f, %.3f ) to( %.3f, %.3f )", double(start.x),
              double(start.y), double(end.x), double(end.y));
        return false;
    }
    return true;
}

bool Cast(KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult& out, const Math::KyVector2& start,
          const Math::KyVector2& end, uint16_t categoryBits, bool staticOnly, bool oneSided)
{
    if (!VerifyParams(start, end))
        return false;
    KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
    if (physics == nullptr)
        return false;
    KyGameCollisionSimpleRayCastDefs::SimpleRayCastCallback callback;
    callback.Setup(out, start, end, categoryBits, staticOnly, oneSided);
    // A fixture the filters refuse costs no shape cast.
    const bool filtered = categoryBits != 0 || staticOnly;
    callback.m_filteredBeforeReports = filtered;
    physics->RayCast(&callback, Math::KyVector2(callback.m_start.x, callback.m_start.y),
                     Math::KyVector2(callback.m_end.x, callback.m_end.y),
                     filtered ? &KyGameCollisionSimpleRayCastDefs::SimpleRayCastCallback::FixtureFilter : nullptr,
                     &callback);
    return out.m_fixture != nullptr;
}
}  // namespace KyGameCollisionSimpleRayCast
