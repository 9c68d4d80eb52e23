/*
 * Carries visual feedback between gameplay code and the parts that draw it: particle effects,
 * damage numbers, decals and colour tints. Senders fill a record on their own stack, store its
 * address in a message and send it synchronously, so receivers must copy what they want to keep.
 * Particle and tint messages go to one target entity, while damage numbers and decals go to
 * subscribers. Answers return through the message's result or through a pointer inside the record.
 * The readers recognise a record by its pointer type and fall back to defaults when it is not
 * there.
 */
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/entity/messages/KyVisualMessage_lists.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgParticleAddEffect = KyHash::Compute("ParticleAddEffect");
constexpr uint32_t kMsgParticleRemoveEffect = KyHash::Compute("ParticleRemoveEffect");
constexpr uint32_t kMsgParticleSpawnEffect = KyHash::Compute("ParticleSpawnEffect");
constexpr uint32_t kMsgParticleSpawnDamageEffect = KyHash::Compute("ParticleSpawnDamageEffect");
constexpr uint32_t kMsgSpawnDamageNumber = KyHash::Compute("SpawnDamageNumber");
constexpr uint32_t kMsgUpdateDamageNumber = KyHash::Compute("UpdateDamageNumber");
constexpr uint32_t kMsgCreateDecal = KyHash::Compute("CreateDecal");
constexpr uint32_t kMsgGraphicAdjustColor = KyHash::Compute("GraphicAdjustColor");

// The result is set to a typed null before sending, so a receiver that handles the message without
// supplying an effect yields null. The result is read only when the send was handled.
KyParticleEffect* EffectAnswer(KyEntityMgr& manager, const KyEntityHandle& target, KyEntityMessage& message)
{
    message.SetResult(static_cast<KyParticleEffect*>(nullptr));
    return IsHandled(manager.SendMsg(target, message)) ? message.GetResult<KyParticleEffect*>() : nullptr;
}

// The type named here has to be the non-const pointer that Spawn stores, although the result is
// handed out as const. A null return is how the readers below tell that the message carries some
// other record.
const KyDamageNumberMessageDefs::SpawnMessageData* SpawnOf(const KyEntityMessage& message)
{
    return message.GetArgument<KyDamageNumberMessageDefs::SpawnMessageData*>();
}

const KyDamageNumberMessageDefs::UpdateMessageData* UpdateOf(const KyEntityMessage& message)
{
    return message.GetArgument<KyDamageNumberMessageDefs::UpdateMessageData*>();
}
}  // namespace

namespace KyParticleMessageDefs
{
KyParticleEffect* AddEffect(const KyEntityHandle& sender, const KyEntityHandle& target,
                            const KyStringFixed<64>& effectName, const char* caller)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr || effectName.IsEmpty())
        return nullptr;
    // The record points to the caller's string and does not copy it. Both the record and the name
    // need to last just until the send returns.
    AddEffectData data{&effectName, caller};
    KyEntityMessage message(kMsgParticleAddEffect);
    MarkOwn(message, sender, target);
    message.SetArgument(&data);
    return EffectAnswer(*manager, target, message);
}

void RemoveEffect(const KyEntityHandle& sender, const KyEntityHandle& target, KyParticleEffect* effect)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr || effect == nullptr)
        return;
    KyEntityMessage message(kMsgParticleRemoveEffect);
    MarkOwn(message, sender, target);
    // The effect pointer itself is the argument here, not the address of a record as in AddEffect.
    message.SetArgument(effect);
    manager->SendMsg(target, message);
}

KyParticleEffect* SpawnEffect(const KyEntityHandle& target, const KyStringFixed<64>& effectName,
                              const Math::KyVector2& offset, int32_t tag, const char* caller)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr || effectName.IsEmpty())
        return nullptr;
    SpawnEffectData data{&effectName, caller, offset, tag};
    KyEntityMessage message(kMsgParticleSpawnEffect);
    message.SetArgument(&data);
    return EffectAnswer(*manager, target, message);
}

KyParticleEffect* SpawnEffect(const KyEntityHandle& target, const KyStringFixed<64>& effectName, const char* caller)
{
    // Zero offset and tag 0 are also what GetOffset and GetTag return without a spawn record, so a
    // receiver cannot tell this short form from a missing record by those two values.
    return SpawnEffect(target, effectName, Math::KyVector2(), 0, caller);
}

KyParticleEffect* SpawnDamageEffect(const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return nullptr;
    KyEntityMessage message(kMsgParticleSpawnDamageEffect);
    // There is no name or caller to pass, so the argument is a null effect pointer. GetEffectName
    // and GetCaller find neither of their records in it and return an empty string.
    message.SetArgument(static_cast<KyParticleEffect*>(nullptr));
    return EffectAnswer(*manager, target, message);
}

void SetEffectResult(KyParticleEffect* effect, KyEntityMessage& message) { message.SetResult(effect); }

const char* GetEffectName(const KyEntityMessage& message)
{
    const KyStringFixed<64>* name = nullptr;
    // Add and spawn messages use different record types, so both are tried in turn. A new sender
    // with its own record type needs a branch here and in GetCaller, or its name will read as
    // empty.
    if (const auto* add = message.GetArgument<AddEffectData*>())
        name = add->effectName;
    else if (const auto* spawn = message.GetArgument<SpawnEffectData*>())
        name = spawn->effectName;
    return name != nullptr ? name->CStr() : "";
}

const char* GetCaller(const KyEntityMessage& message)
{
    const char* caller = nullptr;
    if (const auto* add = message.GetArgument<AddEffectData*>())
        caller = add->caller;
    else if (const auto* spawn = message.GetArgument<SpawnEffectData*>())
        caller = spawn->caller;
    return caller != nullptr ? caller : "";
}

Math::KyVector2 GetOffset(const KyEntityMessage& message)
{
    const auto* spawn = message.GetArgument<SpawnEffectData*>();
    return spawn != nullptr ? spawn->offset : Math::KyVector2();
}

int32_t GetTag(const KyEntityMessage& message)
{
    const auto* spawn = message.GetArgument<SpawnEffectData*>();
    return spawn != nullptr ? spawn->tag : 0;
}
}  // namespace KyParticleMessageDefs

namespace KyDamageNumberMessageDefs
{
uint16_t Spawn(float amount, const float (&position)[3], int32_t depth, bool critical, KyEntityHandle owner,
               const KyColorTransform& colour)
{
    // Starts at 0 so that the caller gets the "no number" id when no subscriber writes one.
    uint16_t id = 0;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return id;
    SpawnMessageData data;
    data.amount = amount;
    data.depth = depth;
    data.critical = critical;
    // The position parameter is a reference to an array of exactly three floats, which lets
    // std::begin and std::end find its bounds and makes the copy fit the record's array.
    std::copy(std::begin(position), std::end(position), data.position);
    data.owner = owner;
    data.colour = colour;
    // Receivers write the id straight into this function's local through SetSpawnedId. The write
    // must happen during the send, since the address is dead once Spawn returns. If several
    // subscribers write, the last one wins.
    data.idOut = &id;
    KyEntityMessage message(kMsgSpawnDamageNumber);
    message.SetArgument(&data);
    manager->SendMsgToSubscribers(message);
    return id;
}

void UpdateDamageNumber(uint16_t id, float amount, bool critical)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    // The initialiser follows the declared field order: id, amount, critical. Reordering the
    // struct would change what is sent here.
    UpdateMessageData data{id, amount, critical};
    KyEntityMessage message(kMsgUpdateDamageNumber);
    message.SetArgument(&data);
    manager->SendMsgToSubscribers(message);
}

// Rounds up, then limits the value to 9999 on both sides. For example, 12.1 shows 13, 9998.5 shows
// 9999, 20000 shows 9999, -2.7 shows -2 and -20000 shows -9999.
int32_t GetShownValue(float amount)
{
    // NaN has to be caught first: it fails the comparison below and would reach the integer
    // conversion, which is undefined for it.
    if (std::isnan(amount))
        return 0;
    const float shown = std::ceil(amount);
    // Both limits are applied while the value is still a float. Converting first would be
    // undefined for infinities and for amounts outside the int32_t range.
    return shown >= float(kMaxShownValue) ? kMaxShownValue : static_cast<int32_t>(std::max(shown, -float(kMaxShownValue)));
}

// The spawn record is tried first and the update record second, so one reader serves both
// messages. A message with neither reads as 0.
float GetAmount(const KyEntityMessage& message)
{
    if (const SpawnMessageData* spawn = SpawnOf(message))
        return spawn->amount;
    const UpdateMessageData* update = UpdateOf(message);
    return update != nullptr ? update->amount : 0.0f;
}

bool GetCritical(const KyEntityMessage& message)
{
    if (const SpawnMessageData* spawn = SpawnOf(message))
        return spawn->critical;
    const UpdateMessageData* update = UpdateOf(message);
    return update != nullptr && update->critical;
}

int32_t GetDepth(const KyEntityMessage& message)
{
    const SpawnMessageData* spawn = SpawnOf(message);
    return spawn != nullptr ? spawn->depth : 0;
}

Math::KyVector3 GetPosition(const KyEntityMessage& message)
{
    const SpawnMessageData* spawn = SpawnOf(message);
    return spawn != nullptr ? Math::KyVector3(spawn->position[0], spawn->position[1], spawn->position[2])
                            : Math::KyVector3();
}

KyEntityHandle GetOwner(const KyEntityMessage& message)
{
    const SpawnMessageData* spawn = SpawnOf(message);
    return spawn != nullptr ? spawn->owner : KyEntityHandle();
}

KyColorTransform GetColor(const KyEntityMessage& message)
{
    const SpawnMessageData* spawn = SpawnOf(message);
    return spawn != nullptr ? spawn->colour : KyColorTransform();
}

// The message can be const because the id is written through the pointer in the record, into the
// variable waiting in Spawn, and not into the message.
void SetSpawnedId(uint16_t id, const KyEntityMessage& message)
{
    const SpawnMessageData* spawn = SpawnOf(message);
    if (spawn != nullptr && spawn->idOut != nullptr)
        *spawn->idOut = id;
}

uint16_t GetId(const KyEntityMessage& message)
{
    const UpdateMessageData* update = UpdateOf(message);
    return update != nullptr ? update->id : uint16_t(0);
}
}  // namespace KyDamageNumberMessageDefs

namespace KyDecalMessageDefs
{
void CreateDecal(const KyBounds2D& area, const char* decalName, bool flag)
{
    // The name is kept as a bare pointer and is not copied, so a subscriber that stores the decal
    // for later needs its own copy of the text.
    MessageData data{area, decalName, flag};
    KyEntityMessage message(kMsgCreateDecal);
    message.SetArgument(&data);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

const MessageData* GetMessageData(const KyEntityMessage& message) { return message.GetArgument<MessageData*>(); }

const char* GetDecalName(const KyEntityMessage& message)
{
    const MessageData* data = GetMessageData(message);
    return data != nullptr && data->decalName != nullptr ? data->decalName : "";
}

bool GetFlag(const KyEntityMessage& message)
{
    const MessageData* data = GetMessageData(message);
    return data != nullptr && data->flag;
}
}  // namespace KyDecalMessageDefs

namespace KyGraphicMessage
{
void AdjustColor(uint32_t mode, const KyEntityHandle& sender, const KyEntityHandle& target,
                 const KyColorTransform& colour)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgGraphicAdjustColor);
    MarkOwn(message, sender, target);
    message.SetArgument(&colour);
    // The argument slot already holds the colour, so the mode travels to the receiver in the
    // result slot. It is stored as uint32_t, the type the receiver has to read.
    message.SetResult(mode);
    manager->SendMsg(target, message);
}

void AddColorAdjustment(const KyEntityHandle& sender, const KyEntityHandle& target, const KyColorTransform& colour)
{
    AdjustColor(kAdjustAdd, sender, target, colour);
}

void RemoveColorAdjustment(const KyEntityHandle& sender, const KyEntityHandle& target,
                           const KyColorTransform& colour)
{
    AdjustColor(kAdjustRemove, sender, target, colour);
}

// Keeps the list free of duplicates and of the identity. Adding the same tint twice leaves one
// entry, and a single remove then takes it away, so two senders using equal colours share that
// entry and are not counted.
void ApplyColorAdjustment(std::vector<KyColorTransform>& list, uint32_t mode, const KyColorTransform* colour)
{
    // Clearing is decided before the null check because it needs no colour; add and remove do.
    if (mode == kAdjustClearAll)
    {
        list.clear();
        return;
    }
    if (colour == nullptr)
        return;
    // The match is by value, so the sender that removes a tint may pass a different object with
    // equal contents.
    const auto found = std::find(list.begin(), list.end(), *colour);
    if (mode == kAdjustAdd && !colour->IsIdentity() && found == list.end())
        list.push_back(*colour);
    else if (mode == kAdjustRemove && found != list.end())
        list.erase(found);
}
}  // namespace KyGraphicMessage
