#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyRandomStream.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/bosses/KyBossRemoteDeath.h"
#include "game/actors/bosses/KyBossAttackWeights.h"

class KyWaspAiComponent;

// A bounce attack as the deciding machine plans it: where the first hop
// starts, the extra length of each later hop, and the side it bounces to.
struct KyWaspBounceAttackData
{
    float startX = 0.0f;
    float startY = 0.0f;
    std::vector<float> xOffsets;
    bool goesLeft = false;
};

// The WASP boss's body ("waspstatemachine"): eleven states on a state stack,
// the one pending request its AI (KyWaspAiComponent) leaves, and the body
// around the states: the ground probe, the figure-eight hover about the
// target, the spring tilt of its clip, the turn, the spinning propellers that
// sweep a melee attack and the blade that extends, glows and retracts. It
// decides nothing and publishes nothing: the AI's requests reach it on every
// machine, and the little the dash needs of the deciding machine's camera
// travels in the AI's snapshot as the sync state.
class KyWaspStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "waspstatemachine";
    static constexpr int32_t kStateCount = 11;
    static constexpr const char* kStateNames[kStateCount] = {
        "spawn",           "idle",        "bounceattack", "spinattack",     "lowgunattack", "machinegunattack",
        "missilegunattack", "dashattack", "death",        "spawnminiwasps", "bossretreat"};
    // The guns its states fire by name (listed guns of its armory).
    static constexpr const char* kLowGun = "wasp_low";
    static constexpr const char* kMachineGun = "wasp_machinegun";
    static constexpr const char* kMachineGun2 = "wasp_machinegun2";
    static constexpr const char* kMissileGun = "wasp_missile";
    static constexpr const char* kFiredGuns[] = {kLowGun, kMachineGun, kMachineGun2, kMissileGun};
    // The sync height travels as a signed 16-bit count of 1/64 units, so
    // that any height in the levels' range of +-400 arrives as sent.
    static constexpr float kSyncScale = 64.0f;
    // The sync height that sets no limit.
    static constexpr float kNoSyncLimit = 127.0f;
    // The most later hops one bounce attack carries: its event (kind, start,
    // side, a count byte and two bytes a hop) must fit one component update
    // (KyStateMachineUtils::kMaxNetUpdatePayload, 130 bytes).
    static constexpr int32_t kMaxBounceOffsets = 59;

    enum eRequest : uint32_t
    {
        kRequestNone = 0,
        kRequestBounce,
        kRequestLowGun,
        kRequestMachineGun,
        kRequestMachineGun2,
        kRequestMissileGun,
        kRequestDash,
        kRequestSpin,
        kRequestSpawnMiniWasps,
        kRequestBossRetreat,
    };
    // The configuration, copied whole by the factory's clone.
    struct Settings
    {
        float idleSpeed = 1.0f;
        float chaseSpeed = 1.0f;
        float idleHoverGroundDist = 1.0f;
        float idleAreaX = 1.0f;
        float idleAreaY = 1.0f;
        float bounceMaxHeight = 4.0f;
        float bounceHorizontalSpeed = 5.0f;
        float bounceHorizontalChaseSpeed = 5.0f;
        float initialBouncePositionTime = 0.0f;
        float timeToReachBounceApexFromBottom = 0.0f;
        float timeToHitGroundOnBounce = 0.0f;
        KyStringFixed<64> bounceGroundEffect;
        int32_t bouncesPerAttackBase = 0;
        int32_t bouncesPerAttackSpread = 0;
        KyRandomRange bounceXRandVariance;
        float bounceBladeDamageAmount = 0.0f;
        float lowGunTime = 3.0f;
        float machineGunTime = 3.0f;
        float missileGunTime = 3.0f;
        float initialDashOffscreenSpeed = 5.0f;
        float dashAccelerationMultiplier = 0.3f;
        float mainDashHeight = 5.0f;
        float returnDashHeight = 2.0f;
        float mainDashSpeed = 15.0f;
        float returnDashSpeed = 10.0f;
        float bounceHangTime = 0.5f;
        float bounceTumbleForce = 0.0f;
        KyBossAttackWeights miniWaspStandard;
        KyBossAttackWeights miniWaspDesperation;
    };
    struct SyncState
    {
        uint8_t value = 0;
        bool flag = false;
        float height = kNoSyncLimit;
    };
    using SyncListener = void (*)(KyWaspAiComponent* listener, uint8_t value, float height);

    class StateBase;

    KyWaspStateMachineComponent();
    ~KyWaspStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    void CopySettings(const KyWaspStateMachineComponent& from) { m_settings = from.m_settings; }
    const Settings& GetSettings() const { return m_settings; }

    // --- requests of the AI (every machine) --------------------------------------------
    void RequestBounceAttack(const KyWaspBounceAttackData& data);
    void RequestDashAttack(bool towardPositiveX);
    // Index 0-5: low gun, machine gun, second machine gun, missile gun, spin,
    // mini wasps; anything else is logged and leaves no request.
    void DetermineAttackRequestFromName(uint32_t index);
    void RequestBossRetreat();
    void SetTargetInfo(const Math::KyVector2& position, const Math::KyVector2& velocity, bool targetIsLeft);
    // The deciding machine's plan of a bounce attack; its values are already
    // those the event carries. Draws come from the boss's own stream.
    KyWaspBounceAttackData BuildBounceAttackData();
    SyncState GetSyncState() const { return m_sync; }
    void SetSyncState(uint8_t value, bool flag, float height);
    // The height as it travels: 1/64 units in 16 bits, truncated and clamped.
    static int16_t PackSyncHeight(float height);
    static float UnpackSyncHeight(int16_t packed) { return float(packed) / kSyncScale; }
    // One callback per listener; listeners are called in the order they were first added.
    void AddSyncListener(KyWaspAiComponent* listener, SyncListener callback);
    void RemoveSyncListener(KyWaspAiComponent* listener);
    bool IsAttackBusy() const { return m_attackBusy; }
    uint32_t GetPendingRequest() const { return m_pendingRequest; }
    uint8_t GetTurning() const { return m_turning; }
    const Math::KyVector2& GetTilt() const { return m_tilt; }
    float GetGroundHeight() const { return m_groundHeight; }
    const KyWaspBounceAttackData& GetStoredBounce() const { return m_bounce; }
    bool IsHoverOn() const { return m_hoverMovement; }

    // --- for the states -----------------------------------------------------------------
    void SetAttackBusy(bool busy) { m_attackBusy = busy; }
    void SetHoverMovement(bool on);
    void SetBladeGlow(bool on) { m_bladeGlowWanted = on; }
    void UpdateBladeOut(bool force);
    void SetMovedThisTick() { m_movedThisTick = true; }
    void ResetTilt();
    void ApplyTiltRotation();
    // Side 1 faces -x, side 2 faces +x; nothing while a turn runs or when the
    // boss already faces that side.
    void RequestTurn(uint8_t side);
    void RestoreBladeAnimation();
    void SetDashSyncState(bool towardPositiveX, float height);
    void RequestDespawnDueToDeath();
    float GetAngrySpeedMultiplier() const;
    // The common way into and out of every attack: the state of the pending
    // request (idle without one), entered at once unless it is on top.
    void ApplyPendingRequest();
    void PlayAnim(const char* label);
    bool IsAnimAtEnd() const;
    Math::KyVector2 GetPosition() const;
    float GetScaleX() const;
    void SetScaleX(float x);
    void Teleport(const Math::KyVector2& at);
    void SetMoveVelocity(const Math::KyVector2& velocity);
    Math::KyVector2 GetMoveVelocity() const;
    bool IsAuthority() const;
    // The world position of a named descendant of the boss's clip; false without it.
    bool ChildWorldPosition(const char* name, Math::KyVector2& out) const;
    // Draws in [0, 1] from the boss's own stream (the same on every machine
    // that replays the same requests).
    float NextUnit() { return m_random.NextUnit(); }
    uint8_t GetDashSide() const { return m_dashSide; }
    void SetTurning(uint8_t turning) { m_turning = turning; }
    const Math::KyVector2& GetTargetPosition() const { return m_targetPosition; }
    const Math::KyVector2& GetTargetVelocity() const { return m_targetVelocity; }
    Math::KyVector2& KnockVelocity() { return m_knockVelocity; }
    KyWaspBounceAttackData& StoredBounce() { return m_bounce; }
    void SetSyncFlag(bool flag) { m_sync.flag = flag; }
    void ResetSync() { m_sync = SyncState(); }
    // The figure-eight hover (run by the Tick while the hover flag is set).
    void UpdateHoverMovement(float dt);
    void SetCameraTarget(bool enable, float weight);

private:
    void Request_(uint32_t request, const char* state);
    void FinishTurn();
    void UpdateBlade(float dt);
    void UpdatePropellers();
    bool SetBladeState(const char* label);
    void EnsureBladeLabel(const char* label);
    void RememberBladeFrame();
    void SetShield(bool on);
    void ActivateBladeVolume(bool on);

    Settings m_settings;
    std::vector<std::pair<KyWaspAiComponent*, SyncListener>> m_listeners;
    uint8_t m_bladeState = 255;
    uint8_t m_turning = 0;
    bool m_lastDesperation = false;
    bool m_bladeGlowWanted = false;
    bool m_bladeOut = true;
    bool m_bladeFullyOut = true;
    bool m_bladeFullyIn = false;
    bool m_depthPending = false;
    bool m_hoverMovement = true;
    bool m_attackBusy = false;
    uint32_t m_pendingRequest = kRequestNone;
    uint8_t m_dashSide = 0;
    float m_groundHeight = 0.0f;
    Math::KyVector2 m_tilt{0.0f, -1.0f};
    Math::KyVector2 m_tiltVelocity;
    Math::KyVector2 m_lastPosition;
    bool m_movedThisTick = false;
    Math::KyVector2 m_knockVelocity;
    Math::KyVector2 m_propeller[2];
    bool m_propellerSeen[2] = {false, false};
    Math::KyVector2 m_targetPosition;
    Math::KyVector2 m_targetVelocity;
    bool m_targetIsLeft = true;
    KyWaspBounceAttackData m_bounce;
    SyncState m_sync;
    int32_t m_spawnDepth = 0;
    float m_glowTimer = 0.0f;
    float m_hoverPhase = 0.0f;
    int16_t m_bladeFrame = 0;
    float m_frameTime = 1.0f / 60.0f;
    KyRandomStream m_random;
    KyBossRemoteDeath m_remoteDeath;
};
