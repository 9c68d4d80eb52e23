// The entity requests and notices (types 56, 65-110): one sender per type
// that checks its entity, fills the body of its layout and sends it with its
// route, and one effect per type on the receiving machine, applied when the
// playback frame reaches the message (or at arrival for the immediate ones).
// A request whose entity is gone, or whose entity is not in the state the
// type asks for here, does nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/entity/gameplay/KyControlWordHistory.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/physics/KyCharMotionTurbineMove.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/online/KySoundMessage.h"
#include "game/online/KyPowerupMessage.h"
#include "game/online/KyRewardMessage.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyGunData.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyWeaponRecords.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/online/KyProjectileShotInfo.h"
#include "game/online/KyRemoteProjectileRecord.h"
#include "game/online/KyReplicationLayouts.h"
#include "net/KyNetLog.h"
#include "game/online/KyGameSessionReplicationManager_local.h"

namespace
{

using KyReplicationLayouts::Body;
// The usual route of the requests: resent until delivered, and one copy for each machine. The
// senders of 77, 96 and 97, shoot state 2 of 72 and an unreliable 110 use kSendFlagOncePerMachine
// alone, so a lost one is not made up for.
constexpr uint8_t kRequestsReliableOnce = kSendFlagReliable | kSendFlagOncePerMachine;
// KyRequestsWriteStatusEffects and KyRequestsReadStatusEffects must name the same category, or an
// id written on one machine would turn into another name, or none, on the next.
constexpr int32_t kRequestsStatusCategory = 0;
// The bodies hold this many ids followed directly by as many values: 18 to 21 and 22 to 25 in type
// 68, 6 to 9 and 10 to 13 in type 70. With a fifth effect, the id at 18 + 4 = 22 would fall on the
// first value, so the count cannot grow without moving the fields.
constexpr uint32_t kRequestsMaxStatusEffects = 4;

// Zero counts as no entity because KyRequestsIdOf writes 0 for a handle that leads nowhere. An
// absent killer or attacker sent as 0 thus comes back as null here. Dead entities also give null,
// so the effects below need a single pointer test for gone, dead and unnamed.
KyEntity* KyRequestsResolve(int32_t networkId)
{
    if (networkId == KyEntityHandle::kNoNetworkId || networkId == 0)
        return nullptr;
    KyEntity* entity = KyEntityHandle::FromNetworkId(networkId).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

KyEntity* KyRequestsAlive(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

// A null entity is not remote. So "if (!KyRequestsIsRemote(entity)) return" covers a missing
// entity as well, while a caller that returns on a remote entity must test for null by itself
// before it goes on.
bool KyRequestsIsRemote(const KyEntity* entity)
{
    return entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote;
}

// Exists here and this machine has (or asked for) authority over it.
KyEntity* KyRequestsLocal(const KyEntityHandle& handle)
{
    // The test is "not remote" instead of "equal to kEntityAuthorityLocal", so an entity in a
    // state between the two may still speak for itself. SendRemoteDamage uses the stricter
    // comparison for its target.
    KyEntity* entity = KyRequestsAlive(handle);
    return entity != nullptr && !KyRequestsIsRemote(entity) ? entity : nullptr;
}

// Gives 0 for a null or dead entity, but a living entity without an id gives whatever GetNetworkId
// returns, which can be kNoNetworkId. KyRequestsResolve turns both back into null on the receiving
// side; a sender that must have a real id has to test for both, as SendRemoteRideDenyStationary
// does.
int32_t KyRequestsIdOf(const KyEntityHandle& handle)
{
    const KyEntity* entity = KyRequestsAlive(handle);
    return entity != nullptr ? entity->GetNetworkId() : 0;
}

// The entity message of a request with its values as the argument.
int32_t KyRequestsTell(KyEntity* entity, const char* name, const KyRemoteRequest* request)
{
    // A null entity is reported as unresolved, so callers may pass the result of a lookup straight
    // in. The message carries a pointer to the caller's request, which lives on the caller's
    // stack: it is good only while HandleMessage runs, and a handler that needs the values later
    // must copy them.
    if (entity == nullptr)
        return kMsgResultUnresolved;
    KyEntityMessage message(KyHash::Compute(name));
    message.SetArgument<const KyRemoteRequest*>(request);
    return entity->HandleMessage(message);
}

// A point takes two fields that follow each other, x first. In the damage body the direction is
// therefore 13 and 14, and the hit point starts at 15. KyRequestsSetPoint writes the same pair;
// the two must stay in step.
Math::KyVector2 KyRequestsPoint(const Body& body, uint32_t field)
{
    return Math::KyVector2(body.F32(field), body.F32(field + 1));
}

void KyRequestsSetPoint(Body& body, uint32_t field, const Math::KyVector2& point)
{
    body.Set(field, point.x);
    body.Set(field + 1, point.y);
}

// The damage head of 67 and 68 from a hit.
void KyRequestsFillDamage(Body& body, uint32_t frame, int32_t target, int32_t source,
                          const KyDamageMessage::tApplyDamageInfo& info)
{
    // ApplyRemoteDamage reads these fields back by number, so a change of order here has to be
    // made there too. Types 67 and 68 share this head, and 68 adds its status effects from field
    // 18 on.
    body.Set(0, frame);
    body.Set(1, target);
    body.Set(2, source);
    body.Set(3, info.attackName.GetValue());
    // One field holds two values: the source type in the low seven bits and the wish for a damage
    // number in bit 7. Source type 5 with the number shown is 0x85; the receiver gets 5 from the
    // mask 0x7F and true from 0x80. A source type above 127 would lose its upper bits here.
    body.Set(4, (uint32_t(info.sourceType) & 0x7Fu) | (info.showDamageNumber ? 0x80u : 0u));
    body.Set(5, info.goreAllowed ? 1 : 0);
    body.Set(6, info.bypassDamageLimiter ? 1 : 0);
    body.Set(7, info.damage);
    body.Set(8, info.knockback);
    body.Set(9, info.lifesteal);
    body.Set(10, info.replenishLife);
    body.Set(11, info.extraModifier);
    body.Set(12, info.bonusAgainstRobots);
    KyRequestsSetPoint(body, 13, info.direction);
    KyRequestsSetPoint(body, 15, info.hitPoint);
    // The flags cross the network as the raw bytes of the struct and are copied back the same way
    // by ApplyRemoteDamage. The assertion stops the build if the struct outgrows or undercuts its
    // block, since the copy below would then read past it or leave part of it out. It does not
    // notice members that change places.
    static_assert(sizeof(KyDamageFlags) == KyReplicationLayouts::kBlockSize);
    std::memcpy(body.blocks[0], &info.damageFlags, sizeof(KyDamageFlags));
}

// The named status effects of a body: ids (category 0) at idField.., values at valueField..
void KyRequestsReadStatusEffects(const KyGameSessionIdRegistry* registry, const Body& body, uint32_t idField,
                                 uint32_t valueField, KyApplyStatusEffectList& out)
{
    // All slots are looked at, since an id of 0 or one the registry does not know is skipped and
    // does not end the list. Without a registry the loop does not start, and the list stays as it
    // was.
    for (uint32_t i = 0; i < kRequestsMaxStatusEffects && registry != nullptr; ++i)
    {
        const uint8_t id = uint8_t(body.U32(idField + i));
        const char* name = id != 0 ? registry->GetStringFromU8Id(kRequestsStatusCategory, id) : nullptr;
        if (name == nullptr)
            continue;
        KyApplyStatusEffect effect;
        effect.type = name;
        // The value travels as the bit pattern of its float in an integer field, and the copy
        // turns it back without a numeric conversion. Such a pattern can also be an infinity or no
        // number at all, which is why the effect is added only after the finite test.
        const uint32_t bits = body.U32(valueField + i);
        std::memcpy(&effect.value, &bits, sizeof(effect.value));
        if (std::isfinite(effect.value))
            out.push_back(effect);
    }
}

// Packs the effects into the slots and returns how many it wrote. An effect without a registry id
// takes no slot, and those after the fourth written one are left out. Effects with the ids 3, none
// and 9, from field 18 and 22 on, give 18 = 3 and 19 = 9 with values in 22 and 23, and the result
// 2. The registry is used unchecked, so callers must test it first.
uint32_t KyRequestsWriteStatusEffects(const KyGameSessionIdRegistry* registry,
                                      const KyApplyStatusEffectList& effects, Body& body, uint32_t idField,
                                      uint32_t valueField)
{
    uint32_t written = 0;
    for (const KyApplyStatusEffect& effect : effects)
    {
        if (written == kRequestsMaxStatusEffects)
            break;
        const uint8_t id = registry->GetU8IdFromString(kRequestsStatusCategory, effect.type.CStr());
        if (id == 0)
            continue;
        uint32_t bits = 0;
        std::memcpy(&bits, &effect.value, sizeof(bits));
        body.Set(idField + written, id);
        body.Set(valueField + written, bits);
        ++written;
    }
    return written;
}
}  // namespace

// --- Senders ---

void KyGameSessionReplicationManager::SendRemoteSetEntityName(const KyEntityHandle& handle)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::SendRemoteSetEntityName";
    // Only a machine that has the entity may name it, which matches the owner rule that
    // KyRequestsSenderOf sets for this type on the receiving side.
    const KyEntity* entity = KyRequestsLocal(handle);
    if (entity == nullptr)
        return;
    const char* name = entity->GetName().CStr();
    const size_t length = std::strlen(name);
    // An empty name would do nothing at the other end, where ApplyRequest skips a body whose name
    // starts with a zero byte.
    if (length == 0)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Entity(%d) name is empty cannot send remote",
              entity->GetNetworkId());
        return;
    }
    // The comparison includes equality because the terminating zero needs a place too: the longest
    // name that fits has kNameSize - 1 characters. The copy below takes length + 1 bytes and
    // relies on this test.
    if (length >= KyReplicationLayouts::kNameSize)
    {
        KyLog(kLogError, g_logChannelNetwork, kFunction, "Entity(%d) name %s will not fit in space %d >= %d",
              entity->GetNetworkId(), name, int32_t(length), int32_t(KyReplicationLayouts::kNameSize));
        return;
    }
    Body body;
    body.type = kMsgSetEntityName;
    body.Set(0, GetNetworkFrame());
    body.Set(1, entity->GetNetworkId());
    std::memcpy(body.name, name, length + 1);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendRemoteDamage(const KyDamageMessage::tApplyDamageInfo& info)
{
    // The attacker's machine reports the hit, and only when it does not hold the target itself.
    // The receiver mirrors this: ApplyRemoteDamage wants a source that is remote there and a
    // target that is not.
    const KyEntity* source = KyRequestsLocal(info.attacker);
    const KyEntity* target = KyRequestsAlive(info.victim);
    if (source == nullptr || target == nullptr || target->GetAuthorityState() == kEntityAuthorityLocal)
        return;
    // The presence of effects decides the message type. Names are sent as registry ids, so a hit
    // with effects is not sent at all without a registry, while a plain hit does not need one.
    const bool withStatus = !info.statusEffects.empty();
    if (withStatus && m_registry == nullptr)
        return;
    Body body;
    body.type = withStatus ? kMsgRemoteDamageStatus : kMsgRemoteDamage;
    KyRequestsFillDamage(body, GetNetworkFrame(), target->GetNetworkId(), source->GetNetworkId(), info);
    if (withStatus)
        KyRequestsWriteStatusEffects(m_registry, info.statusEffects, body, 18, 22);
    // The hit goes to the target's owner alone. OwnerPlayerOf falls back to the host for an entity
    // that has no entry in the table, so such a hit still has a destination.
    SendBodyToPlayer(body, OwnerPlayerOf(target->GetNetworkId()), kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendRemoteDeath(const KyRemoteDeath& death)
{
    const KyEntity* dying = KyRequestsAlive(death.dying);
    // A death is told by the machine that has the entity, or by the host for anyone's entity. This
    // is the same rule as kRequestFromOwnerOrHost, by which the receivers judge type 78, so a
    // report from elsewhere is not even sent.
    if (dying == nullptr || (KyRequestsIsRemote(dying) && !IsHost()))
        return;
    Body body;
    body.type = 78;
    body.Set(0, GetNetworkFrame());
    body.Set(1, dying->GetNetworkId());
    body.Set(2, KyRequestsIdOf(death.killer));
    body.Set(7, death.damageName.GetValue());
    body.Set(8, uint32_t(death.deathKind));
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendRemoteStatusEffect(const KyRemoteStatusEffect& effect)
{
    const KyEntity* host = KyRequestsLocal(effect.host);
    if (host == nullptr)
        return;
    Body body;
    body.type = 79;
    body.Set(0, GetNetworkFrame());
    body.Set(1, host->GetNetworkId());
    body.Set(2, KyRequestsIdOf(effect.source));
    body.Set(3, effect.attackName.GetValue());
    body.Set(4, effect.lifesteal);
    body.Set(5, effect.replenishLife);
    // The effect's name is sent as its one-byte registry id. Without a registry, or for a name
    // that has no id, the field is 0, and the receiver spawns no effect for a 0.
    body.Set(6, m_registry != nullptr
                    ? m_registry->GetU8IdFromString(kRequestsStatusCategory, effect.effectName.CStr())
                    : 0);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

// One sender for the types that need little more than an entity, a second entity, a point, a name
// or a number. The switch checks what each type asks of its entity and fills the fields the
// matching effect reads. A case either returns without sending, sends to one player itself (69),
// or breaks out to the common send at the end.
void KyGameSessionReplicationManager::SendForwarded(const KyReplicationForward& forward)
{
    const KyEntity* entity = KyRequestsAlive(forward.entity);
    const int32_t id = entity != nullptr ? entity->GetNetworkId() : 0;
    const int32_t other = KyRequestsIdOf(forward.other);
    Body body;
    body.type = forward.messageType;
    // The head most types share: frame in field 0, entity in field 1. Types 80 to 83 and 93 carry
    // no frame and write over both fields in their cases, and 109 writes a name over field 1.
    body.Set(0, GetNetworkFrame());
    body.Set(1, id);
    int32_t target = kSendTargetAll;
    uint8_t flags = kRequestsReliableOnce;
    // The precondition of each type on its entity.
    switch (forward.messageType)
    {
    case 69:  // to the owner of a remote entity
        if (!KyRequestsIsRemote(entity))
            return;
        // Receivers accept 69 from the host alone and apply it as a hit without attacker or attack
        // name: field 2 becomes the source type and field 3 the damage, held to the most damage of
        // the armory's weapons.
        body.Set(2, forward.value);
        body.Set(3, forward.amount);
        SendBodyToPlayer(body, OwnerPlayerOf(id), flags);
        return;
    case 73:  // the weapon named by its hash; kind 1 (a gun's first projectile)
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return;
        KyRequestsSetPoint(body, 2, forward.position);
        body.Set(4, forward.name.GetValue());
        // The kind of source (1 when the sender named none) and the alternate-shot flag.
        body.Set(5, (forward.value & 0xFFu) != 0 ? forward.value & 0xFFu : 1u);
        // The low byte of value is the kind and bit 8 the shot flag. A value of 0x102 sends kind 2
        // with the flag set, for which ResolveExplodePush takes the push of the gun's charge
        // projectile; a value of 0 sends kind 1 without the flag, which takes the basic
        // projectile's.
        body.Set(6, (forward.value & 0x100u) != 0 ? 1u : 0u);
        break;
    case 76:
    case 85:
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return;
        // For 76 the receiver subtracts this point from the entity's position and uses the amount
        // as both the least and the greatest power. For 85 it reads the point and leaves the
        // amount alone.
        KyRequestsSetPoint(body, 2, forward.position);
        body.Set(4, forward.amount);
        break;
    case 77:
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return;
        // Sent without the reliable flag, so a lost target is not sent again. Fields 3 and 4 carry
        // a velocity, and the receiver drops the message if either part is not finite.
        flags = kSendFlagOncePerMachine;
        body.Set(2, other);
        KyRequestsSetPoint(body, 3, forward.position);
        break;
    case 80:
    case 81:
    case 93:  // the bodies without a frame
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return;
        // The id moves to field 0, where ApplyImmediate looks for it. These types take effect on
        // arrival instead of waiting for a playback frame, so they carry none.
        body.Set(0, id);
        body.Set(1, forward.value);
        break;
    case 82:
    case 83:
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return;
        body.Set(0, id);
        body.Set(1, other);
        body.Set(2, forward.value);
        break;
    case 84:
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return;
        body.Set(2, other);
        body.Set(3, forward.name.GetValue());
        // A negative float converted to an unsigned integer is undefined in C++, so the amount is
        // raised to 0 first. The fraction is cut off: 2.9 is sent as 2, and -1.0 as 0.
        body.Set(4, uint32_t(std::max(forward.amount, 0.0f)));
        break;
    case 86:
    case 89:
    case 91:
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return;
        body.Set(2, other);
        // The same values lie in a different order: 86 has its value in field 3 and the point in 4
        // and 5, while 89 and 91 have the point in 3 and 4 and the value in 5. OnRemoteRide and
        // ApplyEntityNotice read them at these places.
        if (forward.messageType == 86)
        {
            body.Set(3, forward.value);
            KyRequestsSetPoint(body, 4, forward.position);
        }
        else
        {
            KyRequestsSetPoint(body, 3, forward.position);
            body.Set(5, forward.value);
        }
        break;
    case 87:
    case 107:  // remote entities only
        if (!KyRequestsIsRemote(entity))
            return;
        // A ride is severed by its mount's machine (or the host's): the
        // others' word would be refused.
        if (forward.messageType == 87 && !IsHost() && KyRequestsLocal(forward.other) == nullptr)
            return;
        body.Set(2, other);
        break;
    case 92:
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return;
        body.Set(2, other);
        break;
    case 94:
    case 103:
        if (entity == nullptr)
            return;
        // A pickup is told by its collector's machine or the host, what a
        // spawner spawned by the host alone: the others' word would be refused.
        if (!IsHost() && (forward.messageType == 103 || KyRequestsLocal(forward.other) == nullptr))
            return;
        body.Set(2, other);
        break;
    case 104:
        if (entity == nullptr)
            return;
        break;
    case 105:
        if (!KyRequestsIsRemote(entity))
            return;
        // The index is narrowed to 16 bits and keeps its sign, so a value of 0xFFFF goes out as
        // -1. The receiver compares it as a signed number with its own index and answers only when
        // the two differ.
        body.Set(2, int16_t(forward.value));
        break;
    case 109:
        // This type concerns no entity, so nothing is asked of one. The name's hash takes the
        // place of the id in field 1, and the receiver hands it on to the subscribers of the spawn
        // rule message.
        if (!forward.name.IsValid())
            return;
        body.Set(1, forward.name.GetValue());
        break;
    default:
        return;
    }
    // Reached by the types that broke out of the switch. All of them go to every machine; the
    // flags are the reliable ones except where 77 changed them.
    SendBody(body, target, flags);
}

void KyGameSessionReplicationManager::SendRemoteDeflectHitStatuses(const KyEntityHandle& target,
                                                                   const KyEntityHandle& source,
                                                                   const Math::KyVector2& point, uint32_t value,
                                                                   const std::vector<KyApplyStatusEffect>& statusEffects)
{
    const KyEntity* victim = KyRequestsAlive(target);
    const KyEntity* attacker = KyRequestsLocal(source);
    if (victim == nullptr || attacker == nullptr || victim->GetAuthorityState() == kEntityAuthorityLocal ||
        statusEffects.empty() || m_registry == nullptr)
        return;
    // The owner is looked up in the entity table directly, without the fall-back to the host that
    // OwnerPlayerOf has. For a victim that has no entry, or whose peer has no player, nothing is
    // sent.
    const Entry* entry = FindEntityData(victim->GetNetworkId());
    IKyNetPlayer* owner = entry != nullptr ? PlayerOfPeer(entry->peer) : nullptr;
    if (owner == nullptr)
        return;
    Body body;
    body.type = 70;
    body.Set(0, GetNetworkFrame());
    body.Set(1, victim->GetNetworkId());
    body.Set(2, attacker->GetNetworkId());
    body.Set(3, value);
    KyRequestsSetPoint(body, 4, point);
    // Ids go to fields 6 to 9 and values to 10 to 13, the places ApplyRequest reads for type 70.
    // The registry was tested above, as this helper requires.
    KyRequestsWriteStatusEffects(m_registry, statusEffects, body, 6, 10);
    SendBodyToPlayer(body, owner, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendRemoteProjectile(const KyProjectileUtil::tShotInfo& shot)
{
    // The shooter is the shot's owner, or its reporter when no owner is set. Its network id is
    // what receivers use to find their copy and to judge who may fire, so a shooter without an id
    // sends nothing.
    const KyEntity* owner = shot.owner.IsValid() ? shot.owner.Get() : shot.reporter.Get();
    if (owner == nullptr || owner->GetNetworkId() == KyEntityHandle::kNoNetworkId)
        return;
    // A missing reporter does not stop the shot: it travels as kNoNetworkId. The receiver replaces
    // the reporter only if the id leads to an entity.
    const KyEntity* reporter = shot.reporter.Get();
    const int32_t reporterId = reporter != nullptr ? reporter->GetNetworkId() : KyEntityHandle::kNoNetworkId;
    Body body;
    KyRemoteProjectileRecord::Fill(shot, reporterId, owner->GetNetworkId(), GetNetworkFrame(), body);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendArmoryShootState(const KyArmoryRemoteShootState& state)
{
    const KyEntity* owner = KyRequestsLocal(state.owner);
    if (owner == nullptr)
        return;
    Body body;
    body.type = 72;
    body.Set(0, GetNetworkFrame());
    body.Set(1, owner->GetNetworkId());
    // Fields 2 to 4 hold the values, 5 the state, 6 to 8 the bytes, 9 the angle and the fractions
    // start at 10. The effect of type 72 rebuilds the record by the same numbers, so
    // kFractionCount must agree on both machines.
    for (uint32_t i = 0; i < 3; ++i)
        body.Set(2 + i, state.values[i]);
    body.Set(5, state.shootState);
    for (uint32_t i = 0; i < 3; ++i)
        body.Set(6 + i, state.bytes[i]);
    body.Set(9, state.aimAngle);
    for (uint32_t i = 0; i < KyArmoryRemoteShootState::kFractionCount; ++i)
        body.Set(10 + i, state.fractions[i]);
    // State 2 is sent without the reliable flag and may be lost; the other states are made sure to
    // arrive.
    SendBody(body, kSendTargetAll, state.shootState == 2 ? uint8_t(kSendFlagOncePerMachine) : kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendRemoteExplodePushWithData(const KyEntityHandle& handle,
                                                                    const Math::KyVector2& offset,
                                                                    const KyExplodePushData& push)
{
    const KyEntity* entity = KyRequestsAlive(handle);
    if (entity == nullptr)
        return;
    Body body;
    body.type = 74;
    body.Set(0, GetNetworkFrame());
    body.Set(1, entity->GetNetworkId());
    KyRequestsSetPoint(body, 2, offset);
    body.Set(4, push.range);
    body.Set(5, push.rangemaxpower);
    body.Set(6, push.minpower);
    body.Set(7, push.maxpower);
    // The two angles are sent as their four raw bytes, and the effect of type 74 copies them back
    // the same way. A plain Set could pick a numeric conversion, after which that copy would yield
    // other values.
    uint32_t bits = 0;
    std::memcpy(&bits, &push.mingroundangle, sizeof(bits));
    body.Set(8, bits);
    std::memcpy(&bits, &push.minairangle, sizeof(bits));
    body.Set(9, bits);
    body.Set(10, push.reserved != 0 ? 1 : 0);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::RequestRemoteProjSpawnItem(const KyEntityHandle& source, const char* itemName,
                                                                 const Math::KyVector2& position, uint32_t value,
                                                                 float amount, float fraction1, float fraction2)
{
    const KyEntity* entity = KyRequestsLocal(source);
    if (entity == nullptr || itemName == nullptr)
        return;
    const size_t length = std::strlen(itemName);
    // Equality passes here, unlike in SendRemoteSetEntityName: kMaxEntityNameLength counts the
    // characters without the terminating zero, which the copy below takes along.
    if (length > kMaxEntityNameLength)
    {
        KyLog(kLogError, g_logChannelNetwork, "KyGameSessionReplicationManager::RequestRemoteProjSpawnItem",
              "Failed to RequestRemoteSpawn : Name(%s) too long", itemName);
        return;
    }
    Body body;
    body.type = 75;
    body.Set(0, GetNetworkFrame());
    std::memcpy(body.name, itemName, length + 1);
    // The shooter's id is in field 2, not in 1 as for most types. KyRequestsSenderOf names field 2
    // for type 75 for this reason, so the owner rule is applied to the shooter.
    body.Set(2, entity->GetNetworkId());
    KyRequestsSetPoint(body, 3, position);
    body.Set(5, value);
    body.Set(6, amount);
    body.Set(7, fraction1);
    body.Set(8, fraction2);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendRemoteDragConnect(const KyEntityHandle& dragger,
                                                            const KyDragConnectInfo& info)
{
    const KyEntity* entity = KyRequestsLocal(dragger);
    if (entity == nullptr)
        return;
    Body body;
    body.type = 88;
    body.Set(0, GetNetworkFrame());
    body.Set(1, entity->GetNetworkId());
    // A dragged entity that is gone is sent as 0. The receivers then find no entity for it, log
    // the fact and do nothing.
    body.Set(2, KyRequestsIdOf(info.dragged));
    KyRequestsSetPoint(body, 3, info.contactPoint);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendRemoteRideDenyStationary(const KyEntityHandle& rider,
                                                                   const KyEntityHandle& mount, uint32_t rideNumber,
                                                                   uint8_t kind)
{
    // A refusal (kind 0) is spoken by the machine that has the mount, getting off (kind 1) by the
    // one that has the rider. KyRequestsSenderOf makes the same choice between fields 2 and 1, so
    // a message let through here against this rule would be refused there.
    if (kind > 1 || KyRequestsLocal(kind == 0 ? mount : rider) == nullptr)
        return;
    const int32_t riderId = KyRequestsIdOf(rider);
    // The message is addressed to the rider, so the rider needs a real id: 0 stands for a dead or
    // missing entity, kNoNetworkId for one without an id. The mount may be missing; it is then
    // sent as 0 and arrives as a null handle.
    if (riderId == 0 || riderId == KyEntityHandle::kNoNetworkId)
        return;
    // A refusal acts on arrival; the rider's getting off (kind 1) is played
    // back at its frame.
    Body body;
    body.type = 90;
    body.Set(0, GetNetworkFrame());
    body.Set(1, riderId);
    body.Set(2, KyRequestsIdOf(mount));
    body.Set(3, rideNumber);
    body.Set(4, kind);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendRemoteDamageTakenStat(const KyDamageMessage::tApplyDamageInfo& hit,
                                                                const KyEntityHandle& handle, float damageTaken)
{
    // What this machine's own character took.
    const KyEntity* entity = KyRequestsLocal(handle);
    if (entity == nullptr)
        return;
    Body body;
    body.type = 95;
    body.Set(0, GetNetworkFrame());
    body.Set(1, entity->GetNetworkId());
    // Of the hit only the attacker, the source type and the critical flag travel. The receiver
    // builds a new hit record from them, with the entity of field 1 as its victim, and takes the
    // damage from field 4.
    body.Set(2, KyRequestsIdOf(hit.attacker));
    body.Set(3, uint32_t(hit.sourceType));
    body.Set(4, damageTaken);
    body.Set(5, hit.critical ? 1 : 0);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendControlHistory(const KyEntityHandle& handle,
                                                         const KyControlWordHistory& history)
{
    const KyEntity* entity = KyRequestsAlive(handle);
    // Without a level the section is -1, and nothing is sent. The section goes along because the
    // receiver ignores controls recorded in another section than its own; the limit of 255 keeps
    // it within one byte.
    const int32_t section = m_level != nullptr ? m_level->GetActiveLevelSectionIndex() : -1;
    if (entity == nullptr || !m_replicationActive || section < 0 || section > 255)
        return;
    uint8_t bytes[kMaxControlHistory];
    KyMemoryBufferOutputStream stream(bytes, kMaxControlHistory);
    uint32_t firstFrame = 0;
    // WriteRuns puts the runs into the stack buffer and the frame of the first run into
    // firstFrame. The receiver needs both: the runs alone do not say when they began.
    if (!history.WriteRuns(kMaxControlHistoryRuns, firstFrame, stream))
        return;
    Body body;
    body.type = kMsgPlayerControlHistory;
    body.Set(0, entity->GetNetworkId());
    body.Set(1, firstFrame);
    body.Set(2, section);
    // The body only points at the local buffer. That is enough because SendBody writes the message
    // out before it returns, but the body must not outlive this function.
    body.tail = bytes;
    body.tailLength = stream.GetLength();
    SendBody(body, kSendTargetAll, kSendFlagOncePerMachine);
}

void KyGameSessionReplicationManager::SendRemoteTurbineMove(const KyEntityHandle& handle,
                                                            const tCharMotionTurbineMove& motion, bool flag)
{
    const KyEntity* entity = KyRequestsAlive(handle);
    if (entity == nullptr)
        return;
    Body body;
    body.type = 97;
    body.Set(0, GetNetworkFrame());
    body.Set(1, entity->GetNetworkId());
    body.Set(2, motion.directionX);
    // The value is sent as an integer scaled by 256 or 4096, and the flag in field 7 tells the
    // receiver by which to divide. 1.5 becomes 384 with the flag and 6144 without it; both give
    // 1.5 again. Scale and flag must therefore come from the same argument.
    body.Set(3, KyReplicationLayouts::ToFixedRounded(motion.directionY, flag ? 256.0f : 4096.0f));
    body.Set(4, KyReplicationLayouts::ToFixedRounded(motion.strength, 256.0f));
    // Decay travels as the ratio of strength to decay. A strength of 10 with a decay of 4 sends
    // 2.5, and the receiver gets 10 / 2.5 = 4 back. A decay of 0 or less would divide badly, so 1
    // is sent, which the receiver turns into a decay equal to the strength.
    body.Set(5, motion.decay > 0.0f ? motion.strength / motion.decay : 1.0f);
    body.Set(6, motion.scale);
    body.Set(7, flag ? 1 : 0);
    SendBody(body, kSendTargetAll, kSendFlagOncePerMachine);
}

void KyGameSessionReplicationManager::SendClearZone(uint8_t mode, const KyClearZone& zone,
                                                    const KyGameUserBase* user)
{
    if (!IsHost())
        return;
    Body body;
    body.type = 108;
    body.Set(0, GetNetworkFrame());
    KyRequestsSetPoint(body, 1, zone.first);
    // Field 3 has two meanings. In mode 0 it is a single value, with field 4 set to 0; in the
    // other modes fields 3 and 4 are a second point. The receiver looks at the mode in field 6
    // first and acts on modes 0 and 1.
    if (mode == 0)
    {
        body.Set(3, zone.value);
        body.Set(4, 0.0f);
    }
    else
        KyRequestsSetPoint(body, 3, zone.second);
    body.Set(5, zone.flag ? 1 : 0);
    body.Set(6, mode);
    body.Set(7, zone.zone);
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    IKyNetPlayer* player = gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr;
    // A user with a network player gets the zone alone. With no user, or one that is not a
    // KyGameUser or has no player, the zone goes to everyone.
    if (player != nullptr)
        SendBodyToPlayer(body, player, kRequestsReliableOnce);
    else
        SendBody(body, kSendTargetAllIfHost, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendTutorialTaskState(const KyEntityHandle& handle, uint8_t task,
                                                            uint8_t packed, bool reliable)
{
    // The two directions of type 110 are kept apart by this test and its opposite in
    // SendTutorialTaskReport. The host states a task here, with the task in field 2 and its packed
    // state in field 3.
    if (!IsHost())
        return;
    Body body;
    body.type = 110;
    body.Set(0, GetNetworkFrame());
    body.Set(1, KyRequestsIdOf(handle));
    body.Set(2, task);
    body.Set(3, packed);
    // Both operands are brought to uint8_t, so the choice between the two routes has the type
    // SendBody expects.
    SendBody(body, kSendTargetAllIfHost, reliable ? kRequestsReliableOnce : uint8_t(kSendFlagOncePerMachine));
}

void KyGameSessionReplicationManager::SendTutorialTaskReport(const KyEntityHandle& handle, uint8_t report)
{
    if (IsHost())
        return;
    Body body;
    body.type = 110;
    body.Set(0, GetNetworkFrame());
    body.Set(1, KyRequestsIdOf(handle));
    // The report takes the field that holds the task in the host's message. It is sent as given,
    // so the caller must have set bit 7, the mark by which clients tell a report from a state and
    // drop it.
    body.Set(2, report);
    SendBody(body, kSendTargetHost, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendLevelEntityHealthProportion(const KyEntityHandle& handle, float proportion)
{
    const KyEntity* entity = KyRequestsAlive(handle);
    if (entity == nullptr)
        return;
    Body body;
    body.type = 101;
    // For 101 and 102 the id comes first and the frame second, the reverse of most types.
    // KyRequestsSenderOf names field 0 for them, and the effect reads the entity from there.
    body.Set(0, entity->GetNetworkId());
    body.Set(1, GetNetworkFrame());
    body.Set(2, proportion);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

void KyGameSessionReplicationManager::SendHurtLevelEntity(const KyEntityHandle& handle, float amount,
                                                          const Math::KyVector2& point)
{
    const KyEntity* entity = KyRequestsAlive(handle);
    if (entity == nullptr)
        return;
    Body body;
    body.type = 102;
    body.Set(0, entity->GetNetworkId());
    body.Set(1, GetNetworkFrame());
    // Despite its name the amount has to be a health proportion: the receiver drops the message
    // when it lies outside 0 to 1, just as it does for 101.
    body.Set(2, amount);
    KyRequestsSetPoint(body, 3, point);
    SendBody(body, kSendTargetAll, kRequestsReliableOnce);
}

// --- Effects on the receiving machine ---

void KyGameSessionReplicationManager::ApplyRemoteDamage(const uint8_t* message, uint32_t size, uint64_t peer)
{
    Body body;
    if (!KyReplicationLayouts::Read(message, size, body))
        return;
    // The attacker must be remote here because the machine that reports the hit is the one that
    // has it. A source that is gone counts as not remote, so a hit whose attacker is unknown here
    // is dropped with the same test.
    KyEntity* source = KyRequestsResolve(body.Id(2));
    KyEntity* target = KyRequestsResolve(body.Id(1));
    if (!KyRequestsIsRemote(source) || target == nullptr)
        return;
    // The target changed hands while the message waited: on to its owner.
    if (KyRequestsIsRemote(target))
    {
        // The bytes are passed on as they came, so the owner still reads the original frame and
        // attacker. ForwardMessageToEntityPeer sends nothing if the reporting peer has no player
        // any more, or if the owner is that peer or this machine.
        ForwardMessageToEntityPeer(body.Id(1), message, PlayerOfPeer(peer));
        return;
    }
    // The amount is judged before anything is applied. The source type must be masked to its seven
    // bits first: with bit 7 still set, a hit that shows its number would look like another type.
    if (!IsDamageWithinBound(KyHash::FromValue(body.U32(3)), body.U32(4) & 0x7Fu, body.F32(7), target, peer))
    {
        CountRefusal(peer, false);
        return;
    }
    KyApplyStatusEffectList effects;
    // The status fields are read for 68 only; for 67 the list stays empty.
    if (body.type == kMsgRemoteDamageStatus)
        KyRequestsReadStatusEffects(m_registry, body, 18, 22, effects);
    KyDamageFlags flags;
    std::memcpy(&flags, body.blocks[0], sizeof(flags));
    const uint32_t packed = body.U32(4);
    // The order of the arguments is not that of the fields: effects, flags and the two points come
    // before the factors in fields 8 to 12. Check each number against KyRequestsFillDamage when
    // you change either side.
    KyDamageMessage::ApplyDamageFromRemotePeer(
        target->GetHandle(), source->GetHandle(), KyHash::FromValue(body.U32(3)),
        static_cast<eKyDamageSourceType>(packed & 0x7Fu), body.F32(7), effects, flags, KyRequestsPoint(body, 13),
        KyRequestsPoint(body, 15), body.F32(8), body.F32(9), body.F32(10), body.F32(11), body.F32(12), 0.0f,
        body.U32(5) != 0, (packed & 0x80u) != 0, body.U32(6) != 0);
}

void KyGameSessionReplicationManager::ApplyRemoteProjectile(const uint8_t* message, uint32_t size, uint64_t peer)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::ApplyRemoteProjectile";
    KyProjectileUtil::tShotInfo shot;
    int32_t reporterId = KyEntityHandle::kNoNetworkId;
    int32_t ownerId = KyEntityHandle::kNoNetworkId;
    const char* why = "";
    // The record was read at arrival already, but the queue keeps bytes and not the shot, so it is
    // read again here. The entities are looked up now as well, since they may have gone while the
    // message waited.
    if (!KyRemoteProjectileRecord::Read(message, size, shot, reporterId, ownerId, why))
        return;
    // The copy acts for the shooter's copy here; a shooter that is gone, or
    // that is this machine's own, would make a second projectile that deals
    // damage beside the shooter's own.
    const KyEntity* owner = KyEntityHandle::FromNetworkId(ownerId).Get();
    // A shot is fired by the shooter's owner alone.
    if (owner != nullptr && (peer == 0 || GetAuthorityPeerAt(ownerId, KyNetBytes::GetU32(message + 4)) != peer))
    {
        // This counts a shot whose sender did not have the shooter at the message's own frame. A
        // shooter that is gone is not held against the peer; it falls through to the warning
        // below.
        CountRefusal(peer, false);
        return;
    }
    if (owner == nullptr || owner->GetAuthorityState() != kEntityAuthorityRemote)
    {
        KyLog(kLogWarning, g_logChannelNetwork, kFunction,
              "Dropped a remote projectile of shooter %d: %s", ownerId,
              owner == nullptr ? "no such entity" : "the shooter is this machine's");
        return;
    }
    // The record holds network ids, and handles mean something on one machine only. Both are
    // filled in from this machine's copies before the creator sees the shot.
    shot.owner = owner->GetHandle();
    if (const KyEntity* reporter = KyEntityHandle::FromNetworkId(reporterId).Get())
        shot.reporter = reporter->GetHandle();
    KyEntity* projectile = m_projectileCreator != nullptr ? m_projectileCreator(m_projectileContext, shot) : nullptr;
    // Without a spawn key the projectile gets no shared id from here, and without a projectile
    // there is nothing to give one to.
    if (shot.spawnKey == 0 || projectile == nullptr)
        return;
    // On the host the new copy gets its id at once, and ResolveProjectileKey sends that id to the
    // others under the key. A client passes -1: the copy is noted under the key and receives its
    // id when the host's 66 comes, or now if that was here first. A host that could not assign an
    // id also passes -1.
    int32_t networkId = -1;
    if (IsHost() && AssignDynamicNetworkId(projectile->GetHandle()))
        networkId = projectile->GetNetworkId();
    ResolveProjectileKey(shot.spawnKey, networkId, projectile->GetHandle());
}

void KyGameSessionReplicationManager::ApplyEntitySendRemoteDragConnectMessage(const uint8_t* message, uint32_t size)
{
    static const char* const kFunction = "KyGameSessionReplicationManager::ApplyEntitySendRemoteDragConnectMessage";
    Body body;
    // The function takes a raw message, so it tests the type itself; the field numbers below hold
    // for the drag layout only.
    if (!KyReplicationLayouts::Read(message, size, body) || body.type != 88)
        return;
    KyLog(kLogWarning, g_logChannelNetwork, kFunction,
          "[ DRAG FALL ] ApplyEntitySendRemoteDragConnectMessage draggerNetId: %i, draggedNetId: %i", body.Id(1),
          body.Id(2));
    KyEntity* dragger = KyRequestsResolve(body.Id(1));
    KyEntity* dragged = KyRequestsResolve(body.Id(2));
    if (dragger == nullptr || dragged == nullptr)
    {
        KyLog(kLogWarning, g_logChannelNetwork, kFunction,
              "[ DRAG FALL ] dragger handle validity: %s, dragged handle validity: %s",
              dragger != nullptr ? "true" : "false", dragged != nullptr ? "true" : "false");
        return;
    }
    KyLog(kLogWarning, g_logChannelNetwork, kFunction,
          "[ DRAG FALL ] remote client being notified of dragging. Contact point: %f, %f", double(body.F32(3)),
          double(body.F32(4)));
    // The dragged entity is the one told, with the dragger as the other entity. Whether the
    // dragged one is remote here makes no difference, so its own machine learns of the drag as
    // well.
    KyRemoteRequest request;
    request.other = dragger->GetHandle();
    request.point = KyRequestsPoint(body, 3);
    KyRequestsTell(dragged, "InformRemoteEntityIsDragged", &request);
}

namespace
{
// Who may say a request about its entity. What only the entity's owner does
// (its shots, its death, its state) comes from the owner; a death also from
// the host, which decides the fights; what states a fact about an entity
// (its health, its move, an arena wall opening) from the owner or the host.
// A hit comes from a machine that may have dealt it: the host, or the owner
// of the attacker it names, with the attacker known here; a hit that names
// no attacker only from the host. What one machine's entity did to
// another's (a pickup collected, a ride severed by its mount) comes from the
// host or the owner of the entity that did it, named in the request. What
// asks the owner to answer (a sync index) may come from anyone: the owner's
// answer settles it.
enum eRequestSender : uint8_t
{
    // Taken by types that have no case in KyRequestsSenderOf; IsAllowedRequestSender then passes
    // the message without a look at the authority.
    kRequestFromAnyone,
    kRequestFromOwner,
    kRequestFromOwnerOrHost,
    kRequestFromHost,
    kRequestFromAttacker,         // the host or the owner of the attacker (causeField)
    kRequestFromOwnerOrAttacker,  // the same, or the owner of the entity
};

struct RequestSender
{
    // The two numbers below are indexes into the body, not network ids. They belong to the layout
    // of each type and have to move with it.
    eRequestSender from = kRequestFromAnyone;
    uint32_t idField = 0;     // the body field of the entity whose owner counts
    uint32_t causeField = 0;  // the attacker's field
};

// A plain table from type to rule; it looks up no entity and no peer. Only type 90 also reads a
// value of the body, since its kind decides which of two entities counts.
RequestSender KyRequestsSenderOf(const Body& body)
{
    switch (body.type)
    {
    case KyGameSessionReplicationManager::kMsgSetEntityName:
    case 72:
    case 73:
    case 76:
    case 77:
    case 79:
    case 84:
    case 85:
    case 86:  // the rider
    case 88:  // the dragger
    case 89:
    case 91:
    case 92:
    case 106:  // the owner's own sync index
        return {kRequestFromOwner, 1};
    case 75:  // the shooter of the item's projectile
        return {kRequestFromOwner, 2};
    case 90:  // a refusal comes from the mount's machine, getting off from the rider's
        return {kRequestFromOwner, body.U32(4) == 0 ? 2u : 1u};
    case 74:  // a push the host's agents give, or the entity's own
    case 78:
    case 97:
    case 104:
        return {kRequestFromOwnerOrHost, 1};
    case 95:  // the damage the victim's machine applied to it
        return {kRequestFromOwnerOrHost, 1};
    case 101:
    case 102:
        return {kRequestFromOwnerOrHost, 0};
    case 69:
    case 103:  // only the host's spawners spawn for everyone
        return {kRequestFromHost, 1};
    case KyGameSessionReplicationManager::kMsgRemoteDamage:
    case KyGameSessionReplicationManager::kMsgRemoteDamageStatus:
    case 70:  // the statuses of a deflected hit
        // Field 1 is the entity hit and field 2 the attacker. The sender is judged by field 2;
        // field 1 only decides whether a refusal is counted.
        return {kRequestFromAttacker, 1, 2};
    case 87:  // a ride severed by the mount's machine
    case 94:  // a pickup taken by the collector's machine
        return {kRequestFromAttacker, 1, 2};
    case 107:
        return {kRequestFromOwnerOrAttacker, 1, 2};
    default:
        // Types without a case pass at this point. Some have their own test where they are
        // applied: 71 compares the shooter's owner, 109 and a client's 110 ask for the host.
        return {};
    }
}
}  // namespace

// Compares the sender with the rule of the type. A refusal returns false, upon which ApplyRequest
// drops the message but reports it as dealt with.
bool KyGameSessionReplicationManager::IsAllowedRequestSender(const uint8_t* message, const Body& body, uint64_t peer)
{
    const RequestSender sender = KyRequestsSenderOf(body);
    if (sender.from == kRequestFromAnyone)
        return true;
    const KyReplicationLayouts::Layout* layout = KyReplicationLayouts::Find(body.type);
    // Ownership is judged at the frame the message carries, because the entity may have changed
    // hands while it waited in the queue. A frameOffset of 0 means that the layout has no frame;
    // then the playback frame is used.
    const uint32_t frame =
        layout != nullptr && layout->frameOffset != 0 ? KyNetBytes::GetU32(message + layout->frameOffset) : GetPlaybackFrame();
    const int32_t networkId = body.Id(sender.idField);
    const IKyNetPlayer* player = PlayerOfPeer(peer);
    // A peer whose player has left is not the host: its messages can pass only by ownership.
    const bool fromHost = player != nullptr && player->IsHost();
    // Peer 0 is ruled out before the comparison, so a message without a known sender does not
    // count as the owner's.
    const bool byOwner = peer != 0 && GetAuthorityPeerAt(networkId, frame) == peer;
    bool allowed = false;
    switch (sender.from)
    {
    case kRequestFromOwner:
        allowed = byOwner;
        break;
    case kRequestFromOwnerOrHost:
        allowed = byOwner || fromHost;
        break;
    case kRequestFromHost:
        allowed = fromHost;
        break;
    case kRequestFromAttacker:
    case kRequestFromOwnerOrAttacker:
    {
        // The attacker must be alive here and must have belonged to the sender at the message's
        // frame. For 107 the owner of the entity itself may speak too, which is the one difference
        // between the two rules in this case.
        const int32_t attacker = body.Id(sender.causeField);
        allowed = fromHost || (sender.from == kRequestFromOwnerOrAttacker && byOwner) ||
                  (peer != 0 && KyRequestsResolve(attacker) != nullptr && GetAuthorityPeerAt(attacker, frame) == peer);
        break;
    }
    default:
        allowed = true;
        break;
    }
    if (allowed)
        return true;
    // An entity gone meanwhile (or never known) hears nothing; that is no
    // one's fault.
    if (FindEntityData(networkId) != nullptr)
        CountRefusal(peer, false);
    return false;
}

// The most a hit of that attack may deal when a client reports it: what the
// armory's record of the weapon gives, with room for the bonuses of items
// and a critical hit; a hit of no armory weapon (a hazard, a ride, a status
// effect) within the most of any weapon, and a bite that kills outright
// within the victim's health. The host deals its enemies' and the level's
// hits, whose records the armory does not all hold (an arena wall's hit of
// twice its victim's health): its amounts need only be numbers of no harm.
bool KyGameSessionReplicationManager::IsDamageWithinBound(KyHash attack, uint32_t sourceType, float amount,
                                                          const KyEntity* victim, uint64_t peer,
                                                          bool boundHost) const
{
    constexpr float kBonusRoom = 4.0f;
    // Tested ahead of the exemption for the host, so it holds for every sender. The finite test is
    // needed beside the comparison because a value that is no number is not less than 0 and would
    // pass it.
    if (!std::isfinite(amount) || amount < 0.0f)
        return false;
    const IKyNetPlayer* player = PlayerOfPeer(peer);
    // The host is exempt unless the caller sets boundHost, as type 69 does. Without an armory
    // there is nothing to measure by, and a finite amount of 0 or more is accepted.
    if ((player != nullptr && player->IsHost() && !boundHost) || m_armory == nullptr)
        return true;
    // The critical factor is not allowed below 1, so it cannot shrink the room. With a critMult of
    // 2 the room is 4 * 2 = 8, and a weapon whose most is 50 may report up to 400; with a critMult
    // of 0.5 the room stays 4, and the limit is 200.
    const float room = kBonusRoom * std::max(1.0f, KyGameServices::Get().m_damageSettings.critMult);
    // A negative result means that the armory has no record for the attack. A record of 0 is still
    // a record, and it allows no more than 0.
    const float weapon = m_armory->GetMostDamage(attack.GetValue());
    if (weapon >= 0.0f)
        return amount <= weapon * room;
    float bound = m_armory->GetMostDamageOfAll() * room;
    // For this source type the victim's health can raise the limit but not lower it. If the most
    // of all weapons with room is 800 and the victim has 1200 health, 1200 passes; with 300 health
    // the limit stays 800.
    if (sourceType == kDamageSourceVampireInstaKill && victim != nullptr)
    {
        float health = 0.0f, maximum = 0.0f;
        if (KyDamageMessage::QueryHealth(KyEntityHandle(), victim->GetHandle(), health, maximum))
            bound = std::max(bound, health);
    }
    return amount <= bound;
}

// Applies one message and returns whether it was dealt with, not whether it had an effect. Refused
// senders, missing entities and values out of range give true; false is left for a body that
// cannot be read and for a type that has no case. The sender is checked once, ahead of the switch,
// so the cases need to test only what is special to them.
bool KyGameSessionReplicationManager::ApplyRequest(const uint8_t* message, uint32_t size, uint64_t peer)
{
    Body body;
    if (!KyReplicationLayouts::Read(message, size, body))
        return false;
    // Refused requests are counted, not applied.
    if (!IsAllowedRequestSender(message, body, peer))
        return true;
    const uint8_t type = body.type;
    KyRemoteRequest request;
    switch (type)
    {
    case kMsgSessionPause:
        if (m_pauseSetter != nullptr)
            m_pauseSetter(m_pauseContext, body.U32(1) != 0);
        return true;
    case kMsgSetEntityName:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        // An entity that has a name keeps it, so a repeated or later message changes nothing.
        if (entity == nullptr || !entity->GetName().IsEmpty() || body.name[0] == '\0')
            return true;
        entity->SetName(body.name);
        KyEntityMgr* manager = m_entityManager != nullptr ? m_entityManager : KyEntityMgr::PeekInstance();
        // The entity joins the search map only if no entity is found under the name yet. A second
        // one of the same name still carries it, but does not push the first out of the search.
        if (manager != nullptr && manager->GetEntityByName(body.name, true).IsNull())
            manager->AddEntityToSearchMap(entity->GetHandle());
        return true;
    }
    case kMsgRemoteDamage:
    case kMsgRemoteDamageStatus:
        // The raw bytes are handed over instead of the body, because the hit may have to be
        // forwarded unchanged.
        ApplyRemoteDamage(message, size, peer);
        return true;
    case 69:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        // Damage is applied by the machine that has the entity; the remote copies leave it alone.
        if (entity == nullptr || KyRequestsIsRemote(entity))
            return true;
        // A hit of no named attack, which nothing here sends but the host
        // might: within the most any weapon deals, from the host too.
        if (!IsDamageWithinBound(KyHash(), body.U32(2), body.F32(3), entity, peer, true))
        {
            CountRefusal(peer, false);
            return true;
        }
        KyDamageMessage::ApplyDamage(entity->GetHandle(), KyEntityHandle(), KyHash(),
                                     static_cast<eKyDamageSourceType>(body.U32(2)), body.F32(3),
                                     KyApplyStatusEffectList(), KyDamageFlags(), Math::KyVector2(), Math::KyVector2(),
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, false, false, false);
        return true;
    }
    case 70:
    {
        KyEntity* target = KyRequestsResolve(body.Id(1));
        KyEntity* source = KyRequestsResolve(body.Id(2));
        // The same pairing as for a hit: the target must not be remote here, and the attacker must
        // be. A missing attacker fails the last test.
        if (target == nullptr || KyRequestsIsRemote(target) || !KyRequestsIsRemote(source))
            return true;
        KyApplyStatusEffectList effects;
        KyRequestsReadStatusEffects(m_registry, body, 6, 10, effects);
        // The list can be empty although the sender filled it, if this registry lacks the names or
        // the values were not finite.
        if (!effects.empty())
            KyDamageMessage::ApplyStatusForDeflectHitFromRemotePeer(target->GetHandle(), source->GetHandle(),
                                                                    KyRequestsPoint(body, 4),
                                                                    KyHash::FromValue(body.U32(3)), effects);
        return true;
    }
    case kMsgRemoteProjectile:
        ApplyRemoteProjectile(message, size, peer);
        return true;
    case 72:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        // Only a remote copy takes the state over. On the shooter's own machine the weapon sets
        // it, and a message must not write over that.
        if (!KyRequestsIsRemote(entity))
            return true;
        KyArmoryRemoteShootState state;
        state.owner = entity->GetHandle();
        for (uint32_t i = 0; i < 3; ++i)
            state.values[i] = body.U32(2 + i);
        state.shootState = uint8_t(body.U32(5));
        for (uint32_t i = 0; i < 3; ++i)
            state.bytes[i] = uint8_t(body.U32(6 + i));
        state.aimAngle = body.F32(9);
        for (uint32_t i = 0; i < KyArmoryRemoteShootState::kFractionCount; ++i)
            state.fractions[i] = body.F32(10 + i);
        KyEntityMessage update(KyHash::Compute("ArmoryReceiveRemoteUpdateShootState"));
        // The message points at the local record, which ends with this block. The handler has to
        // copy what it wants to keep.
        update.SetArgument<const KyArmoryRemoteShootState*>(&state);
        entity->HandleMessage(update);
        return true;
    }
    case 73:
    case 74:
    case 76:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        // A push from 76 is played on remote copies alone, while 73 and 74 reach the entity
        // wherever it lives. All three types end in the same RequestExplodePush and differ in
        // where the push data and the sign of the offset come from.
        if (entity == nullptr || (type == 76 && !KyRequestsIsRemote(entity)))
            return true;
        KyExplodePushData push;
        // The weapon's push is looked up in this machine's own armory; the message brings just the
        // weapon's hash. If the weapon is unknown, or the entity restricts pushes, there is
        // nothing to do.
        if (type == 73 && !ResolveExplodePush(entity, body, push))
            return true;
        if (type == 74)
        {
            push.range = body.F32(4);
            push.rangemaxpower = body.F32(5);
            push.minpower = body.F32(6);
            push.maxpower = body.F32(7);
            uint32_t bits = body.U32(8);
            std::memcpy(&push.mingroundangle, &bits, sizeof(bits));
            bits = body.U32(9);
            std::memcpy(&push.minairangle, &bits, sizeof(bits));
            push.reserved = uint8_t(body.U32(10) != 0 ? 1 : 0);
        }
        Math::KyVector2 at(entity->GetWorldPosition().x, entity->GetWorldPosition().y);
        if (type == 76)
        {
            // Type 76 brings a single strength. It is set as least and greatest power alike, so
            // the push does not depend on how the two are mixed over the distance.
            push.range = 1.0f;
            push.rangemaxpower = 0.0f;
            push.minpower = body.F32(4);
            push.maxpower = body.F32(4);
            push.singletarget = true;
            push.hazardpush = true;
            // The sign differs by type. For an entity at (10, 5) and a sent point of (2, 0), 76
            // puts the push at (8, 5), while 73 and 74 put it at (12, 5).
            at = at - KyRequestsPoint(body, 2);
        }
        else
            at = at + KyRequestsPoint(body, 2);
        KyEntityMessage explode(KyHash::Compute("RequestExplodePush"));
        explode.SetArgument<const KyExplodePushData*>(&push);
        // The argument is taken by the push data, so the point is handed over in the result, set
        // before the message is sent. A handler must read it from there before it writes a result
        // of its own.
        explode.SetResult<Math::KyVector2>(at);
        if (entity->HandleMessage(explode) == kMsgResultHandled && type == 76)
            KySoundMessage::PlaySoundTag(entity->GetHandle(), entity->GetHandle(),
                                         KyHash::Compute("hazardspinnerimpact"), true);
        return true;
    }
    case 75:
    {
        // The copy of a projectile's spawn-on-remove entity, made as the
        // shooter's machine made its own: at the sent depth in the play
        // layer, ephemeral, a hazard of no group turned to the sent angle.
        const float position[2] = {body.F32(3), body.F32(4)};
        KyEntity* item =
            m_actors != nullptr ? m_actors->CreateSpawnOnRemoveEntity(position, int32_t(body.U32(5)), body.name) : nullptr;
        if (item == nullptr)
            return true;
        KyHazardMessage::ConfigureHazard(item->GetHandle(), body.F32(6), -1, 0);
        // The shooter may be gone by now. The item is made all the same and gets a null handle as
        // its source.
        KyEntity* source = KyRequestsResolve(body.Id(2));
        KyDamageMessage::ConfigureAttackInfo(item->GetHandle(), source != nullptr ? source->GetHandle() : KyEntityHandle(),
                                             body.F32(7), body.F32(8));
        return true;
    }
    case 77:
    case 87:
    case 107:
    {
        // A projectile's target is set on the copies only; a ride severed or
        // an armour break reaches the entity wherever it lives.
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        if (type == 77)
        {
            // A target for a projectile this machine does not know, or a
            // velocity that is no number, would steer nothing sound.
            const Math::KyVector2 velocity = KyRequestsPoint(body, 3);
            if (entity == nullptr || !std::isfinite(velocity.x) || !std::isfinite(velocity.y))
            {
                KyLog(kLogWarning, g_logChannelDefault, "KyGameSessionReplicationManager::HandleRequest",
                      "Dropped projectile target for %d: %s", int(body.Id(1)),
                      entity == nullptr ? "unknown projectile" : "non-finite velocity");
                return true;
            }
        }
        if (entity == nullptr || (type == 77 && !KyRequestsIsRemote(entity)))
            return true;
        KyEntity* other = KyRequestsResolve(body.Id(2));
        // A second entity that is not found does not stop the message; the receiver of the request
        // gets a null handle and has to cope with it.
        request.other = other != nullptr ? other->GetHandle() : KyEntityHandle();
        if (type == 77)
            request.point = KyRequestsPoint(body, 3);
        KyRequestsTell(entity, type == 77 ? "Projectile.SetTarget"
                                          : (type == 87 ? "InformRemoteEntityRideSever" : "CharacterForceArmorBreak"),
                       &request);
        return true;
    }
    case 78:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        if (entity == nullptr)
            return true;
        // The copy's health is brought to zero before the death is announced, so whoever reacts to
        // InformDeath finds it without health.
        KyRequestsTell(entity, "HealthRemoteZeroHealth", &request);
        KyEntity* killer = KyRequestsResolve(body.Id(2));
        KyEntityHandle involved[4];
        int32_t count = 0;
        // Fields 3 to 6 name up to four helpers. Those not found here are left out and the rest
        // move up: with the ids 12, 0, 31 and 0, and both entities alive, involved holds two
        // handles and count is 2.
        for (uint32_t i = 0; i < 4; ++i)
            if (KyEntity* assist = KyRequestsResolve(body.Id(3 + i)))
                involved[count++] = assist->GetHandle();
        const KyEntityHandle killerHandle = killer != nullptr ? killer->GetHandle() : KyEntityHandle();
        if (m_actors != nullptr)
            m_actors->InformDeath(entity->GetHandle(), killerHandle, body.U32(7), int32_t(body.U32(8)), involved, count);
        KyEntityMessage track(KyHash::Compute("QueryShouldTrackStats"));
        // The death enters the statistics only if the entity handles the query and answers yes; an
        // entity that does not know the query is not counted.
        if (entity->HandleMessage(track) == kMsgResultHandled && track.GetResult<bool>())
        {
            KyMetricsPlayerStatsMessage::tDeathInfo death;
            death.attackName = KyHash::FromValue(body.U32(7));
            death.cause = body.U32(8);
            death.victim = entity->GetHandle();
            death.killer = killerHandle;
            death.sourceType = static_cast<eKyDamageSourceType>(body.U32(9));
            KyMetricsPlayerStatsMessage::Death(entity->GetHandle(), death, involved, count);
        }
        return true;
    }
    case 79:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        // Id 0 means that the sender had no registry id for the effect. A 0, an unknown id and a
        // missing registry all leave name null, and no effect is spawned.
        const char* name = m_registry != nullptr && body.U32(6) != 0
                               ? m_registry->GetStringFromU8Id(kRequestsStatusCategory, uint8_t(body.U32(6)))
                               : nullptr;
        if (entity == nullptr || name == nullptr || m_actors == nullptr)
            return true;
        KyEntity* source = KyRequestsResolve(body.Id(2));
        m_actors->SpawnOrUpdateStatusEffect(entity->GetHandle(), source != nullptr ? source->GetHandle() : KyEntityHandle(),
                                            body.U32(3), name, body.F32(4), body.F32(5));
        return true;
    }
    case 84:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        if (entity != nullptr)
            KyInformLightningRodStateMessage::Send(entity->GetHandle(), KyHash::FromValue(body.U32(3)),
                                                   int32_t(body.U32(4)));
        return true;
    }
    case 85:
    case 86:
    case 89:
    case 91:
    case 92:
    case 94:
    case 103:
    case 104:
    case 105:
    case 106:
        // ApplyEntityNotice does not look at the sender. It relies on the check made at the top of
        // this function, so it should not be called with a body that has not passed it.
        return ApplyEntityNotice(body);
    case 110:
        // A tutorial state comes only from the host, and only for a task that
        // exists; the host takes the peers' reports (bit 7 set).
        if (!IsHost() && (!IsFromHost("KyGameSessionReplicationManager::ApplyRequest", PlayerOfPeer(peer)) ||
                          (body.U32(2) & 0x80u) != 0 || body.U32(2) > 7))
            return true;
        return ApplyEntityNotice(body);
    case 88:
        ApplyEntitySendRemoteDragConnectMessage(message, size);
        return true;
    case 90:
    {
        // To the rider, with the mount and the kind (it arrives as kind 1 or 2).
        KyEntity* rider = KyRequestsResolve(body.Id(1));
        const uint32_t kind = body.U32(4);
        if (rider == nullptr || kind > 1)
            return true;
        KyEntity* mount = KyRequestsResolve(body.Id(2));
        KyDuvevRideMessage::RemoteRideDenyStationary(rider->GetHandle(),
                                                     mount != nullptr ? mount->GetHandle() : KyEntityHandle(),
                                                     int32_t(body.U32(3)), uint8_t(kind));
        return true;
    }
    case 95:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        if (entity == nullptr)
            return true;
        KyEntity* other = KyRequestsResolve(body.Id(2));
        // A hit record made only for the statistics: no damage is applied here, and the amount is
        // passed beside it.
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = entity->GetHandle();
        hit.attacker = other != nullptr ? other->GetHandle() : KyEntityHandle();
        hit.sourceType = static_cast<eKyDamageSourceType>(body.U32(3));
        hit.critical = body.U32(5) != 0;
        KyMetricsPlayerStatsMessage::DamageTaken(body.F32(4), hit);
        return true;
    }
    case 97:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(1));
        if (!KyRequestsIsRemote(entity))
            return true;
        const bool flag = body.U32(7) != 0;
        // The collision component reads the move as its own record; the
        // acceleration travels as the time to reach the speed.
        const float speed = float(body.Id(4)) / 256.0f;
        const float ratio = body.F32(5);
        // The reverse of the sender's sums: a speed of 10 and a ratio of 2.5 give a decay of 4. A
        // ratio of 0, which a strength of 0 with a positive decay sends, would divide by zero and
        // gives a decay of 1 instead.
        const tCharMotionTurbineMove motion(body.F32(2), float(body.Id(3)) / (flag ? 256.0f : 4096.0f), speed,
                                            ratio > 0.0f ? speed / ratio : 1.0f, body.F32(6));
        // The results are tested, not the fields, so a ratio small enough to make the division
        // overflow is caught along with bad values that arrived as such.
        if (!std::isfinite(motion.directionX) || !std::isfinite(motion.directionY) || !std::isfinite(motion.strength) ||
            !std::isfinite(motion.decay) || !std::isfinite(motion.scale))
            return true;
        KyEntityMessage move(KyHash::Compute("Collision.SetCharMotionTurbineMove"));
        move.SetArgument<const tCharMotionTurbineMove*>(&motion);
        move.SetResult<bool>(flag);
        entity->HandleMessage(move);
        return true;
    }
    case 101:
    case 102:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(0));
        if (!KyRequestsIsRemote(entity))
            return true;
        // Both carry the health proportion the owner's copy has now.
        request.amount = body.F32(2);
        // Written as "not within the range" because every comparison with a value that is no
        // number is false: such a value fails here, while "below 0 or above 1" would let it
        // through.
        if (!(request.amount >= 0.0f && request.amount <= 1.0f))
            return true;
        if (type == 102)
            request.point = KyRequestsPoint(body, 3);
        KyRequestsTell(entity, type == 101 ? "HealthSetLevelEntityHealthProportion" : "HurtLevelEntity", &request);
        return true;
    }
    case 108:
    {
        const uint32_t mode = body.U32(6);
        const uint32_t zone = body.U32(7);
        const bool flag = body.U32(5) != 0;
        // Field 3 is a single value in mode 0 and the start of a second point in mode 1, so the
        // mode picks the overload. Other modes place nothing.
        if (mode == 0)
            KyHazardMessage::PlaceClearZone(zone, KyRequestsPoint(body, 1), body.F32(3), flag);
        else if (mode == 1)
            KyHazardMessage::PlaceClearZone(zone, KyRequestsPoint(body, 1), KyRequestsPoint(body, 3), flag);
        return true;
    }
    case 109:
    {
        // The host's director activates its spawn rules.
        const IKyNetPlayer* player = PlayerOfPeer(peer);
        // KyRequestsSenderOf has no rule for this type, so the host is asked for here, and a
        // message from elsewhere is counted as refused.
        if (player == nullptr || !player->IsHost())
        {
            CountRefusal(peer, false);
            return true;
        }
        KyEntityMgr* manager = m_entityManager != nullptr ? m_entityManager : KyEntityMgr::PeekInstance();
        if (manager == nullptr)
            return true;
        KyEntityMessage activate(KyHash::Compute("AiDirector.RemoteHostActivateSpawnRule"));
        // The rule is named by its hash and told to the manager's subscribers, since no entity is
        // named in the message.
        activate.SetArgument<uint32_t>(body.U32(1));
        manager->SendMsgToSubscribers(activate);
        return true;
    }
    default:
        return false;
    }
}

// The notices that hand a second entity, a point or a value to one entity.
bool KyGameSessionReplicationManager::ApplyEntityNotice(const Body& body)
{
    // In the bodies handled here the entity is in field 1. If it is gone, the notice is dropped
    // and counts as dealt with.
    KyEntity* entity = KyRequestsResolve(body.Id(1));
    if (entity == nullptr)
        return true;
    KyRemoteRequest request;
    const uint8_t type = body.type;
    KyEntity* other = nullptr;
    switch (type)
    {
    case 85:
        request.point = KyRequestsPoint(body, 2);
        KyRequestsTell(entity, "PlayerTriggerLaunchPod", &request);
        return true;
    case 86:
        other = KyRequestsResolve(body.Id(2));
        request.other = other != nullptr ? other->GetHandle() : KyEntityHandle();
        request.value = body.U32(3);
        request.point = KyRequestsPoint(body, 4);
        KyRequestsTell(entity, "InformRemoteEntityIsRiding", &request);
        return true;
    case 89:
        other = KyRequestsResolve(body.Id(2));
        KyDuvevRideMessage::ReceiveRemoteFlipDuvev(entity->GetHandle(),
                                                   other != nullptr ? other->GetHandle() : KyEntityHandle(),
                                                   KyRequestsPoint(body, 3), body.U32(5) != 0);
        return true;
    case 91:
        other = KyRequestsResolve(body.Id(2));
        // A change of carrier needs the new carrier. If it is not known here the notice is
        // dropped, and the entity keeps the motion it has.
        if (other != nullptr)
            KyInheritMotionMessage::RemoteChangeCarrier(entity->GetHandle(), other->GetHandle(),
                                                        KyRequestsPoint(body, 3));
        return true;
    case 92:
        other = KyRequestsResolve(body.Id(2));
        // As for 91, but by the overload without a point, since a 92 brings none.
        if (other != nullptr)
            KyInheritMotionMessage::RemoteChangeCarrier(entity->GetHandle(), other->GetHandle());
        return true;
    case 94:
        other = KyRequestsResolve(body.Id(2));
        request.other = other != nullptr ? other->GetHandle() : KyEntityHandle();
        KyRequestsTell(entity, "RemotePickupItem", &request);
        return true;
    case 103:
    {
        // The spawner resolves the spawned entity's network id itself.
        KyEntityMessage spawned(KyHash::Compute("Spawner.AddRemoteSpawnedEntity"));
        spawned.SetArgument<int32_t>(body.Id(2));
        entity->HandleMessage(spawned);
        return true;
    }
    case 104:
        KyRequestsTell(entity, "OpenArenaWall", &request);
        return true;
    case 105:
    {
        // The owner answers, only with an index that differs and at most once
        // an interval for each entity, so that questions in a flood do not
        // each send an answer to every machine.
        Entry* entry = KyRequestsIsRemote(entity) ? nullptr : FindEntityData(entity->GetNetworkId());
        const uint32_t now = GetNetworkFrame();
        // The flag is needed beside the frame: before the first answer the stored frame says
        // nothing, and by itself it could hold that answer back. The difference of the unsigned
        // frames also stays right when the counter wraps. A remote entity has a null entry here,
        // so its copies stay silent.
        if (entry == nullptr || (entry->syncAnswered && now - entry->syncAnswerFrame < kSyncAnswerFrames))
            return true;
        KyEntityMessage query(KyHash::Compute("NetworkPos.QuerySynchIndex"));
        query.SetArgument<int32_t>(int32_t(body.Id(2)));
        if (entity->HandleMessage(query) != kMsgResultHandled)
            return true;
        const int32_t index = query.GetResult<int32_t>();
        // Equal indexes need no answer. The return comes before the interval is stamped, so a
        // question that changes nothing does not hold back the answer to a later one that matters.
        if (index == body.Id(2))
            return true;
        Body answer;
        answer.type = 106;
        answer.Set(0, GetNetworkFrame());
        answer.Set(1, entity->GetNetworkId());
        answer.Set(2, index);
        entry->syncAnswered = true;
        entry->syncAnswerFrame = now;
        // The answer goes to every machine as a 106 and not just to the one that asked, so all
        // copies get the index at once. Receivers accept it from the owner alone.
        SendBody(answer, kSendTargetAll, kRequestsReliableOnce);
        return true;
    }
    case 106:
    {
        KyEntityMessage response(KyHash::Compute("NetworkPos.RemotSynchIndexResponse"));
        response.SetArgument<int32_t>(body.Id(2));
        entity->HandleMessage(response);
        return true;
    }
    case 110:
        // The two bytes are a task and its packed state in the host's message. In a client's
        // report the first byte is the report, with bit 7 set. The handler must tell them apart by
        // that bit.
        request.bytes[0] = uint8_t(body.U32(2));
        request.bytes[1] = uint8_t(body.U32(3));
        KyRequestsTell(entity, "SetRemoteTutorialTaskState", &request);
        return true;
    default:
        return false;
    }
}

// Type 73: the push of the named weapon, unless a local entity restricts it.
bool KyGameSessionReplicationManager::ResolveExplodePush(KyEntity* entity, const Body& body, KyExplodePushData& push)
{
    // Only an entity that is not remote is asked, and one that does not handle the query counts as
    // unrestricted.
    if (!KyRequestsIsRemote(entity))
    {
        KyEntityMessage restrict(KyHash::Compute("QueryRestrictExplodePush"));
        if (entity->HandleMessage(restrict) == kMsgResultHandled && restrict.GetResult<bool>())
            return false;
    }
    const uint32_t kind = body.U32(5);
    if (m_armory == nullptr)
        return false;
    // Kinds 1 and 2 name a gun and 3 a grenade, both by the hash in field 4. SendForwarded turns a
    // missing kind into 1. For another kind, or a weapon the armory does not have, the result is
    // false and the push is not played.
    if (kind == 1 || kind == 2)
    {
        KyGunData gun;
        if (!m_armory->GetGunData(body.U32(4), gun))
            return false;
        push = body.U32(6) != 0 ? gun.chargeProjectile.explodepush : gun.basicProjectile.explodepush;
        return true;
    }
    if (kind == 3)
    {
        KyGrenadeData grenade;
        if (!m_armory->GetGrenadeData(body.U32(4), grenade))
            return false;
        push = grenade.projectile.explodepush;
        return true;
    }
    return false;
}

// --- Immediate handlers ---

bool KyGameSessionReplicationManager::ApplyImmediate(const uint8_t* message, IKyNetPlayer* from)
{
    // The common path of the messages that act on arrival, without queue or playback frame. Each
    // handler below hands its message to it, and the type in the body picks the effect. As in
    // ApplyRequest, a missing entity gives true; false means an unknown sender, an unreadable body
    // or a type that has no case.
    Body body;
    // Only the players of the session are heard.
    if (m_users == nullptr || from == nullptr || FindUserByPeer(from->GetMemberId()) == nullptr ||
        !KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body))
        return false;
    switch (body.type)
    {
    case 80:
    case 81:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(0));
        if (entity == nullptr)
            return true;
        // The two types form a pair: 80 asks the host to attach the powerup, 81 tells the others
        // that it is attached. 82 and 83 do the same for a reward.
        if (body.type == 80)
            KyPowerupMessageDefs::RequestHostAttachPowerup(entity->GetHandle(), body.U32(1));
        else
            KyPowerupMessageDefs::ReceiveRemoteAttachPowerup(entity->GetHandle(), body.U32(1));
        return true;
    }
    case 82:
    case 83:
    {
        KyEntity* entity = KyRequestsResolve(body.Id(0));
        KyEntity* other = KyRequestsResolve(body.Id(1));
        // A reward needs both entities, so one that is gone on either side ends it here.
        if (entity == nullptr || other == nullptr)
            return true;
        if (body.type == 82)
            KyRewardMessage::RequestHostAwardReward(entity->GetHandle(), other->GetHandle(), body.U32(2));
        else
            KyRewardMessage::ReceiveRemoteAwardReward(entity->GetHandle(), other->GetHandle(), body.U32(2));
        return true;
    }
    case 93:
    {
        KyRemoteRequest request;
        // No null test is needed: KyRequestsTell accepts a null entity and does nothing with it.
        KyRequestsTell(KyRequestsResolve(body.Id(0)), "RemoteSetDespawnedFromDistance", &request);
        return true;
    }
    case kMsgPlayerControlHistory:
    {
        const int32_t section = m_level != nullptr ? m_level->GetActiveLevelSectionIndex() : -1;
        KyEntity* entity = KyRequestsResolve(body.Id(0));
        // Frames and positions of another level section mean nothing here, so controls from a
        // machine that is already, or still, in another section are dropped.
        if (!m_replicationActive || section != int32_t(body.U32(2)) || entity == nullptr)
            return true;
        // A player's controls come from the machine that plays it.
        if (!IsFromAuthority("KyGameSessionReplicationManager::OnPlayerControlHistory", body.Id(0),
                             from->GetMemberId(), body.U32(1)))
            return true;
        // A sender writes at most the latest four runs; a longer body is not one of ours.
        if (body.tailLength > kMaxControlHistoryRuns * 3)
            return true;
        KyControlWordHistory history;
        KyMemoryInputStream stream(body.tail, body.tailLength);
        // The frame from field 1 gives the first run its place in time. If the runs cannot be read
        // the whole history is dropped, and nothing half read reaches the player's controls.
        if (!history.ReadRuns(body.U32(1), stream))
            return true;
        KyEntityMessage apply(KyHash::Compute("PlayerControl.ApplyRemoteHistory"));
        apply.SetArgument<const KyControlWordHistory*>(&history);
        entity->HandleMessage(apply);
        return true;
    }
    default:
        return false;
    }
}

bool KyGameSessionReplicationManager::OnRequestPowerup(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    return ApplyImmediate(message, from);
}

bool KyGameSessionReplicationManager::OnPowerupAttached(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    return ApplyImmediate(message, from);
}

bool KyGameSessionReplicationManager::OnRequestReward(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    return ApplyImmediate(message, from);
}

bool KyGameSessionReplicationManager::OnRewardAwarded(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    return ApplyImmediate(message, from);
}

bool KyGameSessionReplicationManager::OnDespawnedByDistance(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    return ApplyImmediate(message, from);
}

bool KyGameSessionReplicationManager::OnPlayerControlHistory(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    return ApplyImmediate(message, from);
}

bool KyGameSessionReplicationManager::OnRemoteRide(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    Body body;
    if (m_users == nullptr || from == nullptr || FindUserByPeer(from->GetMemberId()) == nullptr ||
        !KyReplicationLayouts::Read(message, KyGameSessionMessageDefs::ReadSize(message), body))
        return false;
    // A mount of this machine that is on the move refuses the ride at once.
    if (KyEntity* ridden = KyRequestsResolve(body.Id(2)))
    {
        // The rider may be unknown here; the refusal then gets a null handle for it. Ride number
        // and point come from fields 3 to 5, as SendForwarded writes them for 86.
        KyEntity* rider = KyRequestsResolve(body.Id(1));
        const Math::KyVector2 point = KyRequestsPoint(body, 4);
        if (KyDuvevRideMessage::RemoteRideDenyStationary(ridden->GetHandle(),
                                                         rider != nullptr ? rider->GetHandle() : KyEntityHandle(),
                                                         int32_t(body.U32(3)), point.x, point.y))
            return true;
    }
    // Reached when the mount is unknown here or did not refuse. The ride then waits for its frame
    // like other requests; a refused ride is not queued, so it is not played back on this machine.
    return OnQueuedMessage(message, from, to);
}

bool KyGameSessionReplicationManager::OnRemoteRideDeny(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    Body body;
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    if (m_users == nullptr || from == nullptr || FindUserByPeer(from->GetMemberId()) == nullptr ||
        !KyReplicationLayouts::Read(message, size, body))
        return false;
    // The kind decides the path: getting off keeps its place among the queued messages of its
    // peer, while a refusal goes to ApplyRequest at once. That call still checks that the sender
    // has the mount.
    if (body.U32(4) != 0)
        return OnQueuedMessage(message, from, to);
    return ApplyRequest(message, size, from->GetMemberId());
}
