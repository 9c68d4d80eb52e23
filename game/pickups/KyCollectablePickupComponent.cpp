/*
 * Decides when a pickup may be collected and when its owner goes. A touch and a remote report both
 * end in the derived Collect, which has to set m_collected for RemoveIfCollected to destroy the
 * owner.
 */
#include "game/pickups/KyCollectablePickupComponent.h"

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/level/KyPickupUtils.h"

bool KyCollectablePickupComponent::IsCollectingTouch(const KyEntityMessage& message) const
{
    return !m_collected && !m_removed && KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagEntered &&
           !KyPickupUtils::IsTooEarly(m_spawnTime);
}

int32_t KyCollectablePickupComponent::CollectOnTouch(const KyEntityMessage& message, bool requireAlive)
{
    bool refused = false;
    const KyEntityHandle collector =
        KyPickupUtils::ResolveCollector(KyTriggerMessage::GetOtherHandle(message), requireAlive, refused);
    if (collector.IsNull())
        return refused ? kMsgResultNoMatch : kMsgResultNotHandled;
    Collect(collector);
    // Only a touch is passed on to the other machines; CollectOnRemoteReport sends nothing, so a
    // report does not echo back.
    KyPickupUtils::ReplicatePickup(GetEntityHandle(), collector);
    return kMsgResultHandled;
}

int32_t KyCollectablePickupComponent::CollectOnRemoteReport(const KyEntityMessage& message)
{
    const KyEntityHandle collector = KyPickupUtils::ReadRemoteCollector(message);
    if (m_collected || m_removed || !collector.IsValid())
        return kMsgResultNotHandled;
    Collect(collector);
    return kMsgResultHandled;
}

bool KyCollectablePickupComponent::RemoveIfCollected()
{
    if (!m_collected)
        return false;
    // Clearing the mark makes a second call return false, while m_removed goes on blocking touches
    // and reports.
    m_collected = false;
    m_removed = true;
    if (KyEntity* owner = GetEntity())
        owner->Destroy();
    return true;
}
