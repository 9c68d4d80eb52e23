// The replication forwarders: gameplay code reaches the session's replication
// manager through these without holding it. Each returns at once outside a
// session (no replication manager) and otherwise hands its arguments on
// unchanged; the replication manager builds and sends the game message.
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"

#include "engine/entity/KyEntity.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/online/KyProjectileShotInfo.h"
#include "game/online/KyGameSessionReplicationManager.h"

namespace
{
// Gameplay events leave for the replication manager here by one of two routes. Events that fit a
// few common fields are packed by this helper into a KyReplicationForward, where a number tells
// the kind of message and unused fields stay empty or zero. Events with a payload of their own,
// such as damage, shots or status effects, go to a dedicated method of the manager. Some functions
// first check authority, a valid name or a player index and drop the event when the check fails.
// No state is kept between calls.
void Forward(uint8_t messageType, const KyEntityHandle& entity, const KyEntityHandle& other,
             const Math::KyVector2& position, uint32_t value, float amount, KyHash name = KyHash())
{
    // Looked up on each call and not stored, so a session may begin or end between two calls
    // without leaving a stale pointer here.
    KyGameSessionReplicationManager* replication = KyGameEntityUtils::GetReplicationManager();
    if (replication == nullptr)
        return;
    // Every parameter is copied into its field, including those the message type does not use. The
    // meaning of value, amount and other depends on messageType, so a change in how a sender fills
    // them must be matched by whoever reads that type.
    KyReplicationForward forward;
    forward.messageType = messageType;
    forward.entity = entity;
    forward.other = other;
    forward.position = position;
    forward.value = value;
    forward.amount = amount;
    forward.name = name;
    replication->SendForwarded(forward);
}
}  // namespace

namespace KyGameEntityUtils
{
// True means the death was handed to the replication manager, not that a peer has received it.
// This function does not ask who may report the death; SendDeathToPeers does that.
bool SendRemoteDeath(const KyEntityHandle& dying, const KyEntityHandle& killer, KyHash damageName, int32_t deathKind)
{
    KyGameSessionReplicationManager* replication = GetReplicationManager();
    if (replication == nullptr)
        return false;
    // The order of the braces matters: dying and killer have the same type, so swapping them would
    // still compile.
    replication->SendRemoteDeath(KyRemoteDeath{dying, killer, damageName, deathKind});
    return true;
}

// Lets a death through only from the machine that has local authority over the dying entity, or
// from the host. A client holding a remote copy gets false and sends nothing, which keeps several
// machines from each announcing the same death.
bool SendDeathToPeers(const KyEntityHandle& dying, const KyEntityHandle& killer, KyHash damageName, int32_t deathKind)
{
    // A handle that does not resolve counts as not local, so only the host can still report that
    // death.
    const KyEntity* entity = dying.IsValid() ? dying.Get() : nullptr;
    const bool local = entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityLocal;
    if (!local && !IsHost())
        return false;
    return SendRemoteDeath(dying, killer, damageName, deathKind);
}

void SendRemoteSetEntityName(const KyEntityHandle& entity)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendRemoteSetEntityName(entity);
}

void SendRemoteDamage(const KyDamageMessage::tApplyDamageInfo& info)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendRemoteDamage(info);
}

// The state travels in the integer field and the value in the float field; the position stays
// zero.
void SendRemoteSurfMissileState(const KyEntityHandle& entity, uint32_t state, float value)
{
    Forward(69, entity, {}, {}, state, value);
}

// Shares message type 73 with SendExplodePush. Here the integer field is 0, while a push puts at
// least 1 there, so that field tells the two apart. An event without a valid name is dropped.
void SendRemoteAiEvent(const KyEntityHandle& entity, const Math::KyVector2& position, KyHash name)
{
    if (name.IsValid())
        Forward(73, entity, {}, position, 0, 0.0f, name);
}

void RequestAuthorityChange(const KyEntityHandle& entity)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->RequestAuthorityChange(entity);
}

// Packs two facts into one integer: the kind, 1 to 3, in the low bits and the alternate flag in
// bit 8. Kind 2 with alternate gives 0x102, without it 2.
void SendExplodePush(const KyEntityHandle& entity, const Math::KyVector2& position, KyHash sourceId, int32_t kind,
                     bool alternate)
{
    // The range check keeps the kind clear of the flag bit and away from 0, the value
    // SendRemoteAiEvent uses under the same message type.
    if (sourceId.IsValid() && kind >= 1 && kind <= 3)
        Forward(73, entity, {}, position, uint32_t(kind) | (alternate ? 0x100u : 0u), 0.0f, sourceId);
}

void SendRemoteHazardSpin(const KyEntityHandle& entity, const Math::KyVector2& position, float value)
{
    // The float goes into amount; the integer field is not used by this message.
    Forward(76, entity, {}, position, 0, value);
}

// Here the value is an integer and takes the integer field, with amount left at 0.
void SendRemotePowerUpDispense(const KyEntityHandle& entity, uint32_t value) { Forward(80, entity, {}, {}, value, 0.0f); }

void SendRemotePowerUpDispenserState(const KyEntityHandle& entity, uint32_t value)
{
    Forward(81, entity, {}, {}, value, 0.0f);
}

// The only sender here that fills both handles, a name and the float; neither the position nor the
// integer field is used.
void SendRemoteLightningRod(const KyEntityHandle& entity, const KyEntityHandle& other, KyHash name, float value)
{
    Forward(84, entity, other, {}, 0, value, name);
}

void SendRemotePlayerPosition(const KyEntityHandle& entity, const Math::KyVector2& position)
{
    Forward(85, entity, {}, position, 0, 0.0f);
}

// The parameters come in another order than Forward takes them: value precedes position here and
// follows it there.
void SendRemoteCharacterStateEvent(const KyEntityHandle& entity, const KyEntityHandle& other, uint32_t value,
                                   const Math::KyVector2& position)
{
    Forward(86, entity, other, position, value, 0.0f);
}

// The carrier takes the second handle. SendCarrierCleared uses the same layout for the old
// carrier, under another message type and without a position.
void SendRemoteInheritMotionAttach(const KyEntityHandle& entity, const KyEntityHandle& carrier,
                                   const Math::KyVector2& position)
{
    Forward(91, entity, carrier, position, 0, 0.0f);
}

// Carries nothing but the entity, as does SendRemoteLevelEntityRemoved; only the message type, 93
// or 104, tells the two events apart.
void SendRemoteLevelEntityEvent(const KyEntityHandle& entity) { Forward(93, entity, {}, {}, 0, 0.0f); }

void SendRemoteLevelEntityRemoved(const KyEntityHandle& entity) { Forward(104, entity, {}, {}, 0, 0.0f); }

void SendRemoteLevelEntityValue(const KyEntityHandle& entity, uint32_t value)
{
    Forward(105, entity, {}, {}, value, 0.0f);
}

// The list of status effects has no place in KyReplicationForward, so this event needs a manager
// method of its own.
void SendRemoteDeflectHitStatuses(const KyEntityHandle& target, const KyEntityHandle& source,
                                  const Math::KyVector2& point, uint32_t value,
                                  const std::vector<KyApplyStatusEffect>& statusEffects)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendRemoteDeflectHitStatuses(target, source, point, value, statusEffects);
}

// Sends a shot only from a machine where the shooter is not a remote copy. Without this check, a
// shot replayed for a remote shooter would be sent out once more.
void SendReplicationEvent(const KyProjectileUtil::tShotInfo& shot)
{
    // The reporter stands in only when the owner handle is not valid. A valid owner handle whose
    // entity no longer resolves gives null, and the shot is not sent.
    const KyEntity* shooter = shot.owner.IsValid() ? shot.owner.Get() : shot.reporter.Get();
    if (shooter == nullptr || shooter->GetAuthorityState() == kEntityAuthorityRemote)
        return;
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendRemoteProjectile(shot);
}

// Gives 0 outside a session, so callers can store the result without asking first whether a
// session is running.
uint32_t RegisterRemoteProjectile(const KyEntityHandle& projectile)
{
    KyGameSessionReplicationManager* replication = GetReplicationManager();
    return replication != nullptr ? replication->RegisterRemoteProjectile(projectile) : 0u;
}

void SendArmoryShootState(const KyArmoryRemoteShootState& state)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendArmoryShootState(state);
}

// Hands over the complete push data, where SendExplodePush sends just a source name and a small
// kind code.
void SendRemoteExplodePushWithData(const KyEntityHandle& entity, const Math::KyVector2& offset,
                                   const KyExplodePushData& push)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendRemoteExplodePushWithData(entity, offset, push);
}

// The item name is passed on as a bare pointer, so its text has to stay alive at least until this
// call returns.
void RequestRemoteProjSpawnItem(const KyEntityHandle& source, const char* itemName, const Math::KyVector2& position,
                                uint32_t value, float amount, float fraction1, float fraction2)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->RequestRemoteProjSpawnItem(source, itemName, position, value, amount, fraction1, fraction2);
}

// The projectile is the main entity and the target the second one; the point fills the position
// field.
void SendRemoteProjectileTarget(const KyEntityHandle& projectile, const KyEntityHandle& target,
                                const Math::KyVector2& point)
{
    Forward(77, projectile, target, point, 0, 0.0f);
}

// The request and the award that SendRemoteRewardAwarded sends have the same layout: dispenser,
// player, and the index in the integer field. Only the type, 82 or 83, tells which way the
// exchange goes, so keep the two in step.
void SendRemoteRequestReward(const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index)
{
    Forward(82, dispenser, player, {}, index, 0.0f);
}

void SendRemoteRewardAwarded(const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index)
{
    Forward(83, dispenser, player, {}, index, 0.0f);
}

void SendRemoteRideSevered(const KyEntityHandle& entity, const KyEntityHandle& other)
{
    Forward(87, entity, other, {}, 0, 0.0f);
}

void SendRemoteDragConnect(const KyEntityHandle& dragger, const KyDragConnectInfo& info)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendRemoteDragConnect(dragger, info);
}

// The facing travels as 1 for left and 0 for right in the integer field.
void SendRemoteFlipDuvev(const KyEntityHandle& target, const KyEntityHandle& mount, const Math::KyVector2& position,
                         bool faceLeft)
{
    Forward(89, target, mount, position, faceLeft ? 1 : 0, 0.0f);
}

void SendRemoteRideDenyStationary(const KyEntityHandle& rider, const KyEntityHandle& mount, uint32_t rideNumber,
                                  uint8_t kind)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendRemoteRideDenyStationary(rider, mount, rideNumber, kind);
}

// The caller supplies the old carrier, since nothing here looks it up; keep its handle before
// clearing the link.
void SendCarrierCleared(const KyEntityHandle& entity, const KyEntityHandle& oldCarrier)
{
    Forward(92, entity, oldCarrier, {}, 0, 0.0f);
}

// The item is the main entity and the collector the second. Both are plain handles, so the
// compiler would not notice a swap.
void SendRemotePickup(const KyEntityHandle& item, const KyEntityHandle& collector)
{
    Forward(94, item, collector, {}, 0, 0.0f);
}

// Reports damage only for entities under a player's control. Others, such as an entity without a
// KyPlayerControlComponent, are skipped without any message.
void SendRemoteDamageTakenStat(const KyDamageMessage::tApplyDamageInfo& hit, const KyEntityHandle& entity,
                               float damageTaken)
{
    KyGameSessionReplicationManager* replication = GetReplicationManager();
    const KyEntity* character = entity.Get();
    if (replication == nullptr || character == nullptr)
        return;
    const KyPlayerControlComponent* control = character->GetComponent<KyPlayerControlComponent>();
    // Player indices start at 0, so 0 is a real player and only a negative index means that no
    // player is assigned.
    if (control == nullptr || control->GetPlayerIndex() < 0)
        return;
    replication->SendRemoteDamageTakenStat(hit, entity, damageTaken);
}

void SendControlHistory(const KyEntityHandle& entity, const KyControlWordHistory& history)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendControlHistory(entity, history);
}

void SendRemoteTurbineMove(const KyEntityHandle& entity, const tCharMotionTurbineMove& motion, bool flag)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendRemoteTurbineMove(entity, motion, flag);
}

// The spawner comes first and the new entity second; a receiver can tell them apart only by that
// order.
void SendRemoteSpawnedEntity(const KyEntityHandle& spawner, const KyEntityHandle& spawned)
{
    Forward(103, spawner, spawned, {}, 0, 0.0f);
}

void SendLevelEntityHealthProportion(const KyEntityHandle& entity, float proportion)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendLevelEntityHealthProportion(entity, proportion);
}

// Sends the hit position along with the proportion, joining the two coordinates into one vector,
// whereas SendLevelEntityHealthProportion carries the proportion alone.
void SendHurtLevelEntity(const KyEntityHandle& entity, float proportion, float hitX, float hitY)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendHurtLevelEntity(entity, proportion, Math::KyVector2(hitX, hitY));
}

void SendForceArmorBreak(const KyEntityHandle& entity, const KyEntityHandle& other)
{
    Forward(107, entity, other, {}, 0, 0.0f);
}

// The user is passed on as given, null included; this function neither reads it nor takes
// ownership.
void SendClearZone(uint8_t mode, const KyClearZone& zone, const KyGameUserBase* user)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendClearZone(mode, zone, user);
}

// Concerns no entity, so both handles stay empty and the rule's name hash is the whole message.
// Unlike SendRemoteAiEvent, it does not test the hash before forwarding it.
void SendActivateSpawnRule(KyHash ruleName) { Forward(109, {}, {}, {}, 0, 0.0f, ruleName); }

// The packed byte is handed on without being read, so its layout is a matter between the caller
// and the receiver. The caller also chooses through reliable how the state is to be sent;
// SendTutorialTaskReport offers no such choice.
void SendTutorialTaskState(const KyEntityHandle& entity, uint8_t task, uint8_t packed, bool reliable)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendTutorialTaskState(entity, task, packed, reliable);
}

void SendTutorialTaskReport(const KyEntityHandle& entity, uint8_t report)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SendTutorialTaskReport(entity, report);
}
}  // namespace KyGameEntityUtils
