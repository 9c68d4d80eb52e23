/*
 * Finds what an attack ray hits and where it ends. FindTargets clears the old result, stores the
 * ray's start and direction, and runs a ray cast that reports to OnRayHit. That filters each hit
 * and passes the rest to AddTarget, which keeps them nearest first, up to the pierce limit or the
 * first blocking one. GetStopPoint reads the finished list, so it is meaningful only after
 * FindTargets.
 */
#include "engine/physics/KyQueryAttackRayCast.h"

#include <box2d/box2d.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsManager.h"

namespace
{
constexpr uint32_t kMsgHealthIsAlive = KyHash::Compute("HealthIsAlive");

// Dead only when the entity's health answers that it is not alive.
bool IsDead(const KyEntityHandle& entity)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !entity.IsValid())
        return false;
    KyEntityMessage message(kMsgHealthIsAlive);
    message.SetArgument(true);
    // The argument starts as true and an unhandled message counts as alive, so entities without
    // health stay targets.
    return manager->SendMsg(entity, message) == kMsgResultHandled && !message.GetArgument<bool>();
}
}  // namespace

bool KyQueryAttackRayCast::FindTargets(const Math::KyVector2& start, const Math::KyVector2& end,
                                       uint16_t categoryBits, const KyEntityHandle& entity)
{
    m_targets.clear();
    m_start = start;
    m_direction = end - start;
    if (m_direction.LengthSquared() <= 1e-12f)
    {
        KyLog(kLogError, g_logChannelDefault, "KyQueryAttackRayCast::FindTargets",
              "Failed to find targets with ray cast because the points are equal");
        return false;
    }
    m_direction.Normalize();
    KyCollisionQueryRayCast query;
    query.m_categoryFilter = categoryBits;
    query.AddExcludedBody(KyCollisionMessage::QueryPhysicsBody(entity));
    query.m_callback.Set<&KyQueryAttackRayCast::OnRayHit>(this);
    query.RunQuery(start, end);
    return !m_targets.empty();
}

bool KyQueryAttackRayCast::OnRayHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                                    float fraction)
{
    KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
    if (owner == nullptr)
        return true;
    const KyCollisionVolume* volume = owner->FindVolumeRecord(fixture);
    // Only a nonzero attribute sharing no bit with the search rejects the hit: search 6 rejects 1
    // but lets 4 and 0 through.
    if (m_impactSearch != 0 && volume != nullptr && volume->GetImpactAttribute() != 0 &&
        (volume->GetImpactAttribute() & m_impactSearch) == 0)
        return true;
    if (m_enabledVolumesOnly && (volume == nullptr || !volume->IsEnabled()))
        return true;
    if (fixture->GetBody()->GetType() == b2_dynamicBody && IsDead(owner->GetOwner()))
        return true;

    Target target;
    target.m_entity = owner->GetOwner();
    target.m_point = point;
    target.m_normal = normal;
    target.m_fraction = fraction;
    target.m_blocking = (fixture->GetFilterData().categoryBits & KyGameCollisionUtil::kCategorySolid) != 0;

    // Without a volume record the type is -1, so a polygon then skips the front-side test below.
    const int32_t shapeType = volume != nullptr ? volume->GetShapeType() : -1;
    const b2Shape::Type type = fixture->GetShape()->GetType();
    if (type == b2Shape::e_edge || (type == b2Shape::e_polygon && shapeType == kPhysicsShapeEdgeBox))
    {
        // Surfaces are hit only from their front.
        KyClosestPointResult closest;
        if (!KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, fixture, shapeType, m_start, closest))
            return true;
        // The normal must point against the ray: direction (1, 0) accepts normal (-1, 0) with -1,
        // and rejects (1, 0) with 1 and the parallel (0, 1) with 0.
        if (!(closest.m_normal.x * m_direction.x + closest.m_normal.y * m_direction.y < -1e-6f))
            return true;
        target.m_normal = closest.m_normal;
    }
    AddTarget(target);
    return true;
}

void KyQueryAttackRayCast::AddTarget(const Target& target)
{
    const size_t keep = size_t(m_pierceCount < 0 ? 0 : m_pierceCount) + 1;
    if (m_pierceCount <= 0)
    {
        if (m_targets.empty())
            m_targets.push_back(target);
        else if (target.m_fraction < m_targets.front().m_fraction)
            m_targets.front() = target;
        return;
    }
    bool placed = false;
    for (size_t i = 0; i < m_targets.size(); ++i)
    {
        if (m_targets[i].m_fraction > target.m_fraction)
        {
            m_targets.insert(m_targets.begin() + std::ptrdiff_t(i), target);
            if (target.m_blocking)
                m_targets.resize(i + 1);
            placed = true;
            break;
        }
        if (m_targets[i].m_blocking)
            return;
    }
    // Getting here unplaced means no kept target is farther or blocking, so the new one goes last
    // if there is room.
    if (!placed && m_targets.size() <= size_t(m_pierceCount))
        m_targets.push_back(target);
    while (m_targets.size() > keep)
        m_targets.pop_back();
}

bool KyQueryAttackRayCast::GetStopPoint(Math::KyVector2& out) const
{
    if (m_targets.empty())
        return false;
    const Target& last = m_targets.back();
    // With pierce count 2, two non-blocking targets leave the ray going and give no stop point,
    // while a third ends it there. A blocking last target always ends it.
    if (!last.m_blocking && m_pierceCount >= int32_t(m_targets.size()))
        return false;
    out = last.m_point;
    return true;
}
