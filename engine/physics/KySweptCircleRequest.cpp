/*
 * Sweeps a circle along a segment and keeps the earliest fixture that really stops it. Sweep
 * stores the start, unit direction and foot point, which OnFixture then reads to judge each
 * reported fixture, so the switches must be set before the call. Edge-like fixtures pass extra
 * side and direction tests; others compete on fraction alone.
 */
#include "engine/physics/KySweptCircleRequest.h"

#include <box2d/box2d.h>

#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionProbeFilter.h"
#include "engine/physics/KyCollisionQuerySweepPath.h"
#include "engine/physics/KyGameCollisionUtil.h"

namespace
{
// Slightly negative, so a foot up to 1/256 unit (about 0.0039) behind an edge's plane still counts
// as on it.
constexpr float kCircleFootPlaneTolerance = -1.0f / 256.0f;

float CircleDot(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.x + a.y * b.y; }
}  // namespace

bool KySweptCircleRequest::Sweep(const Math::KyVector2& from, const Math::KyVector2& to,
                                 const Math::KyVector2* footPoint, float radius, uint16_t category, uint16_t mask,
                                 b2Body* ignoredBody)
{
    m_bestFraction = 1.0f;
    m_hitFixture = nullptr;
    m_hitPoint = Math::KyVector2(0.0f, 0.0f);
    m_hitNormal = Math::KyVector2(0.0f, 0.0f);
    const Math::KyVector2 difference = to - from;
    if (!(difference.LengthSquared() >= 1e-12f))
        return false;
    m_start = from;
    m_direction = difference * (1.0f / difference.Length());
    // Only the pointer is stored, so the point must live through the sweep; null turns the foot
    // test off.
    m_footPoint = footPoint;

    KyCollisionQuerySweepPath query(from, to, radius);
    query.m_callback.Set<&KySweptCircleRequest::OnFixture>(this);
    query.m_categoryFilter = category;
    query.m_maskFilter = mask;
    query.m_excludedBody = ignoredBody;
    query.RunQuery();
    return m_hitFixture != nullptr;
}

bool KySweptCircleRequest::OnFixture(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                                     float fraction)
{
    const KyCollisionVolume* volume = nullptr;
    if (!KyCollisionProbeFilter::Passes(fixture, m_enabledVolumesOnly, m_ignoreDropDownEdges,
                                        m_travellingByInheritedMotion, volume))
        return true;
    Math::KyVector2 hitNormal = normal;
    if (KyCollisionProbeFilter::IsEdgeLike(fixture, volume))
    {
        KyClosestPointResult closest;
        if (!KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, fixture, volume->GetShapeType(), m_start, closest))
            return true;
        // The start must lie strictly in front of the closest point's plane; a centre exactly on
        // it gives 0 and the edge is passed.
        if (!(CircleDot(m_start - closest.m_point, closest.m_normal) > 0.0f))
            return true;
        // A foot at -0.003 along the normal is accepted, one at -0.01 lets the circle through.
        // Inherited motion skips this test.
        if (volume->HasFlag(KyCollisionVolume::kFlagCheckFootPlane) && m_footPoint != nullptr &&
            !m_travellingByInheritedMotion && CircleDot(*m_footPoint - closest.m_point, closest.m_normal) < kCircleFootPlaneTolerance)
            return true;
        // The dot product must be negative, so moving along the edge (0) or away from it is no
        // hit.
        if (!(CircleDot(closest.m_normal, m_direction) < -1e-6f))
            return true;
        hitNormal = closest.m_normal;
    }
    if (m_hitFixture == nullptr || fraction < m_bestFraction)
    {
        m_hitFixture = fixture;
        m_bestFraction = fraction;
        m_hitPoint = point;
        m_hitNormal = hitNormal;
    }
    return true;
}
