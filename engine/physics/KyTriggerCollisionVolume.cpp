/*
 * Turns contact updates into trigger messages for the volume's owner; the hook runs before the
 * entered message.
 */
#include "engine/physics/KyTriggerCollisionVolume.h"

#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/physics/KyCollisionContactList.h"

void KyTriggerCollisionVolume::OnContact(KyCollisionVolume* other, int32_t, KyCollisionContactRecord& record,
                                         const KyCollisionStepMotion&)
{
    if (other == nullptr)
        return;
    const KyEntityHandle own = GetId().m_owner;
    const KyEntityHandle otherOwner = other->GetId().m_owner;
    if (IsEnabled() && (record.m_touching || record.m_new))
    {
        if (record.m_new && record.m_touching && m_contactHook.IsSet())
            m_contactHook(this, other);
        KyTriggerMessage::Send(own, own, otherOwner, KyTriggerMessage::kFlagEntered);
        // A contact that is new but not touching falls through, so the owner gets entered and then
        // left in one call. A disabled volume sends only left.
        if (record.m_touching)
            return;
    }
    KyTriggerMessage::Send(own, own, otherOwner, KyTriggerMessage::kFlagLeft);
}
