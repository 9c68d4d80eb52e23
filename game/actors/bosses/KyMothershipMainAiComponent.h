#pragma once

#include <cstddef>
#include <cstdint>
#include "engine/core/KyCriticalSection.h"
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// The mothership's brain ("mothershipmainai"). On the machine with authority
// over the boss it runs the fight's phases (ePhase), the desperation phases
// read from the boss's tunable values, and the attack timer; it chooses
// attacks by weight through the boss-common component and asks the body
// (KyBossMothershipMainStateMachineComponent) to perform them, all through
// messages to their entity. Every decision goes to the other machines as a
// component update (kind byte first), which they replay into their own copy.
class KyBossMothershipMainAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "mothershipmainai";
    enum ePhase : int32_t
    {
        kNoPhase = -1,
        kCheckForDesperationHealthThreshold = 0,
        kPendingAngry,
        kFrameForFight,
        kBecomingAngry,
        kPostAngry,
        kDesperationIdle,
        kWaitingForSubPhaseTriggerAttack,
        kDesperationSubPhaseTriggerAttack,
        kFinalPhaseStorySequencePending,
        kPlayingFinalPhaseStorySequence,
        kBringsPlayersToFinalPhaseSpace,
        kIsInPlayableFinalPhase,
        kPendingDeathStorySequence,
        kPlayingDeathStorySequence,
        kPhaseCount
    };
    enum eSync : uint8_t
    {
        kSyncTarget = 0,
        kSyncAttack = 1,
        kSyncPhase = 2,
        kSyncGetAngry = 3,
        kSyncAttackTimer = 4,
        kSyncDesperation = 5,
        kSyncHealth = 6,
    };
    struct DesperationPhase
    {
        float maxHealthPct = 0.0f;  // a fraction of the maximum health
        KyHash initialAttack;
    };
    // Seconds the brain waits in kBringsPlayersToFinalPhaseSpace for every
    // player to settle in the huge tractor beam before it goes on without.
    static constexpr float kFinalSpaceTimeout = 12.0f;
    static constexpr int32_t kAttackCount = 7;
    static constexpr const char* kAttackNames[kAttackCount] = {"agenttoss",     "mbeam",      "orbitalslam",
                                                               "extractsmack",  "fiststogether", "throwhands",
                                                               "probelauncher"};

    KyBossMothershipMainAiComponent();
    ~KyBossMothershipMainAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // --- attacks ------------------------------------------------------------------------
    bool RequestAttack(KyHash attack);
    bool RequestLocalAttack(KyHash attack);
    bool ChooseAndRequestAttack();
    void SetAllowAttacks(bool allow, bool resetTimer);
    void ResetAttackTimer();
    void NotifyAttackFinishedThreadSafe(KyHash attack);
    void CleanupCurrentAttacks();
    static bool IsAppendageAttack(KyHash attack);
    static KyStringFixed<64> GetAttackName(KyHash attack);

    // --- phases -------------------------------------------------------------------------
    void SwitchPhase(int32_t phase);
    void SwitchPhaseLocal(int32_t phase);
    void UpdatePhase(float dt);
    void UpdateBehavior(float dt);
    void ChangeDesperationPhase(int32_t previous, int32_t next, int32_t target);

    // Applies one component update of the deciding machine (kind byte first);
    // false for one refused (too short, or a value out of range).
    bool ApplySync(const uint8_t* data, size_t size);

    int32_t GetPhase() const { return m_phase; }
    int32_t GetDesperationPhaseIndex() const { return m_desperationPhaseIdx; }
    float GetAttackTimer() const { return m_attackTimer; }
    bool AreAttacksAllowed() const { return m_attacksAllowed; }
    const std::vector<KyHash>& GetCurrentAttacks() const { return m_currentAttacks; }
    const std::vector<DesperationPhase>& GetDesperationPhases() const { return m_desperationPhases; }
    uint32_t GetSyncsSent() const { return m_syncsSent; }
    // The largest damage a shield hit may deal before the final phase: what
    // keeps the health above 0.99 of the last desperation threshold.
    static float ShieldDamageCap(float health, float maxHealth, float lastPhasePct);

private:
    bool IsAuthority() const;
    int32_t HandlePostTick(KyEntityMessage& message);
    int32_t HandleShieldDamage(KyEntityMessage& message);
    void ReadDesperationPhases();
    void OnDesperationSubPhaseIndexChanged(bool attemptTriggerAttack);
    bool AttemptDesperationSubPhaseTriggerAttack();
    void CheckForDesperationSubPhaseChanges();
    void PauseVisibleDamageBeforeChange(int32_t previous, int32_t next);
    bool QueryHealthFraction(float& fraction, float& health, float& maxHealth) const;
    void UpdateTarget();
    void ListenForRemoteSyncData();
    void Publish(const uint8_t* payload, size_t size);
    void SendPhaseOverTheNetwork(int32_t phase);
    void SendRequestAttackOverTheNetwork(KyHash attack);
    void SendAttackTimerOverTheNetwork();
    void SendCurrentHealthOverTheNetwork();
    void SendDesperationPhaseChangeOverTheNetwork(int32_t previous, int32_t next, int32_t target);
    void SendToOwnEntity(uint32_t id);
    void SendBoolToOwnEntity(uint32_t id, bool value);
    bool RequestStoryAction(const char* name);
    void RequestBlendToCamera(const char* cameraSettingsId, float playerWeightScale, float blendTime);
    void EnableTurrets(bool enable);
    bool AttacksRunning() const { return !m_currentAttacks.empty(); }

    Math::KyVector2 m_targetPosition{0.0f, 0.0f};
    Math::KyVector2 m_targetVelocity{0.0f, 0.0f};
    std::vector<KyHash> m_currentAttacks;
    std::vector<KyHash> m_finishedAttacks;
    std::vector<DesperationPhase> m_desperationPhases;
    std::vector<KyEntityHandle> m_settledEntities;
    KyHash m_lastRequestedAttack;
    KyHash m_subPhaseTriggerAttack;
    KyHash m_pendingInitialAttack;
    KyEntityHandle m_target;
    int32_t m_ambienceSound[2] = {-1, -1};
    float m_finalSpaceTimer = 0.0f;
    float m_spaceSetupCameraY = 0.0f;
    bool m_attacksAllowed = true;
    bool m_slamGroundContact = false;
    bool m_angryTransformationObserved = false;
    bool m_turretsAllowed = true;
    bool m_spaceSetupPending = false;
    bool m_spaceSetupDone = false;
    bool m_topperRequested = false;
    bool m_topperActive = false;
    bool m_subscribed = false;
    KyEntityHandle m_topper;
    float m_attackTimer = 0.0f;
    float m_despawnTimer = 0.0f;
    int32_t m_phase = kNoPhase;
    int32_t m_desperationPhaseIdx = -1;
    uint32_t m_nextSyncFrame = 0;
    uint32_t m_syncsSent = 0;
    KyCriticalSection m_lock;
};
