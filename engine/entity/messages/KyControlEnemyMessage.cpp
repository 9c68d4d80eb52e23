/*
 * Packs an enemy's control requests into messages named by hash, hands them to the entity manager
 * for immediate or posted delivery, and unpacks their payloads for the handlers. A sender first
 * gets the manager through the target handle and leaves with its default when there is none;
 * otherwise it fills the message, marks it where a sender is known, and delivers it. Shot and
 * spawn records travel inside the message, while a move travels as a pointer to the sender's local
 * record, so each reader has to ask for the form its sender stored.
 */
#include "engine/entity/messages/KyControlEnemyMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgRequestShootTargetEntity = KyHash::Compute("EnemyRequestShootTargetEntity");
constexpr uint32_t kMsgCheckMelee = KyHash::Compute("EnemyControlCheckMelee");
constexpr uint32_t kMsgEndBeamShoot = KyHash::Compute("EnemyControlEndBeamShoot");
constexpr uint32_t kMsgMoveTo = KyHash::Compute("EnemyControlMoveTo");
constexpr uint32_t kMsgEnemyShoot = KyHash::Compute("EnemyControlShoot");
constexpr uint32_t kMsgSpawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t kMsgStartShoot = KyHash::Compute("EnemyControlStartShoot");
constexpr uint32_t kMsgTrackHeld = KyHash::Compute("EnemyControlTrackHeld");

// Sends a message without values from sender to target; its result, or
// kMsgResultUnresolved when nothing was sent.
int32_t SendEnemyControl(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    // StartShoot passes this value straight to IsHandled, so it has to be one that counts as not
    // handled. CheckMelee and EndBeamShoot drop it.
    if (manager == nullptr)
        return kMsgResultUnresolved;
    KyEntityMessage message(id);
    MarkOwn(message, sender, target);
    return manager->SendMsg(target, message);
}

// Shared by Shoot and PostShoot so that both deliver the same record. The record is stored by
// value because the message outlives this function; a pointer to the local would dangle on return.
KyEntityMessage MakeShoot(const KyEntityHandle& sender, const KyEntityHandle& target, float aimAngle,
                          const char* gunName, bool hold)
{
    const KyControlEnemyMessage::tShootData shoot(gunName, aimAngle, hold);
    KyEntityMessage message(kMsgEnemyShoot);
    message.SetArgument(shoot);
    MarkOwn(message, sender, target);
    return message;
}
}  // namespace

namespace KyControlEnemyMessage
{
tMoveData GetMoveData(const KyEntityMessage& message)
{
    // The pointer leads to a local of MoveTo, so the record is copied out here and the handler can
    // keep it after the send has ended.
    const tMoveData* move = message.GetPointerArgument<tMoveData>();
    return move != nullptr ? *move : tMoveData{};
}

tShootData GetShootData(const KyEntityMessage& message) { return message.GetArgument<tShootData>(); }

tSpawnData GetSpawnData(const KyEntityMessage& message) { return message.GetArgument<tSpawnData>(); }

KyEntityHandle RequestShootTargetEntity(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return KyEntityHandle();
    KyEntityMessage message(kMsgRequestShootTargetEntity);
    MarkOwn(message, sender, target);
    // The answer comes back in the same message: the handler replaces the argument with the chosen
    // entity. The argument is therefore read only after a handled result, and the request has to
    // be sent at once, not posted.
    if (!IsHandled(manager->SendMsg(target, message)))
        return KyEntityHandle();
    return message.GetArgument<KyEntityHandle>();
}

void CheckMelee(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendEnemyControl(kMsgCheckMelee, sender, target);
}

void EndBeamShoot(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendEnemyControl(kMsgEndBeamShoot, sender, target);
}

bool MoveTo(const KyEntityHandle& sender, const KyEntityHandle& target, const Math::KyVector2& position)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return false;
    tMoveData move{position};
    KyEntityMessage message(kMsgMoveTo);
    // Points at this stack frame, which is valid only while SendMsg runs. To post this message,
    // the record would first have to be stored by value.
    message.SetArgument(&move);
    MarkOwn(message, sender, target);
    return IsHandled(manager->SendMsg(target, message));
}

void Shoot(const KyEntityHandle& sender, const KyEntityHandle& target, float aimAngle, const char* gunName,
           bool hold)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message = MakeShoot(sender, target, aimAngle, gunName, hold);
    manager->SendMsg(target, message);
}

void PostShoot(const KyEntityHandle& sender, const KyEntityHandle& target, float aimAngle, const char* gunName,
               bool hold)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    manager->PostMsg(target, MakeShoot(sender, target, aimAngle, gunName, hold));
}

bool Spawn(const KyEntityHandle& target, const char* spawnName)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return false;
    tSpawnData spawn;
    // A null name becomes the empty one before it reaches the string. With no sender to compare
    // with the target, the message goes out unmarked.
    spawn.spawnName = spawnName != nullptr ? spawnName : "";
    KyEntityMessage message(kMsgSpawn);
    message.SetArgument(spawn);
    return IsHandled(manager->SendMsg(target, message));
}

bool StartShoot(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    // False covers both cases: nothing was sent, or the target did not handle it.
    return IsHandled(SendEnemyControl(kMsgStartShoot, sender, target));
}

void TrackHeld(const KyEntityHandle& sender, const KyEntityHandle& target, const char* gunName)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgTrackHeld);
    // The argument is a plain character pointer here, not a fixed string inside a record, so the
    // handler has to read it as one. Null is replaced so that it gets an empty text instead.
    message.SetArgument(gunName != nullptr ? gunName : "");
    MarkOwn(message, sender, target);
    manager->SendMsg(target, message);
}
}  // namespace KyControlEnemyMessage
