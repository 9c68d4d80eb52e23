/*
 * Wraps two entity messages in plain functions, so that callers need neither the message names nor
 * the payload layout. Both senders do nothing without an entity manager and pass a pointer to a
 * payload on their own stack, which receivers must not keep after the send.
 */
#include "game/online/KyObjectiveMessages.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kObjectiveMsgSpawnImmediate = KyHash::Compute("RequestSpawnEntityImmediate");
constexpr uint32_t kObjectiveMsgResetCompass = KyHash::Compute("ResetCompass");
}  // namespace

KyEntity* KyRequestSpawnEntityImmediateMessageDefs::Send(const char* templateName, float x, float y, float z)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return nullptr;
    MessageData data;
    // A null name is sent as an empty string, so receivers get a valid pointer.
    data.templateName = templateName != nullptr ? templateName : "";
    data.x = x;
    data.y = y;
    data.z = z;
    KyEntityMessage message(kObjectiveMsgSpawnImmediate);
    // Passed as non-const because the answer comes back in the payload: a subscriber fills in
    // created during the send, and it is read right after.
    message.SetArgument<MessageData*>(&data);
    entities->SendMsgToSubscribers(message);
    return data.created;
}

void KyResetCompassMessageDefs::Send(int32_t listIndex, int32_t entryIndex)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    MessageData data{listIndex, entryIndex};
    KyEntityMessage message(kObjectiveMsgResetCompass);
    message.SetArgument<const MessageData*>(&data);
    entities->SendMsgToSubscribers(message);
}

int32_t KyResetCompassMessageDefs::GetListIndex(const KyEntityMessage& message)
{
    const MessageData* data = message.GetArgument<const MessageData*>();
    // A message without a payload gives -1, so callers can read the index without checking first.
    return data != nullptr ? data->listIndex : -1;
}

int32_t KyResetCompassMessageDefs::GetEntryIndex(const KyEntityMessage& message)
{
    const MessageData* data = message.GetArgument<const MessageData*>();
    return data != nullptr ? data->entryIndex : -1;
}
