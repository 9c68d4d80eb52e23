#include "engine/physics/KyCollisionQueryRayCast.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyPhysicsManager.h"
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

void KyCollisionQueryRayCast::RunQuery(const Math::KyVector2& start, const Math::KyVector2& end)
{
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionQueryRayCast::RunQuery",
              "Failed to ray cast because points are invalid from( %.2f %.2f ) to( %.2f %.2f )", double(start.x),
              double(start.y), double(end.x), double(end.y));
        return;
    }
    if (NearlyEqual(start.x, end.x) && NearlyEqual(start.y, end.y))
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionQueryRayCast::RunQuery",
              "Failed to ray cast because points are equal from( %.2f, %.2f ) to( %.2f, %.2f )", double(start.x),
              double(start.y), double(end.x), double(end.y));
        return;
    }
    KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
    if (physics == nullptr)
        return;
    Math::KyVector2 p1;
    Math::KyVector2 p2;
    KyPhysicsUtils::ToPhysics(p1, start);
    KyPhysicsUtils::ToPhysics(p2, end);
    const bool filtered = m_categoryFilter != 0 || m_maskFilter != 0 || m_excludedCount > 0;
    m_filteredBeforeReports = filtered;
    physics->RayCast(this, p1, p2, filtered ? &FixtureFilter : nullptr, this);
    m_filteredBeforeReports = false;
}

bool KyCollisionQueryRayCast::PassesFilters(const b2Fixture* fixture) const
{
    const b2Filter& filter = fixture->GetFilterData();
    if (!KyPhysicsUtils::MatchesCategoryAndMask(filter.categoryBits, filter.maskBits, m_categoryFilter, m_maskFilter))
        return false;
    for (int32_t i = 0; i < m_excludedCount; ++i)
    {
        if (m_excludedBodies[i] == fixture->GetBody())
            return false;
    }
    return true;
}

bool KyCollisionQueryRayCast::FixtureFilter(const void* self, const b2Fixture* fixture)
{
    return static_cast<const KyCollisionQueryRayCast*>(self)->PassesFilters(fixture);
}

float KyCollisionQueryRayCast::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                             float fraction)
{
    if (!m_callback.IsSet())
        return 0.0f;
    // The filters were asked just before this fixture's shape cast when the
    // cast filters first; without filters every fixture passes.
    if (fixture == nullptr || (!m_filteredBeforeReports && !PassesFilters(fixture)))
        return -1.0f;
    Math::KyVector2 gamePoint;
    KyPhysicsUtils::FromPhysics(gamePoint, Math::KyVector2(point.x, point.y));
    if (!m_callback(fixture, gamePoint, Math::KyVector2(normal.x, normal.y), fraction))
        return 0.0f;
    // Zero would end the cast: a clip at the very start still lets other hits there through.
    return std::max(m_clipFraction, std::numeric_limits<float>::min());
}
