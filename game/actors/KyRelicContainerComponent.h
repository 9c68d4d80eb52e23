#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/media/KySoundTypes.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyActiveAbility.h"
#include "game/profile/KyInventoryItem.h"

struct KyRelicData;
struct KyRelicAbilityMelee;
class KyParticleEffect;

// The juice settings of a player's relic ability ("mutationactivation").
struct KyMutationActivationSettings
{
    float juiceRequired = 0.0f;
    float juiceRegen = 0.0f;
    float drainRateOnTrigger = 0.0f;
    int32_t stashCapacity = 0;
    float activateCooldown = 0.0f;
    float nonPrimaryPercent = 0.0f;
    KyStringFixed<64> juiceDrainEffect;
};

// The player's equipped relic ("reliccontainer"): juice flows in by
// regeneration and pickups, is stored as charges (at most 9) and is spent
// when the player triggers the relic's active ability; the relic's passive
// buff is applied while it is equipped. The charges and the recharge go to the
// HUD every "PostTick", and activations and deactivations are replayed on the
// other peers through component network events.
class KyRelicContainerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "reliccontainer";
    static constexpr int32_t kMaxCapacity = 9;
    static constexpr float kMinPickup = 0.125f;
    static constexpr uint8_t kEventActivate = 1;
    static constexpr uint8_t kEventDeactivate = 2;

    // The activation request of a frame; it only ever rises within a frame.
    enum eRequest : int32_t
    {
        kRequestNone = 0,
        kRequestHeld = 1,
        kRequestActivate = 2,
        kRequestDeactivate = 3,
        kRequestDeactivateAtOnce = 4,
    };

    explicit KyRelicContainerComponent(int32_t priority = 0);
    ~KyRelicContainerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    void SetRelic(uint32_t relicId, uint32_t level);
    // Builds the relic named by the stored id and level from the relic
    // library; a relic already built is rebuilt only when its id or its
    // level changed.
    void InitRelic();
    void ClearRelic();
    bool ActivateAbility(uint32_t value);
    void DeActivateAbility(bool atOnce);
    // False when a charge became ready.
    bool UpdateJuice(float dt);
    void UpdateAbility(float dt);
    void UpdateFrame(float dt);
    void ReplayRemoteEvents();
    // Copies the gun the player's profile has equipped; the current gun
    // stays as it is when the player or the profile cannot say.
    void RefreshCurrentGun();
    // The owner's answer to "QueryUserIndex"; -1 when it has none.
    int32_t QueryOwnerUserIndex();
    const KyInventoryItem& GetCurrentGun() const { return m_currentGun; }

    // --- the economy ------------------------------------------------------------
    int32_t GetCapacity() const { return m_capacity; }
    float GetJuice() const { return m_juice; }
    void SetJuice(float juice) { m_juice = juice; }
    float GetMaxJuice() const { return m_maxJuice; }
    float GetJuicePerCharge() const { return m_juicePerCharge; }
    float GetRegenRate() const { return m_regenRate; }
    float GetJuiceGainedThisTick() const { return m_juiceGained; }
    int32_t GetChargesReady() const;
    float GetRechargeFraction() const;
    bool HasJuiceToActivate() const;
    bool IsActive() const { return m_active; }
    int32_t GetRequest() const { return m_request; }
    float GetTimeLeft() const { return m_timeLeft; }
    uint32_t GetRelicId() const { return m_relicId; }
    uint32_t GetRelicLevel() const { return m_relicLevel; }
    const KyRelicData* GetRelicData() const { return m_relic; }
    const KyMutationActivationSettings& GetSettings() const { return m_settings; }
    // The ability type of the built relic; -1 without one.
    int32_t GetAbilityType() const;

    // --- the abilities ----------------------------------------------------------
    // A relic that another player's ability shares with this one: entries may
    // repeat; the strongest level of each relic counts.
    struct SharedRelic
    {
        uint32_t relicId = 0xFFFFFFFFu;
        uint32_t level = 1;
    };
    void HandleShareAbilityBuffMessage(uint32_t level, uint32_t relicId);
    void HandleStopShareAbilityBuffMessage(uint32_t level, uint32_t relicId);
    // Merges the activation buffs of the shared relics into one set of stats.
    void RebuildSharedAbilityBuff();
    // Adds a stat to a merged list: a new stat is appended; of two values of
    // a float or integer stat the stronger stays (the larger, or the smaller
    // when both are negative); a stat of another kind keeps its first value.
    static void MergeSharedStat(std::vector<KyStatModifier>& merged, const KyStatModifier& stat);
    const std::vector<SharedRelic>& GetSharedRelics() const { return m_sharedRelics; }
    const std::vector<KyStatModifier>& GetSharedAbilityBuff() const { return m_sharedBuff; }
    const std::vector<KyEntityHandle>& GetShareTargets() const { return m_shareTargets; }
    float GetBurstBonus() const { return m_burstBonus; }
    bool IsMeleeSweepRunning() const { return m_meleeRunning; }
    KyParticleEffect* GetAbilityParticle() const { return m_abilityParticle; }
    KyParticleEffect* GetDrainParticle() const { return m_drainParticle; }
    float GetParticleRemovalTimer() const { return m_particleRemovalTimer; }
    const KySoundPlayHandle& GetAbilitySound() const { return m_abilitySound; }
    const KyEntityHandle& GetSpawnAssistLink() const { return m_spawnAssistLink; }
    const KyMovieClipHandle& GetGraphic() const { return m_graphic; }

private:
    void RecomputeEconomy();
    bool CanTakeJuice() const;
    bool IsOwnerAlive() const;
    bool AskOwner(const char* name) const;
    void RaiseRequest(int32_t request);
    void HandleTrigger(uint32_t grenade, bool start, bool held);
    void AcquireJuice(float amount, int32_t collectorNetworkId);
    int32_t HandleStatModifier(const KyStatModifier* modifier, bool apply);
    void ApplyBuffGroup(bool passive, bool on);
    void SendEvent(uint8_t code, uint32_t value);
    // The type's activation step; false when the ability cannot start.
    bool ActivateAbilityType(uint32_t value);
    bool RequestOwnerAction(const char* message);
    void Dismount();
    void SetAbilityCollision(bool enabled);
    void SpawnAssist(uint32_t seed);
    // Switches the hands between the profile's equipped gun and its second
    // gun; nothing without a second gun.
    void SwapWeapon();
    void StartAbilityEffects();
    void UpdateActiveAbility(float dt);
    void AddGroundEffects();
    void UpdateMeleeSweep(float dt);
    void EndBurst();
    void EndMeleeSweep();
    void StopAbilitySound();
    // The relic's graphic clip: made when the relic is built (hidden), shown
    // from its first frame while the ability runs above ground.
    void ReplaceGraphic(const KyStringFixed<64>& name);
    void ShowGraphic();
    void HideGraphic();
    void UpdateGraphicUnderground();
    void RemoveAbilityParticle();
    void UpdateJuiceDrainEffect();
    void ApplyPassiveLevelModifiers(bool apply);
    int32_t HandleRidingEnemyStart();
    void ApplyHeadlandStatus();
    int32_t HandleShareTrigger(KyEntityMessage& message);
    void ApplySharedBuff(bool on, const char* caller);
    // Takes the shared buff off, rebuilds it and puts it back; nothing
    // without shared relics.
    void RefreshSharedAbilityBuff(const char* caller);
    // The buff group of a relic level: level 1 the first group, the last
    // group for every level beyond the relic's tiers; null without groups.
    static const std::vector<KyStringFixed<64>>* GetBuffGroupForLevel(
        const std::vector<std::vector<KyStringFixed<64>>>& groups, uint32_t level);
    void SendShare(const KyEntityHandle& target, bool share);
    Math::KyVector2 GetOwnerPosition() const;
    static void ApplyEvent(void* component, const uint8_t* data, size_t size);

    KyMutationActivationSettings m_settings;
    KyStringFixed<64> m_defaultGrenade;
    static constexpr uint32_t kNoRelic = 0xFFFFFFFFu;
    uint32_t m_relicId = kNoRelic;
    uint32_t m_relicLevel = 1;
    const KyRelicData* m_relic = nullptr;
    uint32_t m_builtId = 0xFFFFFFFFu;
    uint32_t m_builtLevel = 0;
    bool m_relicChanged = false;
    bool m_active = false;
    int32_t m_request = kRequestNone;
    bool m_activateOnHold = false;
    bool m_ignoreMelee = false;
    bool m_draining = false;
    bool m_regenEnabled = true;
    bool m_pickupBlocked = false;
    float m_timeLeft = 0.0f;
    float m_timeActive = 0.0f;
    float m_abilityTime = 1.0f;
    float m_minActivationTime = -1.0f;
    float m_minJuicePercent = 0.0f;
    float m_invulnerableLeft = 0.0f;
    float m_invulnerableTime = 0.0f;
    float m_cooldownLeft = 0.0f;
    int32_t m_grenadeMaxDelta = 0;
    float m_juiceRegenDelta = 0.0f;
    float m_cooldownSpeedDelta = 0.0f;
    float m_juiceAcquiredDelta = 0.0f;
    int32_t m_capacity = 0;
    float m_regenRate = 0.0f;
    float m_juicePerCharge = 0.0f;
    float m_juice = 0.0f;
    float m_maxJuice = 0.0f;
    float m_juiceGained = 0.0f;
    KyEntityHandle m_spawnAssistLink;
    std::vector<SharedRelic> m_sharedRelics;
    std::vector<KyStatModifier> m_sharedBuff;
    bool m_sharedBuffApplied = false;
    struct SharedParticle
    {
        KyStringFixed<64> name;
        KyParticleEffect* effect = nullptr;
    };
    std::vector<SharedParticle> m_sharedParticles;
    std::vector<KyEntityHandle> m_shareTargets;
    bool m_hasAbilityCollision = false;
    float m_burstBonus = 0.0f;
    float m_burstTimeLeft = 0.0f;
    float m_meleeTimer = 0.0f;
    bool m_meleeRunning = false;
    bool m_groundEffectsAdded = false;
    Math::KyVector2 m_previousPosition;
    Math::KyVector2 m_mountVelocity;
    KyInventoryItem m_currentGun;
    KySoundPlayHandle m_abilitySound;
    KyMovieClipHandle m_graphic;
    KyParticleEffect* m_abilityParticle = nullptr;
    KyParticleEffect* m_drainParticle = nullptr;
    float m_particleRemovalTimer = -1.0f;
    float m_postAbilityTime = -1.0f;
    bool m_ridingEnemyPending = false;
    uint32_t m_lastReplayedFrame = 0;
    bool m_subscribed = false;
};
