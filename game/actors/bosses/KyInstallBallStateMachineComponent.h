#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyRandomStream.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/bosses/KyBossRemoteDeath.h"

class KyParticleEffect;

// A planned jump: start, end, arch height over the higher end, platform flag.
using KyJumpRequest = KyLaunchDataTypes::LaunchDataForLaunchCalculation;

// The arc a jump request gives under the world's gravity: the times of the
// whole jump, of its rise and fall, how long the sideways motion waits (the
// rise minus the fall when it leaps onto a platform) and the two speeds.
struct KyJumpArc
{
    float totalTime = 0.0f;
    float riseTime = 0.0f;
    float fallTime = 0.0f;
    float horizontalDelay = 0.0f;
    float horizontalSpeed = 0.0f;
    float launchSpeed = 0.0f;

    static KyJumpArc Compute(const KyJumpRequest& request, float gravity);
};

// The install ball's body ("installballstatemachine"): 23 named states on a
// state stack, the pending request its AI (KyInstallBallAiComponent) leaves,
// and what lives beside the states: the mohawk overlay with the buff it
// grants, the eye that looks at a point and the ambient effect. It decides
// nothing and publishes nothing: the AI's commands reach it on every machine.
class KyInstallBallStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "installballstatemachine";
    static constexpr int32_t kStateCount = 23;
    // The states in registration order.
    static constexpr const char* kStateNames[kStateCount] = {
        "spawn",  "idle",   "run",           "turn",         "dropdown",         "boast",
        "leap",   "slamup", "slamdown",      "slam",         "shootbullet",      "chargingUpperCut",
        "boostForward", "uppercut", "tantrumMelee", "groundSumoSlamUp", "groundSumoSlamHangtime",
        "groundSumoSlamDown", "groundSumoSlam", "megaflight", "summonMohawk", "bossretreat", "death"};
    // The guns its states fire by name (listed guns of its armory).
    static constexpr const char* kEyeGun = "installball_eye_projectile";
    static constexpr const char* kSlamGun = "installball_slam";
    static constexpr const char* kSlamGroundFireGun = "installball_slam_groundfire";
    static constexpr const char* kMegaFlightSlamGun = "installball_mega_flight_slam";
    static constexpr const char* kFiredGuns[] = {kEyeGun, kSlamGun, kSlamGroundFireGun, kMegaFlightSlamGun};
    // The states in which the mohawk may come up.
    static constexpr const char* kCalmStates[] = {"idle",         "run",          "boast",   "summonMohawk",
                                                  "chargingUpperCut", "boostForward", "uppercut"};
    static constexpr float kMohawkFrameTime = 1.0f / 30.0f;

    enum eRequestKind : int32_t
    {
        kRequestNone = 0,
        kRequestIdle,
        kRequestRun,
        kRequestTurn,
        kRequestDropDown,
        kRequestBoast,
        kRequestTantrumMelee,
        kRequestSummonMohawk,
        kRequestLeap,
        kRequestSlam,
        kRequestShootBullet,
        kRequestChargingUpperCut,
        kRequestBoostForward,
        kRequestUpperCut,
        kRequestGroundSumoSlam,
        kRequestMegaFlight,
        kRequestBossRetreat,
    };
    struct Request
    {
        int32_t kind = kRequestNone;
        uint8_t direction = 0;
        float x = 0.0f;
        float y = 0.0f;
        KyJumpRequest leap;
    };
    // The "accel" element holds one acceleration per movement kind (idle,
    // run, roll, jump, fall, downshoot, explodepush, slide, tumblemin,
    // tumblemax, tumbleground); the install ball moves with the run and jump
    // entries.
    static constexpr int32_t kAccelCount = 11;
    static constexpr int32_t kAccelRun = 1;
    static constexpr int32_t kAccelJump = 3;
    // The configuration, copied whole by the factory's clone.
    struct Settings
    {
        float accel[kAccelCount] = {60, 60, 60, 60, 60, 60, 60, 12, 4, 160, 0.75f};
        float archHeightOverTarget = 1.0f;
        float sumoSlamArchHeight = 1.0f;
        float sumoHangTime = 0.0f;
        float runSpeedInitial = 3.0f;
        float runSpeedEnd = 3.0f;
        float timeTillReachEndSpeed = 0.0f;
        float upperCutTellTime = 1.0f;
        float boostAttackSpeed = 5.0f;
        float megaFlightHeight = 0.0f;
        float megaFlightUpSpeed = 1.0f;
        float megaFlightDownSpeed = 1.0f;
        float megaFlightApexDelay = 0.0f;
        float megaFlightXSpeed = 0.0f;
        float megaFlightFollowStart = 0.0f;
        float megaFlightFollowEnd = 0.0f;
        float shootAmountMin = 0.0f;
        float shootAmountMax = 0.0f;
        KyStringFixed<64> groundSlamEffect, sumoSlamGroundEffect, megaFlightUpParticle, megaFlightDownParticle;
        KyStringFixed<64> ambientEffect, jetpackEffect;
        KyStringFixed<64> boastSound, chargeUpSound, boostForwardSound, upperCutSound;
        KyStringFixed<64> mohawkGoUpSound, mohawkGoDownSound, mohawkElectroSound;
        KyStringFixed<64> tantrumImpactSound, tantrumArmsRaiseSound;
    };
    // The mohawk's own clock: it steps its frames at 30 a second whatever the
    // frame time, at most one frame per post-tick.
    struct MohawkClock
    {
        uint16_t frame = 1;
        uint16_t frameCount = 1;
        float clock = 0.0f;
        bool animated = true;
        bool ended = false;
        // One post-tick; wraps in phase 0, holds on the last frame otherwise.
        void Step(float dt, bool wraps);
    };

    class StateBase;

    KyInstallBallStateMachineComponent();
    ~KyInstallBallStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    // Takes over the template's settings (Clone).
    void CopySettings(const KyInstallBallStateMachineComponent& from) { m_settings = from.m_settings; }

    // --- requests of the AI (every machine) --------------------------------------------
    void RequestIdle(uint8_t direction);
    void RequestRun(uint8_t direction);
    void RequestTurnAround(uint8_t direction);
    void RequestDropDown(uint8_t direction);
    void RequestBoast(uint8_t direction);
    void RequestTantrumMelee(uint8_t direction);
    void RequestSummonMohawk(uint8_t direction);
    void RequestLeap(const KyJumpRequest& leap);
    void RequestSlam(const Math::KyVector2& point);
    void RequestShootBullet(uint8_t direction);
    void RequestChargingUpperCut(uint8_t direction);
    void RequestBoostForward(uint8_t direction);
    void RequestUpperCut(uint8_t direction);
    void RequestGroundSumoSlam(const Math::KyVector2& point);
    void RequestMegaFlight(uint8_t direction, float startHeight);
    void RequestBossRetreat(uint8_t direction);
    void SetFlightDirection(uint8_t direction) { m_direction = direction; }
    void SetBuffed();
    bool IsBuffed() const { return m_buffed; }
    bool IsBuffRequested() const { return m_buffRequested; }
    // The top state's answer; false without one.
    bool IsBusy() const;
    bool HasPendingRequest() const { return m_pending.kind != kRequestNone; }
    const Request& GetPendingRequest() const { return m_pending; }
    uint8_t GetDirection() const { return m_direction; }
    const Math::KyVector2& GetLookAt() const { return m_lookAt; }
    int32_t GetMohawkPhase() const { return m_mohawkPhase; }
    const MohawkClock& GetMohawk() const { return m_mohawk; }
    const Settings& GetSettings() const { return m_settings; }

    // The eyeball's frame for a look from the eye to the point: one frame a
    // degree, 90 along the facing, 180 straight down, 1 straight up.
    static uint16_t EyeFrame(const Math::KyVector2& eye, const Math::KyVector2& lookAt, bool facingLeft);
    // The run speed after `clock` seconds: from the initial toward the end
    // speed over `time` seconds (the end speed at once for a time of 0 or less).
    static float RunSpeed(float initial, float end, float time, float clock);

    // --- for the states -----------------------------------------------------------------
    void PlayAnim(const char* label, bool restart = false);
    void SetAcceleration(float accel) { m_acceleration = accel; }
    void MoveHorizontally(float speed);
    void SetVerticalSpeed(float speed);
    float GetAngrySpeedMultiplier() const;
    float GetAngrySpeedMultiplierRaw() const;
    void ChangeStateIfDifferent(const char* name, bool immediate);
    void FinishState();
    // Without a drawing the boss's animations count as over at once.
    bool IsAnimAtEnd() const;
    bool IsAnimStopped() const;
    uint16_t CurrentFrame() const;
    // Stands still and, once the animation is at its end, finishes the state;
    // true when it did.
    bool HoldUntilAnimEnd();
    // A message without arguments to the boss itself.
    void SendToSelf(const char* name);
    void TurnTo(uint8_t direction);
    void PlaySound(const KyStringFixed<64>& name) const;
    void PlaySound(const char* name) const;
    void Shoot(const char* projectile) const;
    // A melee sweep of the attack along the segment.
    void Sweep(const char* attack, const Math::KyVector2& from, const Math::KyVector2& to) const;
    void EndSweep() const;
    // The world position of the named clip of the boss's drawing; false without it.
    bool ChildWorldPosition(const char* name, Math::KyVector2& out) const;
    // Sets or clears collision mask bits of the main volume.
    void SetMaskBits(uint16_t bits, bool set) const;
    void SetCameraTarget(bool add);
    float GetSlowFactor() const;
    // A draw in [0, 1] from the boss's own stream: seeded from its network id,
    // so every machine that replays the same commands draws the same values,
    // and the game's shared generator is left alone.
    float NextUnit() { return m_random.NextUnit(); }
    void SetDirection(uint8_t direction) { m_direction = direction; }
    void RequestBuff() { m_buffRequested = true; }
    void SetAmbientEffectName(const KyStringFixed<64>& name) { m_ambientEffectName = name; }
    // The jump of the running state.
    KyJumpArc m_jump;
    float m_jumpClock = 0.0f;
    KyJumpRequest m_leap;
    bool m_leapRequested = false;
    Math::KyVector2 m_target;
    float m_acceleration = 60.0f;
    float m_frameTime = 1.0f / 60.0f;

private:
    void Request_(const Request& request, const char* const* states, int32_t stateCount);
    void UpdateMohawk(float dt);
    void ShowMohawkLabel(const char* label);
    void ShowMohawkFrame(uint16_t frame);
    void ApplyMohawkBuff();
    void UpdateEye();
    void UpdateAmbientEffect();
    bool IsTopCalm() const;

    Settings m_settings;
    Request m_pending;
    uint8_t m_direction = 0;
    Math::KyVector2 m_lookAt;
    KyStringFixed<64> m_mohawkLabel;
    MohawkClock m_mohawk;
    int32_t m_mohawkPhase = -1;
    bool m_clipPresent = true;
    bool m_buffRequested = false;
    bool m_buffed = false;
    bool m_buffApplied = false;
    int32_t m_electroSound[2] = {-1, -1};
    KyStringFixed<64> m_buffName;
    KyStringFixed<64> m_ambientEffectName;
    KyParticleEffect* m_ambientEffect = nullptr;
    KyRandomStream m_random;
    KyBossRemoteDeath m_remoteDeath;
};
