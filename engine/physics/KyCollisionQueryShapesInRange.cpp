/*
 * Expresses a circle query as a sweep whose start and end coincide, so the inherited overlap test
 * can decide on each fixture before the callback sees it.
 */
#include "engine/physics/KyCollisionQueryShapesInRange.h"

#include "engine/physics/KyCollisionInterface.h"

KyCollisionQueryShapesInRange::KyCollisionQueryShapesInRange(const Math::KyVector2& centre, float range)
{
    m_sweep.m_start = centre;
    m_sweep.m_end = centre;
    m_sweep.m_radius = range;
    m_sweep.m_oneSided = true;
}

bool KyCollisionQueryShapesInRange::ReportFixture(b2Fixture* fixture)
{
    // Having no callback answers false, while a rejected fixture answers true so that the query
    // goes on.
    if (!m_callback.IsSet())
        return false;
    // The callback needs no contact point: only whether the circle reaches.
    if (!AcceptOverlap(fixture))
        return true;
    const KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
    return m_callback(owner->GetOwner(), fixture, m_sweep);
}
