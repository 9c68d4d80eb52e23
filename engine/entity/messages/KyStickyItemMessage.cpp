/*
 * Packs graphic changes for a single target into messages and gives handlers matching readers.
 * Dissolve and backpack records travel as the argument, whereas sticky messages use the argument
 * for the group hash and the result for a pointer to the details. All records live on the sender's
 * stack, so handlers must copy what they need before returning. The backpack record shares one
 * field between two kinds, so its readers check the kind first.
 */
#include "engine/entity/messages/KyStickyItemMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgRequestDissolve = KyHash::Compute("RequestDissolve");
constexpr uint32_t kMsgDestroyPropBackpack = KyHash::Compute("DestroyPropBackpackMessage");
constexpr uint32_t kMsgStickyAdd = KyHash::Compute("StickyItemMessage.Add");
constexpr uint32_t kMsgStickyRemove = KyHash::Compute("StickyItemMessage.Remove");
constexpr uint32_t kMsgStickyRemoveAll = KyHash::Compute("StickyItemMessage.RemoveAll");

const KyRequestDissolveMessageDefs::MessageData* DissolveOf(const KyEntityMessage& message)
{
    return message.GetArgument<KyRequestDissolveMessageDefs::MessageData*>();
}

const KyDestroyPropBackpackMessageDefs::Data* BackpackOf(const KyEntityMessage& message)
{
    return message.GetArgument<KyDestroyPropBackpackMessageDefs::Data*>();
}

// Common end of the three backpack senders; the caller's record outlives this call, so passing its
// address is enough.
void SendBackpack(const KyEntityHandle& target, KyDestroyPropBackpackMessageDefs::Data& data)
{
    KyEntityMessage message(kMsgDestroyPropBackpack);
    message.SetArgument(&data);
    KyEntityMgr::GetInstance()->SendMsg(target, message);
}

// The group travels as the bare hash value; the result carries the details.
template <class T>
void SendSticky(uint32_t id, const KyEntityHandle& target, uint32_t group, const T* details)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    // The type is spelled out so that the slot holds an unsigned int whatever the parameter's type
    // becomes; readers of the group must ask for the same type.
    message.SetArgument<unsigned int>(group);
    // RemoveAll passes no details and leaves the result unset, so its handlers have only the group
    // to go by.
    if (details != nullptr)
        message.SetResult(details);
    manager->SendMsg(target, message);
}
}  // namespace

namespace KyRequestDissolveMessageDefs
{
void Send(const KyEntityHandle& sender, const KyEntityHandle& target, float level, float duration)
{
    MessageData data{level, duration};
    KyEntityMessage message(kMsgRequestDissolve);
    message.SetArgument(&data);
    // The mark has to be made before sending, since the target handles the message inside SendMsg.
    MarkOwn(message, sender, target);
    KyEntityMgr::GetInstance()->SendMsg(target, message);
}

float GetLevel(const KyEntityMessage& message)
{
    const MessageData* data = DissolveOf(message);
    // Without a record the level reads as 1 and the duration as 0, the same values as the struct's
    // own defaults.
    return data != nullptr ? data->level : 1.0f;
}
float GetDuration(const KyEntityMessage& message)
{
    const MessageData* data = DissolveOf(message);
    return data != nullptr ? data->duration : 0.0f;
}
}  // namespace KyRequestDissolveMessageDefs

namespace KyDestroyPropBackpackMessageDefs
{
void Send(const KyEntityHandle& target, const char* frameLabel, const char* progressClip)
{
    Data data;
    // The kind tells readers which member of the shared field is valid, so it must always be set
    // together with that member.
    data.kind = kKindSet;
    // Both texts are passed as bare pointers, so the caller must keep them alive through the call
    // and a handler must copy what it wants to keep.
    data.labelOrProgress.frameLabel = frameLabel;
    data.progressClip = progressClip;
    SendBackpack(target, data);
}

void Send(const KyEntityHandle& target, float progress)
{
    Data data;
    data.kind = kKindProgress;
    data.labelOrProgress.progress = progress;
    SendBackpack(target, data);
}

void Send(const KyEntityHandle& target)
{
    // Neither label nor progress is filled in; with this kind the label and clip readers return
    // null and the progress reader returns 0.
    Data data;
    data.kind = kKindClear;
    SendBackpack(target, data);
}

int32_t GetKind(const KyEntityMessage& message)
{
    const Data* data = BackpackOf(message);
    // The -1 matches none of the kinds, so a missing record cannot be taken for kind 0, which sets
    // a backpack.
    return data != nullptr ? data->kind : -1;
}

// The shared field is read only as what its kind stored: a progress read as
// a text pointer would point anywhere.
const char* GetFrameLabel(const KyEntityMessage& message)
{
    const Data* data = BackpackOf(message);
    return (data != nullptr && data->kind == kKindSet) ? data->labelOrProgress.frameLabel : nullptr;
}
const char* GetProgressClip(const KyEntityMessage& message)
{
    const Data* data = BackpackOf(message);
    return (data != nullptr && data->kind == kKindSet) ? data->progressClip : nullptr;
}
float GetProgress(const KyEntityMessage& message)
{
    const Data* data = BackpackOf(message);
    return (data != nullptr && data->kind == kKindProgress) ? data->labelOrProgress.progress : 0.0f;
}
}  // namespace KyDestroyPropBackpackMessageDefs

namespace KyStickyItemMessage
{
void Add(const KyEntityHandle& target, uint32_t group, const char* clipName, const Math::KyVector2& point,
         int32_t slotCount)
{
    // Checked before the record is built, so a missing name costs nothing and reaches no handler.
    if (clipName == nullptr || clipName[0] == '\0')
        return;
    tAddInfo info;
    info.clipName = clipName;
    info.point = point;
    info.slotCount = slotCount;
    SendSticky(kMsgStickyAdd, target, group, static_cast<const tAddInfo*>(&info));
}

void Remove(const KyEntityHandle& target, uint32_t group, const char* effectName, int32_t count)
{
    tRemoveInfo info;
    // Unlike in Add, a missing name does not stop the message: the removal still goes out, only
    // without an effect.
    info.effectName = effectName != nullptr ? effectName : "";
    info.count = count;
    SendSticky(kMsgStickyRemove, target, group, static_cast<const tRemoveInfo*>(&info));
}

void RemoveAll(const KyEntityHandle& target, uint32_t group)
{
    // The template type must be named because a null pointer gives the compiler nothing to deduce
    // it from.
    SendSticky<tRemoveInfo>(kMsgStickyRemoveAll, target, group, nullptr);
}

// Neither reader checks the message id, so each may be used only on its own message. The const
// pointer type matches what SendSticky stores.
const tAddInfo* GetAddInfo(const KyEntityMessage& message) { return message.GetResult<const tAddInfo*>(); }
const tRemoveInfo* GetRemoveInfo(const KyEntityMessage& message) { return message.GetResult<const tRemoveInfo*>(); }
}  // namespace KyStickyItemMessage
