/*
 * Fills and sends the messages that tie travellers to their carriers. The Make functions overwrite
 * a message the caller owns and leave the sending to the caller; the other functions send at once,
 * some to one entity and some to the subscribers. Records are passed by address, so a receiver has
 * to copy whatever it wants to keep. Without an entity manager the sending functions do nothing,
 * and the carrier query returns a null handle.
 */
#include "engine/entity/messages/KyInheritMotionMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgUpdateTravelerMovement = KyHash::Compute("InheritMotion.UpdateTravelerMovement");
constexpr uint32_t kMsgUpdateInheritMotion = KyHash::Compute("Projectile.UpdateInheritMotion");
constexpr uint32_t kMsgQueryTravelerList = KyHash::Compute("InheritMotion.QueryTravelerList");
constexpr uint32_t kMsgSetCarrier = KyHash::Compute("InheritMotion.SetCarrier");
constexpr uint32_t kMsgSetCollisionCanUseCarrier =
    KyHash::Compute("InheritMotion.SetCollisionCanUseInheritMotionCarrier");
constexpr uint32_t kMsgSetTravelingByInheritedMotion = KyHash::Compute("InheritMotion.SetTravelingByInheritedMotion");
constexpr uint32_t kMsgQueryCarrier = KyHash::Compute("InheritMotion.QueryCarrier");
constexpr uint32_t kMsgRemoteChangeCarrier = KyHash::Compute("InheritMotion.RemoteChangeCarrier");
constexpr uint32_t kMsgFlipOrientOnCommand = KyHash::Compute("Projectile.FlipOrientOnCommand");

void BroadcastInheritMotion(uint32_t id)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    manager->SendMsgToSubscribers(message);
}

// Both callers pass a temporary record. It lives until this call returns, and SendMsg delivers
// before that; posting the message for later would leave the receiver with a dangling pointer.
void SendRemoteChange(const KyEntityHandle& target, const KyInheritMotionMessage::tRemoteChangeCarrierInfo& info)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgRemoteChangeCarrier);
    message.SetArgument(&info);
    manager->SendMsg(target, message);
}
}  // namespace

namespace KyInheritMotionMessage
{
void UpdateTravelerMovement() { BroadcastInheritMotion(kMsgUpdateTravelerMovement); }

KyEntityMessage& MakeQueryTravelerList(KyEntityMessage& message, std::vector<KyEntityHandle>* travelers)
{
    message = KyEntityMessage(kMsgQueryTravelerList);
    // Only the address goes into the message, so the vector must outlive the caller's send;
    // receivers work on the caller's own list.
    message.SetArgument(travelers);
    return message;
}

KyEntityMessage& MakeSetCarrier(KyEntityMessage& message, const KyEntityHandle* carrier)
{
    message = KyEntityMessage(kMsgSetCarrier);
    // This is the address of the caller's handle, not a copy: a local handle must stay in scope
    // until the message has been sent.
    message.SetArgument(carrier);
    return message;
}

KyEntityMessage& MakeSetCollisionCanUseInheritMotionCarrier(KyEntityMessage& message, bool canUse)
{
    message = KyEntityMessage(kMsgSetCollisionCanUseCarrier);
    message.SetArgument(canUse);
    return message;
}

KyEntityMessage& MakeSetTravelingByInheritedMotion(KyEntityMessage& message, bool traveling)
{
    message = KyEntityMessage(kMsgSetTravelingByInheritedMotion);
    message.SetArgument(traveling);
    return message;
}

KyEntityHandle QueryCarrier(const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return KyEntityHandle();
    KyEntityMessage message(kMsgQueryCarrier);
    // The argument doubles as the reply slot. After a handled send it is read back as a network
    // id, so a receiver that handles the query must write its carrier's id here.
    message.SetArgument<int>(KyEntityHandle().GetIndex());
    if (!IsHandled(manager->SendMsg(target, message)))
        return KyEntityHandle();
    return KyEntityHandle::FromNetworkId(message.GetArgument<int>());
}

void RemoteChangeCarrier(const KyEntityHandle& target, const KyEntityHandle& carrier,
                         const Math::KyVector2& offset)
{
    SendRemoteChange(target, tRemoteChangeCarrierInfo{carrier, offset, true});
}

void RemoteChangeCarrier(const KyEntityHandle& target, const KyEntityHandle& carrier)
{
    // With attach false the carrier still travels along, so the receiver can compare it with its
    // current one before letting go.
    SendRemoteChange(target, tRemoteChangeCarrierInfo{carrier, Math::KyVector2(), false});
}
}  // namespace KyInheritMotionMessage

namespace KyProjectileMessage
{
void UpdateInheritMotion() { BroadcastInheritMotion(kMsgUpdateInheritMotion); }

void FlipOrientOnCommand(const KyEntityHandle& owner, uint8_t facing, float mirror)
{
    // The owner is only checked here, not addressed: the message goes to the subscribers, and the
    // owner in the record lets each one tell whether it is meant. A mirror of 10 moves a
    // projectile from x 4 to x 6, so mirror is twice the x of the axis.
    KyEntityMgr* manager = ManagerForSlot(owner);
    if (manager == nullptr)
        return;
    const tFlipOrientOnCommand info{owner, facing, mirror};
    KyEntityMessage message(kMsgFlipOrientOnCommand);
    message.SetArgument(&info);
    manager->SendMsgToSubscribers(message);
}
}  // namespace KyProjectileMessage
