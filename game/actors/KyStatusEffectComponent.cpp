/*
 * Runs one status effect on one character, from its start to its undoing. Setup hands in the
 * target, the attacker and the template; PostInitialize then scales the damage and activates the
 * effect. Update counts down the time and deals periodic damage, while several messages just
 * change m_remaining, m_shown or the pending stack reduction and leave the rest to the next
 * Update. A false return from Update means the effect is over, but its slowdowns, modifiers and
 * tint stay until RemoveEntity calls Deactivate. Whatever Activate switches on therefore needs its
 * counterpart there. In a stacking effect m_stacks counts the modifier sets applied.
 */
#include "game/actors/KyStatusEffectComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/entity/messages/KyStickyItemMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/data/KyGoreFlags.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/components/KyGraphicComponent.h"

KY_DEFINE_TYPE_RECORD(KyStatusEffectComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kSeMsgRefresh = KyHash::Compute("RequestStatusEffectRefresh");
constexpr uint32_t kSeMsgToggleVisuals = KyHash::Compute("ToggleAttachedVisuals");
constexpr uint32_t kSeMsgDisableHarmful = KyHash::Compute("DisableHarmfulStatusEffects");
constexpr uint32_t kSeMsgReduceHarmful = KyHash::Compute("ReduceHarmfulStatusEffects");
constexpr uint32_t kSeMsgDeathTrigger = KyHash::Compute("StatusEffect.QueryDeathTrigger");
constexpr uint32_t kSeMsgRequestState = KyHash::Compute("StatusEffectRequestState");
constexpr uint32_t kSeMsgBlockPierce = KyHash::Compute("StatusEffectBlockPierce");
constexpr uint32_t kSeMsgLockGaze = KyHash::Compute("CharacterLockGaze");
constexpr uint32_t kSeMsgActivateRod = KyHash::Compute("ActivateLightningRod");
constexpr uint32_t kSeMsgLastHitPoint = KyHash::Compute("Health.QueryLastHitPoint");
constexpr uint32_t kSeMsgCharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t kSeMsgChangeAttacker = KyHash::Compute("StatusEffectChangeWeaponAttacker");
// The kind of damage a status effect deals.
constexpr int32_t kSeDamageKind = 5;

// Gives 0 to 1 with both ends possible: the largest 32-bit values round up to 4294967296 when
// turned into a float, which makes the quotient exactly 1.
float SeUniform01() { return float(KyRandNumManager::GetInstance()->NextUInt32()) / 4294967296.0f; }

int32_t SeSend(const KyEntityHandle& target, KyEntityMessage& message)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || target.IsNull())
        return kMsgResultNotHandled;
    return entities->SendMsg(target, message);
}

template <class A, class R>
void SeSend(const KyEntityHandle& target, uint32_t id, const A& argument, const R& result)
{
    KyEntityMessage message(id);
    message.SetArgument(argument);
    message.SetResult(result);
    SeSend(target, message);
}
}  // namespace

KyStatusEffectComponent::~KyStatusEffectComponent() = default;

KyComponentBase* KyStatusEffectComponent::Create() { return new (std::nothrow) KyStatusEffectComponent(); }

KyComponentBase* KyStatusEffectComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyStatusEffectComponent::Setup(const KyEntityHandle& affected, const KyEntityHandle& attacker, KyHash weaponId,
                                    float lifesteal, float replenishLife, const KyStatusEffectTemplate& effect)
{
    m_affected = affected;
    m_attacker = attacker;
    m_weaponId = weaponId;
    m_lifesteal = lifesteal;
    m_replenishLife = replenishLife;
    m_template = effect;
}

// Starts the time afresh, both at the beginning and on Refresh. A factor of 0 or less means no
// adjustment. With a duration of 4 a factor of 0.5 gives 2; a very small factor stops at
// kMinDuration, a floor that the unadjusted duration doesn't get.
void KyStatusEffectComponent::SetDuration()
{
    const float adjust = KyStatusEffectMessage::QueryAdjustDuration(m_affected);
    m_remaining.store(adjust > 0.0f ? std::max(m_template.duration * adjust, kMinDuration) : m_template.duration);
}

// Setup has to come first, since the queries go to m_affected and the scaling changes m_template.
// The scaled damage stays in the template, so this must run once: a percent of 25 scales by 1.25,
// and a second pass would make that 1.5625. It comes before Activate because the initial damage is
// dealt there.
void KyStatusEffectComponent::PostInitialize()
{
    SetDuration();
    const float percent = KyStatusEffectMessage::QueryAdjustDamagePercent(m_affected);
    if (std::abs(percent) > 0.000001f)
    {
        m_template.initDamage.Scale(1.0f + percent / 100.0f);
        m_template.timeDamage.Scale(1.0f + percent / 100.0f);
    }
    Activate();
}

// One call adds or removes one full set. Calls with true and false have to balance over the life
// of the effect, which is why m_stacks is counted alongside them.
void KyStatusEffectComponent::ApplyModifiers(bool apply)
{
    for (const KyStatModifier& modifier : m_template.modifiers)
    {
        if (apply)
            KyStatModifierMessage::Add(m_affected, modifier);
        else
            KyStatModifierMessage::Remove(m_affected, modifier);
    }
}

void KyStatusEffectComponent::AddStickyItem()
{
    if (m_template.stickyGraphic.IsEmpty())
        return;
    KyEntityMessage query(kSeMsgLastHitPoint);
    if (SeSend(m_affected, query) != kMsgResultHandled)
        return;
    // The target answers with x in the argument and y in the result, so both slots are read back
    // from the query itself.
    const Math::KyVector2 point(query.GetArgument<float>(), query.GetResult<float>());
    KyStickyItemMessage::Add(m_affected, KyHash::Compute(m_template.name.CStr()), m_template.stickyGraphic.CStr(),
                             point, int32_t(m_template.accumulateSticky));
}

void KyStatusEffectComponent::AttachParticle()
{
    DetachParticle();
    if (!m_template.particle.IsEmpty())
        m_particle = KyParticleMessageDefs::AddEffect(m_affected, m_affected, m_template.particle,
                                                      "KyStatusEffectComponent::SendParticleEffect");
}

void KyStatusEffectComponent::DetachParticle()
{
    if (m_particle != nullptr)
        KyParticleMessageDefs::RemoveEffect(m_affected, m_affected, m_particle);
    m_particle = nullptr;
}

void KyStatusEffectComponent::SwitchRod(bool on)
{
    if (!m_template.lightningRod.IsValid())
        return;
    KyEntityMessage rod(kSeMsgActivateRod);
    rod.SetArgument(on);
    rod.SetResult(false);
    SendMsgToEntity(rod);
}

// Works out a push away from the attacker: a unit direction times the larger of tumbleForce and
// minMagnitude. Negative y is up. With the target 3 to the right of and 4 below the attacker and a
// magnitude of 10, the push is (6, 8), or (6, -8) with alwaysUpward.
void KyStatusEffectComponent::SetStateChangePush()
{
    KyStatusEffectStateChange& change = m_template.stateChange;
    const float magnitude = std::max(change.tumbleForce, change.minMagnitude);
    const KyEntity* affected = m_affected.IsValid() ? m_affected.Get() : nullptr;
    const KyEntity* attacker = m_attacker.IsValid() ? m_attacker.Get() : nullptr;
    float dx = 0.0f, dy = -1.0f;
    if (affected != nullptr && attacker != nullptr)
    {
        const float ax = affected->GetPosition().x - attacker->GetPosition().x;
        const float ay = affected->GetPosition().y - attacker->GetPosition().y;
        const float length = std::sqrt(ax * ax + ay * ay);
        // When the two stand on the same spot, or either entity is gone, the direction stays (0,
        // -1), straight up. The length test also keeps the division away from zero.
        if (std::isfinite(length) && length > 0.000001f)
            dx = ax / length, dy = ay / length;
    }
    if (change.alwaysUpward)
        dy = -std::fabs(dy);
    change.pushX = dx * magnitude;
    change.pushY = dy * magnitude;
}

void KyStatusEffectComponent::Activate()
{
    m_activated = true;
    // The roll times 100 is at most 100, so a chance of 100 always passes. The push is worked out
    // before the request is sent because it is written into the template's state change.
    if (m_template.stateChange.IsValid() && m_template.stateChange.chance >= SeUniform01() * 100.0f)
    {
        SetStateChangePush();
        SeSend(m_affected, kSeMsgRequestState, true, StateChangeRecord());
    }
    if (m_template.initDamage.DealsDamage())
    {
        DealDamage(m_template.initDamage);
        // After an initial hit the first periodic one waits a full interval. Without an initial
        // hit the timer starts at 0, and the first periodic hit comes in the first Update that
        // leaves the effect active.
        m_damageTimer = m_template.timeDamage.interval;
    }
    else
        m_damageTimer = 0.0f;
    KyStatusEffectMessage::SlowCharacterSpeed(m_affected, m_template.slowSpeed, m_template.slowEase, true);
    KyStatusEffectMessage::SlowCharacterMove(m_affected, m_template.slowMove, m_template.slowEase, true);
    if (m_template.blockPierce >= 1)
        SeSend(m_affected, kSeMsgBlockPierce, true, m_template.blockPierce);
    if (m_template.lockGaze)
        SeSend(m_affected, kSeMsgLockGaze, true, false);
    AttachParticle();
    if (!m_template.soundTag.IsEmpty())
        KySoundMessage::PlaySoundTag(m_owner, m_affected, KyHash::Compute(m_template.soundTag.CStr()), true);
    KyGraphicMessage::AddColorAdjustment(m_owner, m_affected, m_template.tint);
    SwitchRod(true);
    ApplyModifiers(true);
    if (IsStacking())
    {
        m_stacks = 1;
        AddStickyItem();
    }
}

void KyStatusEffectComponent::DealDamage(const KyStatusEffectDamage& damage)
{
    if (!damage.DealsDamage())
        return;
    float amount = 0.0f;
    // A fixed range wins over the percentages: 10 to 20 with a roll of 0.25 gives 12.5. Otherwise
    // a share of current health is tried before a share of maximum health, so 10 percent with 80
    // health left gives 8. When the health query fails, no damage is dealt.
    if (damage.min > 0.0f && damage.max > 0.0f)
        amount = damage.min == damage.max ? damage.min : damage.min + (damage.max - damage.min) * SeUniform01();
    else
    {
        float health = 0.0f;
        float maxHealth = 0.0f;
        if (!KyDamageMessage::QueryHealth(m_owner, m_affected, health, maxHealth))
            return;
        if (damage.curHealthPct > 0.0f)
            amount = std::clamp(damage.curHealthPct / 100.0f, 0.0f, 1.0f) * health;
        else if (damage.maxHealthPct > 0.0f)
            amount = std::clamp(damage.maxHealthPct / 100.0f, 0.0f, 1.0f) * maxHealth;
    }
    // Written as a negation so that NaN is turned away along with 0 and negative amounts.
    if (!(amount > 0.0f))
        return;
    Math::KyVector2 point;
    if (KyEntity* affected = m_affected.IsValid() ? m_affected.Get() : nullptr)
    {
        const Math::KyVector3& world = affected->GetWorldPosition();
        point = Math::KyVector2(world.x, world.y);
    }
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = m_affected;
    info.attacker = m_attacker;
    info.attackName = m_weaponId;
    info.sourceType = static_cast<eKyDamageSourceType>(kSeDamageKind);
    info.damage = amount;
    info.hitPoint = point;
    info.lifesteal = m_lifesteal;
    info.replenishLife = m_replenishLife;
    info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(m_attacker);
    info.goreTypes = ToBits(damage.goreFlags);
    KyDamageMessage::ApplyDamage(info);
}

bool KyStatusEffectComponent::Update(float dt)
{
    // Takes the reductions added up since the last Update and clears them in one atomic step, so a
    // request arriving in between is neither lost nor counted twice. This runs before the
    // countdown, so a reduction that uses up the stacks ends the effect in this same Update.
    const int32_t reduction = m_pendingStackReduction.exchange(0);
    if (reduction != 0 && m_active.load() && IsStacking())
    {
        if (!m_template.stickyGraphic.IsEmpty())
            KyStickyItemMessage::Remove(m_affected, KyHash::Compute(m_template.name.CStr()),
                                        m_template.stickyRemoveParticle.CStr(),
                                        std::min<int32_t>(reduction, int32_t(m_stacks)));
        // With 3 stacks a reduction of 2 leaves 1 and takes back two modifier sets. A reduction of
        // 3 leaves m_stacks as it is and ends the time instead; Deactivate then takes back all
        // three sets.
        if (uint32_t(reduction) < m_stacks)
            for (int32_t i = 0; i < reduction; ++i)
            {
                --m_stacks;
                ApplyModifiers(false);
            }
        else
            m_remaining.store(0.0f);
    }
    if (m_active.load())
    {
        // The countdown comes before the periodic damage, so the Update in which the time runs out
        // deals no hit.
        m_remaining.store(m_remaining.load() - dt);
        if (m_remaining.load() <= 0.0f)
            m_active.store(false);
    }
    if (m_active.load() && m_template.timeDamage.IsPeriodic() && !m_affected.IsNull())
    {
        m_damageTimer -= dt;
        if (m_damageTimer <= 0.0f)
        {
            DealDamage(m_template.timeDamage);
            m_damageTimer = m_template.timeDamage.interval;
        }
    }
    if (m_shown.load())
    {
        if (m_particle == nullptr && !m_template.particle.IsEmpty())
            AttachParticle();
    }
    else
        DetachParticle();
    if (KyEntity* own = GetEntity())
        if (KyGraphicComponent* graphic = own->GetComponent<KyGraphicComponent>())
            if (KyMovieClipObject* clip = graphic->GetClip())
                clip->SetVisible(m_shown.load());
    return m_active.load();
}

void KyStatusEffectComponent::OnCharacterDeath()
{
    // Just marks the effect as over, so the next Update returns false; the undoing is left to
    // RemoveEntity.
    if (m_template.deactivateOnDeath)
        m_active.store(false);
}

bool KyStatusEffectComponent::Refresh(const KyStatusEffectMessage::tSpawnInfo* info)
{
    // An effect whose time has run out refuses the refresh even though its component still exists,
    // so one that is already ending isn't revived. The sender then gets no match as the answer.
    if (!m_active.load() || !(m_remaining.load() > 0.0f) || info == nullptr ||
        info->host.GetIndex() != m_affected.GetIndex() || !(info->effectName == m_template.name))
        return false;
    // The time starts over and isn't added up: 1.5 left of 5 becomes 5, not 6.5. The initial
    // damage and the state change from Activate aren't repeated.
    SetDuration();
    if (IsStacking())
    {
        AddStickyItem();
        if (m_stacks < m_template.accumulateSticky)
        {
            ++m_stacks;
            ApplyModifiers(true);
        }
    }
    // Later damage is credited to the newest attacker, while a source with index 0 leaves the old
    // one in place. The message carries the addresses of the two members, so they are updated
    // before it is sent.
    if (info->source.GetIndex() != 0)
    {
        m_attacker = info->source;
        m_weaponId = info->attackName;
        KyEntityMessage change(kSeMsgChangeAttacker);
        change.SetArgument(&m_attacker);
        change.SetResult(static_cast<const KyHash*>(&m_weaponId));
        SendMsgToEntity(change);
    }
    return true;
}

void KyStatusEffectComponent::Deactivate()
{
    if (m_template.blockPierce >= 1)
        SeSend(m_affected, kSeMsgBlockPierce, false, m_template.blockPierce);
    if (m_template.lockGaze)
        SeSend(m_affected, kSeMsgLockGaze, false, false);
    KyStatusEffectMessage::SlowCharacterSpeed(m_affected, m_template.slowSpeed, m_template.slowEase, false);
    KyStatusEffectMessage::SlowCharacterMove(m_affected, m_template.slowMove, m_template.slowEase, false);
    if (m_template.stateChange.IsValid())
        SeSend(m_affected, kSeMsgRequestState, false, StateChangeRecord());
    DetachParticle();
    if (!m_template.soundTag.IsEmpty())
        KySoundMessage::PlaySoundTag(m_owner, m_affected, KyHash::Compute(m_template.soundTag.CStr()), false);
    if (m_affected.IsValid())
    {
        float health = 0.0f;
        float maxHealth = 0.0f;
        const bool dead = KyDamageMessage::QueryHealth(m_owner, m_affected, health, maxHealth) && !(health > 0.0f);
        KyEntityMessage isAi(kSeMsgCharacterIsAI);
        // A dead AI character keeps the colour of what killed it unless it asks otherwise.
        const bool keep = dead && SeSend(m_affected, isAi) == kMsgResultHandled &&
                          !KyStatusEffectMessage::QueryDeathRequiresDeactivateColor(m_affected);
        if (!keep)
            KyGraphicMessage::RemoveColorAdjustment(m_owner, m_affected, m_template.tint);
    }
    SwitchRod(false);
    if (IsStacking())
    {
        if (!m_template.stickyGraphic.IsEmpty())
            KyStickyItemMessage::RemoveAll(m_affected, KyHash::Compute(m_template.name.CStr()));
        // Takes back one set for every stack still held and ends with m_stacks at 0. That balances
        // the sets added by Activate and Refresh, less those Update has already removed.
        for (; m_stacks > 0; --m_stacks)
            ApplyModifiers(false);
    }
    else
        ApplyModifiers(false);
    const KyClassifiedString& end = m_template.endParticle;
    if (!end.defaultText.IsEmpty() || !end.overrides.empty())
    {
        const KyHash classification = KyStatusEffectMessage::QueryClassification(m_affected);
        const auto found = end.overrides.find(classification.GetValue());
        const KyStringFixed<64>& name = found != end.overrides.end() ? found->second : end.defaultText;
        KyParticleMessageDefs::SpawnEffect(m_affected, name, "KyStatusEffectComponent::Deactivate");
    }
}

// Undoes the effect before the base class carries on with the removal. m_activated is cleared
// first, so a second call, even one made from within Deactivate, doesn't take the modifiers back
// twice. An effect that wasn't activated has nothing to undo.
void KyStatusEffectComponent::RemoveEntity()
{
    if (m_activated)
    {
        m_activated = false;
        Deactivate();
        KyStatusEffectMessage::ResetTracker(m_affected, m_template.name);
    }
    KyComponentBase::RemoveEntity();
}

int32_t KyStatusEffectComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kSeMsgRefresh:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return Refresh(message.GetPointerArgument<KyStatusEffectMessage::tSpawnInfo>()) ? kMsgResultHandled
                                                                                        : kMsgResultNoMatch;
    case kSeMsgToggleVisuals:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_shown.store(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kSeMsgDisableHarmful:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Ends the effect through its time: the next Update finds nothing left and returns false,
        // and Refresh refuses until then.
        if (m_template.harmful)
            m_remaining.store(0.0f);
        return kMsgResultHandled;
    case kSeMsgReduceHarmful:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (!m_template.harmful)
            return kMsgResultHandled;
        // The message carries two measures: a stack count in the result and a share of the
        // duration in the argument. Stacks are just added up here for Update to remove. The share
        // is taken from the template's full duration, not from the time left: 0.3 of 10 takes off
        // 3, so 7 becomes 4 and 2 becomes 0.
        if (IsStacking())
            m_pendingStackReduction.fetch_add(int32_t(message.GetResult<uint32_t>()));
        else
            m_remaining.store(std::max(0.0f, m_remaining.load() -
                                                 std::clamp(message.GetArgument<float>(), 0.0f, 1.0f) *
                                                     m_template.duration));
        return kMsgResultHandled;
    case kSeMsgDeathTrigger:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (m_template.deathTrigger.IsEmpty())
            return kMsgResultNoMatch;
        KyStatusEffectMessage::AnswerQueryDeathTrigger(message, m_template.deathTrigger);
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
