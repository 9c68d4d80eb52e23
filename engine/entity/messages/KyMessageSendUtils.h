#pragma once

#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

// The guards and delivery choices shared by the typed message senders.
namespace KyMessageSendUtils
{
// The entity manager when it exists and the target names a slot; else null.
inline KyEntityMgr* ManagerForSlot(const KyEntityHandle& target)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    return (manager != nullptr && !target.IsNull()) ? manager : nullptr;
}

// The entity manager when it exists and the target resolves to a live entity.
inline KyEntityMgr* ManagerForValid(const KyEntityHandle& target)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    return (manager != nullptr && target.IsValid()) ? manager : nullptr;
}

// Flags the message as sent from within the receiving entity when both handles
// name the same table slot.
inline void MarkOwn(KyEntityMessage& message, const KyEntityHandle& sender, const KyEntityHandle& target)
{
    if (sender.GetIndex() == target.GetIndex())
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
}

// Posted for the end of the frame while the world ticks (a receiver may be in
// the middle of its own tick), delivered at once otherwise.
inline void SendOrPostInWorldTick(KyEntityMgr& manager, const KyEntityHandle& target, KyEntityMessage& message)
{
    if (manager.IsInWorldTick())
        manager.PostMsg(target, message);
    else
        manager.SendMsg(target, message);
}

inline bool IsHandled(int32_t result) { return result == kMsgResultHandled; }

// Sends a message without values through the manager (false without one);
// true when the target handled it.
inline bool SendEmptyHandled(KyEntityMgr* manager, uint32_t id, const KyEntityHandle& target)
{
    if (manager == nullptr)
        return false;
    KyEntityMessage message(id);
    return IsHandled(manager->SendMsg(target, message));
}
}  // namespace KyMessageSendUtils
