// What raises health: healing messages, regeneration and its stat bonuses,
// heart and bullet-dodge boosts; the stat modifiers of the maximum and the
// rates; the per-frame effects (low-health effect and sound, impact tint) and
// the deaths that do not come from a hit.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyColorTransform.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/online/KyReplicationRecords.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyWeaponRecords.h"
#include "game/components/KyParticleEmitterComponent.h"

namespace KyHealthHealLocal
{
// Turns messages and elapsed time into health changes in two stages. TickEffects runs the timers
// and the tint, gathers what is due as bits and posts them to its own entity. HandleHealingMessage
// gets that message back and calls UpdatePostProcess, which starts and ends boosts, regenerates
// and reports. ApplyStatModifier only adds to percentage sums, which the rate getters and
// RecomputeMaxHealth read when they compute. Both stages share the boost timers, so a bit raised
// in one relies on the other to advance or clear the state behind it.
constexpr uint32_t kHealMsgHeal = KyHash::Compute("Heal");
constexpr uint32_t kHealMsgHealPercent = KyHash::Compute("RequestHealPercent");
constexpr uint32_t kHealMsgReplenishLife = KyHash::Compute("ReplenishLife");
constexpr uint32_t kHealMsgReturnToLife = KyHash::Compute("ReturnToLife");
constexpr uint32_t kHealMsgObjectiveComplete = KyHash::Compute("ObjectiveCompleteImmediate");
constexpr uint32_t kHealMsgKilledEnemy = KyHash::Compute("InformKilledEnemy");
constexpr uint32_t kHealMsgRidingStart = KyHash::Compute("RidingEnemyStart");
constexpr uint32_t kHealMsgRidingEnd = KyHash::Compute("RidingEnemyEnd");
constexpr uint32_t kHealMsgKillAll = KyHash::Compute("HealthKillAllEnemies");
constexpr uint32_t kHealMsgRemoteZero = KyHash::Compute("HealthRemoteZeroHealth");
constexpr uint32_t kHealMsgLevelProportion = KyHash::Compute("HealthSetLevelEntityHealthProportion");
constexpr uint32_t kHealMsgHurtLevelEntity = KyHash::Compute("HurtLevelEntity");
constexpr uint32_t kHealMsgApplyStat = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kHealMsgApplyStatNotTracked = KyHash::Compute("ApplyStatModifierNotTracked");
constexpr uint32_t kHealMsgImpactTint = KyHash::Compute("HealthRequestImpactTint");
constexpr uint32_t kHealMsgPostProcess = KyHash::Compute("Health.UpdatePostProcess");
constexpr uint32_t kHealMsgBossRetreat = KyHash::Compute("QueryIsBossRetreatEnabled");
constexpr uint32_t kHealMsgIsAmbusher = KyHash::Compute("IsAmbusher");
constexpr uint32_t kHealMsgHealthReported = KyHash::Compute("PlayerStatsPlayerHealthReported");

constexpr uint32_t kHealStatStasisResist = KyHash::Compute("deltastasisresist");
constexpr uint32_t kHealStatPostKillDefense = KyHash::Compute("postkilldeltadefense");
constexpr uint32_t kHealStatRideRegen = KyHash::Compute("ridehealthregenrate");
constexpr uint32_t kHealStatDeltaHealth = KyHash::Compute("deltahealth");
constexpr uint32_t kHealStatRegenRate = KyHash::Compute("deltahealthregenrate");
constexpr uint32_t kHealStatMedicShare = KyHash::Compute("medicgrenadeshareregenrate");
constexpr uint32_t kHealStatObjectiveHeal = KyHash::Compute("healonobjectivecomplete");
constexpr uint32_t kHealStatDodgeBoost = KyHash::Compute("deltadodgebulletregenboost");

// The payload of "Health.UpdatePostProcess", posted to the own entity.
struct tPostProcess
{
    uint32_t bits = 0;
    float dt = 0.0f;
};

// The stat-modifier tunables (post-kill defence, riding regen and bullet-dodge
// boost durations) come from the design data, which the health code does not
// read yet: each counts as absent.
float HealTunable(const char* name)
{
    (void)name;
    // With 0 a dodge request starts no boost, and the kill and riding messages leave their timers
    // untouched.
    return 0.0f;
}

// Null when the component has no entity or the entity has no emitter, so callers must test the
// result.
KyParticleEmitterComponent* Emitter(KyHealthComponent& health)
{
    KyEntity* entity = health.GetEntity();
    return entity != nullptr ? entity->GetComponent<KyParticleEmitterComponent>() : nullptr;
}
}  // namespace KyHealthHealLocal

namespace HHL = KyHealthHealLocal;

// The test of the maximum comes first to keep the division from a zero divisor. Zero health also
// has a ratio of 0, so TickEffects tests separately that the entity is alive.
bool KyHealthComponent::IsLowHealth() const
{
    return m_maxHealth > 0.0f && m_health / m_maxHealth <= GetLowHealthThreshold();
}

// --- rates ---------------------------------------------------------------------------

float KyHealthComponent::GetModifierRegenRate() const
{
    // Each share is a percentage of the base rate, and the shares add up instead of compounding.
    // With a base of 10, 20 percent from the profile and 50 percent from riding, the bonus is 2 +
    // 5 = 7.
    const float r = m_regenRate;
    float bonus = m_regenRatePercent / 100.0f * r;
    if (m_ridingRegenTime > 0.0f)
        bonus += m_ridingRegenPercent / 100.0f * r;
    // A negative untracked sum counts as nothing, while a negative profile share does lower the
    // bonus.
    const float untracked = m_untrackedRegenPercent / 100.0f * r;
    return bonus + (untracked > 0.0f ? untracked : 0.0f);
}

float KyHealthComponent::GetRegenRate() const
{
    // The multiplayer percentage acts on the base and bonus together: 10 + 7 = 17 with a delta of
    // -50 gives 8.5. Players are then held to a cap as well as to zero; others have only the lower
    // bound.
    float total = m_regenRate + GetModifierRegenRate();
    if (m_multiplayerDeltaRegenRate != 0.0f)
        total += total * m_multiplayerDeltaRegenRate / 100.0f;
    if (m_isPlayer)
        return std::clamp(total, 0.0f, kMaxPlayerRegenRate);
    return std::max(total, 0.0f);
}

// The share is taken from the base rate, not from GetRegenRate, so riding, heart and dodge boosts
// do not enlarge it.
float KyHealthComponent::GetMedicShareRegenRate() const
{
    if (m_medicShareRegenPercent == 0.0f)
        return 0.0f;
    const float rate = m_medicShareRegenPercent / 100.0f * m_regenRate;
    return m_isPlayer ? std::clamp(rate, 0.0f, kMaxPlayerMedicShareRate) : rate;
}

void KyHealthComponent::TickRegen(float dt)
{
    // The negated comparisons also turn away NaN. Zero health stops here, so regeneration cannot
    // revive, and a zero base rate can end the whole tick because the medic share is a percentage
    // of it.
    if (!(m_regenRate > 0.0f) || !(m_health > 0.0f) || !(m_health < m_maxHealth))
        return;
    const float start = m_health;
    const float g = GetRegenRate();
    const bool stats = m_isPlayer && m_trackStats;
    if (g > 0.0f)
    {
        // Takes the untracked share back out, with the same floor at zero as GetModifierRegenRate
        // used to add it. Heart and dodge boosts thus stay out of the modifier figure.
        const float modifier = std::min(m_maxHealth, (GetModifierRegenRate() - std::max(0.0f, m_untrackedRegenPercent / 100.0f * m_regenRate)) * dt);
        if (stats && modifier > 0.0f)
            KyMetricsPlayerStatsMessage::ModifierRegenTriggered(GetEntityHandle(), modifier);
        // Measured around the clamp, so the report holds what was really gained: at 95 of 100 with
        // 8 due, it says 5.
        const float before = m_health;
        m_health = std::min(m_maxHealth, m_health + g * dt);
        if (stats)
            KyMetricsPlayerStatsMessage::RegenTriggered(GetEntityHandle(), m_health - before);
    }
    const float m = GetMedicShareRegenRate();
    if (m > 0.0f)
    {
        // Runs after normal regeneration and gets only the room that is left, so the two reported
        // gains never count the same health twice.
        const float before = m_health;
        m_health = std::min(m_maxHealth, m_health + m * dt);
        if (stats && m_health != before)
            KyMetricsPlayerStatsMessage::RegenMedicGrenadeTriggered(GetEntityHandle(), m_health - before);
    }
    // One change message covers both sources, which is why it starts from the health at entry.
    KyUpdateStatsMessage::HealthChange(GetEntityHandle(), GetEntityHandle(), start, m_health, m_maxHealth);
}

// --- stat modifiers --------------------------------------------------------------------

void KyHealthComponent::RecomputeMaxHealth(bool reset, bool grow)
{
    // Difficulty and stat percentages multiply each other: a base of 100 with 50 and 20 percent
    // gives 1.5 * 100 * 1.2 = 180. The 0.01 floor keeps a stat sum of -100 or lower from making
    // the maximum zero or negative.
    const float d = GetDifficultyHealthPercent(m_difficulty);
    float maximum = (1.0f + d / 100.0f) * m_baseMaxHealth * std::max(0.01f, 1.0f + m_maxHealthPercent / 100.0f);
    // Also catches NaN, so the ratio in IsLowHealth always gets a positive divisor from here.
    if (!(maximum > 0.0f))
        maximum = 1.0f;
    const float oldMaximum = m_maxHealth;
    m_maxHealth = maximum;
    // A reset refills to the new maximum and sends no change message.
    if (reset)
    {
        m_health = maximum;
        return;
    }
    // The new maximum is already stored at this point; only the health is left alone. An entity at
    // zero health must not gain any through a larger maximum.
    if (!(m_health > 0.0f) || std::fabs(maximum - oldMaximum) <= 0.000001f)
        return;
    const float old = m_health;
    // With grow, 80 of 100 becomes 100 of 120; without it, the health stays 80. A smaller maximum
    // only clips health that exceeds it.
    if (grow && maximum > oldMaximum)
        m_health += maximum - oldMaximum;
    m_health = std::min(m_health, maximum);
    KyUpdateStatsMessage::HealthChange(GetEntityHandle(), GetEntityHandle(), old, m_health, m_maxHealth);
}

void KyHealthComponent::SetDifficulty(int32_t index)
{
    if (index == m_difficulty)
        return;
    m_difficulty = index;
    if (m_postInitialized)
    {
        // Until the first UpdatePostProcess, a living entity is refilled to its new maximum.
        // Afterwards, or when dead, it keeps its current health, clipped if needed, so changing
        // the difficulty does not heal in mid-play.
        if (m_postProcessed || IsDead())
            RecomputeMaxHealth(false, false);
        else
            RecomputeMaxHealth(true, false);
    }
    m_chunkArmor.UpdateDecayRate(m_maxHealth);
}

// Keeps running sums: removal adds the negated value, so a modifier must be removed with the same
// value it was applied with. False means that nothing was changed.
bool KyHealthComponent::ApplyStatModifier(const KyStatModifier& modifier, bool apply, bool tracked)
{
    if (m_disableStatModifiers)
        return false;
    const float value = apply ? modifier.GetFloat() : -modifier.GetFloat();
    // An infinity or NaN would stay in the sum for good, since no later removal could cancel it.
    if (!std::isfinite(value))
        return false;
    const uint32_t stat = modifier.stat;
    if (!tracked)
    {
        // The boosts' own regen share, kept apart from the profile's.
        if (stat != HHL::kHealStatRegenRate)
            return false;
        m_untrackedRegenPercent += value;
        return true;
    }
    if (stat == HHL::kHealStatStasisResist)
        m_damageReductionPercent += value;
    else if (stat == HHL::kHealStatPostKillDefense)
    {
        m_postKillDefensePercent += value;
        NotifyModUpdated(m_postKillDefensePercent != 0.0f, 0.0f, "postKillDefenseModUpdated");
    }
    else if (stat == HHL::kHealStatRideRegen)
    {
        m_ridingRegenPercent += value;
        NotifyModUpdated(m_ridingRegenPercent > 0.0f, 0.0f, "ridingRegenModUpdated");
    }
    else if (stat == HHL::kHealStatDeltaHealth)
    {
        m_maxHealthPercent += value;
        // Before initialisation only the percentage is stored. Afterwards the gain in the maximum
        // is also given as health, and the armour's decay rate has to follow the new maximum.
        if (m_postInitialized)
        {
            RecomputeMaxHealth(false, true);
            m_chunkArmor.UpdateDecayRate(m_maxHealth);
        }
    }
    else if (stat == HHL::kHealStatRegenRate)
        m_regenRatePercent += value;
    else if (stat == HHL::kHealStatMedicShare)
        m_medicShareRegenPercent += value;
    else if (stat == HHL::kHealStatObjectiveHeal)
        m_objectiveHealPercent += value;
    else if (stat == HHL::kHealStatDodgeBoost)
    {
        m_dodgeRegenBoost += value;
        NotifyModUpdated(m_dodgeRegenBoost > 0.0f, 0.0f, "DodgeBulletRegenModUpdated");
    }
    else
        return false;
    return true;
}

// Does nothing for non-players, or when no player index or entity manager is found. The fraction
// is 1 when a timer has just been filled and 0 when only the modifier sum changed.
void KyHealthComponent::NotifyModUpdated(bool active, float fraction, const char* message)
{
    if (!m_isPlayer)
        return;
    const int32_t player = KyGameEntityUtils::GetPlayerIndex(GetEntityHandle());
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (player < 0 || entities == nullptr)
        return;
    // The record the movement stats send for theirs, which the HUD reads.
    KyConditionalStateModifierUpdateData update{fraction, player, active};
    KyEntityMessage notice(KyHash::Compute(message));
    // The argument points at a local, so subscribers must not keep the pointer after the send
    // returns.
    notice.SetArgument<KyConditionalStateModifierUpdateData*>(&update);
    entities->SendMsgToSubscribers(notice);
}

// --- impact tint --------------------------------------------------------------------------

void KyHealthComponent::SendTint(bool apply)
{
    // Adding and removing both send the current m_tintApplied, multiply in slots 0 to 2 and add in
    // 3 to 5. Callers must therefore remove the old tint before they write new values, or the
    // removal would carry values that were never added.
    KyColorTransform colour;
    for (int i = 0; i < 3; ++i)
    {
        colour.m_multiply[i] = m_tintApplied[i];
        colour.m_add[i] = m_tintApplied[3 + i];
    }
    const KyEntityHandle self = GetEntityHandle();
    if (apply)
        KyGraphicMessage::AddColorAdjustment(self, self, colour);
    else
        KyGraphicMessage::RemoveColorAdjustment(self, self, colour);
}

void KyHealthComponent::RequestImpactTint(const KyImpactTint& tint)
{
    if (m_tintActive)
        SendTint(false);
    // A zero, negative or non-finite duration serves as a cancel: the tint goes back to neutral,
    // which is multiply 1 and add 0.
    if (!(tint.duration > 0.0f) || !std::isfinite(tint.duration))
    {
        m_tintActive = false;
        m_tintFade = m_tintRate = 0.0f;
        std::fill(m_tintApplied, m_tintApplied + 3, 1.0f);
        std::fill(m_tintApplied + 3, m_tintApplied + 6, 0.0f);
        return;
    }
    const uint8_t mul[3] = {tint.mulred, tint.mulgreen, tint.mulblue};
    const int16_t add[3] = {tint.addred, tint.addgreen, tint.addblue};
    for (int i = 0; i < 3; ++i)
    {
        // Byte factors map to 0 to 1 and signed offsets to -1 to 1, so an offset of -255 becomes
        // -1 and anything lower is clamped there.
        m_tintMultiply[i] = std::clamp(mul[i] / 255.0f, 0.0f, 1.0f);
        m_tintAdd[i] = std::clamp(add[i] / 255.0f, -1.0f, 1.0f);
        m_tintApplied[i] = m_tintMultiply[i];
        m_tintApplied[3 + i] = m_tintAdd[i];
    }
    m_tintActive = true;
    // The fade may start above 1, and the tint stays at full strength until it drops below. A
    // decay of 50 and a duration of 4 give a fade of 2 at 0.5 per second: two seconds full, then
    // two fading. A decay of 0 starts at 1000, so only the last thousandth of the time fades.
    m_tintFade = tint.decay == 0 ? 1000.0f : 100.0f / float(tint.decay);
    m_tintRate = m_tintFade / tint.duration;
    if (m_tintRate > 0.0f)
        SendTint(true);
}

// --- per frame --------------------------------------------------------------------------------

bool KyHealthComponent::EffectsMayNotify() const
{
    // Covers each condition under which TickEffects can send a tint or raise a bit. A new bit
    // there needs its condition here as well.
    return m_tintActive || m_isPlayer || m_regenRate > 0.0f || m_applyVisualDamageOnly || m_ridingRegenTime > 0.0f ||
           m_postKillDefenseTime > 0.0f || m_hasLowHealthEffect || m_lowHealthSoundEnabled || m_heartPickup ||
           m_heartRegenTime > 0.0f || m_dodgeRegenRequest || m_dodgeRegenTime > 0.0f || m_objectiveHealTime > 0.0f;
}

void KyHealthComponent::TickEffects(float dt)
{
    if (m_tintActive && m_tintRate > 0.0f && dt > 0.0f)
    {
        m_tintFade -= m_tintRate * dt;
        // At 1 or above the tint already sent is still right, so nothing is resent until the fade
        // begins.
        if (m_tintFade < 1.0f)
        {
            // Must precede the new values, because SendTint removes whatever m_tintApplied holds
            // now.
            SendTint(false);
            if (m_tintFade <= 0.0f)
            {
                m_tintActive = false;
                m_tintFade = m_tintRate = 0.0f;
                std::fill(m_tintApplied, m_tintApplied + 3, 1.0f);
                std::fill(m_tintApplied + 3, m_tintApplied + 6, 0.0f);
            }
            else
            {
                for (int i = 0; i < 3; ++i)
                {
                    // Blends towards neutral: at a fade of 0.5, a multiply of 0.4 becomes 0.7 and
                    // an add of 0.2 becomes 0.1.
                    m_tintApplied[i] = 1.0f + (m_tintMultiply[i] - 1.0f) * m_tintFade;
                    m_tintApplied[3 + i] = m_tintAdd[i] * m_tintFade;
                }
                SendTint(true);
            }
        }
    }
    if (m_hasChunkArmor)
        m_chunkArmor.Tick(dt, m_maxHealth);
    uint32_t bits = 0;
    if (m_isPlayer)
        bits |= kPostReportHealth;
    if (m_regenRate > 0.0f)
        bits |= kPostRegen;
    if (m_applyVisualDamageOnly)
        bits |= kPostOffScreen;
    if (m_ridingRegenTime > 0.0f)
        bits |= kPostRidingRegen;
    if (m_postKillDefenseTime > 0.0f)
        bits |= kPostKillDefenseTimer;
    const bool low = IsLowHealth();
    // At zero health the effect is neither added nor removed; it stays as it was until the entity
    // has health again.
    if (m_hasLowHealthEffect && m_health > 0.0f)
    {
        if (low && m_lowHealthEffectObject == nullptr)
            bits |= kPostAddLowHealth;
        else if (!low && m_lowHealthEffectObject != nullptr)
            bits |= kPostRemoveLowHealth;
    }
    if (m_lowHealthSoundEnabled)
    {
        // Counts time since the last sound, even at zero health.
        m_lowHealthSoundTimer += dt;
        if (m_health > 0.0f)
        {
            if (!m_lowHealthLatched && low)
            {
                // Sounds once per drop into low health, at least half a second after the last one.
                // The latch is set even when the sound is held back, so a drop that comes too soon
                // stays silent until health has recovered and fallen again.
                if (m_lowHealthSoundTimer >= 0.5f)
                {
                    bits |= kPostLowHealthSound;
                    m_lowHealthSoundTimer = 0.0f;
                }
                m_lowHealthLatched = true;
            }
            else if (m_lowHealthLatched && !low)
                m_lowHealthLatched = false;
        }
    }
    // A pickup during a running boost only refills the time, so the regen share is not added
    // twice. Without a running boost it raises the start bit, and UpdatePostProcess fills the
    // timer.
    if (!m_heartPickup)
    {
        if (m_heartRegenTime > 0.0f)
        {
            m_heartRegenTime -= dt;
            if (m_heartRegenTime <= 0.0f)
                bits |= kPostHeartBoostEnd;
        }
    }
    else if (m_heartRegenTime > 0.0f)
        m_heartRegenTime = m_heartRegenBoostTime;
    else
        bits |= kPostHeartBoostStart;
    m_heartPickup = false;
    // A new request takes the place of the countdown for this frame, and the flag is cleared so
    // that one request is served once.
    if (m_dodgeRegenRequest)
    {
        bits |= kPostDodgeBoostStart;
        m_dodgeRegenRequest = false;
    }
    else if (m_dodgeRegenTime > 0.0f)
        bits |= kPostDodgeBoostTimer;
    // The add bit repeats each frame until UpdatePostProcess sets m_objectiveParticle, and the
    // removal bit comes in the frame the time runs out.
    if (m_objectiveHealTime > 0.0f)
    {
        m_objectiveHealTime -= dt;
        if (m_objectiveHealTime <= 0.0f)
            bits |= kPostObjectiveParticleRemove;
        else if (!m_objectiveParticle)
            bits |= kPostObjectiveParticleAdd;
    }
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (bits == 0 || entities == nullptr || GetEntity() == nullptr)
        return;
    HHL::tPostProcess post{bits, dt};
    KyEntityMessage message(HHL::kHealMsgPostProcess);
    // The bits travel in the argument and the frame time in the result slot; the handler must read
    // them from the same places.
    message.SetArgument(post.bits);
    message.SetResult(post.dt);
    entities->PostMsg(GetEntityHandle(), message);
}

void KyHealthComponent::UpdatePostProcess(uint32_t bits, float dt)
{
    KyParticleEmitterComponent* emitter = HHL::Emitter(*this);
    auto* lowEffect = static_cast<KyParticleEffect*>(m_lowHealthEffectObject);
    // Without an emitter the pointer stays null, so TickEffects asks again in the next frame.
    if ((bits & kPostAddLowHealth) != 0 && lowEffect == nullptr && emitter != nullptr)
        m_lowHealthEffectObject = emitter->AddEffect(m_lowHealthEffect.CStr(), "KyHealthComponent::AddLowHealthEffect");
    if ((bits & kPostRemoveLowHealth) != 0 && lowEffect != nullptr)
    {
        if (emitter != nullptr)
            emitter->RemoveEffect(lowEffect);
        // Cleared even when the emitter is gone, otherwise the effect could not be added again.
        m_lowHealthEffectObject = nullptr;
    }
    if ((bits & kPostLowHealthSound) != 0)
        KySoundMessage::PlayLowHealthSound(GetEntityHandle(), GetEntityHandle());
    // Shared by the heart and dodge boosts. Both go in as untracked, where ApplyStatModifier
    // accepts only the regen rate.
    KyStatModifier boost;
    boost.stat = HHL::kHealStatRegenRate;
    if ((bits & kPostHeartBoostStart) != 0)
    {
        boost.SetFloat(m_heartRegenPercent);
        ApplyStatModifier(boost, true, false);
        m_heartRegenTime = m_heartRegenBoostTime;
        // Remembers the percentage really applied, so the end of the boost takes off the same
        // amount even if m_heartRegenPercent has changed meanwhile.
        m_heartRegenApplied = m_heartRegenPercent;
    }
    if ((bits & kPostHeartBoostEnd) != 0)
    {
        boost.SetFloat(m_heartRegenApplied);
        ApplyStatModifier(boost, false, false);
        m_heartRegenApplied = 0.0f;
    }
    const float dodgeTime = HHL::HealTunable("dodgebulletregentime");
    if ((bits & kPostDodgeBoostStart) != 0)
    {
        // A request during a running boost renews the time without adding the share again.
        if (m_dodgeRegenTime > 0.0f)
            m_dodgeRegenTime = dodgeTime;
        else if (dodgeTime > 0.0f)
        {
            boost.SetFloat(m_dodgeRegenBoost);
            ApplyStatModifier(boost, true, false);
            m_dodgeRegenTime = dodgeTime;
        }
    }
    if ((bits & kPostDodgeBoostTimer) != 0)
    {
        m_dodgeRegenTime -= dt;
        if (m_dodgeRegenTime <= 0.0f)
        {
            m_dodgeRegenTime = 0.0f;
            boost.SetFloat(m_dodgeRegenBoost);
            ApplyStatModifier(boost, false, false);
        }
    }
    // Counted down before TickRegen, so the frame in which the time reaches zero no longer gets
    // the riding bonus.
    if ((bits & kPostRidingRegen) != 0)
        m_ridingRegenTime = std::max(0.0f, m_ridingRegenTime - dt);
    if ((bits & kPostObjectiveParticleAdd) != 0)
        m_objectiveParticle = true;
    if ((bits & kPostObjectiveParticleRemove) != 0)
        m_objectiveParticle = false;
    // Comes after the boost changes, so a boost that starts in this frame already counts and one
    // that ends no longer does.
    if ((bits & kPostRegen) != 0)
        TickRegen(dt);
    if ((bits & kPostKillDefenseTimer) != 0)
        m_postKillDefenseTime = std::max(0.0f, m_postKillDefenseTime - dt);
    if ((bits & kPostReportHealth) != 0)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            // Built after regeneration so that it carries the new health. It is a local array of
            // frame time, health and maximum, valid only during the send.
            const float report[3] = {dt, m_health, m_maxHealth};
            KyEntityMessage stats(HHL::kHealMsgHealthReported);
            stats.SetArgument(GetEntityHandle());
            stats.SetResult(static_cast<const float*>(report));
            entities->SendMsgToSubscribers(stats);
        }
    // From now on SetDifficulty keeps the current health instead of refilling it.
    m_postProcessed = true;
}

// --- messages ----------------------------------------------------------------------------------

int32_t KyHealthComponent::HandleHealingMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // Sends a heal to the own entity, so percentage heals share the clamping, change message and
    // metrics of the plain heal case.
    const auto send = [this](uint32_t what, float amount, int32_t source) {
        KyHealInfo heal{amount, source};
        KyEntityMessage m(what);
        m.SetArgument(static_cast<const KyHealInfo*>(&heal));
        m.SetResult(source);
        SendMsgToEntity(m);
    };
    switch (id)
    {
    case HHL::kHealMsgHeal:
    {
        const KyHealInfo* heal = message.GetPointerArgument<KyHealInfo>();
        // A plain heal cannot revive, and zero, negative or non-finite amounts are refused.
        if (heal == nullptr || !(m_health > 0.0f) || !(heal->amount > 0.0f) || !std::isfinite(heal->amount))
            return 0;
        const float old = m_health;
        m_health = std::min(m_health + heal->amount, m_maxHealth);
        KyUpdateStatsMessage::HealthChange(GetEntityHandle(), GetEntityHandle(), old, m_health, m_maxHealth);
        if (m_isPlayer && m_trackStats)
        {
            // Passes both the real and the requested gain: a heal of 25 at 90 of 100 reports 10
            // and 25.
            if (heal->source == kHealLifeSteal)
                KyMetricsPlayerStatsMessage::LifestealTriggered(GetEntityHandle(), m_health - old, heal->amount);
            else if (heal->source == kHealReplenishLife)
                KyMetricsPlayerStatsMessage::ReplenishLifeTriggered(GetEntityHandle(), m_health - old, heal->amount);
        }
        return kMsgResultHandled;
    }
    case HHL::kHealMsgHealPercent:
    {
        const float percent = message.GetArgument<float>();
        if (!std::isfinite(percent))
            return kMsgResultHandled;
        const float old = m_health;
        m_health = std::min(m_health + m_maxHealth * percent / 100.0f, m_maxHealth);
        // Unlike the plain heal, this one works from zero health: 50 percent of a maximum of 200
        // gives 100, and the death mark is cleared with it.
        if (old <= 0.0f && m_health > 0.0f)
            m_dead.exchange(0);
        KyUpdateStatsMessage::HealthChange(GetEntityHandle(), GetEntityHandle(), old, m_health, m_maxHealth);
        return kMsgResultHandled;
    }
    case HHL::kHealMsgReplenishLife:
    {
        const float percent = message.GetArgument<float>();
        // Needs a living entity, while ReturnToLife below acts only at zero health.
        if (!(percent > 0.0f) || !(m_health > 0.0f))
            return kMsgResultNotHandled;
        send(HHL::kHealMsgHeal, m_maxHealth * percent / 100.0f, kHealReplenishLife);
        return kMsgResultHandled;
    }
    case HHL::kHealMsgReturnToLife:
    {
        if (m_health > 0.0f)
            return kMsgResultNotHandled;
        m_health = m_maxHealth;
        KyUpdateStatsMessage::HealthChange(GetEntityHandle(), GetEntityHandle(), 0.0f, m_maxHealth, m_maxHealth);
        return kMsgResultHandled;
    }
    case HHL::kHealMsgObjectiveComplete:
    {
        if (m_objectiveHealPercent > 0.0f && m_health > 0.0f)
        {
            send(HHL::kHealMsgHeal, m_maxHealth * m_objectiveHealPercent / 100.0f, kHealPlain);
            // Two seconds for the particle state, counted down in TickEffects; the heal itself is
            // given at once.
            m_objectiveHealTime = 2.0f;
        }
        return kMsgResultHandled;
    }
    case HHL::kHealMsgKilledEnemy:
    case HHL::kHealMsgRidingStart:
    {
        const bool kill = id == HHL::kHealMsgKilledEnemy;
        // Without a modifier in the sum there is nothing to time, so the timer and the HUD stay
        // untouched.
        if ((kill ? m_postKillDefensePercent : m_ridingRegenPercent) == 0.0f)
            return 0;
        const float time = HHL::HealTunable(kill ? "postkilldefensetime" : "ridingregentime");
        if (time == 0.0f)
            return kMsgResultNotHandled;
        if (!(time > 0.0f))
            return 0;
        (kill ? m_postKillDefenseTime : m_ridingRegenTime) = time;
        NotifyModUpdated(true, 1.0f, kill ? "postKillDefenseModUpdated" : "ridingRegenModUpdated");
        return kMsgResultHandled;
    }
    case HHL::kHealMsgRidingEnd:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Leaves 1/256 of a second instead of zero, so the riding bit is still raised once more
        // and the normal countdown brings the timer to its end.
        if (m_ridingRegenTime > 0.0f)
            m_ridingRegenTime = 0.00390625f;
        return kMsgResultHandled;
    }
    case HHL::kHealMsgKillAll:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (!(m_health > 0.0f))
            return kMsgResultHandled;
        const bool forced = message.GetArgument<bool>();
        KyEntityMessage retreat(HHL::kHealMsgBossRetreat);
        // Puts false in as the default answer; a receiver that allows retreat changes it, and it
        // is read back after the send.
        retreat.SetArgument(false);
        SendMsgToEntity(retreat);
        const bool retreatEnabled = retreat.GetArgument<bool>();
        bool ambusher = false;
        if (!retreatEnabled)
        {
            KyEntityMessage isAmbusher(HHL::kHealMsgIsAmbusher);
            ambusher = SendMsgToEntity(isAmbusher) == kMsgResultHandled;
        }
        // Bosses that can retreat and ambushers are spared unless the message forces the kill.
        if (forced || (!retreatEnabled && !ambusher))
        {
            // Health and death mark are set before the notices go out, so whoever reacts to them
            // already finds the entity dead. Setting the mark here also matters because no hit has
            // done it.
            m_health = 0.0f;
            m_dead.exchange(1);
            KyGameEntityUtils::InformDeath(GetEntityHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
            KyGameEntityUtils::SendDeathToPeers(GetEntityHandle(), KyEntityHandle(), KyHash(), 0);
        }
        return kMsgResultHandled;
    }
    case HHL::kHealMsgRemoteZero:
    {
        const KyEntity* entity = GetEntity();
        // Obeyed only if a peer owns the entity or this machine's damage settings claim or predict
        // its death; otherwise the local health stands.
        if (m_claimAuthorityOnDamage || (m_predictDamage && m_claimOnPredictedDeath) ||
            (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote))
            m_health = 0.0f;
        return kMsgResultHandled;
    }
    case HHL::kHealMsgLevelProportion:
    case HHL::kHealMsgHurtLevelEntity:
    {
        // From a peer: its request record; from this machine: the float itself.
        const KyEntity* entity = GetEntity();
        const KyRemoteRequest* request = message.GetPointerArgument<KyRemoteRequest>();
        const float fraction = request != nullptr ? request->amount : message.GetArgument<float>();
        // Only a copy owned by a peer takes the value, and NaN or a fraction outside 0 to 1 is
        // ignored. With a maximum of 200, 0.25 sets the health to 50.
        if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote && fraction >= 0.0f &&
            fraction <= 1.0f)
            m_health = m_maxHealth * fraction;
        return kMsgResultHandled;
    }
    case HHL::kHealMsgApplyStat:
    case HHL::kHealMsgApplyStatNotTracked:
    {
        const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>();
        if (modifier == nullptr)
            return kMsgResultNotHandled;
        // The result slot carries the apply or remove flag on the way in, and the message id
        // decides whether the modifier counts as tracked.
        return ApplyStatModifier(*modifier, message.GetResult<bool>(), id == HHL::kHealMsgApplyStat)
                   ? kMsgResultHandled
                   : kMsgResultNotHandled;
    }
    case HHL::kHealMsgImpactTint:
    {
        if (const KyImpactTint* tint = message.GetPointerArgument<KyImpactTint>())
            RequestImpactTint(*tint);
        return kMsgResultHandled;
    }
    case HHL::kHealMsgPostProcess:
    {
        UpdatePostProcess(message.GetArgument<uint32_t>(), message.GetResult<float>());
        return kMsgResultHandled;
    }
    default:
        return -1;
    }
}
