/*
 * Sends one message that carries a small record of two handles and a flag, and reads that record
 * back out of a received message. Both senders refuse to work without an entity manager or with a
 * zero-index handle. They differ in where the record lives: on the stack for a send that completes
 * at once, in the manager's scratch memory for one delivered later. The getters share one
 * type-checked lookup.
 */
#include "engine/entity/messages/KyTriggerMessage.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgTrigger = KyHash::Compute("Trigger");

const KyTriggerMessageDefs::MessageData* Payload(const KyEntityMessage& message)
{
    // The type asked for must match the stored one exactly, const included. That is why both
    // senders cast the record's address to a const pointer before storing it.
    if (!message.Argument().Holds<const KyTriggerMessageDefs::MessageData*>())
        return nullptr;
    return message.GetArgument<const KyTriggerMessageDefs::MessageData*>();
}

bool TriggerHandlesUsable(const KyEntityHandle& target, const KyEntityHandle& source, const KyEntityHandle& other)
{
    return target.GetIndex() != 0 && source.GetIndex() != 0 && other.GetIndex() != 0;
}
}  // namespace

namespace KyTriggerMessage
{
int32_t Send(const KyEntityHandle& target, const KyEntityHandle& source, const KyEntityHandle& other, uint8_t flag)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !TriggerHandlesUsable(target, source, other))
        return kMsgResultNotHandled;
    KyTriggerMessageDefs::MessageData data;
    data.source = source;
    data.other = other;
    data.flag = flag;
    KyEntityMessage message(kMsgTrigger);
    // The message holds just the address of this local, so the record is good until Send returns.
    // A receiver that needs the values later must copy them.
    message.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
    if (source.GetIndex() == target.GetIndex())
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return manager->SendMsg(target, message);
}

bool SendPostTick(const KyEntityHandle& target, const KyEntityHandle& source, const KyEntityHandle& other, uint8_t flag)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !TriggerHandlesUsable(target, source, other))
        return false;
    KyEntityMessage message(kMsgTrigger);
    // The record is allocated with its own size, whatever the handles weigh.
    void* block = manager->AllocMsgScratch(uint32_t(sizeof(KyTriggerMessageDefs::MessageData)), message);
    if (block == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyTriggerMessage::SendPostTick", "Failed to allocate message data");
        return false;
    }
    // The block is raw memory, so the record is constructed in place before its fields are
    // assigned. Nothing here deletes it, because the memory belongs to the manager's scratch area.
    auto* data = new (block) KyTriggerMessageDefs::MessageData();
    data->source = source;
    data->other = other;
    data->flag = flag;
    message.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(data));
    if (source.GetIndex() == target.GetIndex())
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    manager->PostMsg(target, message);
    return true;
}

KyEntityHandle GetSourceHandle(const KyEntityMessage& message)
{
    const KyTriggerMessageDefs::MessageData* data = Payload(message);
    return data != nullptr ? data->source : KyEntityHandle();
}

KyEntityHandle GetOtherHandle(const KyEntityMessage& message)
{
    const KyTriggerMessageDefs::MessageData* data = Payload(message);
    return data != nullptr ? data->other : KyEntityHandle();
}

// Without a payload the result equals kFlagEntered, so the flag alone does not prove that
// something entered.
uint8_t GetFlag(const KyEntityMessage& message)
{
    const KyTriggerMessageDefs::MessageData* data = Payload(message);
    return data != nullptr ? data->flag : 0;
}
}  // namespace KyTriggerMessage
