/*
 * Finds the nearest acceptable fixture along a segment. Cast clears the last result, runs a ray
 * query that calls OnFixture for its hits, and reports what that callback stored in the members.
 * Ignored bodies and the public switches are read during the cast, so set them first; the ignored
 * list is kept for later casts.
 */
#include "engine/physics/KyRayCastRequest.h"

#include <box2d/box2d.h>

#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionProbeFilter.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyGameCollisionUtil.h"

void KyRayCastRequest::AddIgnoredBody(b2Body* body)
{
    if (m_ignoredCount < kMaxIgnoredBodies)
        m_ignoredBodies[m_ignoredCount++] = body;
}

bool KyRayCastRequest::Cast(uint16_t category, uint16_t mask, const Math::KyVector2& from, const Math::KyVector2& to)
{
    m_bestFraction = 1.0f;
    m_hitFixture = nullptr;
    m_hitNormal = Math::KyVector2(0.0f, 0.0f);
    m_start = from;
    m_direction = to - from;
    // Written as a negation so that a NaN length is refused too; so is a segment shorter than 1e-6
    // units.
    if (!(m_direction.LengthSquared() >= 1e-12f))
        return false;

    KyCollisionQueryRayCast query;
    query.m_callback.Set<&KyRayCastRequest::OnFixture>(this);
    query.m_categoryFilter = category;
    query.m_maskFilter = mask;
    for (uint32_t i = 0; i < m_ignoredCount; ++i)
        query.AddExcludedBody(m_ignoredBodies[i]);
    // Points into the local query so OnFixture can shorten it; cleared below before the query goes
    // out of scope.
    m_clip = &query.m_clipFraction;
    query.RunQuery(from, to);
    m_clip = nullptr;
    return m_hitFixture != nullptr;
}

bool KyRayCastRequest::OnFixture(b2Fixture* fixture, const Math::KyVector2&, const Math::KyVector2& normal,
                                 float fraction)
{
    const KyCollisionVolume* volume = nullptr;
    if (!KyCollisionProbeFilter::Passes(fixture, m_enabledVolumesOnly, m_ignoreDropDownEdges,
                                        m_travellingByInheritedMotion, volume))
        return true;
    Math::KyVector2 hitNormal = normal;
    if (KyCollisionProbeFilter::IsEdgeLike(fixture, volume))
    {
        if (!KyGameCollisionUtil::IsFacingSurface(0, fixture, volume->GetShapeType(), m_start, m_direction, hitNormal))
            return true;
    }
    // The null check admits a first hit at fraction 1.0, which the strict comparison with the
    // starting 1.0 would refuse.
    if (m_hitFixture == nullptr || fraction < m_bestFraction)
    {
        m_hitFixture = fixture;
        m_bestFraction = fraction;
        m_hitNormal = hitNormal;
        if (m_clip != nullptr)
            *m_clip = fraction;
    }
    return true;
}
