#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

namespace KyDamageMessage
{
struct tApplyDamageInfo;
struct tApplyStatusForDeflectHit;
}
struct KyImpactTint;
struct KyStatModifier;

// The first value of "Heal": the amount and its source (a
// KyHealthComponent::eKyHealingSourceType).
struct KyHealInfo
{
    float amount = 0.0f;
    int32_t source = 0;
};

// Chunk armour: a burst of damage within a short time is partly blocked,
// more the larger the burst is as a share of the maximum health.
struct KyChunkArmor
{
    float minHealth = -1.0f;  // fractions of the maximum (XML percents / 100)
    float maxHealth = 0.0f;
    float minArmor = -1.0f;
    float maxArmor = 0.0f;
    float time = 0.0f;
    float timeToMaintain = 0.0f;
    float frameDamage = 0.0f;
    float accumulated = 0.0f;
    float decayRate = 0.0f;
    float maintainTimer = 0.0f;

    bool IsSet() const
    {
        return minHealth >= 0.0f && maxHealth > 0.0f && minArmor >= 0.0f && maxArmor > 0.0f && time > 0.0f;
    }
    void UpdateDecayRate(float maximum) { decayRate = IsSet() ? maxHealth * maximum / time : 0.0f; }
    // The share of a hit that armour blocks when `total` damage has come
    // within the window: 0 below min health, max armour from max health on.
    float GetBlockFraction(float total, float maximum) const;
    void Tick(float dt, float maximum);
};

// The hit points of every living thing: players, enemies, props and level
// objects ("health" in entity templates). It takes the damage that reaches its
// entity as "DamageApplyDamage" on the machine that holds authority over the
// entity, shows damage numbers and gore, pays life steal back and reports the
// death; it answers the game's health questions and carries its health to the
// peers in its snapshot. It heals and regenerates, takes the health stat
// modifiers, shows the low-health effect and the impact tint
// (KyHealthComponent_heal.cpp).

// A byte flag read and written with sequentially consistent atomics (the
// compiler's builtins, so this widely included header stays light).
class KyHealthFlag
{
public:
    uint8_t load() const { return __atomic_load_n(&m_value, __ATOMIC_SEQ_CST); }
    uint8_t exchange(uint8_t value) { return __atomic_exchange_n(&m_value, value, __ATOMIC_SEQ_CST); }

private:
    uint8_t m_value = 0;
};

class KyHealthComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "health";
    // The lowest health a predicting peer without a claim leaves a target at.
    static constexpr float kPredictedFloor = 0.015625f;
    static constexpr int32_t kMaxAttackers = 4;
    static constexpr float kDamageNumberMergeTime = 0.8f;

    enum eKyHealingSourceType : int32_t
    {
        kHealPlain = 0,
        kHealLifeSteal = 1,
        kHealReplenishLife = 2,
    };
    enum eRestrictAttacker : uint8_t
    {
        kRestrictNone = 0,
        kRestrictPlayer = 1,
        kRestrictEnemy = 2,
    };
    enum eNumberSlot : int32_t
    {
        kShieldSlot = 0,
        kHitSlot = 1,
    };

    explicit KyHealthComponent(int32_t priority = 0);
    ~KyHealthComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // The timers, on any thread; a tick that may fade the impact tint (a
    // message to the graphic) or post its after-effects is left to the game
    // thread.
    void Tick(float dt) override;
    bool TicksOnAnyThread() const override { return true; }
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    // Does nothing on "PostTick".
    bool ReceivesPostTick() const override { return false; }
    // Takes the life questions ("HealthIsAlive", "HealthIsAliveAimTarget")
    // for itself alone: every hit query, aim assist and AI asks them of each
    // target, many times a frame, and no other component of the entity
    // answers them (the damage receiver that passes them on takes them back
    // as it starts).
    void Initialize() override;
    void PostInitialize() override;

    // Gives the entity's life questions back to all its components, as a
    // receiver that passes them on to another entity does when it starts.
    static void ReleaseLifeQuestions(KyEntity& entity);
    // The answers to "HealthIsAlive" and "HealthIsAliveAimTarget".
    bool AnswersAlive() const { return m_health > 0.0f; }
    bool AnswersAliveAimTarget() const { return m_aimTarget && m_health > 0.0f; }
    // Mode 1 writes only a change of at least 1/64 of the maximum.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    float GetHealth() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    float GetBaseMaxHealth() const { return m_baseMaxHealth; }
    float GetMaxHealthMin() const { return m_maxHealthMin; }
    // Sends "UpdateStatsHealthChange" when the value changes.
    void SetHealth(float health);
    // A maximum that is not positive becomes 1.
    void SetMaxHealth(float maximum, bool alsoHealth);
    // The health and base maximum a created enemy is given.
    void SetCreationHealth(float health, float baseMaximum);
    bool HasCreationHealth() const { return m_explicitHealth; }
    void SetPlayer(bool player) { m_isPlayer = player; }
    bool IsPlayer() const { return m_isPlayer; }
    bool IsDead() const { return m_dead.load() != 0; }
    void SetLowHealthSoundEnabled(bool enabled) { m_lowHealthSoundEnabled = enabled; }
    void SetInformHurtWhenDead(bool inform) { m_informHurtWhenDead.exchange(inform ? 1 : 0); }
    void SetOffScreen(bool offScreen) { m_offScreen.exchange(offScreen ? 1 : 0); }
    int32_t GetAttackerCount() const { return m_attackerCount; }
    const KyEntityHandle& GetAttacker(int32_t index) const { return m_attackers[index]; }
    float GetInvincibilityTime() const { return m_invincibilityTime; }
    int32_t GetAuthorityState() const { return m_authorityState; }
    const KyChunkArmor& GetChunkArmor() const { return m_chunkArmor; }
    const KyStringFixed<64>& GetLifeform() const { return m_lifeform; }
    // True when a death reported by a peer may be taken here.
    bool AcceptsRemoteDeath(bool force) const;

    // --- healing, regeneration and health effects (KyHealthComponent_heal.cpp)
    // Bits of "Health.UpdatePostProcess".
    enum ePostProcessBit : uint32_t
    {
        kPostReportHealth = 1u << 0,
        kPostRegen = 1u << 1,
        kPostOffScreen = 1u << 2,
        kPostAddLowHealth = 1u << 3,
        kPostRemoveLowHealth = 1u << 4,
        kPostLowHealthSound = 1u << 5,
        kPostHeartBoostStart = 1u << 6,
        kPostHeartBoostEnd = 1u << 7,
        kPostDodgeBoostStart = 1u << 8,
        kPostDodgeBoostTimer = 1u << 9,
        kPostRidingRegen = 1u << 10,
        kPostObjectiveParticleAdd = 1u << 11,
        kPostObjectiveParticleRemove = 1u << 12,
        kPostKillDefenseTimer = 1u << 13,
    };
    // Players regenerate at most this much per second, and medic share adds at most this.
    static constexpr float kMaxPlayerRegenRate = 0.84f;
    static constexpr float kMaxPlayerMedicShareRate = 0.32f;
    // At or below the global threshold (a fraction of the maximum).
    bool IsLowHealth() const;
    float GetRegenRate() const;
    float GetModifierRegenRate() const;
    float GetMedicShareRegenRate() const;
    void TickRegen(float dt);
    bool ApplyStatModifier(const KyStatModifier& modifier, bool apply, bool tracked);
    void RecomputeMaxHealth(bool reset, bool grow);
    void SetDifficulty(int32_t index);
    void RequestImpactTint(const KyImpactTint& tint);
    void UpdatePostProcess(uint32_t bits, float dt);
    // The impact tint's fade (1 or more: full) and the colour now applied.
    float GetTintFade() const { return m_tintFade; }
    const float* GetTintMultiply() const { return m_tintMultiply; }
    bool IsTintActive() const { return m_tintActive; }

    // Applies a hit here; whether damage was taken.
    bool ApplyDamage(const KyDamageMessage::tApplyDamageInfo& info);
    // A peer without authority shows the hit without changing health.
    void PredictDamage(const KyDamageMessage::tApplyDamageInfo& info);

    // Shared by every health component: the threshold lives in the game
    // services, which the game manager fills when the settings load; the
    // damage-number multipliers are the armory utilities'.
    static void SetLowHealthThreshold(float fraction);
    static float GetLowHealthThreshold();
    static void SetDifficultyHealthPercent(int32_t index, float percent);
    // 0 for an index outside 0..2.
    static float GetDifficultyHealthPercent(int32_t index);

private:
    // A damage number being merged into; its age is kept apart (m_numberAges).
    struct tNumberSlot
    {
        float total = 0.0f;
        uint16_t id = 0;
    };

    int32_t HandleApplyDamageMessage(const KyDamageMessage::tApplyDamageInfo& info);
    int32_t HandleApplyDamageFromRemotePeer(const KyDamageMessage::tApplyDamageInfo& info);
    int32_t HandleStatusForDeflectHit(KyEntityMessage& message, bool fromRemote);
    int32_t HandleSetProperty(KyEntityMessage& message);
    int32_t HandleGetProperty(KyEntityMessage& message);
    bool PassesGates(const KyDamageMessage::tApplyDamageInfo& info);
    bool IsDeflected(int32_t sourceType);
    bool IsRestrictedAttacker(const KyDamageMessage::tApplyDamageInfo& info) const;
    bool ShowsNumbers(const KyDamageMessage::tApplyDamageInfo& info) const;
    float ReduceByDefence(float damage) const;
    void ApplyLifeSteal(const KyDamageMessage::tApplyDamageInfo& info) const;
    float ApplyChunkArmor(float amount);
    void InformHurt(const KyDamageMessage::tApplyDamageInfo& info, bool withStatus);
    void ApplyStatus(const KyDamageMessage::tApplyDamageInfo& info);
    void AddDamageNumber(float amount, const Math::KyVector2& point, int32_t slot, bool critical);
    uint16_t SpawnDamageNumber(float amount, const Math::KyVector2& point, int32_t slot, bool critical);
    void TriggerGore(int32_t goreEvent, uint8_t types, float amount, const Math::KyVector2& direction);
    // One type's gore item for this lifeform: its particles at the entity
    // (attached when flagged) and its decals on the item's rectangle around
    // the entity ("CreateDecal" with gore set).
    void SpawnGoreParticle(int32_t type, float amount, const Math::KyVector2& direction);
    void RecordAttacker(const KyEntityHandle& attacker);
    void Die(const KyDamageMessage::tApplyDamageInfo& hit);
    void RequestAuthority();
    // The healing messages; -1 for any other message.
    int32_t HandleHealingMessage(KyEntityMessage& message);
    // Tick's effect steps: the tint, the post-process bits.
    void TickEffects(float dt);
    // Whether TickEffects may send or post anything this tick: every source
    // of its tint and its bits.
    bool EffectsMayNotify() const;
    void SendTint(bool apply);
    void NotifyModUpdated(bool active, float fraction, const char* message);
    // Enters this health as its entity's life answerer (KyHealthUtils), or
    // takes it out.
    void EnterLifeAnswerer(const KyEntity& entity);
    void LeaveLifeAnswerer();
    // Notes which of the settings the effect step asks of every tick are set
    // (after the settings are read or copied).
    void NoteEffectSettings();

    // --- What the Tick and its effect step read of every health every frame,
    // and the life questions' answers: together right after the base, so that
    // a health with no effect running reads these 64 bytes and nothing else of
    // its component (the static_assert in KyHealthComponent.cpp holds it: a
    // field read every frame goes here, anything else below). The timers are
    // zero while their effect does not run.
    float m_health = 1.0f;
    float m_maxHealth = 1.0f;
    float m_authorityCooldown = 0.0f;
    float m_invincibilityRequest = -1.0f;
    float m_invincibilityTime = 0.0f;
    float m_regenRate = 0.0f;
    float m_ridingRegenTime = 0.0f;
    float m_postKillDefenseTime = 0.0f;
    float m_heartRegenTime = 0.0f;
    float m_dodgeRegenTime = 0.0f;
    float m_objectiveHealTime = 0.0f;
    // The ages of the damage numbers of m_numberSlots.
    float m_numberAges[2] = {0.0f, 0.0f};
    bool m_isPlayer = false;
    bool m_aimTarget = true;
    bool m_applyVisualDamageOnly = false;
    bool m_lowHealthSoundEnabled = false;
    bool m_heartPickup = false;
    bool m_dodgeRegenRequest = false;
    // Impact tint: fade 1 or more is full, 0 ends it.
    bool m_tintActive = false;
    // m_chunkArmor.IsSet() and a low-health effect named.
    bool m_hasChunkArmor = false;
    bool m_hasLowHealthEffect = false;
    // --- The rest.

    float m_maxHealthMin = 1.0f;
    float m_baseMaxHealth = 1.0f;
    float m_lastSyncedHealth = -1.0f;
    int32_t m_authorityState = 0;
    bool m_postInitialized = false;
    bool m_explicitHealth = false;
    bool m_trackStats = false;
    bool m_displayCriticalHit = false;
    bool m_disableStatModifiers = false;
    bool m_isProp = false;
    float m_heartRegenPercent = 0.0f;
    float m_heartRegenBoostTime = 0.0f;
    float m_damageReductionPercent = 0.0f;
    float m_maxHealthPercent = 0.0f;
    bool m_applyPaletteToLowHealthEffect = false;
    bool m_enableDamageNumbers = true;
    bool m_claimAuthorityOnDamage = false;
    KyStringFixed<64> m_lowHealthEffect;
    KyStringFixed<64> m_lifeform;
    uint8_t m_lastGoreTypes = 0;
    Math::KyVector2 m_lastHitOffset;
    float m_postKillDefensePercent = 0.0f;
    int32_t m_restrictToType = 0;
    tNumberSlot m_numberSlots[2];
    KyChunkArmor m_chunkArmor;
    bool m_predictDamage = false;
    bool m_claimOnPredictedDeath = false;
    KyHealthFlag m_noDamagePromptActive;
    KyHealthFlag m_noDamageInitialDrop;
    bool m_duvevVisibleDamageMult = false;
    uint8_t m_restrictDamageOnlyFromPlayer = kRestrictNone;
    KyHealthFlag m_offScreen;
    KyHealthFlag m_informHurtWhenDead;
    KyHealthFlag m_dead;
    int32_t m_lifeSlot = 0;  // the entity slot it answers for (0: none)
    int32_t m_attackerCount = 0;
    KyEntityHandle m_attackers[kMaxAttackers];
    // Healing and regeneration.
    float m_regenRatePercent = 0.0f;
    float m_untrackedRegenPercent = 0.0f;
    float m_multiplayerDeltaRegenRate = 0.0f;
    float m_medicShareRegenPercent = 0.0f;
    float m_ridingRegenPercent = 0.0f;
    float m_objectiveHealPercent = 0.0f;
    float m_dodgeRegenBoost = 0.0f;
    float m_heartRegenApplied = 0.0f;
    int32_t m_difficulty = 1;
    bool m_postProcessed = false;
    void* m_lowHealthEffectObject = nullptr;  // the emitter's effect, not owned
    bool m_objectiveParticle = false;
    float m_lowHealthSoundTimer = 0.0f;
    bool m_lowHealthLatched = false;
    // The impact tint's fade and rate (m_tintActive above).
    float m_tintFade = 0.0f;
    float m_tintRate = 0.0f;
    float m_tintMultiply[3] = {1.0f, 1.0f, 1.0f};
    float m_tintAdd[3] = {0.0f, 0.0f, 0.0f};
    float m_tintApplied[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
};
