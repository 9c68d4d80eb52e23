#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/bosses/KyBossRemoteDeath.h"
#include "engine/entity/KyEntityHandle.h"

// The Juiceman's body ("juicemanstatemachine"): eight named states on a state
// stack that move and animate the boss, carry out the requests of its AI
// (KyJuicemanAiComponent) when the current state allows and fire its weapons.
// The same requests reach it on every machine, so it runs everywhere; weapon
// shots, the laser sweep report and the follow-up dig are the authority's.
// On followers it also steers the boss toward the position of the AI's
// snapshot.
class KyJuicemanStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "juicemanstatemachine";
    // The states in registration order; the index is a state's number.
    static constexpr const char* kStateNames[] = {"spawn",   "idle",  "run",          "digger",
                                                  "deflect", "laser", "knockoutfist", "death"};
    static constexpr int32_t kStateCount = 8;
    // The shortest deflect, whatever "time" says.
    static constexpr float kMinDeflectTime = 0.0625f;
    // Sweep heights travel as whole 1/256ths.
    static constexpr float kHeightQuantum = 1.0f / 256.0f;

    enum eRequest : int32_t
    {
        kRequestNone = 0,
        kRequestIdle = 1,
        kRequestRun = 2,
        kRequestDigger = 3,
        kRequestDeflect = 4,
        kRequestLaser = 5,
        kRequestKnockoutFist = 6,
    };
    struct Request
    {
        int32_t type = kRequestNone;
        uint8_t direction = 0;
        int32_t count = 0;
        uint8_t flag = 0;
    };
    // The callbacks the AI registers: the digger asks for a direction, the
    // laser's sweeps have ended, a laser sweep starts (side, height).
    using DirectionCallback = void (*)(void* context);
    using LaserEndCallback = void (*)(void* context);
    using SweepCallback = void (*)(void* context, uint8_t side, float height);

    struct MoveSettings
    {
        float idleAccel = 0.0f, runSpeed = 0.0f, runAccel = 0.0f, retreatSpeed = 0.0f;
        float digBurstSpeedHorz = 0.0f, digHangSpeed = 0.0f, digDiveSpeedHorz = 0.0f, digDiveSpeedVert = 0.0f;
        float digAccel = 0.0f, digAngryAnimSpeedMult = 0.0f;
        float laserModeSpeed = 0.0f, laserSweepSpeed = 0.0f, laserRiseSpeed = 0.0f, laserDiveSpeed = 0.0f;
        float laserAccel = 0.0f, defaultJumpHeight = 0.0f, digBurstHeight = 0.0f, digBurstBounceHeight = 0.0f;
    };
    // The deflect's reflector ("reflect"): as the projectile reflector reads it.
    struct ReflectSettings
    {
        KyStringFixed<64> weaponId;
        KyStringFixed<64> sound;
        Math::KyVector2 offset;
        float radius = 0.0f;
        float inaccuracy = 0.0f;
        float speedMult = 1.0f;
    };
    struct Punch
    {
        KyStringFixed<64> gun;
        float angle = 0.0f;
    };
    static constexpr int32_t kMaxPunches = 8;
    // The configuration, copied whole by the factory's clone.
    struct Settings
    {
        MoveSettings move;
        KyStringFixed<64> diggerWeapon, diggerImpactWeapon;
        float diggerAttackExpire = 0.0f, diggerImpactAngle = 0.0f;
        float deflectTime = 0.0f;
        ReflectSettings reflect;
        KyStringFixed<64> laserWeapon, laserRiseWeapon;
        float sweepHeight = 0.0f, sweepFlipCamEdge = 0.0f, sweepPlayerFlyover = 0.0f, riseCamTop = 0.0f;
        float riseAttackExpire = 0.0f, groundSmoothFactor = 0.0f, deltaVEdgeOffscreen = 0.0f, deltaVEdgeStep = 0.0f;
        float laserWeaponAngle = 0.0f;
        float avoid[6] = {};
        Punch punches[kMaxPunches];
        int32_t punchCount = 0;
        float netCorrectSpeed = 8.0f;
    };

    class StateBase;

    KyJuicemanStateMachineComponent();
    ~KyJuicemanStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyJuicemanStateMachineComponent& from) { m_settings = from.m_settings; }

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // --- requests of the AI (every machine) --------------------------------------------
    void RequestIdle(uint8_t direction);
    void RequestRun(uint8_t direction, bool retreating);
    void RequestDigger(uint8_t direction, int32_t count, bool followsLaser);
    void RequestDeflect(uint8_t direction);
    void RequestLaser(uint8_t direction, int32_t passes);
    void RequestKnockoutFist(uint8_t direction);
    void SetDiggerDirection(uint8_t direction);
    void SetCallbacks(void* context, DirectionCallback digger, LaserEndCallback laserEnd, SweepCallback sweep);
    // The follower's corrections from the AI's snapshot and events.
    void SetNetworkTarget(const Math::KyVector2& position, bool grounded);
    const Math::KyVector2& GetNetworkTarget() const { return m_netTarget; }
    void SetLaserSweepValues(uint8_t side, uint8_t flag, float height);

    // --- queries of the AI --------------------------------------------------------------
    bool IsAttackInProgress() const { return m_attackInProgress; }
    bool HasPendingRequest() const { return m_pending.type != kRequestNone; }
    bool IsJumping() const { return m_jumpActive; }
    // The boss stands in a state that only a request ends ("idle" or "run"):
    // a copy may give it its next command at once.
    bool WaitsForRequest() const;
    // The copy's hold on its death until it has played the host's commands.
    KyBossRemoteDeath& GetRemoteDeath() { return m_remoteDeath; }
    // A copy told of a request that its host gave only once its attack had
    // ended by itself and it stood idle: the copy's attack, still running on
    // its own timers, ends into "idle" for a tick before the request too.
    void GoIdleBeforeNextRequest() { m_idleFirst = true; }
    uint8_t GetFacing() const { return m_facing; }
    void SetFacing(uint8_t facing) { m_facing = facing; }
    bool IsInvulnerable() const { return m_invulnerable; }
    bool IsRetreating() const { return m_retreating; }
    uint8_t GetSweepSide() const { return m_sweepSide; }
    uint8_t GetSweepFlag() const { return m_sweepFlag; }
    float GetSweepHeight() const { return m_sweepHeight; }
    const Settings& GetSettings() const { return m_settings; }
    // The number (registration index) of the top state; -1 without one.
    int32_t GetTopStateIndex() const;
    static int32_t StateIndex(const char* name);

    // --- for the states -----------------------------------------------------------------
    const Request& GetPendingRequest() const { return m_pending; }
    // Carries out the pending request, or goes idle without one.
    void CarryOutPendingRequest();
    // Moves the horizontal speed toward the target at the state's acceleration.
    void ApproachSpeed(float target, float dt);
    void SetAcceleration(float accel) { m_acceleration = accel; }
    float GetSpeedMultiplier() const { return m_speedMultiplier; }
    void TakeSpeedMultiplier();
    void SetAttackInProgress(bool on) { m_attackInProgress = on; }
    void SetInvulnerable(bool on);
    void SetLaserMode(bool on);
    void SetReflectorWanted(bool on) { m_reflectorWanted = on; }
    void DestroyReflector();
    // The vertical launch for a height (negative: up), or -8 for one of 0 or more.
    float JumpVelocity(float height) const;
    void SetVerticalSpeed(float speed) const;
    bool OnGround() const;
    bool HasLocalAuthority() const;
    void PlaySound(const char* name) const;
    void Play(const char* label, bool restart = true) const;
    // Whether the clip stands on its last frame (true without a clip).
    bool ClipAtEnd() const;
    void TurnTo(uint8_t direction);
    void AskDiggerDirection();
    void ReportLaserEnd();
    void ReportSweep(uint8_t side, float height);
    // The authority's sweep height: above the highest player (at most 16
    // down) by "sweepplayerflyover", no lower than the level's floor limit + 8,
    // in whole 1/256ths.
    float ComputeSweepHeight() const;
    const KyBounds2D& GetCameraBounds() const { return m_cameraBounds; }
    bool ConsumeDiggerDirection(uint8_t& direction);
    bool m_jumpActive = false;
    uint16_t m_jumpLiftoffFrame = 0;
    uint16_t m_jumpFallFrame = 0;
    int32_t m_jumpWait = 0;

private:
    void Request_(int32_t type, uint8_t direction, int32_t count, uint8_t flag);
    void BuildStates();
    void SendCameraTarget(bool add);
    void UpdateNetworkCorrection(float dt);
    void CreateReflector();

    Settings m_settings;
    Request m_pending;
    uint8_t m_facing = 0;
    bool m_attackInProgress = false;
    bool m_idleFirst = false;
    bool m_invulnerable = false;
    bool m_reflectorWanted = false;
    bool m_laserMode = false;
    bool m_retreating = false;
    float m_speedMultiplier = 1.0f;
    float m_acceleration = 80.0f;
    KyBounds2D m_cameraBounds;
    // Network correction (followers).
    Math::KyVector2 m_netTarget;
    bool m_netGrounded = false;
    bool m_netActive = false;
    float m_netStuckTimer = 0.0f;
    // Laser sweep values: from the laser state, or events and snapshots.
    uint8_t m_sweepSide = 0;
    uint8_t m_sweepFlag = 0;
    float m_sweepHeight = 0.0f;
    // The digger's direction handed in by the AI, waiting for the state.
    uint8_t m_diggerDirection = 0;
    bool m_diggerDirectionSet = false;
    KyEntityHandle m_reflector;
    void* m_callbackContext = nullptr;
    DirectionCallback m_diggerCallback = nullptr;
    LaserEndCallback m_laserEndCallback = nullptr;
    SweepCallback m_sweepCallback = nullptr;
    KyBossRemoteDeath m_remoteDeath;
};
