/*
 * Turns a box in game units into a Box2D query and collects the owners of the fixtures it touches.
 * Collect sets up the query with itself as user data and ReportEntity as callback; each reported
 * fixture then passes ReportFixture's filters before ReportEntity appends its owner to the list.
 */
#include "game/objective/KyCollisionQueryShapesInAABB.h"

#include <algorithm>
#include <box2d/box2d.h>

#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/objective/KyObjectiveLevel_local.h"

bool KyCollisionQueryShapesInAABB::GetAABB(b2AABB& out)
{
    if (!m_box.m_valid)
        return false;
    // Sorts the corners per axis, since Box2D expects the lower bound not to exceed the upper;
    // minX 5 with maxX 2 becomes 2 to 5.
    Math::KyVector2 lower(std::min(m_box.m_minX, m_box.m_maxX), std::min(m_box.m_minY, m_box.m_maxY));
    Math::KyVector2 upper(std::max(m_box.m_minX, m_box.m_maxX), std::max(m_box.m_minY, m_box.m_maxY));
    KyPhysicsUtils::ToPhysics(lower, lower);
    KyPhysicsUtils::ToPhysics(upper, upper);
    out.lowerBound.Set(lower.x, lower.y);
    out.upperBound.Set(upper.x, upper.y);
    return true;
}

bool KyCollisionQueryShapesInAABB::ReportFixture(b2Fixture* fixture)
{
    // True tells Box2D to go on, so a rejected fixture is skipped without ending the query.
    if (!PassesFilters(fixture))
        return true;
    const KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
    if (owner == nullptr || m_callback == nullptr)
        return true;
    return m_callback(m_userData, owner->GetOwner(), fixture);
}

bool KyEntitiesInAABBCollector::Collect(const Math::KyAABB& box, uint16_t categoryFilter, uint16_t maskFilter,
                                        const KyEntityHandle& excluded)
{
    KyCollisionQueryShapesInAABB query(box);
    query.m_userData = this;
    query.m_callback = &KyEntitiesInAABBCollector::ReportEntity;
    query.m_categoryFilter = categoryFilter;
    query.m_maskFilter = maskFilter;
    if (!excluded.IsNull())
        query.m_excludedBody = KyCollisionMessage::QueryPhysicsBody(excluded);
    query.RunQuery();
    // Tests the whole list, which Collect appends to without clearing.
    return !m_entities.empty();
}

bool KyEntitiesInAABBCollector::ReportEntity(void* collector, const KyEntityHandle& owner, b2Fixture* fixture)
{
    auto* self = static_cast<KyEntitiesInAABBCollector*>(collector);
    if (self->m_enabledOnly)
    {
        // The owner alone is not enough here: the enabled state belongs to the volume record of
        // this very fixture.
        const KyCollisionInterface* collision = KyCollisionInterface::FromFixture(fixture);
        const KyCollisionVolume* volume = collision != nullptr ? collision->FindVolumeRecord(fixture) : nullptr;
        if (volume == nullptr || !volume->IsEnabled())
            return true;
    }
    self->m_entities.push_back(owner);
    return true;
}
