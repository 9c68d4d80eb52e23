/*
 * Describes the moving circle as a sweep and passes each fixture that the inherited test accepts
 * to the callback, with the contact found.
 */
#include "engine/physics/KyCollisionQuerySweepPath.h"

KyCollisionQuerySweepPath::KyCollisionQuerySweepPath(const Math::KyVector2& start, const Math::KyVector2& end,
                                                     float radius)
{
    m_sweep.m_start = start;
    m_sweep.m_end = end;
    m_sweep.m_radius = radius;
    m_sweep.m_oneSided = true;
}

bool KyCollisionQuerySweepPath::ReportFixture(b2Fixture* fixture)
{
    if (!m_callback.IsSet())
        return false;
    // A new hit for each fixture starts at fraction -1, so an earlier fixture's contact cannot
    // displace this one's.
    KyCollisionSweepHit hit;
    if (!Accept(fixture, hit))
        return true;
    return m_callback(fixture, hit.m_point, hit.m_normal, hit.m_fraction);
}
