#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/bosses/KyBossRemoteDeath.h"

// One gun-mode shot ("attack"): plain, a sweep of the gun arm between two
// angles with holds, or a ladder that raises the segment tower to two heights
// and fires at each.
struct KyBustletronGunAttackDef
{
    enum eKind : int32_t
    {
        kPlain = 0,
        kSweeper = 1,
        kLadder = 2
    };
    KyStringFixed<64> name;
    KyStringFixed<64> weapon;
    int32_t kind = kPlain;
    bool useBeam = false;
    bool playRecoil = false;
    bool allowTurn = false;
    float startAngle = 0.0f, endAngle = 0.0f, moveTime = 0.0f, holdTime = 0.0f;
    int32_t numHolds = 0;
    int8_t oneSegment = 0, twoSegment = 0;
    bool fireDuringTransition = false;
    float oneTime = 0.0f, twoTime = 0.0f, addSegmentTime = 0.0f, removeSegmentTime = 0.0f;
    float wobbleAngle = 0.0f, wobbleRate = 0.0f, recoilSpeedMult = 0.0f;

    bool HasWobble() const { return wobbleRate > 0.0f; }
};

// The Bustletron's body ("bustletronstatemachine"): a robot that drives on a
// wheel, raises itself on a stack of wheel segments for its spin top,
// transforms into a gun emplacement on a segment tower for its gun attacks and
// revs up for a dash. Thirteen states on a state stack carry out the one
// pending request its AI (KyBustletronAiComponent) gives; every machine runs
// it on the same requests, so it publishes nothing itself. It creates and
// removes the wheel entity ("bustletronwheel") that it rides, and on
// followers steers toward the position of the AI's snapshot.
class KyBustletronStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "bustletronstatemachine";
    static constexpr const char* kStateNames[] = {
        "spawn",          "idle",           "run",          "spintopattack",     "gunmodeenter",
        "gunmodeidle",    "gunmodemove",    "gunmodeshootsweep", "gunmodeshootladder", "gunmodeleave",
        "dashrev",        "dashattack",     "death"};
    static constexpr int32_t kStateCount = 13;
    static constexpr float kMinSegmentTime = 1.0f / 60.0f;
    // A follower whose body has not moved for this long jumps onto its target.
    static constexpr float kStallTime = 0.1875f;

    enum eRequest : uint32_t
    {
        kRequestNone = 0,
        kRequestFacing = 1,
        kRequestMove = 2,
        kRequestSpinTop = 3,
        kRequestGunMode = 4,
        kRequestDash = 5
    };
    struct PendingRequest
    {
        uint32_t type = kRequestNone;
        uint8_t move = 0;
        uint8_t facing = 0;
        uint8_t retreat = 0;
        uint32_t count = 0;
        float raiseTime = 0.0f;
        KyHash gunAttack;
    };
    struct Settings
    {
        bool hasGunMode = false;
        float addSegmentTime = 0.0f, removeSegmentTime = 0.0f, transformAnimDelay = 0.0f;
        int32_t createBackPanelFrame = 1, destroyBackPanelFrame = 1;
        KyStringFixed<64> spinTopWeapon, spinTopWheel;
        float spinTopAttackExpire = 0.0f;
        KyStringFixed<64> dashWeapon;
        float revTime = 0.0f, dashTime = 0.0f, dashSpeed = 0.0f, dashAttackExpire = 0.0f;
        float accel = 80.0f, turnAccel = 80.0f, retreatSpeed = 10.0f;
        KyStringFixed<64> wheelImpact;
        float wheelImpactExpireTime = 0.0f;
        float netCorrectSpeed = 8.0f;
        float defaultJumpHeight = 1.0f;
        std::map<uint32_t, KyBustletronGunAttackDef> attacks;
        std::map<uint32_t, std::vector<KyHash>> sequences;
    };
    using EventCallback = void (*)(void* context, uint8_t value);

    class StateBase;

    KyBustletronStateMachineComponent();
    ~KyBustletronStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    // Takes over the template's settings (Clone).
    void CopySettings(const KyBustletronStateMachineComponent& from) { m_settings = from.m_settings; }

    // --- requests of the AI (every machine) ------------------------------------------------
    void RequestMove(uint8_t move, uint8_t facing, uint8_t retreat);
    void RequestSpinTop(uint8_t side, uint32_t count, float raiseTime);
    void RequestGunMode(uint8_t move, uint8_t facing, KyHash gunAttack);
    void RequestDash(uint8_t direction);
    void RequestFacing(uint8_t facing);
    void SetMoveDirection(uint8_t direction);
    void SetNetworkTarget(float x, float y, bool onGround);
    void SetEventCallback(void* context, EventCallback callback);
    bool IsJumping() const { return m_jump.active; }
    // The direction away from the wall ahead; 0 without one.
    uint8_t GetWallAvoidDirection() const;
    // The wheel's (else the boss's) world position and ground contact.
    void GetDrivePosition(float& x, float& y, bool& onGround) const;
    bool IsAttackInProgress() const { return m_attackInProgress; }
    bool ShotAllowsMovement() const { return m_shotAllowsMovement; }
    uint8_t GetMoveDirection() const { return m_moveDirection; }
    uint32_t GetPendingRequestType() const { return m_pending.type; }
    bool HasPendingRequest() const { return m_pending.type != kRequestNone; }
    // The boss stands in a state that only a request ends ("idle" or "run"):
    // a copy may give it its next command at once.
    bool WaitsForRequest() const;
    // The copy's hold on its death until it has played the host's commands.
    KyBossRemoteDeath& GetRemoteDeath() { return m_remoteDeath; }
    // A copy told of a request that its host gave only once its attack had
    // ended by itself and it stood idle: the copy's attack, still running on
    // its own timers, ends into "idle" for a tick before the request too.
    void GoIdleBeforeNextRequest() { m_idleFirst = true; }

    // --- queries (tests, the flow) ------------------------------------------------------------
    const Settings& GetSettings() const { return m_settings; }
    const KyEntityHandle& GetWheel() const { return m_wheel; }
    float GetSegmentProgress() const { return m_segmentProgress; }
    const Math::KyVector2& GetNetworkTargetPosition() const { return m_netTarget; }
    // The gun attack's current shot; null without one.
    const KyBustletronGunAttackDef* GetCurrentShot() const;

    // --- for the states -------------------------------------------------------------------------
    const PendingRequest& GetPendingRequest() const { return m_pending; }
    void ApplyPendingRequest();
    void UpdateSpeedMultiplier();
    float GetSpeedMultiplier() const { return m_speedMultiplier; }
    float GetFrameTime() const { return m_frameTime; }
    uint8_t GetFacing() const { return m_facing; }
    bool IsRetreating() const { return m_retreat; }
    void SetMoveDirectionNow(uint8_t direction) { m_moveDirection = direction; }
    void SetAcceleration(float accel) { m_acceleration = accel; }
    float GetAcceleration() const { return m_acceleration; }
    void SetAttackInProgress(bool on) { m_attackInProgress = on; }
    void SetShotAllowsMovement(bool on) { m_shotAllowsMovement = on; }
    void SetFollowSeatFacing(bool on) { m_followSeatFacing = on; }
    void SetSegmentProgress(float progress) { m_segmentProgress = progress; }
    void SetArmTarget(float angle, float speed);
    bool IsArmAtTarget() const;
    float GetArmTargetAngle() const { return m_armAngle; }
    float GetArmSpeed() const { return m_armSpeed; }
    void NegateArmTarget() { m_armAngle = -m_armAngle; }
    // Creates the wheel from the template (the boss's network id its user data).
    void CreateWheel(const char* templateName);
    void RemoveWheel();
    // Sits the boss on its seat; false without an answer. flipped: the seat turned it.
    bool UpdateSeat(float dt, bool* flipped = nullptr);
    void SetDeflectModifier(bool on);
    void ReportMoveDirection(uint8_t direction);
    bool HasLocalAuthority() const;
    bool IsAlive() const;
    const KyBounds2D& GetCameraBounds() const { return m_cameraBounds; }
    float JumpVelocity() const;
    void TurnTo(uint8_t facing);
    void Play(const char* label, bool restart = false) const;
    // Whether the clip has stopped (one on its last frame is stopped first).
    bool ClipAtEnd() const;
    void SetGunAttack(KyHash attack, uint32_t step);
    KyHash GetGunAttack() const { return m_gunAttack; }
    uint32_t GetGunStep() const { return m_gunStep; }
    // Moves to the gun attack's next shot, or ends it.
    void NextGunStep();
    struct Jump
    {
        bool active = false;
        uint32_t liftoffFrame = 0;
        uint32_t landingFrame = 0;
        int32_t groundWait = 0;
        uint8_t direction = 0;
    };
    Jump m_jump;
    bool m_followSeatFacing = true;

private:
    void BuildStates();
    void SetCameraTarget(bool add);
    void OnPostTick(float dt);
    void OnInformHurt(KyEntityMessage& message);
    void UpdateNetworkCorrection(float dt);
    void UpdateArm(float dt);

    Settings m_settings;
    void* m_callbackContext = nullptr;
    EventCallback m_callback = nullptr;
    float m_speedMultiplier = 1.0f;
    bool m_attackInProgress = false;
    bool m_idleFirst = false;
    bool m_shotAllowsMovement = false;
    bool m_deflectModifier = false;
    bool m_retreat = false;
    uint8_t m_moveDirection = 0;
    uint8_t m_facing = 0;
    float m_frameTime = 1.0f / 60.0f;
    float m_acceleration = 80.0f;
    KyEntityHandle m_wheel;
    float m_segmentProgress = 0.0f;
    float m_armAngle = 0.0f;
    float m_armSpeed = 0.0f;
    // Network correction (followers).
    Math::KyVector2 m_netTarget;
    bool m_netNew = false;
    bool m_netOnGround = false;
    int32_t m_lastAuthority = -1;
    Math::KyVector2 m_lastCorrected;
    float m_stallTime = 0.0f;
    PendingRequest m_pending;
    KyHash m_gunAttack;
    uint32_t m_gunStep = 0;
    KyBounds2D m_cameraBounds;
    Math::KyVector2 m_impactPrevious;
    bool m_impactActive = false;
    KyBossRemoteDeath m_remoteDeath;
};
