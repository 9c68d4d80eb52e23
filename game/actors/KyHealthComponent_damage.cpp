// The health component's side of a hit: on which machine it is applied, the
// gates and reductions it passes, damage numbers, gore, life steal, status
// effects and the report of a death.
#include "game/actors/KyHealthComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/anim/KyParticleEffect.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/render/KyColorTransform.h"
#include "game/data/KyArmoryUtils.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGoreMessage.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/actors/KyGorePieceComponent.h"
#include "game/online/KyGameSessionReplicationManager.h"

namespace KyHealthDamageMessages
{
// The ids are hashes of these texts fixed at compile time, so a changed text gives a different id
// and no longer matches a handler that hashes the old one.
constexpr uint32_t kInformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t kApplyShieldDamage = KyHash::Compute("ApplyShieldDamage");
constexpr uint32_t kEstimateShieldDamage = KyHash::Compute("EstimateShieldDamage");
constexpr uint32_t kQueryDeflectChance = KyHash::Compute("QueryDeflectChance");
constexpr uint32_t kCharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t kHeal = KyHash::Compute("Heal");
constexpr uint32_t kReplenishLife = KyHash::Compute("ReplenishLife");
// The hash comes from the quoted text, which here differs from the constant's name, so subscribers
// have to match the text.
constexpr uint32_t kDamageDefended = KyHash::Compute("PlayerModifierDamageDefendedTriggered");
constexpr uint32_t kParticleRemoveEffect = KyHash::Compute("ParticleRemoveEffect");
constexpr uint32_t kParticleSpawnEffect = KyHash::Compute("ParticleSpawnEffect");
}  // namespace KyHealthDamageMessages

namespace HDMsg = KyHealthDamageMessages;

namespace
{
// A missing manager or an invalid target gives kMsgResultNotHandled, so callers that compare with
// kMsgResultHandled read both cases as "nobody answered".
int32_t SendTo(const KyEntityHandle& target, KyEntityMessage& message)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !target.IsValid())
        return kMsgResultNotHandled;
    return manager->SendMsg(target, message);
}

// Every state except remote counts as local here, a pending authority request included. An invalid
// handle, or one that no longer resolves to an entity, counts as not local.
bool HasLocalAuthority(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    return entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote;
}

// The robot and prop bonuses of a hit, in percent of its damage.
void AddDamageBonuses(KyDamageMessage::tApplyDamageInfo& d, bool robotic, bool prop)
{
    // The two bonuses compound, because the second takes its percentage of the damage already
    // raised by the first: 100 damage with 50 against robots and 20 against props becomes 150,
    // then 180.
    if (d.bonusAgainstRobots > 0.0f && robotic)
        d.damage += d.damage * d.bonusAgainstRobots / 100.0f;
    if (prop && d.bonusAgainstProps > 0.0f)
        d.damage += d.damage * d.bonusAgainstProps / 100.0f;
}

// What a shield is told of a hit, for taking it or for estimating it.
KyShieldDamageDataStruct ShieldDamageOf(const KyDamageMessage::tApplyDamageInfo& d)
{
    // The damage must already be reduced and have its bonuses when this is called. The shield's
    // answer comes back in the damage field of the same struct, which the caller reads after
    // sending the message.
    KyShieldDamageDataStruct shield;
    shield.hitPoint = d.hitPoint;
    shield.hitDirection = d.direction;
    shield.damage = d.damage;
    shield.armorDamagePercent = d.extraModifier;
    shield.sourceType = d.sourceType;
    return shield;
}
}  // namespace

// Decides which machine takes the health off. The handled result is given only where ApplyDamage
// ran as the deciding step and accepted the hit; hits that are forwarded, predicted or merely
// announced return 0.
int32_t KyHealthComponent::HandleApplyDamageMessage(const KyDamageMessage::tApplyDamageInfo& info)
{
    if (m_health <= 0.0f)
    {
        // A dead target takes no more damage, but with this flag set the entity still hears of the
        // hit, so a body can go on reacting to it.
        if (m_informHurtWhenDead.load() != 0)
            InformHurt(info, false);
        return 0;
    }
    // In visual-only mode who owns the attacker does not matter: a side that is not remote applies
    // the hit itself unless it is off screen, and a remote side just informs its entity. Nothing
    // is sent to peers from this branch.
    if (m_applyVisualDamageOnly)
    {
        if (m_authorityState != kEntityAuthorityRemote)
            return m_offScreen.load() == 0 && ApplyDamage(info) ? kMsgResultHandled : 0;
        InformHurt(info, false);
        return 0;
    }
    const bool attackerLocal = HasLocalAuthority(info.attacker);
    // This branch covers both the remote state and a request still pending, since only
    // kEntityAuthorityLocal falls through to the code below.
    if (m_authorityState != kEntityAuthorityLocal)
    {
        // With neither victim nor attacker owned here, the hit is shown but not reported; the
        // attacker's own machine takes the path that sends it.
        if (!attackerLocal)
        {
            PredictDamage(info);
            return 0;
        }
        // The hit goes to the peer before any local prediction and without passing the gates here,
        // so the receiving side does its own gating and reduction from the unmodified hit.
        KyGameEntityUtils::SendRemoteDamage(info);
        if (m_predictDamage)
        {
            // This lowers the local copy of the health straight away. Unless
            // m_claimOnPredictedDeath is set, ApplyDamage stops a remote target at
            // kPredictedFloor, so zero health, and with it the claim, needs that flag.
            ApplyDamage(info);
            if (m_claimOnPredictedDeath && m_health <= 0.0f)
                RequestAuthority();
        }
        else if (m_claimAuthorityOnDamage && m_authorityCooldown <= 0.0f &&
                 m_authorityState != kEntityAuthorityRequested)
        {
            // The cooldown and the requested state are tested first so that a burst of hits does
            // not send a new request for each one; hits in between are only predicted.
            RequestAuthority();
            ApplyDamage(info);
        }
        else
            PredictDamage(info);
        return 0;
    }
    // A hit without an attacker, such as one from the surroundings, belongs to the victim's owner.
    // A hit whose attacker is not local is only announced here, because
    // HandleApplyDamageFromRemotePeer takes exactly that case, and applying it in both places
    // would count it twice.
    if (!info.attacker.IsValid() || attackerLocal)
        return ApplyDamage(info) ? kMsgResultHandled : 0;
    InformHurt(info, false);
    return 0;
}

// The counterpart of the last step in HandleApplyDamageMessage: it accepts only hits whose valid
// attacker is not owned here, so the two handlers do not both apply the same hit on the owning
// side.
int32_t KyHealthComponent::HandleApplyDamageFromRemotePeer(const KyDamageMessage::tApplyDamageInfo& info)
{
    if (m_health <= 0.0f || m_authorityState == kEntityAuthorityRemote || m_applyVisualDamageOnly)
        return 0;
    if (info.attacker.IsValid() && !HasLocalAuthority(info.attacker))
        return ApplyDamage(info) ? kMsgResultHandled : 0;
    return 0;
}

int32_t KyHealthComponent::HandleStatusForDeflectHit(KyEntityMessage& message, bool fromRemote)
{
    const KyDamageMessage::tApplyStatusForDeflectHit* hit =
        message.GetPointerArgument<KyDamageMessage::tApplyStatusForDeflectHit>();
    if (m_health <= 0.0f || hit == nullptr)
        return 0;
    const KyEntity* entity = GetEntity();
    const bool remote = entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote;
    bool apply = false;
    if (fromRemote)
        apply = m_authorityState != kEntityAuthorityRemote && remote;
    else if (m_authorityState == kEntityAuthorityLocal)
        apply = !(remote && !message.GetResult<bool>());
    else if (entity != nullptr && !remote)
        KyDamageMessage::ApplyStatusForDeflectHitFromRemotePeer(hit->victim, hit->attacker, hit->hitPoint,
                                                                hit->attackName, hit->statusEffects);
    // A deflected hit carries status effects and no damage, so it skips PassesGates and tests
    // invincibility by itself.
    if (apply && m_invincibilityTime <= 0.0f && !hit->statusEffects.empty())
    {
        KyDamageMessage::tApplyDamageInfo info;
        info.attacker = hit->attacker;
        info.victim = hit->victim;
        info.attackName = hit->attackName;
        info.hitPoint = hit->hitPoint;
        info.statusEffects = hit->statusEffects;
        InformHurt(info, true);
        // The two zeros stand where ApplyStatus passes life steal and replenished life, so a
        // deflected hit gives the attacker neither through its status effects.
        KyStatusEffectMessage::ApplyStatus(GetEntityHandle(), info.attacker, info.attackName, &info.statusEffects,
                                           0.0f, 0.0f);
    }
    // A live target answers handled even when no effect was applied; only a dead target or a
    // missing argument gives 0.
    return kMsgResultHandled;
}

void KyHealthComponent::RequestAuthority()
{
    if (KyGameSessionReplicationManager* replication = KyGameEntityUtils::GetReplicationManager())
        replication->RequestAuthorityChange(GetEntityHandle());
}

bool KyHealthComponent::IsDeflected(int32_t sourceType)
{
    // These two source types skip the query altogether and so cannot be deflected.
    if (sourceType == kDamageSourceUnknown || sourceType == kDamageSourceDeathImpact)
        return false;
    KyEntityMessage query(HDMsg::kQueryDeflectChance);
    query.SetArgument(sourceType == kDamageSourceChargeShot);
    // The result is preset to 0 so that a handler that leaves it alone means no deflection. The
    // hit is deflected only above 255: an answer of 255 lets it through, 256 stops it.
    query.SetResult(0);
    return SendMsgToEntity(query) == kMsgResultHandled && query.GetResult<int>() > 255;
}

bool KyHealthComponent::IsRestrictedAttacker(const KyDamageMessage::tApplyDamageInfo& info) const
{
    // A hit with no valid attacker is not restricted, so damage from the surroundings still gets
    // through when only certain attackers are allowed.
    if (m_restrictDamageOnlyFromPlayer == kRestrictNone || !info.attacker.IsValid() ||
        KyEntityMgr::PeekInstance() == nullptr)
        return false;
    if (m_restrictDamageOnlyFromPlayer == kRestrictPlayer)
        return !KyGameEntityUtils::IsPlayerEntity(info.attacker);
    KyEntityMessage isAI(HDMsg::kCharacterIsAI);
    // In the remaining mode the attacker must answer the AI query as handled. One that does not
    // answer, or cannot be reached, is refused.
    return SendTo(info.attacker, isAI) != kMsgResultHandled;
}

// ApplyDamage and PredictDamage share this test, so a prediction follows the same rules as the
// real hit. The plain flags come first, which spares the deflect and AI messages for a target that
// cannot be hurt anyway.
bool KyHealthComponent::PassesGates(const KyDamageMessage::tApplyDamageInfo& info)
{
    if (m_invincibilityTime > 0.0f || m_noDamagePromptActive.load() != 0 || m_noDamageInitialDrop.load() != 0)
        return false;
    if (IsDeflected(info.sourceType) || IsRestrictedAttacker(info))
        return false;
    // Zero means that no source type is demanded.
    return m_restrictToType == 0 || m_restrictToType == info.sourceType;
}

// Either the component and the hit both ask for numbers, or the general query decides for this
// entity, so a hit with showDamageNumber off can still show one.
bool KyHealthComponent::ShowsNumbers(const KyDamageMessage::tApplyDamageInfo& info) const
{
    if (m_enableDamageNumbers && info.showDamageNumber)
        return true;
    return KyGameEntityUtils::QueryEnableDamageNumber(GetEntityHandle());
}

float KyHealthComponent::ReduceByDefence(float damage) const
{
    const float post = m_postKillDefenseTime > 0.0f ? m_postKillDefensePercent : 0.0f;
    // The percentages are added, not compounded: 30 after a kill and 20 standing turn 100 damage
    // into 50. The clamp keeps a sum above 100 from making the damage negative and healing the
    // target.
    return damage * std::max(0.0f, 1.0f - (post + m_damageReductionPercent) / 100.0f);
}

void KyHealthComponent::ApplyLifeSteal(const KyDamageMessage::tApplyDamageInfo& info) const
{
    if (!info.attacker.IsValid())
        return;
    if (info.lifesteal > 0.0f)
    {
        // The health still left caps the share, so overkill heals nothing extra: 10 percent of an
        // 80 damage hit on a target with 50 health gives 5. This needs the health from before the
        // hit, so it must run before m_health is lowered.
        const float amount = info.lifesteal / 100.0f * std::min(info.damage, m_health);
        if (amount > 0.0f)
        {
            KyHealInfo heal{amount, kHealLifeSteal};
            KyEntityMessage message(HDMsg::kHeal);
            // The message carries a pointer to the local heal record, which is valid only until
            // this block ends.
            message.SetArgument(static_cast<const KyHealInfo*>(&heal));
            message.SetResult(heal.source);
            SendTo(info.attacker, message);
        }
    }
    // Replenished life is passed on as it stands, independent of the damage done.
    if (info.replenishLife > 0.0f)
    {
        KyEntityMessage message(HDMsg::kReplenishLife);
        message.SetArgument(info.replenishLife);
        SendTo(info.attacker, message);
    }
}

float KyHealthComponent::ApplyChunkArmor(float amount)
{
    // The hit is added to the frame's damage before the fraction is asked for, so several hits in
    // one frame are judged by their sum, and the full amount is counted even when part of it is
    // then blocked. A fraction of 0.25 lets 30 of 40 through, and 1 or more lets nothing through.
    m_chunkArmor.frameDamage += amount;
    const float fraction =
        m_chunkArmor.GetBlockFraction(m_chunkArmor.frameDamage + m_chunkArmor.accumulated, m_maxHealth);
    if (fraction >= 1.0f)
        return 0.0f;
    return fraction > 0.0f ? amount * (1.0f - fraction) : amount;
}

void KyHealthComponent::InformHurt(const KyDamageMessage::tApplyDamageInfo& info, bool withStatus)
{
    KyEntityMessage message(HDMsg::kInformHurt);
    // Whether the target is alive is read from m_health at this moment, so callers must write the
    // new health first if the receivers are to learn of a death. The hit goes in by pointer and
    // has to outlive the send.
    KyDamageMessage::MakeInformHurt(message, &info, withStatus, m_health > 0.0f);
    SendMsgToEntity(message);
    // Kept after the message so that the most recent hit's gore types and its offset from the
    // entity can still be read later. Without an entity the old offset stays.
    m_lastGoreTypes = info.goreTypes;
    if (const KyEntity* entity = GetEntity())
        m_lastHitOffset = Math::KyVector2(info.hitPoint.x - entity->GetPosition().x,
                                          info.hitPoint.y - entity->GetPosition().y);
}

void KyHealthComponent::ApplyStatus(const KyDamageMessage::tApplyDamageInfo& info)
{
    KyStatusEffectMessage::ApplyStatus(GetEntityHandle(), info.attacker, info.attackName, &info.statusEffects,
                                       info.lifesteal, info.replenishLife);
}

// Returns the new number's id, or 0 without an entity. AddDamageNumber takes 0 as "no number to
// merge into".
uint16_t KyHealthComponent::SpawnDamageNumber(float amount, const Math::KyVector2& point, int32_t slot,
                                              bool critical)
{
    if (GetEntity() == nullptr)
        return 0;
    const float multiplier = m_duvevVisibleDamageMult ? KyArmoryUtils::GetDuvevVisibleMultiplier()
                                                      : KyArmoryUtils::GetEnemyVisibleMultiplier();
    // Rounds to the nearest whole number with halves going up, and shows at least 1: with a
    // multiplier of 10, an amount of 1.26 shows 13, and 0.02 would round to 0 but shows 1.
    const float value = std::max(1.0f, std::floor(multiplier * amount + 0.5f));
    KyRandNonDetNumManager& random = *KyRandNonDetNumManager::GetInstance();
    const float u1 = random.RandUnit();
    const float u2 = random.RandUnit();
    // Taking 0.5 from each unit draw scatters the numbers up to half a unit around the hit point,
    // so that numbers from hits on the same spot do not cover each other exactly.
    const float position[3] = {point.x + u1 - 0.5f, point.y + u2 - 0.5f, GetEntity()->GetPosition().z};
    // Damage absorbed by a shield is drawn at half the colour strength of damage taken. The alpha
    // factor stays 1 in both cases.
    const float base = slot == kShieldSlot ? 0.5f : 1.0f;
    KyColorTransform colour;
    const float multiply[4] = {base, base, base, 1.0f};
    if (m_isPlayer)
    {
        // Numbers over a player are mostly green. For a normal hit the green factor is 200 / 255,
        // about 0.78, against 0.20 for red and blue; the shield slot halves all three.
        const float mul[4] = {50.0f, 200.0f, 50.0f, 255.0f};
        const float add[4] = {45.0f, 120.0f, 45.0f, 255.0f};
        for (int32_t i = 0; i < 4; ++i)
        {
            colour.m_multiply[i] = multiply[i] * mul[i] / 255.0f;
            colour.m_add[i] = multiply[i] * add[i] / 255.0f;
        }
    }
    else
        for (int32_t i = 0; i < 4; ++i)
        {
            colour.m_multiply[i] = multiply[i];
            colour.m_add[i] = 0.0f;
        }
    return KyDamageNumberMessageDefs::Spawn(value, position, 0, critical, GetEntityHandle(), colour);
}

// Hits close together merge into one number that counts up. Each slot has its own total and age,
// so absorbed damage and damage taken are not mixed: 5 and then 7 in the same slot show 12 times
// the multiplier.
void KyHealthComponent::AddDamageNumber(float amount, const Math::KyVector2& point, int32_t slot, bool critical)
{
    tNumberSlot& record = m_numberSlots[slot];
    float& age = m_numberAges[slot];
    record.total += amount;
    // The age is not reset on a merge, so the window runs from the moment the number appeared and
    // steady fire starts a fresh number now and then.
    if (age < kDamageNumberMergeTime && record.id != 0)
    {
        const float multiplier = m_duvevVisibleDamageMult ? KyArmoryUtils::GetDuvevVisibleMultiplier()
                                                          : KyArmoryUtils::GetEnemyVisibleMultiplier();
        KyDamageNumberMessageDefs::UpdateDamageNumber(record.id, multiplier * record.total, critical);
        return;
    }
    age = 0.0f;
    // Starts the total again from this hit, dropping the earlier hits that the addition above
    // still included.
    record.total = amount;
    record.id = SpawnDamageNumber(amount, point, slot, critical);
}

namespace
{
// Launch speed of gore pieces along the hit, world units per second.
constexpr float kGorePieceLaunchSpeed = 6.0f;
// The screen layer of the level's objects, where the pieces fly.
constexpr int32_t kGorePieceLayer = 1;

// A gore item whose lists come from the thread's spares and go back to them
// after: a fight asks for gore at every hit, and the answer is copied into
// lists that keep their room.
class SpareGoreItem
{
public:
    // Taking in the constructor and giving back in the destructor returns the lists on every way
    // out, the early return in SpawnGoreParticle included.
    SpareGoreItem()
    {
        m_item.particles = KySpareVectors<KyLifeformTemplate::tGoreItemParticle>::Take();
        m_item.decals = KySpareVectors<KyLifeformTemplate::tGoreItemDecal>::Take();
        m_item.pieces = KySpareVectors<KyLifeformTemplate::tGoreItemPiece>::Take();
    }
    ~SpareGoreItem()
    {
        KySpareVectors<KyLifeformTemplate::tGoreItemParticle>::Give(std::move(m_item.particles));
        KySpareVectors<KyLifeformTemplate::tGoreItemDecal>::Give(std::move(m_item.decals));
        KySpareVectors<KyLifeformTemplate::tGoreItemPiece>::Give(std::move(m_item.pieces));
    }
    SpareGoreItem(const SpareGoreItem&) = delete;
    SpareGoreItem& operator=(const SpareGoreItem&) = delete;
    KyGoreMessage::tGoreItem& Item() { return m_item; }

private:
    KyGoreMessage::tGoreItem m_item;
};

// Throws the gore item's body pieces from the entity along the hit.
void HealthSpawnGorePieces(KyEntity& entity, const KyGoreMessage::tGoreItem& item, const Math::KyVector2& direction)
{
    // The pieces fly off along the hit, on top of the body's own motion;
    // each piece's template adds its own spread.
    KyGorePieceComponent::SpawnInfo info;
    info.scale = Math::KyVector2(entity.GetScale().x, entity.GetScale().y);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A direction of almost no length is skipped to avoid dividing by zero. Otherwise only the
    // direction counts: (3, 4) has length 5 and gives (3.6, 4.8).
    if (length > 1e-6f)
        info.velocity = Math::KyVector2(direction.x / length * kGorePieceLaunchSpeed,
                                        direction.y / length * kGorePieceLaunchSpeed);
    if (const KyComponentCollision* collision = entity.GetComponent<KyComponentCollision>())
        info.velocity = info.velocity + collision->GetLinearVelocity();
    const Math::KyVector3 position = entity.GetPosition();
    const float at[2] = {position.x, position.y};
    KyRandNonDetNumManager& random = *KyRandNonDetNumManager::GetInstance();
    for (const auto& piece : item.pieces)
    {
        int32_t count = piece.minimum;
        // The remainder is taken by extra + 1 so that extra itself can come up: a minimum of 2
        // with an extra of 3 gives 2 to 5 pieces.
        if (piece.extra > 0)
            count += int32_t(random.Draw() % uint32_t(piece.extra + 1));
        for (int32_t i = 0; i < count; ++i)
        {
            KyEntity* created = KyGameEntityUtils::CreateGenericEntityNonNetworked(
                at, int32_t(position.z) + 1, piece.templateName.CStr(), kGorePieceLayer, true);
            // A piece that could not be created is left out and the others still fly.
            if (created == nullptr)
                continue;
            if (auto* gore = created->GetComponent<KyGorePieceComponent>())
                gore->Configure(info);
        }
    }
}
}  // namespace

void KyHealthComponent::TriggerGore(int32_t goreEvent, uint8_t types, float amount,
                                    const Math::KyVector2& direction)
{
    // Keeps only the hit's gore types that this event allows, so one hit can show different gore
    // for damage and for death.
    const uint8_t bits = types & ToBits(KyGoreDamageRequestType::GetEventFlags(goreEvent));
    if (bits == 0 || !KyGoreMessage::QueryGoreEnabled() || GetEntity() == nullptr)
        return;
    // One gore item per set type bit, in increasing bit order.
    for (int32_t bit = 0; bit < 8; ++bit)
        if ((bits & (1u << bit)) != 0)
            SpawnGoreParticle(1 << bit, amount, direction);
}

void KyHealthComponent::SpawnGoreParticle(int32_t type, float amount, const Math::KyVector2& direction)
{
    (void)amount;
    (void)direction;
    KyEntity* entity = GetEntity();
    SpareGoreItem spare;
    const KyGoreMessage::tGoreItem& item = spare.Item();
    // The query fills the same object that item refers to, so the loops below see its answer. The
    // entity is tested first, which makes it safe to use from here on.
    if (entity == nullptr || !KyGoreMessage::QueryGoreItemByLifeformType(m_lifeform.CStr(), type, &spare.Item()))
        return;
    KyRandNonDetNumManager& random = *KyRandNonDetNumManager::GetInstance();
    // An entry is used when its chance is 1 or more, or a unit draw is at most it.
    auto chosen = [&random](float chance) { return chance >= 1.0f || random.RandUnit() <= chance; };
    for (const auto& particle : item.particles)
    {
        if (!chosen(particle.chance))
            continue;
        KyParticleEffect* effect = KyParticleMessageDefs::SpawnEffect(GetEntityHandle(), particle.particleName,
                                                                      "KyHealthComponent::SpawnGoreParticle");
        // An attached effect follows the entity from where it stands.
        if (effect != nullptr && particle.attach)
        {
            effect->m_attachedEntity = uint32_t(GetEntityHandle().GetIndex());
            effect->m_attachmentOffset = Math::KyVector2();
        }
    }
    // The decals lie on the item's rectangle around the entity.
    const Math::KyVector3 position = entity->GetPosition();
    for (const auto& decal : item.decals)
    {
        // A decal without a name is passed over before its chance is drawn.
        if (decal.decalName.Length() == 0 || !chosen(decal.chance))
            continue;
        KyBounds2D area;
        // The smaller and larger offsets are picked per axis, so the template may give its corners
        // in any order: at x 10, offsets of 2 and -1 give a left of 9 and a right of 12.
        area.m_left = position.x + std::min(decal.minOffset.x, decal.maxOffset.x);
        area.m_right = position.x + std::max(decal.minOffset.x, decal.maxOffset.x);
        area.m_top = position.y + std::min(decal.minOffset.y, decal.maxOffset.y);
        area.m_bottom = position.y + std::max(decal.minOffset.y, decal.maxOffset.y);
        area.m_valid = true;
        KyDecalMessageDefs::CreateDecal(area, decal.decalName.CStr(), true);
    }
    if (!item.pieces.empty())
        HealthSpawnGorePieces(*entity, item, direction);
}

// Keeps each attacker once, in order of first hit, and compares both network id and index. When
// the list is full, later attackers are dropped and the earlier ones stay.
void KyHealthComponent::RecordAttacker(const KyEntityHandle& attacker)
{
    if (!attacker.IsValid() || m_attackerCount >= kMaxAttackers)
        return;
    for (int32_t i = 0; i < m_attackerCount; ++i)
        if (m_attackers[i].GetNetworkId() == attacker.GetNetworkId() &&
            m_attackers[i].GetIndex() == attacker.GetIndex())
            return;
    m_attackers[m_attackerCount++] = attacker;
}

// Expects m_health to be at or below zero already, so that InformHurt reports the target as no
// longer alive.
void KyHealthComponent::Die(const KyDamageMessage::tApplyDamageInfo& hit)
{
    TriggerGore(KyGoreDamageRequestType::kGoreEventOnDeath, hit.goreTypes, hit.damage, hit.direction);
    InformHurt(hit, true);
    m_dead.exchange(1);
    // ApplyDamage records the attacker before it calls this, so the list can contain the killer as
    // well as the helpers. An empty list is passed as null with a count of 0.
    const KyEntityHandle* assists = m_attackerCount > 0 ? m_attackers : nullptr;
    KyGameEntityUtils::InformDeath(GetEntityHandle(), hit.attacker, hit.attackName.GetValue(), hit.sourceType,
                                   assists, m_attackerCount);
    // A predicted death on a remote copy is not announced to the peers; that is left to a side
    // that is not remote.
    if (m_authorityState != kEntityAuthorityRemote)
        KyGameEntityUtils::SendDeathToPeers(GetEntityHandle(), hit.attacker, hit.attackName, hit.sourceType);
    if (m_trackStats)
    {
        // The death record every "PlayerStatsDeath" subscriber reads (the
        // metrics, the achievements, the tutorial's grenade count).
        KyMetricsPlayerStatsMessage::tDeathInfo death;
        death.attackName = hit.attackName;
        death.cause = uint32_t(hit.sourceType);
        death.victim = GetEntityHandle();
        death.killer = hit.attacker;
        death.sourceType = hit.sourceType;
        KyMetricsPlayerStatsMessage::Death(GetEntityHandle(), death, assists, m_attackerCount);
    }
    KyEntityMessage removeLowHealth(HDMsg::kParticleRemoveEffect);
    SendMsgToEntity(removeLowHealth);
}

// True means the hit got past the gates and the shield, even if chunk armour then cut it to
// nothing, or that it carried only status effects. A hit wholly absorbed by the shield returns
// false, even when some of its effects are still applied.
bool KyHealthComponent::ApplyDamage(const KyDamageMessage::tApplyDamageInfo& info)
{
    if (!PassesGates(info))
        return false;
    if (info.damage <= 0.0f)
    {
        // A hit without damage can still carry status effects. It skips shield, numbers and
        // health, and with no effects either it counts as nothing.
        if (info.statusEffects.empty())
            return false;
        InformHurt(info, true);
        ApplyStatus(info);
        return true;
    }
    const bool numbers = ShowsNumbers(info);
    // The working copy takes the reductions and bonuses, while info stays as it was sent for the
    // comparison below and for the statistics.
    KyDamageMessage::tApplyDamageInfo d = info;
    d.damage = ReduceByDefence(info.damage);
    if (d.damage < info.damage && m_isPlayer && m_trackStats)
    {
        KyEntityMessage defended(HDMsg::kDamageDefended);
        defended.SetArgument(info.damage - d.damage);
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
            manager->SendMsgToSubscribers(defended);
    }
    // Runs before the bonuses and the shield, so the stolen life is based on the damage after
    // defence alone.
    ApplyLifeSteal(d);
    AddDamageBonuses(d, std::strcmp(m_lifeform.CStr(), "robotic") == 0, m_isProp);

    KyShieldDamageDataStruct shield = ShieldDamageOf(d);
    KyEntityMessage shieldMessage(HDMsg::kApplyShieldDamage);
    shieldMessage.SetArgument(&shield);
    // The attacker's index travels in the result field, since the argument already holds the
    // shield record.
    shieldMessage.SetResult(info.attacker.GetIndex());
    SendMsgToEntity(shieldMessage);
    const float before = d.damage;
    // With no shield to answer, the damage comes back unchanged. A value that is not finite is
    // ignored, and the minimum keeps a shield from raising the damage: 100 answered with 30 leaves
    // 30 to go on and 70 absorbed.
    float after = std::isfinite(shield.damage) ? std::min(shield.damage, before) : before;
    if (numbers && after < before && shield.showAbsorbed != 0)
        AddDamageNumber(before - after, d.hitPoint, kShieldSlot, d.critical);

    if (after <= 0.0f)
    {
        if (shield.reportArmor != 0 && before - after > 0.0f)
            KyUpdateStatsMessage::ArmorDamage(GetEntityHandle(), info.attacker, before - after, m_health > 0.0f);
        KyApplyStatusEffectList remaining;
        // Some effects may survive a full block. Only those are copied into the hit before the
        // entity is informed, so receivers do not see the ones that were stopped.
        KyStatusEffectMessage::PruneStatusListForDeflectHit(&info.statusEffects, &remaining);
        if (!remaining.empty())
        {
            d.statusEffects = remaining;
            InformHurt(d, true);
            ApplyStatus(d);
        }
        return false;
    }
    if (shield.reportArmor != 0 && before - after > 0.0f)
        KyUpdateStatsMessage::ArmorDamage(GetEntityHandle(), info.attacker, before - after,
                                          m_health - after > 0.0f);
    if (m_chunkArmor.IsSet() && !info.bypassDamageLimiter)
        after = ApplyChunkArmor(after);

    // A copy that only predicts and may not claim the death is held at kPredictedFloor, so it does
    // not kill a target whose owner may decide otherwise.
    const float floor =
        (m_predictDamage && !m_claimOnPredictedDeath && m_authorityState == kEntityAuthorityRemote)
            ? kPredictedFloor
            : 0.0f;
    const float old = m_health;
    const float wanted = old - after;
    m_health = wanted > floor ? wanted : floor;
    if (m_trackStats)
    {
        // The hit as the receivers read it (the metrics' damage figures, the
        // performance score): its copy carrying the damage taken.
        KyMetricsPlayerStatsMessage::DamageTaken(old - m_health, info);
        // Only the deciding side sends this, and only for an attacker that is not owned here,
        // whose machine would otherwise not learn the exact loss.
        if (m_authorityState != kEntityAuthorityRemote && !m_predictDamage && info.attacker.IsValid() &&
            !HasLocalAuthority(info.attacker))
            KyGameEntityUtils::SendRemoteDamageTakenStat(info, GetEntityHandle(), old - m_health);
    }
    KyParticleMessageDefs::SpawnDamageEffect(GetEntityHandle());
    if (numbers)
        AddDamageNumber(std::max(0.0f, old - m_health), d.hitPoint, kHitSlot, d.critical);
    // Comes before the death check so that the killing hit is recorded too. Hits that cost no
    // health do not earn a place in the list.
    if (m_health < old)
        RecordAttacker(info.attacker);

    if (m_health <= 0.0f)
    {
        // A killing hit ends here: it shows the death gore instead of the damage gore and puts no
        // status effects on the dead target.
        Die(d);
        return true;
    }
    TriggerGore(KyGoreDamageRequestType::kGoreEventOnDamage, d.goreTypes, d.damage, d.direction);
    InformHurt(d, true);
    KyUpdateStatsMessage::HealthChange(GetEntityHandle(), GetEntityHandle(), old, m_health, m_maxHealth);
    if (!d.statusEffects.empty())
        ApplyStatus(d);
    return true;
}

// Shows a hit that another machine decides. It follows the steps of ApplyDamage but leaves
// m_health alone, steals no life, applies no effects and cannot cause a death. The number slots
// and the chunk armour's frame damage do change.
void KyHealthComponent::PredictDamage(const KyDamageMessage::tApplyDamageInfo& info)
{
    if (!PassesGates(info))
        return;
    if (info.damage <= 0.0f)
    {
        if (!info.statusEffects.empty())
            InformHurt(info, false);
        return;
    }
    const bool numbers = ShowsNumbers(info);
    KyDamageMessage::tApplyDamageInfo d = info;
    d.damage = ReduceByDefence(info.damage);
    AddDamageBonuses(d, std::strcmp(m_lifeform.CStr(), "robotic") == 0, m_isProp);
    float after = d.damage;
    if (GetEntity() != nullptr)
    {
        KyShieldDamageDataStruct shield = ShieldDamageOf(d);
        // Asks the shield for an estimate instead of having it take the hit, as the real damage is
        // settled elsewhere. Without an entity the damage is shown unshielded.
        KyEntityMessage estimate(HDMsg::kEstimateShieldDamage);
        estimate.SetArgument(&shield);
        SendMsgToEntity(estimate);
        after = std::isfinite(shield.damage) ? std::min(shield.damage, d.damage) : d.damage;
        if (numbers && after < d.damage && shield.showAbsorbed != 0)
            AddDamageNumber(d.damage - after, d.hitPoint, kShieldSlot, d.critical);
        if (after <= 0.0f)
        {
            KyApplyStatusEffectList remaining;
            KyStatusEffectMessage::PruneStatusListForDeflectHit(&info.statusEffects, &remaining);
            if (!remaining.empty())
                InformHurt(d, false);
            return;
        }
    }
    if (m_chunkArmor.IsSet())
        after = ApplyChunkArmor(after);
    KyParticleMessageDefs::SpawnDamageEffect(GetEntityHandle());
    // Capped at the remaining health, as the real loss would be: a 50 damage hit on 30 health
    // shows 30 before the multiplier.
    if (numbers)
        AddDamageNumber(std::min(after, m_health), d.hitPoint, kHitSlot, d.critical);
    InformHurt(d, false);
}
