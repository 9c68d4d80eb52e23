/*
 * Runs a swept-circle query in two stages. RunQuery checks the input and hands the object to the
 * physics manager, GetAABB supplies the box for the broad search, and AcceptOverlap or Accept then
 * judges a single fixture by filter and exact shape.
 */
#include "engine/physics/KyCollisionAreaQuery.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionSweepTest.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"

// Returns 1 when the query was handed over, which says nothing about whether it found anything,
// and 0 when it was not run.
int32_t KyCollisionAreaQuery::RunQuery()
{
    if (!HasCallback())
        return 0;
    if (!m_sweep.IsFinite())
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionAreaQuery::RunQuery",
              "refused non-finite query from( %.2f %.2f ) to( %.2f %.2f ) radius %.2f", double(m_sweep.m_start.x),
              double(m_sweep.m_start.y), double(m_sweep.m_end.x), double(m_sweep.m_end.y), double(m_sweep.m_radius));
        return 0;
    }
    KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
    if (physics == nullptr)
        return 0;
    physics->QueryAABB(this);
    return 1;
}

bool KyCollisionAreaQuery::GetAABB(b2AABB& out)
{
    // The negated test refuses NaN as well as negative radii; zero is allowed.
    if (!(m_sweep.m_radius >= 0.0f))
        return false;
    const float r = m_sweep.m_radius;
    // The box covers both end circles: (0, 0) to (10, 4) with radius 2 gives (-2, -2) to (12, 6),
    // before conversion to physics units.
    Math::KyVector2 lower(std::min(m_sweep.m_start.x, m_sweep.m_end.x) - r,
                          std::min(m_sweep.m_start.y, m_sweep.m_end.y) - r);
    Math::KyVector2 upper(std::max(m_sweep.m_start.x, m_sweep.m_end.x) + r,
                          std::max(m_sweep.m_start.y, m_sweep.m_end.y) + r);
    KyPhysicsUtils::ToPhysics(lower, lower);
    KyPhysicsUtils::ToPhysics(upper, upper);
    out.lowerBound.Set(lower.x, lower.y);
    out.upperBound.Set(upper.x, upper.y);
    return true;
}

bool KyCollisionAreaQuery::PassesFilters(const b2Fixture* fixture) const
{
    if (fixture == nullptr)
        return false;
    if (m_excludedBody != nullptr && fixture->GetBody() == m_excludedBody)
        return false;
    const b2Filter& filter = fixture->GetFilterData();
    return KyPhysicsUtils::MatchesCategoryAndMask(filter.categoryBits, filter.maskBits, m_categoryFilter, m_maskFilter);
}

bool KyCollisionAreaQuery::AcceptOverlap(b2Fixture* fixture) const
{
    if (!PassesFilters(fixture))
        return false;
    // A chain is one fixture of many edges: the circle may reach any of them.
    KyCollisionSweepTest test(&m_sweep, nullptr);
    const int32_t shapeType = KyCollisionInterface::GetFixtureShapeType(fixture);
    const int32_t children = fixture->GetShape()->GetChildCount();
    int32_t child = 0;
    // Stops at the first overlapping child, since a yes is enough here. A count that reaches
    // children means none overlapped.
    while (child < children && !test.Overlaps(fixture, child, shapeType))
        ++child;
    if (child == children)
        return false;
    // Bodies removed during this query have lost their interface already.
    return KyCollisionInterface::FromFixture(fixture) != nullptr;
}

bool KyCollisionAreaQuery::Accept(b2Fixture* fixture, KyCollisionSweepHit& hit) const
{
    if (!PassesFilters(fixture))
        return false;
    // Every child of a chain is tested; the hit keeps the earliest contact.
    hit = KyCollisionSweepHit();
    KyCollisionSweepTest test(&m_sweep, &hit);
    const int32_t shapeType = KyCollisionInterface::GetFixtureShapeType(fixture);
    const int32_t children = fixture->GetShape()->GetChildCount();
    // Unlike AcceptOverlap this cannot stop early, because a later child may be touched sooner
    // along the sweep.
    for (int32_t child = 0; child < children; ++child)
        test.Check(fixture, child, shapeType);
    if (!hit.HasHit())
        return false;
    // Bodies removed during this query have lost their interface already.
    return KyCollisionInterface::FromFixture(fixture) != nullptr;
}
