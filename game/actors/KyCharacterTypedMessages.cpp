/*
 * Packs arguments into a record, puts it in an entity message whose id is hashed from a name, and
 * delivers it to the target through the entity manager. The pick-up and backpack messages carry a
 * pointer to a record on the sender's stack, while the dropped gun message carries the record
 * itself.
 */
#include "game/actors/KyCharacterTypedMessages.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace KyCharacterTypedMessagesIds
{
constexpr uint32_t kPickMeUp = KyHash::Compute("PickMeUp");
constexpr uint32_t kSetBackpackData = KyHash::Compute("SetBackpackData");
// Hashed from the shared constant so that the blank at its end counts; the name without it would
// give another id.
constexpr uint32_t kSpawnDroppedGun = KyHash::Compute(KySpawnDroppedGunMessage::kName);

// Gives the manager only when there is one and the target's index is not 0, so one null test
// covers both cases for the callers.
KyEntityMgr* ManagerForTarget(const KyEntityHandle& target)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    return manager != nullptr && target.GetIndex() != 0 ? manager : nullptr;
}
}  // namespace KyCharacterTypedMessagesIds

namespace CTMsg = KyCharacterTypedMessagesIds;

namespace KyPickMeUpMessage
{
int32_t Send(const KyEntityHandle& sender, const KyEntityHandle& target, const KyEntityHandle& object,
             const char* backpackFrame, const char* backpackTrail, int32_t backpackSlow, uint8_t dropOnKnockdown,
             uint8_t pickupKind)
{
    KyEntityMgr* manager = CTMsg::ManagerForTarget(target);
    if (manager == nullptr)
        return 0;
    tObjectInfo info;
    info.object = object;
    info.backpackFrame = backpackFrame != nullptr ? backpackFrame : "";
    info.backpackTrail = backpackTrail != nullptr ? backpackTrail : "";
    info.backpackSlow = backpackSlow;
    info.dropOnKnockdown = dropOnKnockdown;
    info.pickupKind = pickupKind;
    KyEntityMessage message(CTMsg::kPickMeUp);
    // The pointer is valid only until Send returns, so a receiver must copy whatever it wants to
    // keep.
    message.SetArgument(static_cast<const tObjectInfo*>(&info));
    // The flag marks a message an entity sends to itself; only the handle indices are compared.
    if (sender.GetIndex() == target.GetIndex())
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return manager->SendMsg(target, message);
}

void SetBackpackData(const KyEntityHandle& target, const char* name, const char* trail, int32_t slow)
{
    KyEntityMgr* manager = CTMsg::ManagerForTarget(target);
    if (manager == nullptr)
        return;
    tBackpackData data;
    data.name = name != nullptr ? name : "";
    data.trail = trail != nullptr ? trail : "";
    data.slow = slow;
    KyEntityMessage message(CTMsg::kSetBackpackData);
    message.SetArgument(static_cast<const tBackpackData*>(&data));
    manager->SendMsg(target, message);
}
}  // namespace KyPickMeUpMessage

namespace KySpawnDroppedGunMessage
{
void Send(const KyEntityHandle& target, const tDroppedGunInfo* info)
{
    KyEntityMgr* manager = CTMsg::ManagerForTarget(target);
    if (manager == nullptr || info == nullptr)
        return;
    KyEntityMessage message(CTMsg::kSpawnDroppedGun);
    message.SetArgument(*info);
    manager->SendMsg(target, message);
}
}  // namespace KySpawnDroppedGunMessage
