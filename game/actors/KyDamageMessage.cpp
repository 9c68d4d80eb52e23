/*
 * Sends damage, deflect and invincibility messages to entities and reads back their answers. A
 * local hit is framed by two health queries, and their results decide whether the objective hook
 * and the attacker hear of it; a hit from a remote peer is only passed on to the victim. Records
 * travel as pointers to the sender's data, so they last only for the call, while single values
 * such as seconds are carried in the message itself. The last two functions build on this: one
 * searches a reported hit for a status effect, the other kills through the normal damage path.
 */
#include "game/online/KyDamageMessage.h"
#include "game/online/KyDamageHits.h"

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyObjectiveHooks.h"

namespace
{
// The ids are hashes of these texts, so a receiver has to use exactly the same spelling, including
// the dot that some names have and others lack. Hits from a remote peer have ids of their own,
// which lets a receiver tell them from local ones.
constexpr uint32_t kMsgApplyDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kMsgApplyDamageFromRemotePeer = KyHash::Compute("DamageApplyDamageFromRemotePeer");
constexpr uint32_t kMsgOnHitEnemy = KyHash::Compute("OnHitEnemy");
constexpr uint32_t kMsgApplyStatusForDeflectHit = KyHash::Compute("DamageApplyStatusForDeflectHit");
constexpr uint32_t kMsgApplyStatusForDeflectHitFromRemotePeer =
    KyHash::Compute("DamageApplyStatusForDeflectHitFromRemotePeer");
constexpr uint32_t kMsgInformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t kMsgConfigureAttackInfo = KyHash::Compute("Damage.ConfigureAttackInfo");
constexpr uint32_t kMsgQueryHealth = KyHash::Compute("DamageQueryHealth");
constexpr uint32_t kMsgQueryInvincibility = KyHash::Compute("DamageQueryInvincibility");
constexpr uint32_t kMsgSetInvincibility = KyHash::Compute("DamageSetInvincibility");
constexpr uint32_t kMsgClearInvincibility = KyHash::Compute("DamageClearInvincibility");
constexpr uint32_t kMsgSetNoDamageInitialDrop = KyHash::Compute("DamageSetNoDamageInitialDrop");
constexpr uint32_t kMsgSetNoDamagePromptActive = KyHash::Compute("DamageSetNoDamagePromptActive");

// The common gate of the senders: null means there is no manager or the target handle is not
// valid, and the caller then sends nothing.
KyEntityMgr* ManagerFor(const KyEntityHandle& target)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    return (manager != nullptr && target.IsValid()) ? manager : nullptr;
}

// Sets the flag for a message an entity sends to itself. Only the indices of the two handles are
// compared.
void MarkOwn(KyEntityMessage& message, const KyEntityHandle& sender, const KyEntityHandle& target)
{
    if (sender.GetIndex() == target.GetIndex())
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
}

// Sends an "own" message with an optional argument; the delivery result, or
// kMsgResultUnresolved when nothing was sent.
template <class T>
int32_t SendOwn(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target, const T* argument)
{
    KyEntityMgr* manager = ManagerFor(target);
    if (manager == nullptr)
        return kMsgResultUnresolved;
    KyEntityMessage message(id);
    // The value behind the pointer goes into the message, not the pointer, so a receiver reads a
    // float or bool directly.
    if (argument != nullptr)
        message.SetArgument(*argument);
    MarkOwn(message, sender, target);
    return manager->SendMsg(target, message);
}

// Shared by the local and the remote deflect hit, which differ only in the id. An empty effect
// list sends nothing, since the effects are what this message is for.
void SendDeflect(uint32_t id, const KyEntityHandle& victim, const KyEntityHandle& attacker,
                 const Math::KyVector2& hitPoint, KyHash attackName, const KyApplyStatusEffectList& statusEffects)
{
    KyEntityMgr* manager = ManagerFor(victim);
    if (manager == nullptr || statusEffects.empty())
        return;
    KyDamageMessage::tApplyStatusForDeflectHit info;
    info.attacker = attacker;
    info.victim = victim;
    info.hitPoint = hitPoint;
    info.attackName = attackName;
    info.statusEffects = statusEffects;
    KyEntityMessage message(id);
    message.SetArgument(&info);
    // The result starts out as false. Neither what a receiver writes there nor the delivery result
    // is looked at here.
    message.SetResult(false);
    manager->SendMsg(victim, message);
}
// The damage record of a hit, local or from a peer.
KyDamageMessage::tApplyDamageInfo MakeDamageInfo(const KyEntityHandle& attacker, const KyEntityHandle& victim, KyHash attackName,
                                eKyDamageSourceType sourceType, float damage,
                                const KyApplyStatusEffectList& statusEffects, const KyDamageFlags& damageFlags,
                                const Math::KyVector2& direction, const Math::KyVector2& hitPoint, float knockback,
                                float lifesteal, float replenishLife, float extraModifier, float bonusAgainstRobots,
                                float bonusAgainstProps, bool showDamageNumber, bool goreAllowed,
                                bool bypassDamageLimiter)
{
    // The critical flag is not among the parameters and keeps the record's default, so a caller
    // that needs it sets it afterwards.
    KyDamageMessage::tApplyDamageInfo info;
    info.attacker = attacker;
    info.victim = victim;
    info.attackName = attackName;
    info.sourceType = sourceType;
    info.statusEffects = statusEffects;
    info.damageFlags = damageFlags;
    info.direction = direction;
    info.hitPoint = hitPoint;
    info.damage = damage;
    info.lifesteal = lifesteal;
    info.replenishLife = replenishLife;
    info.extraModifier = extraModifier;
    info.bonusAgainstRobots = bonusAgainstRobots;
    info.bonusAgainstProps = bonusAgainstProps;
    info.knockback = knockback;
    info.showDamageNumber = showDamageNumber;
    info.goreAllowed = goreAllowed;
    info.bypassDamageLimiter = bypassDamageLimiter;
    return info;
}
}  // namespace

namespace KyDamageMessage
{
void ApplyDamage(const KyEntityHandle& victim, const KyEntityHandle& attacker, KyHash attackName,
                 eKyDamageSourceType sourceType, float damage, const KyApplyStatusEffectList& statusEffects,
                 const KyDamageFlags& damageFlags, const Math::KyVector2& direction, const Math::KyVector2& hitPoint,
                 float knockback, float lifesteal, float replenishLife, float extraModifier,
                 float bonusAgainstRobots, float bonusAgainstProps, bool showDamageNumber, bool goreAllowed,
                 bool critical, bool bypassDamageLimiter)
{
    // ApplyDamage sends nothing when the victim has no entity manager.
    tApplyDamageInfo info = MakeDamageInfo(attacker, victim, attackName, sourceType, damage, statusEffects, damageFlags,
                                           direction, hitPoint, knockback, lifesteal, replenishLife, extraModifier,
                                           bonusAgainstRobots, bonusAgainstProps, showDamageNumber, goreAllowed,
                                           bypassDamageLimiter);
    // Must be set before the record is handed on, because MakeDamageInfo does not fill it.
    info.critical = critical;
    ApplyDamage(info);
}

// Delivers the hit and then decides who hears of it. The order matters: the health has to be asked
// for before the message goes out, as the victim may change it while handling the hit.
void ApplyDamage(const tApplyDamageInfo& info)
{
    const KyEntityHandle& victim = info.victim;
    const KyEntityHandle& attacker = info.attacker;
    KyEntityMgr* manager = ManagerFor(victim);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgApplyDamage);
    // The cast fixes the stored type as a pointer to a const record, the type
    // HitAppliesStatusEffect asks for when it reads a hit. The record belongs to the caller and
    // must outlive this call.
    message.SetArgument(static_cast<const tApplyDamageInfo*>(&info));

    float healthBefore = 0.0f;
    float maxHealth = 0.0f;
    // A victim that does not answer counts as having had 0 health. The hit is still sent, and it
    // is still reported if the second query finds health above 0.
    if (!QueryHealth(attacker, victim, healthBefore, maxHealth))
        healthBefore = 0.0f;

    // If the victim did not handle the message, the hit counts as not having happened and nobody
    // is notified.
    if (manager->SendMsg(victim, message) != kMsgResultHandled)
        return;

    // Going from 30 to 0 is reported, and so is 50 staying at 50, because the test below does not
    // ask whether health was lost. Only 0 before and 0 after ends here. A victim that no longer
    // answers also ends the call without a report.
    float healthAfter = 0.0f;
    if (!QueryHealth(attacker, victim, healthAfter, maxHealth))
        return;
    // A hit on something that was already dead notifies nobody.
    if (healthBefore <= 0.0f && healthAfter <= 0.0f)
        return;

    // The hook gets the same message the victim handled, so it reads the same record. It runs
    // before the attacker is told.
    if (KyObjectiveHooks::g_hitHandler != nullptr)
        KyObjectiveHooks::g_hitHandler(message);

    // A hit may have no valid attacker; the hook above still runs and only this report is left
    // out.
    if (attacker.IsValid())
    {
        KyEntityMessage onHit(kMsgOnHitEnemy);
        onHit.SetArgument(static_cast<const tApplyDamageInfo*>(&info));
        manager->SendMsg(attacker, onHit);
    }
}

// Only forwards the hit: there are no health queries, no objective hook and no report to the
// attacker. Note that goreAllowed comes before showDamageNumber here, the reverse of ApplyDamage.
// Both are bools, so swapped arguments would compile without an error.
void ApplyDamageFromRemotePeer(const KyEntityHandle& victim, const KyEntityHandle& attacker, KyHash attackName,
                               eKyDamageSourceType sourceType, float damage,
                               const KyApplyStatusEffectList& statusEffects, const KyDamageFlags& damageFlags,
                               const Math::KyVector2& direction, const Math::KyVector2& hitPoint, float knockback,
                               float lifesteal, float replenishLife, float extraModifier, float bonusAgainstRobots,
                               float bonusAgainstProps, bool goreAllowed, bool showDamageNumber,
                               bool bypassDamageLimiter)
{
    KyEntityMgr* manager = ManagerFor(victim);
    if (manager == nullptr)
        return;
    tApplyDamageInfo info = MakeDamageInfo(attacker, victim, attackName, sourceType, damage, statusEffects, damageFlags,
                                           direction, hitPoint, knockback, lifesteal, replenishLife, extraModifier,
                                           bonusAgainstRobots, bonusAgainstProps, showDamageNumber, goreAllowed,
                                           bypassDamageLimiter);
    KyEntityMessage message(kMsgApplyDamageFromRemotePeer);
    message.SetArgument(static_cast<const tApplyDamageInfo*>(&info));
    manager->SendMsg(victim, message);
}

void ApplyStatusForDeflectHit(const KyEntityHandle& victim, const KyEntityHandle& attacker,
                              const Math::KyVector2& hitPoint, KyHash attackName,
                              const KyApplyStatusEffectList& statusEffects)
{
    SendDeflect(kMsgApplyStatusForDeflectHit, victim, attacker, hitPoint, attackName, statusEffects);
}

void ApplyStatusForDeflectHitFromRemotePeer(const KyEntityHandle& victim, const KyEntityHandle& attacker,
                                            const Math::KyVector2& hitPoint, KyHash attackName,
                                            const KyApplyStatusEffectList& statusEffects)
{
    SendDeflect(kMsgApplyStatusForDeflectHitFromRemotePeer, victim, attacker, hitPoint, attackName, statusEffects);
}

// Fills in a message for the caller to send; nothing is sent here. The whole message is replaced,
// so anything set on it earlier is lost. Only the pointer to the hit is stored, so the hit must
// live as long as the message is used.
void MakeInformHurt(KyEntityMessage& message, const tApplyDamageInfo* hit, bool applied, bool alive)
{
    message = KyEntityMessage(kMsgInformHurt);
    message.SetArgument(hit);
    // The two facts are added into one number: a hit that applied and left the victim alive
    // answers with the sum of both constants, and 0 means neither is true.
    uint32_t answer = 0;
    if (applied)
        answer = kInformHurtApplied;
    if (alive)
        answer += kInformHurtAlive;
    message.SetResult(answer);
}

void ConfigureAttackInfo(const KyEntityHandle& target, const KyEntityHandle& owner, float lifesteal,
                         float replenishLife)
{
    KyEntityMgr* manager = ManagerFor(target);
    if (manager == nullptr)
        return;
    // Filled by position, so the order of the values has to follow the order of the record's
    // fields.
    tConfigureAttackInfo info{owner, lifesteal, replenishLife};
    KyEntityMessage message(kMsgConfigureAttackInfo);
    message.SetArgument(static_cast<const tConfigureAttackInfo*>(&info));
    manager->SendMsg(target, message);
}

// Asks the target for its health and hands back both numbers. On false, health and maxHealth are
// left untouched, so callers have to give them a starting value or not use them.
bool QueryHealth(const KyEntityHandle& sender, const KyEntityHandle& target, float& health, float& maxHealth)
{
    KyEntityMgr* manager = ManagerFor(target);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgQueryHealth);
    MarkOwn(message, sender, target);
    if (manager->SendMsg(target, message) != kMsgResultHandled)
        return false;
    // The answer comes back inside the message: the argument holds the current health and the
    // result holds the maximum.
    health = message.GetArgument<float>();
    maxHealth = message.GetResult<float>();
    return true;
}

// The receiver's half of QueryHealth. Both values must be stored as floats and in these two
// places, since that is how the query reads them.
void SetQueryHealthAnswer(KyEntityMessage& message, float health, float maxHealth)
{
    message.SetArgument(health);
    message.SetResult(maxHealth);
}

bool QueryInvincibility(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    // Being handled is itself the answer: a target that does not handle the query, or cannot be
    // reached, counts as not invincible. The type is spelled out because it cannot be deduced from
    // nullptr, and no argument is sent.
    return SendOwn<int>(kMsgQueryInvincibility, sender, target, nullptr) == kMsgResultHandled;
}

void SetInvincibility(const KyEntityHandle& sender, const KyEntityHandle& target, float seconds)
{
    // Taking the parameter's address is fine, as SendOwn reads the value before it returns.
    SendOwn(kMsgSetInvincibility, sender, target, &seconds);
}

void ClearInvincibility(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendOwn<int>(kMsgClearInvincibility, sender, target, nullptr);
}

void SetNoDamageInitialDrop(const KyEntityHandle& sender, const KyEntityHandle& target, bool value)
{
    SendOwn(kMsgSetNoDamageInitialDrop, sender, target, &value);
}

void SetNoDamagePromptActive(const KyEntityHandle& sender, const KyEntityHandle& target, bool value)
{
    SendOwn(kMsgSetNoDamagePromptActive, sender, target, &value);
}
}  // namespace KyDamageMessage

namespace KyDamageHits
{
// Meant for a message whose argument is a pointer to a damage record, like the one ApplyDamage
// sends to the attacker. It looks only at the effects listed on the hit, not at whether the victim
// took them on.
bool HitAppliesStatusEffect(const KyEntityMessage& onHitEnemy, const char* effect)
{
    const auto* hit = onHitEnemy.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
    if (hit == nullptr || effect == nullptr)
        return false;
    for (const KyApplyStatusEffect& applied : hit->statusEffects)
        if (applied.type.EqualsCString(effect))
            return true;
    return false;
}

// Kills by an oversized normal hit, so the victim's handling and the reports of ApplyDamage run as
// usual. The answer true means that the hit was handed to ApplyDamage, not that the death was
// checked.
bool KillOutright(const KyEntityHandle& victim, const KyEntityHandle& attacker, KyHash attackName,
                  int32_t sourceType, const Math::KyVector2& direction, const Math::KyVector2& hitPoint)
{
    float health = 0.0f, maxHealth = 0.0f;
    // Written as a negated comparison so that a health that is not a number is refused too, along
    // with zero and negative values. A target that does not answer the query is left alone.
    if (!KyDamageMessage::QueryHealth(attacker, victim, health, maxHealth) || !(health > 0.0f))
        return false;
    // Twice the maximum health is dealt: with a maximum of 100 the damage is 200, whatever health
    // is left. The knockback is 1, and the lifesteal, modifier and bonus values are 0. The closing
    // flags show the damage number, forbid gore, mark the hit as critical and bypass the damage
    // limiter.
    KyDamageMessage::ApplyDamage(victim, attacker, attackName, eKyDamageSourceType(sourceType), 2.0f * maxHealth,
                                 KyApplyStatusEffectList(), KyDamageFlags(), direction, hitPoint, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, true, false, true, true);
    return true;
}
}  // namespace KyDamageHits
