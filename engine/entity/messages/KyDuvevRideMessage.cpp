/*
 * Carries ride, flip and dismount requests between a mount and its rider, and brings answers back
 * either as the handled state of the send or through a pointer that the receiver fills. The
 * argument holds the main value or a pointer to a record; some messages also load the result slot
 * with a second value before sending. Records passed by pointer live on the sender's side only for
 * the call, so those messages are delivered at once, while the ones that may be posted carry their
 * values inside. ForceDismount relies on GetDuvevRider, because the rider must be known before it
 * can be addressed.
 */
#include "engine/entity/messages/KyDuvevRideMessage.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgGetDuvevRider = KyHash::Compute("GetDuvevRider");
constexpr uint32_t kMsgCanDuvevRide = KyHash::Compute("CanDuvevRide");
constexpr uint32_t kMsgCanDuvevContinueRide = KyHash::Compute("CanDuvevContinueRide");
constexpr uint32_t kMsgQueryMountRideInfo = KyHash::Compute("QueryMountRideInfo");
constexpr uint32_t kMsgDuvevRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t kMsgDuvevRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t kMsgDuvevRideRequestMove = KyHash::Compute("DuvevRideRequestMove");
constexpr uint32_t kMsgDuvevRideForceDismount = KyHash::Compute("DuvevRideForceDismount");
constexpr uint32_t kMsgSetDuvevCannotRideTimer = KyHash::Compute("SetDuvevCannotRideTimer");
constexpr uint32_t kMsgSetStateMachineAllowRide = KyHash::Compute("SetStateMachineAllowRide");
constexpr uint32_t kMsgRequestCanFlipRide = KyHash::Compute("RequestCanFlipRide");
constexpr uint32_t kMsgRequestCanGetFlippedThrow = KyHash::Compute("RequestCanGetFlippedThrow");
// Spelled with three p, as every receiver subscribes to it.
constexpr uint32_t kMsgRequestGetFlipped = KyHash::Compute("RequestGetFlippped");
constexpr uint32_t kMsgReceiveRemoteFlipDuvev = KyHash::Compute("ReceiveRemoteFlipDuvev");
constexpr uint32_t kMsgRemoteRideDenyStationary = KyHash::Compute("DuvevRide.RemoteRideDenyStationary");

// A message without values to the target; true when it was handled.
bool AskTarget(uint32_t id, const KyEntityHandle& target) { return SendEmptyHandled(ManagerForSlot(target), id, target); }
}  // namespace

namespace KyDuvevRideMessage
{
KyEntityHandle GetDuvevRider(const KyEntityHandle& target)
{
    // Starts as the null handle and is written through the pointer by the receiver. The send
    // result is ignored, so a target that does not answer simply yields null.
    KyEntityHandle rider;
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return rider;
    KyEntityMessage message(kMsgGetDuvevRider);
    message.SetArgument(&rider);
    manager->SendMsg(target, message);
    return rider;
}

bool CanRide(const KyEntityHandle& target)
{
    // Tested before GetInstance, which would create a missing manager even for an empty target.
    if (target.IsNull())
        return false;
    KyEntityMessage message(kMsgCanDuvevRide);
    return IsHandled(KyEntityMgr::GetInstance()->SendMsg(target, message));
}

// Being handled is the answer itself: a mount that does not handle the message counts as a no.
bool CanContinueRide(const KyEntityHandle& mount, const KyEntityHandle& rider)
{
    KyEntityMgr* manager = ManagerForSlot(mount);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgCanDuvevContinueRide);
    message.SetArgument(rider);
    return IsHandled(manager->SendMsg(mount, message));
}

bool QueryMountRideInfo(const KyEntityHandle& mount, tMountRideInfo* info)
{
    KyEntityMgr* manager = ManagerForSlot(mount);
    // The mount writes through info, so a null pointer must not reach it. Use the record only
    // after a true return.
    if (manager == nullptr || info == nullptr)
        return false;
    KyEntityMessage message(kMsgQueryMountRideInfo);
    message.SetArgument(info);
    return IsHandled(manager->SendMsg(mount, message));
}

void Start(const KyEntityHandle& mount, const KyEntityHandle& rider)
{
    // Neither handle is tested here: the message goes to the manager whatever mount holds, and the
    // outcome is dropped.
    KyEntityMessage message(kMsgDuvevRideStart);
    message.SetArgument(rider);
    KyEntityMgr::GetInstance()->SendMsg(mount, message);
}

void PostDuvevRideEnd(const KyEntityHandle& target, const KyEntityHandle& rider, bool flag)
{
    KyEntityMessage message(kMsgDuvevRideEnd);
    message.SetArgument(rider);
    // The argument is taken by the rider, so the flag travels in the result slot. A receiver has
    // to read it before storing a result of its own.
    message.SetResult(flag);
    KyEntityMgr::GetInstance()->PostMsg(target, message);
}

void PostRequestMove(const KyEntityHandle& mount, eRideMove move)
{
    KyEntityMessage message(kMsgDuvevRideRequestMove);
    // Stored as eRideMove, so the handler should read that type and not a plain integer.
    message.SetArgument(move);
    KyEntityMgr::GetInstance()->PostMsg(mount, message);
}

void ForceDismount(const KyEntityHandle& mount, bool tumble, const Math::KyVector2& velocity)
{
    // The query has to come first: it is answered by the mount, and the dismount is then addressed
    // to the rider. An empty mount or one without a rider gives a null handle, which the manager
    // lookup below turns into an early return.
    const KyEntityHandle rider = GetDuvevRider(mount);
    KyEntityMgr* manager = ManagerForSlot(rider);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgDuvevRideForceDismount);
    message.SetArgument(velocity);
    message.SetResult(tumble);
    // May be posted, which is why velocity and tumble are stored by value. Inside the world tick
    // the rider has not yet received the message when this returns, so callers must not count on
    // the dismount being done.
    SendOrPostInWorldTick(*manager, rider, message);
}

// Holds the seconds by value, so a caller can send the message at once or post it.
KyEntityMessage MakeSetCannotRideTimer(float seconds)
{
    KyEntityMessage message(kMsgSetDuvevCannotRideTimer);
    message.SetArgument(seconds);
    return message;
}

void SetCannotRideTimer(const KyEntityHandle& target, float seconds)
{
    // Uses the full validity check instead of the slot test, so a handle that no longer resolves
    // gets nothing.
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message = MakeSetCannotRideTimer(seconds);
    manager->SendMsg(target, message);
}

void SetStateMachineAllowRide(const KyEntityHandle& target, const KyEntityHandle& sender, bool allow)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgSetStateMachineAllowRide);
    message.SetArgument(allow);
    // The target comes first in this function's parameters, but MarkOwn takes the sender first.
    // Both are plain handles, so the compiler would not notice a swap.
    MarkOwn(message, sender, target);
    manager->SendMsg(target, message);
}

bool RequestCanFlipRide(const KyEntityHandle& target) { return AskTarget(kMsgRequestCanFlipRide, target); }

bool RequestCanGetFlippedThrow(const KyEntityHandle& target)
{
    return AskTarget(kMsgRequestCanGetFlippedThrow, target);
}

void RequestGetFlipped(const KyEntityHandle& target, eGetFlippedMode mode)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgRequestGetFlipped);
    message.SetArgument(mode);
    // The null is cast so that the slot holds the same pointer type as in the player flip below.
    // Receivers can then read it one way in every mode and test it for null.
    message.SetResult(static_cast<const tGetFlippedInfo*>(nullptr));
    manager->SendMsg(target, message);
}

void RequestGetFlipped(const KyEntityHandle& target, const KyEntityHandle& flipper, const Math::KyVector2& launch,
                       int32_t value1, int32_t value2)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    tGetFlippedInfo info;
    info.flipper = flipper;
    info.launch = launch;
    // Clamped before the cast, which would otherwise wrap: 300 becomes 255 and not 44, and -5
    // becomes 0 and not 251.
    info.value1 = static_cast<uint8_t>(std::clamp(value1, 0, 255));
    // The range is symmetric, so -128 never occurs: -200 becomes -127, and a sign change always
    // fits the byte.
    info.value2 = static_cast<int8_t>(std::clamp(value2, -127, 127));
    KyEntityMessage message(kMsgRequestGetFlipped);
    message.SetArgument(kGetFlippedByPlayer);
    // The record is a local, good only until SendMsg returns; a receiver copies what it needs
    // later. The cast adds const to match the null form above.
    message.SetResult(static_cast<const tGetFlippedInfo*>(&info));
    manager->SendMsg(target, message);
}

void ReceiveRemoteFlipDuvev(const KyEntityHandle& target, const KyEntityHandle& mount,
                            const Math::KyVector2& position, bool faceLeft)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    tRemoteFlipDuvevInfo info{mount, position, faceLeft};
    KyEntityMessage message(kMsgReceiveRemoteFlipDuvev);
    // This record is not const, unlike those of the deny senders below, so the stored pointer type
    // differs and the handler has to ask for the matching one.
    message.SetArgument(&info);
    manager->SendMsg(target, message);
}

bool RemoteRideDenyStationary(const KyEntityHandle& target, const KyEntityHandle& mount, int32_t rideNumber,
                              uint8_t code)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return false;
    // Adding 1 keeps kind 0 free for the form with a position: code 0 gives 1 and code 255 gives
    // 256, which the 32-bit field holds. The position stays at its default and is not meant to be
    // read.
    const tRemoteRideDenyStationaryInfo info{mount, Math::KyVector2(), rideNumber, 1 + code};
    KyEntityMessage message(kMsgRemoteRideDenyStationary);
    message.SetArgument(&info);
    manager->SendMsg(target, message);
    // Reports that the denial was sent, not that it was handled; the result of the send is dropped
    // on purpose of the contract.
    return true;
}

bool RemoteRideDenyStationary(const KyEntityHandle& target, const KyEntityHandle& mount, int32_t rideNumber,
                              float x, float y)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return false;
    // Kind 0 tells the receiver that the position counts. Here the return value does depend on the
    // receiver handling the message.
    const tRemoteRideDenyStationaryInfo info{mount, Math::KyVector2(x, y), rideNumber, 0};
    KyEntityMessage message(kMsgRemoteRideDenyStationary);
    message.SetArgument(&info);
    return IsHandled(manager->SendMsg(target, message));
}
}  // namespace KyDuvevRideMessage
