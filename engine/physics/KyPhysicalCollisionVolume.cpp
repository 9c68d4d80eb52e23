/*
 * Decides whether a contact between this volume and another may push, and reports touching ones to
 * the owner. ShouldDisableContact returns true to drop the contact; OnContact skips records marked
 * disabled and repeats the enabled and impact checks.
 */
#include "engine/physics/KyPhysicalCollisionVolume.h"

#include "engine/physics/KyCollisionContactList.h"

bool KyPhysicalCollisionVolume::ShouldDisableContact(KyCollisionVolume* other, int32_t childIndex)
{
    if (other == nullptr)
        return false;
    // A disabled volume pushes nothing, on either side of the pair.
    if (!IsEnabled() || !other->IsEnabled() || IsImpactFiltered(*other))
        return true;
    // The owner's filter is asked only when this body is dynamic and the other volume is physical;
    // otherwise the contact stays.
    if (other->GetKind() != kCollisionVolumePhysical || !IsBodyDynamic() || !m_contactFilter.IsSet())
        return false;
    Math::KyVector2 centre;
    if (!GetCenter(centre))
        return false;
    return m_contactFilter(centre, this, other, childIndex);
}

void KyPhysicalCollisionVolume::OnContact(KyCollisionVolume* other, int32_t childIndex,
                                          KyCollisionContactRecord& record, const KyCollisionStepMotion&)
{
    if (other == nullptr || !record.m_alive || !record.m_touching || record.m_disabled || !m_contactHandler.IsSet())
        return;
    if (!IsEnabled() || !other->IsEnabled() || IsImpactFiltered(*other) ||
        other->GetKind() != kCollisionVolumePhysical)
        return;
    Math::KyVector2 centre;
    if (!GetCenter(centre))
        return;
    m_contactHandler(centre, this, other, childIndex);
}
