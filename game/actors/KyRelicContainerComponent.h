#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

struct KyRelicData;
struct KyStatModifier;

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
    void RemoveEntity() override;
    void PostInitialize() override;

    void SetRelic(uint32_t relicId, uint32_t level);
    // Builds the relic named by the stored id and level from the relic
    // library; a relic already built is rebuilt only when its id or its
    // level changed.
    void InitRelic();
    bool ActivateAbility(uint32_t value);
    void DeActivateAbility(bool atOnce);
    // False when a charge became ready.
    bool UpdateJuice(float dt);
    void UpdateAbility(float dt);
    void UpdateFrame(float dt);
    void ReplayRemoteEvents();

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
    static void ApplyEvent(void* component, const uint8_t* data, size_t size);

    KyMutationActivationSettings m_settings;
    KyStringFixed<64> m_defaultGrenade;
    uint32_t m_relicId = 0xFFFFFFFFu;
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
    uint32_t m_lastReplayedFrame = 0;
    bool m_subscribed = false;
};
