/*
 * Hands a contact to the hit handler if one is set and the impact filter lets the other volume
 * through.
 */
#include "engine/physics/KyHitCollisionVolume.h"

void KyHitCollisionVolume::OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord& record,
                                     const KyCollisionStepMotion&)
{
    if (other != nullptr && m_hitHandler.IsSet() && !IsImpactFiltered(*other))
        m_hitHandler(this, other, childIndex, record);
}
