/*
 * Wraps the power-up messages between dispensers and characters in typed calls. AttachPowerup goes
 * to the subscribers of its message and learns the outcome from a result that a container sets
 * through SetAttached. The other senders address one entity and go through ManagerForSlot first.
 */
#include "game/online/KyPowerupMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgCharacterAttachPowerup = KyHash::Compute("CharacterAttachPowerup");
constexpr uint32_t kMsgCharacterCanGatherPowerup = KyHash::Compute("CharacterCanGatherPowerup");
constexpr uint32_t kMsgRequestHostAttachPowerup = KyHash::Compute("CharacterRequestHostAttachPowerup");
constexpr uint32_t kMsgReceiveRemoteAttachPowerup = KyHash::Compute("CharacterReceiveRemoteAttachPowerup");
constexpr uint32_t kMsgInformPurchasedLevelShopItem = KyHash::Compute("InformPurchasedLevelShopItem");

void SendIndexToTarget(uint32_t id, const KyEntityHandle& target, uint32_t index)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument(index);
    manager->SendMsg(target, message);
}
}  // namespace

namespace KyPowerupMessageDefs
{
bool AttachPowerup(const KyPowerupData& powerup, const KyEntityHandle& dispenser)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    // Lives on this stack frame and travels as a pointer, so a receiver must copy what it keeps
    // before the send returns.
    tAttachPowerupInfo info{powerup, dispenser};
    KyEntityMessage message(kMsgCharacterAttachPowerup);
    message.SetArgument(&info);
    // Preset so that the answer is false when no subscriber calls SetAttached.
    message.SetResult(false);
    manager->SendMsgToSubscribers(message);
    return message.GetResult<bool>();
}

// Writes only true; a container that refuses leaves the result alone and so does not undo
// another's acceptance.
void SetAttached(KyEntityMessage& message) { message.SetResult(true); }

bool CanGatherPowerup(const KyEntityHandle& target)
{
    // The answer is whether the target handled the message, not a result stored in it.
    return SendEmptyHandled(ManagerForSlot(target), kMsgCharacterCanGatherPowerup, target);
}

void RequestHostAttachPowerup(const KyEntityHandle& dispenser, uint32_t index)
{
    SendIndexToTarget(kMsgRequestHostAttachPowerup, dispenser, index);
}

void ReceiveRemoteAttachPowerup(const KyEntityHandle& dispenser, uint32_t index)
{
    SendIndexToTarget(kMsgReceiveRemoteAttachPowerup, dispenser, index);
}

void InformPurchasedLevelShopItem(const KyEntityHandle& dispenser)
{
    KyEntityMgr* manager = ManagerForSlot(dispenser);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgInformPurchasedLevelShopItem);
    manager->SendMsg(dispenser, message);
}
}  // namespace KyPowerupMessageDefs
