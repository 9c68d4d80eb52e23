// The armory's melee attacks (the melee state's area hit, sweeps along a path
// and direct hits on one target), the detonation of the gun's projectiles and
// the AI's melee check. Every damage and critical roll draws from the
// armory's stream, so the machines that replay a melee start agree.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyArmoryUtils.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyDamageMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameServices.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/actors/KySoundMessage.h"
#include "game/data/KyGoreFlags.h"

namespace KyArmoryMeleeLocal
{
// Seven of these ids are answered in HandleMeleeMessage: kEndMelee, kInflictMelee, kSweep,
// kEndSweep, kEndTimedSweep, kDirectMelee and kCheckMelee. The other five are sent from here to
// ask something of an entity or of subscribers.
constexpr uint32_t kRequestMeleeState = KyHash::Compute("RequestMeleeAttackState");
constexpr uint32_t kIgnoreMelee = KyHash::Compute("ShouldIgnoreMeleeDueToRelic");
constexpr uint32_t kEndMelee = KyHash::Compute("ArmoryEndMeleeAttack");
constexpr uint32_t kInflictMelee = KyHash::Compute("ArmoryInflictMeleeAttack");
constexpr uint32_t kSweep = KyHash::Compute("ArmoryRequestMeleeSweepAttack");
constexpr uint32_t kEndSweep = KyHash::Compute("ArmoryEndMeleeSweepAttack");
constexpr uint32_t kEndTimedSweep = KyHash::Compute("ArmoryEndExpirationMeleeSweepAttack");
constexpr uint32_t kDirectMelee = KyHash::Compute("Armory.GenerateDirectMeleeAttack");
constexpr uint32_t kCheckMelee = KyHash::Compute("EnemyControlCheckMelee");
constexpr uint32_t kDetonateTrigger = KyHash::Compute("ProjectileDetonate.Trigger");
constexpr uint32_t kHitBoxEnabled = KyHash::Compute("RequestCollisionHitBoxEnabled");
constexpr uint32_t kReceiverPosition = KyHash::Compute("GetReceiverPosition");
constexpr int32_t kMaxSweepHits = 32;

// Facing is the sign of the x scale. A null entity, or a scale of exactly 0, counts as facing
// right.
bool FacesLeft(const KyEntity* entity) { return entity != nullptr && entity->GetScale().x < 0.0f; }

// Drops the depth and does not test the pointer, so callers check for null first.
Math::KyVector2 PositionOf(const KyEntity* entity)
{
    return Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
}

Math::KyVector2 Normalised(const Math::KyVector2& v)
{
    // (3, 4) has length 5 and becomes (0.6, 0.8). A length of 1e-6 or less gives the default
    // vector, which avoids dividing by zero when two points coincide.
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 1e-6f ? Math::KyVector2(v.x / length, v.y / length) : Math::KyVector2();
}

// A draw of a damage range: base + unit x span, the span only when positive.
float DrawRange(KyRandomStream& stream, const KyValueRange<float>& range)
{
    // Base 10, span 5 and a unit of 0.4 give 12. A span of 0 or less takes nothing from the
    // stream, so the number of draws depends on the melee data, and machines with different data
    // would fall out of step.
    return range.span > 0.0f ? range.base + stream.NextUnit() * range.span : range.base;
}

// The target's point for a direct hit: the centre of its hit volumes, else
// its answer to "GetReceiverPosition".
bool TargetPoint(const KyEntityHandle& entity, Math::KyVector2& out)
{
    if (KyProjectileUtil::GetBodyCentre(entity, out))
        return true;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !entity.IsValid())
        return false;
    // Sent without an argument: the receiver writes its position into the message, and it is read
    // back below.
    KyEntityMessage message(kReceiverPosition);
    if (manager->SendMsg(entity, message) != kMsgResultHandled)
        return false;
    const Math::KyVector2 position = message.GetArgument<Math::KyVector2>();
    // A NaN or infinite position would spread into the hit direction and the damage record, so it
    // counts as no answer.
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        return false;
    out = position;
    return true;
}
}  // namespace KyArmoryMeleeLocal

namespace ArmM = KyArmoryMeleeLocal;

// Starts a melee when a target is near enough, but deals no damage. m_meleeState is 0 with no
// melee, 1 while one runs and 2 once kInflictMelee has asked for the hit; InflictMeleeHit puts it
// back to 1.
bool KyArmoryComponent::RequestMeleeAttack()
{
    KyEntity* owner = GetEntity();
    // Written as a negated > so that a NaN range is refused along with 0 and negatives. A non-zero
    // state keeps a running melee from being started again.
    if (m_meleeState != 0 || !(m_meleeData.attackrange > 0.0f) || owner == nullptr)
        return false;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    // The offset is mirrored by hand: with an offset of (2, 1), an owner at (10, 0) facing left
    // gets its centre at (8, 1).
    const Math::KyVector2 offset(ArmM::FacesLeft(owner) ? -m_meleeData.attackoffset.x : m_meleeData.attackoffset.x,
                                 m_meleeData.attackoffset.y);
    const Math::KyVector2 centre(owner->GetPosition().x + offset.x, owner->GetPosition().y + offset.y);
    const uint16_t flag = m_meleeData.overrideAttackFlag != 0 ? m_meleeData.overrideAttackFlag : m_attackFlag;
    // checkrange lets the distance that starts a melee differ from the distance that hits. At 0 or
    // less, attackrange serves for both.
    const float radius = m_meleeData.checkrange > 0.0f ? m_meleeData.checkrange : m_meleeData.attackrange;
    KyAreaHitQuery query;
    if (!query.FindFirstInRange(centre, radius, KyProjectileUtil::GetCollisionCategory(flag), flag,
                                GetEntityHandle()))
        return false;
    // One target that handles this message calls off the whole attack, even if the query returned
    // others.
    for (const KyEntityHandle& target : query.GetEntities())
    {
        KyEntityMessage ignore(ArmM::kIgnoreMelee);
        if (manager->SendMsg(target, ignore) == kMsgResultHandled)
            return false;
    }
    KyEntityMessage state(ArmM::kRequestMeleeState);
    state.SetArgument(m_meleeData.anim.CStr());
    // The state changes only after the owner's entity accepts the animation. A refusal leaves it
    // at 0, so a later check can try again.
    if (SendMsgToEntity(state) != kMsgResultHandled)
        return false;
    m_meleeState = 1;
    return true;
}

void KyArmoryComponent::BeginMeleeBlock()
{
    // The melee takes over the block on shooting from the detonation, and the charge, trigger and
    // hold are dropped so that none carries over. SendShootState comes last, after the fields have
    // their new values.
    m_meleeBlocksShoot = true;
    m_detonateBlocksShoot = false;
    m_charging = m_triggerHeld = false;
    ClearHold(m_currentGun);
    SendShootState(kEventMeleeStart, nullptr);
}

bool KyArmoryComponent::RequestDetonate()
{
    if (!m_currentGun.GetGunData().basicProjectile.detonate.enabled)
        return false;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    KyEntityMessage trigger(ArmM::kDetonateTrigger);
    trigger.SetArgument(GetEntityHandle());
    // Preset to false, so the call reports false when no subscriber writes a result. The owner's
    // handle in the argument tells subscribers who asked.
    trigger.SetResult(false);
    manager->SendMsgToSubscribers(trigger);
    return trigger.GetResult<bool>();
}

// The shared last step of the area hit, the sweep and the direct hit. Damage arrives final,
// already rolled and multiplied; alternate picks nothing here but the status effects, so the
// caller must have chosen the matching damage.
void KyArmoryComponent::ApplyMeleeDamage(const KyMeleeData& melee, const KyEntityHandle& attacker,
                                         const KyEntityHandle& target, bool alternate, float damage, bool critical,
                                         const Math::KyVector2& direction, const Math::KyVector2& point,
                                         float armorDamagePercent)
{
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = target;
    info.attacker = attacker;
    info.attackName = KyHash(melee.id.CStr());
    info.sourceType = kDamageSourceMelee;
    info.damage = damage;
    info.statusEffects = alternate ? melee.altApplystatus : melee.applystatus;
    info.impactTint = melee.impacttint;
    info.direction = direction;
    info.hitPoint = point;
    info.knockback = melee.tumbleforce;
    // The totals come from this component even when a sweep names a proxy as the attacker.
    info.lifesteal = m_lifeStealTotal + melee.lifesteal;
    info.replenishLife = m_replenishLifeTotal + melee.replenishlife;
    // The armour share travels in the extra modifier, as for every weapon.
    info.extraModifier = armorDamagePercent;
    // Asks the attacker, which for a proxied sweep is the proxy and not this component's owner.
    info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(attacker);
    info.goreTypes = ToBits(melee.goretype);
    info.goreAllowed = info.goreTypes != 0;
    info.critical = critical;
    KyDamageMessage::ApplyDamage(info);
}

void KyArmoryComponent::InflictMeleeHit()
{
    // Reset before the early returns, so a hit that finds no owner or no target still uses up the
    // request.
    m_meleeState = 1;
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    const KyMeleeData& melee = m_meleeData;
    const Math::KyVector2 point(
        owner->GetPosition().x + (ArmM::FacesLeft(owner) ? -melee.attackoffset.x : melee.attackoffset.x),
        owner->GetPosition().y + melee.attackoffset.y);
    const uint16_t flag = melee.overrideAttackFlag != 0 ? melee.overrideAttackFlag : m_attackFlag;
    // Bits of the alternate category. They widen the query below and later mark which hits take
    // altDamage and altApplystatus.
    const uint16_t altBits = KyProjectileUtil::GetCollisionCategoryBits(melee.altHitCategory);
    KyAreaDamageQuery::tParams params;
    params.source = GetEntityHandle();
    KyAreaDamageQuery query(params);
    // A miss returns before the sound and before any draw, so it is silent and leaves the random
    // stream where it was.
    if (!(melee.attackrange > 0.0f) ||
        !query.Run(point, melee.attackrange, uint16_t(KyProjectileUtil::GetCollisionCategory(flag) | altBits), 0))
        return;
    KySoundPlayHandle sound;
    KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(), melee.sound.CStr(), true, false,
                                     false);
    // In percent: a total of 80 plus a melee chance of 30 gives 100, and -10 plus 5 gives 0.
    const float critChance = std::clamp(m_criticalChanceTotal + melee.critchance, 0.0f, 100.0f);
    const Math::KyVector2 from = ArmM::PositionOf(owner);
    for (const KyAreaDamageQuery::tHit& hit : query.GetHits())
    {
        // Entities already gone are skipped before the rolls and use up no draws.
        const KyEntity* target = hit.entity.Get();
        if (target == nullptr)
            continue;
        const Math::KyVector2 direction =
            ArmM::Normalised(Math::KyVector2(target->GetPosition().x - from.x, target->GetPosition().y - from.y));
        // A category that matches both the normal and the alternate bits counts as alternate. With
        // altBits 0 this is never true.
        const bool alternate = (hit.category & altBits) != 0;
        // Damage is drawn per target, and before the critical roll. Both take from one stream, so
        // swapping them, or visiting the hits in another order, changes the results of a replay.
        float damage = ArmM::DrawRange(m_randomStream, alternate ? melee.altDamage : melee.damage);
        const bool critical = KyProjectileUtil::RollCriticalHitWith(&m_randomStream, critChance);
        if (critical)
        {
            damage *= KyGameServices::Get().m_damageSettings.critMult;
            KyProjectileUtil::CheckDisplayCriticalHit(true, hit.entity, point);
        }
        ApplyMeleeDamage(melee, GetEntityHandle(), hit.entity, alternate, damage, critical, direction, point, 0.0f);
        if (!melee.impactparticle.IsEmpty())
            KyProjectileUtil::CreateParticleEffect(melee.impactparticle.CStr(), point, target->GetDepth() + 1, 0);
    }
}

// Hits targets along the path from start to end, each once until its entry in one of the two hit
// lists goes. The melee data is looked up by the message's attack name, not taken from
// m_meleeData.
void KyArmoryComponent::MeleeSweep(const KyArmoryMessage::tMeleeSweepAttackInfo& info,
                                   const KyArmoryMessage::tMeleeSweepAttackProxyInfo* proxy)
{
    KyEntity* owner = GetEntity();
    KyMeleeData melee;
    if (owner == nullptr || info.attackName == nullptr ||
        !KyArmoryUtils::GetMeleeData(KyHash(info.attackName), melee) || !std::isfinite(info.start.x) ||
        !std::isfinite(info.start.y) || !std::isfinite(info.end.x) || !std::isfinite(info.end.y))
        return;
    KyEntityHandle attacker = GetEntityHandle();
    uint16_t attackFlag = m_attackFlag;
    if (proxy != nullptr && proxy->attacker.IsValid())
    {
        attacker = proxy->attacker;
        // A proxy flag of 0 keeps the armory's own flag. Just the low 16 bits are used: 0x12345
        // becomes 0x2345.
        if (proxy->attackFlag != 0)
            attackFlag = uint16_t(proxy->attackFlag & 0xFFFF);
    }
    // The offset turns and scales with the owner.
    const float sx = owner->GetScale().x, sy = owner->GetScale().y;
    const float angle = owner->GetRotation();
    // Scale first, then rotation, in radians. The sign of the scale does the mirroring, so
    // FacesLeft is not needed: offset (2, 0) at scale (-1, 1) becomes (-2, 0), and a quarter turn
    // makes that (0, -2).
    const float ox = melee.attackoffset.x * sx, oy = melee.attackoffset.y * sy;
    const Math::KyVector2 offset(ox * std::cos(angle) - oy * std::sin(angle), ox * std::sin(angle) + oy * std::cos(angle));
    const Math::KyVector2 start(info.start.x + offset.x, info.start.y + offset.y);
    const Math::KyVector2 end(info.end.x + offset.x, info.end.y + offset.y);
    // The melee's override wins over the proxy's flag as well as over the armory's.
    const uint16_t flag = melee.overrideAttackFlag != 0 ? melee.overrideAttackFlag : attackFlag;
    const uint16_t altBits = KyProjectileUtil::GetCollisionCategoryBits(melee.altHitCategory);
    KyHitSweepQuery query;
    query.m_extraHits = ArmM::kMaxSweepHits - 1;
    query.m_skipDeflect = !info.blockTest;
    if (!query.Run(start, end, melee.attackrange, uint16_t(KyProjectileUtil::GetCollisionCategory(flag) | altBits), 0,
                   GetEntityHandle()))
        return;
    // Drawn once for the whole sweep, so targets hit together share a roll. Both ranges are drawn
    // whether or not an alternate target was hit, which keeps the stream's use independent of the
    // targets' categories.
    const float damage = ArmM::DrawRange(m_randomStream, melee.damage);
    const float altDamage = ArmM::DrawRange(m_randomStream, melee.altDamage);
    const Math::KyVector2 sweep(info.end.x - info.start.x, info.end.y - info.start.y);
    const bool longSweep = std::sqrt(sweep.x * sweep.x + sweep.y * sweep.y) > 1e-6f;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    bool dealt = false, deflected = false;
    for (const KyHitSweepQuery::tHit& hit : query.GetHits())
    {
        const KyEntity* target = hit.entity.Get();
        if (target == nullptr || hit.blocks)
            continue;
        const Math::KyVector2 at = ArmM::PositionOf(target);
        // Measured from the message's end point without the offset, and along x alone. A
        // horizontalattackrange of 0 turns this limit off.
        if (melee.horizontalattackrange > 0.0f && std::fabs(at.x - info.end.x) > melee.horizontalattackrange)
            continue;
        // A target held in either list was already hit and is passed over. Without this, repeated
        // sweep messages for one swing would damage it again each time.
        const int32_t index = hit.entity.GetIndex();
        if (std::any_of(m_meleeSweepHits.begin(), m_meleeSweepHits.end(),
                        [index](const KyEntityHandle& held) { return held.GetIndex() == index; }) ||
            std::any_of(m_meleeSweepTimedHits.begin(), m_meleeSweepTimedHits.end(),
                        [index](const tTimedHit& held) { return held.target.GetIndex() == index; }))
            continue;
        if (manager != nullptr)
        {
            // Preset to false, so a target that handles the message without writing an answer
            // counts as disabled. One that does not handle it is skipped too.
            KyEntityMessage enabled(ArmM::kHitBoxEnabled);
            enabled.SetArgument(false);
            if (manager->SendMsg(hit.entity, enabled) != kMsgResultHandled || !enabled.GetArgument<bool>())
                continue;
        }
        // A deflected target takes no damage and enters neither list, so the next sweep can test
        // it again.
        if (hit.deflect > 1)
        {
            deflected = true;
            continue;
        }
        Math::KyVector2 direction;
        if (melee.useturbinedir)
        {
            // Points along x from the target towards the start: start 10 and target 4 give +1. If
            // those coincide, the direction from end to start decides, and failing that the
            // reverse of the owner's facing.
            if (std::fabs(at.x - info.start.x) > 1e-6f)
                direction = Math::KyVector2(info.start.x - at.x > 0.0f ? 1.0f : -1.0f, 0.0f);
            else if (std::fabs(info.start.x - info.end.x) > 1e-6f)
                direction = Math::KyVector2(info.start.x - info.end.x > 0.0f ? 1.0f : -1.0f, 0.0f);
            else
                direction = Math::KyVector2(ArmM::FacesLeft(owner) ? 1.0f : -1.0f, 0.0f);
        }
        else if (longSweep)
            direction = ArmM::Normalised(sweep);
        else
            direction = ArmM::Normalised(Math::KyVector2(at.x - info.start.x, at.y - info.start.y));
        const bool alternate = (hit.category & altBits) != 0;
        // extraDamage is added after the draw, to normal and alternate damage alike. Sweeps roll
        // no critical.
        ApplyMeleeDamage(melee, attacker, hit.entity, alternate, (alternate ? altDamage : damage) + info.extraDamage,
                         false, direction, end, melee.armordamagepercent);
        dealt = true;
        if (!melee.impactparticle.IsEmpty())
            KyProjectileUtil::CreateParticleEffect(melee.impactparticle.CStr(), hit.point, target->GetDepth() + 1, 0);
        // With an expiry, the target can be hit again once TickMeleeSweepHits has run the time
        // down. Without one, it stays listed until kEndSweep arrives.
        if (info.expiry > 0.0f)
            m_meleeSweepTimedHits.push_back(tTimedHit{hit.entity, info.expiry});
        else
            m_meleeSweepHits.push_back(hit.entity);
    }
    KySoundPlayHandle sound;
    // One sound for the whole sweep, however many targets it met. The deflect sound plays only if
    // no target took damage.
    if (dealt)
        KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(), melee.sound.CStr(), true, false,
                                         false);
    else if (deflected)
        KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(),
                                         melee.deflectsound.IsEmpty() ? "sb_deflect" : melee.deflectsound.CStr(), true,
                                         false, false);
}

void KyArmoryComponent::DirectMeleeHit(const KyArmoryMessage::tMeleeDirectAttackInfo& info)
{
    // The attack name here is already a hash value, whereas a sweep's is text that still has to be
    // hashed.
    const KyHash id = KyHash::FromValue(info.attackName);
    KyMeleeData melee;
    if (!id.IsValid() || !info.victim.IsValid() || GetEntity() == nullptr ||
        !KyArmoryUtils::GetMeleeData(id, melee))
        return;
    Math::KyVector2 targetPoint, ownPoint;
    if (!ArmM::TargetPoint(info.victim, targetPoint) || !ArmM::TargetPoint(GetEntityHandle(), ownPoint))
        return;
    const Math::KyVector2 direction =
        ArmM::Normalised(Math::KyVector2(targetPoint.x - ownPoint.x, targetPoint.y - ownPoint.y));
    // Drawn after the last early return, so an attack without a usable point takes nothing from
    // the stream.
    const float damage = ArmM::DrawRange(m_randomStream, melee.damage) + info.extraDamage;
    ApplyMeleeDamage(melee, GetEntityHandle(), info.victim, false, damage, false, direction, targetPoint, 0.0f);
    KySoundPlayHandle sound;
    KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(), melee.sound.CStr(), true, false,
                                     false);
    // Looked up after the damage went out, so the target is tested again before its depth is read.
    if (const KyEntity* target = info.victim.Get(); target != nullptr && !melee.impactparticle.IsEmpty())
        KyProjectileUtil::CreateParticleEffect(melee.impactparticle.CStr(), targetPoint, target->GetDepth() + 1, 0);
}

void KyArmoryComponent::TickMeleeSweepHits(float dt)
{
    // Expiry 0.5 with dt 0.2 leaves 0.3, then 0.1, then -0.1, and the target is free on the third
    // tick. Erasing waits until the loop is done, since it would invalidate the loop's iterators.
    for (tTimedHit& hit : m_meleeSweepTimedHits)
        hit.timeLeft -= dt;
    std::erase_if(m_meleeSweepTimedHits, [](const tTimedHit& hit) { return hit.timeLeft <= 0.0f; });
}

// The returned bool says whether the id was a melee message, and result holds the reply. Result is
// written even when the bool is false, so the caller should read it only on true.
bool KyArmoryComponent::HandleMeleeMessage(KyEntityMessage& message, int32_t& result)
{
    const uint32_t id = message.GetId();
    result = kMsgResultHandled;
    if (id == ArmM::kEndMelee)
    {
        m_meleeState = 0;
        return true;
    }
    if (id == ArmM::kInflictMelee)
    {
        // A hit request that arrives after kEndMelee finds 0 and is dropped, so it cannot revive a
        // finished melee.
        if (m_meleeState != 0)
            m_meleeState = 2;
        return true;
    }
    if (id == ArmM::kSweep)
    {
        if (const KyArmoryMessage::tMeleeSweepAttackInfo* info = KyArmoryMessage::GetMeleeSweepAttackInfo(message))
            MeleeSweep(*info, KyArmoryMessage::GetMeleeSweepAttackProxyInfo(message));
        return true;
    }
    if (id == ArmM::kEndSweep)
    {
        // Frees these targets for the next sweep. Timed entries stay, as they have their own
        // message and countdown.
        m_meleeSweepHits.clear();
        return true;
    }
    if (id == ArmM::kEndTimedSweep)
    {
        m_meleeSweepTimedHits.clear();
        return true;
    }
    if (id == ArmM::kDirectMelee)
    {
        DirectMeleeHit(KyArmoryMessage::GetMeleeDirectAttackInfo(message));
        return true;
    }
    if (id == ArmM::kCheckMelee)
    {
        const KyEntity* owner = GetEntity();
        // A remote copy does not decide on attacks. It replies not handled, yet returns true
        // because the id was recognised.
        if (owner == nullptr || owner->GetAuthorityState() == kEntityAuthorityRemote)
        {
            result = kMsgResultNotHandled;
            return true;
        }
        // A pending shot is tested first, so no melee is started while one waits.
        if (m_pendingShot != 0 || !RequestMeleeAttack())
        {
            result = kMsgResultNoMatch;
            return true;
        }
        // Reached only once RequestMeleeAttack has set the state, so a refused melee never blocks
        // shooting.
        BeginMeleeBlock();
        return true;
    }
    return false;
}
