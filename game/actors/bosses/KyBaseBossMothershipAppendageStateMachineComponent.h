#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyAppendageReInitializeData.h"
#include "game/actors/KyEnemyStateMachineComponent.h"

class KyEntityMessage;

// The shared part of the mothership's appendages (the grab arms, the M-beam
// arm, the probe launchers): entities of their own that the mothership, their
// controller, spawns and starts. The base learns its controller
// ("SeekAppendageController" at start-up, "Appendage.UpdateControllingEntity"),
// takes a side of the screen and waits just outside it, follows that point
// while the states ask it to, reports finished attacks, low health (once) and
// defeat, hurts the controller when it dies, and sends the arm-control
// messages that the entity's multi-piece arm answers. Each derived class
// builds its own states on the stack. Runs on every peer; game thread only.
class KyBaseBossMothershipAppendageStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr uint8_t kFaceLeft = 1;
    static constexpr uint8_t kFaceRight = 2;
    // Pixels outside the screen edge where an appendage waits.
    static constexpr float kInPositionScreenMargin = 200.0f;

    // The follow settings that the grab arm switches between.
    struct MovementSet
    {
        float accel = 10.0f;
        float decel = 10.0f;
        float maxSpeed = 10.0f;
        float targetDistThresholdForMovement = 3.0f;
        float groundDistForInPosition = 0.0f;
    };
    // The XML settings, copied whole by the factory's clone.
    struct AppendageSettings
    {
        bool isCamTarget = false;
        float accel = 1.0f;
        float decel = 1.0f;
        float maxSpeed = 1.0f;
        float targetDistThresholdForMovement = 5.0f;
        float damagePctTowardsMainMothership = 0.0f;
        float groundDistForInPosition = 0.0f;
        float screenSpawnXOffset = 0.0f;
        float groundDistSpawnYOffset = 0.0f;
        float spawnInBaseTime = 1.0f;
        float spawnOutBaseTime = 1.0f;
        float postAttackLingerTime = 0.0f;
        KyStringFixed<64> deathEffect;
        KyStringFixed<64> deathDestructible;
        KyStringFixed<64> deathDestructibleLeft;
        KyStringFixed<64> deathDestructibleRight;
    };

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;
    void CopySettings(const KyBaseBossMothershipAppendageStateMachineComponent& from) { m_settings = from.m_settings; }

    // --- the controller protocol ----------------------------------------------------------------
    void HandleAppendageInitializeForAttack(const KyAppendageReInitializeData& data);
    void InitializeForSide(uint8_t direction);
    bool GetInPositionPoint(Math::KyVector2& out) const;
    void SetCameraTarget(bool enable, float weight);
    void NotifyControllingEntityThatActionFinished();
    bool NotifyControllerDefeated();
    // "InformDeath": a share of the controller's health unless the controller
    // made the kill or refuses. Answers 1.
    int32_t DamageControllingEntity(const KyEntityHandle& killer);
    void SpawnDeathEffect();
    void SpawnDeathDestructible();
    void PlayRetriggerSound();
    void SetMovementParameters(const MovementSet& movement);

    // --- the arm-control senders (the multi-piece arm on the own entity answers) -----------------
    void ChangeAnimByLabel(const char* piece, const char* anim);
    uint16_t GetCurrentFrameByLabel(const char* piece);
    bool GetInternalClipOnClip(const char* piece, const char* clip, Math::KyVector2& worldOrigin);
    bool GetRootPosition(Math::KyVector2& out);
    bool IsHandAnimFinished();
    void RotateGlobalByLabel(const char* piece, float degrees);
    void MoveRootPosition(const Math::KyVector2& position, bool continuous);
    void SetRootVisibility(bool visible);

    // --- for the states -----------------------------------------------------------------------
    // A timed glide of the root into view or out of it.
    struct SpawnGlide
    {
        Math::KyVector2 start;
        float groundY = 0.0f;
        float duration = 0.0f;
        float timer = 0.0f;
    };
    // Spawn-in: the body on, the root at the edge below the ground, shown,
    // the retrigger sound; each step moves it up along PlaceForSpawnIn.
    // True (placed at the end) once spawnInBaseTime has run out.
    void BeginSpawnIn(SpawnGlide& glide);
    bool StepSpawnIn(SpawnGlide& glide, float dt);
    // Spawn-out: from where the root stands straight down to
    // groundDistSpawnYOffset below the ground under the camera. True (placed
    // there) once spawnOutBaseTime has run out.
    void BeginSpawnOut(SpawnGlide& glide);
    bool StepSpawnOut(SpawnGlide& glide, float dt);
    // The death's start: the spin, the clip (`playClip`, when given), the
    // effect and the destructible pieces (with `leavesDebris`), the shared
    // announcement.
    void BeginDeath(void (*playClip)(KyBaseBossMothershipAppendageStateMachineComponent&), bool leavesDebris);
    // The death's end: the entity asks for its own removal (once its clip
    // has stopped, with `waitForClip`).
    void FinishDeath(bool waitForClip);
    void PlaceForSpawnIn(float t);
    bool ChangeStateIfDifferent(const char* name);
    // Where an arm goes once its attack is done: "postattacklinger" when it
    // lingers after attacks, else straight to "simulatespawnout".
    const char* AfterAttackState() const
    {
        return m_settings.postAttackLingerTime > 0.0f ? "postattacklinger" : "simulatespawnout";
    }
    // The root's position, or without an arm to answer the entity's world
    // position (its transform brought up to date first).
    Math::KyVector2 GetRootOrEntityPosition();
    void SendOwn(uint32_t id);
    void EnableMainHit(bool enable);
    void SetBodyActive(bool active);
    // Gravity off and the main volume's mask bit 2 cleared.
    void DisableGravityAndGroundMask();
    // The main volume leaves category bit 1 and the body takes a small random spin.
    void StartDeathSpin();
    // The end every appendage's death shares: the boss death effect, the
    // burst fire stopped and the controller told of the defeat.
    void AnnounceDeath();

    const AppendageSettings& GetAppendageSettings() const { return m_settings; }
    AppendageSettings& EditAppendageSettings() { return m_settings; }
    uint8_t GetFaceDirection() const { return m_faceDirection; }
    bool IsEnteringFromLeft() const { return m_enterFromLeft; }
    KyHash GetAttack() const { return m_attack; }
    const KyEntityHandle& GetController() const { return m_controller; }
    bool IsLowHealthReported() const { return m_lowHealthReported; }
    float GetLowHealthThreshold() const { return m_lowHealthThreshold; }
    bool m_followInPosition = false;
    float m_velocityX = 0.0f;
    float m_velocityY = 0.0f;

protected:
    explicit KyBaseBossMothershipAppendageStateMachineComponent(int32_t priority = 0);
    ~KyBaseBossMothershipAppendageStateMachineComponent() override;

    // The base's part of "PostTick"; false when the rest of the tick is skipped.
    bool HandleBasePostTick(float dt, bool skip);
    bool HasLocalAuthority() const;

    AppendageSettings m_settings;

private:
    void FollowInPosition(float dt);
    void DrainNetworkEvents();

    bool m_depthPending = false;
    bool m_enterFromLeft = false;
    bool m_lowHealthReported = false;
    uint8_t m_faceDirection = 0;
    KyHash m_attack;
    KyEntityHandle m_controller;
    int32_t m_pendingDepth = 0;
    float m_lowHealthThreshold = 1.0f;
    uint32_t m_eventCursor = 0;
};

// An arm's wait after its attack ("postattacklinger"): it counts the
// appendage's linger time down, then withdraws ("simulatespawnout"). The
// arm's own state base (holding m_owner) is the parameter.
template <class ArmStateBase>
class KyAppendagePostAttackLingerState : public ArmStateBase
{
public:
    using ArmStateBase::ArmStateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_timer = this->m_owner.GetAppendageSettings().postAttackLingerTime;
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer <= 0.0f)
            this->m_owner.ChangeStateIfDifferent("simulatespawnout");
    }

private:
    float m_timer = 0.0f;
};

// An appendage's death ("death"): it starts at once and the entity goes at
// the next PostTick (once the clip has stopped, with waitForClip). The arm's
// own state base (holding m_owner, with a PostTick) is the parameter.
template <class ArmStateBase>
class KyAppendageDeathState : public ArmStateBase
{
public:
    using PlayClip = void (*)(KyBaseBossMothershipAppendageStateMachineComponent&);
    template <class Owner>
    KyAppendageDeathState(Owner& owner, PlayClip playClip, bool leavesDebris, bool waitForClip)
        : ArmStateBase(owner), m_playClip(playClip), m_leavesDebris(leavesDebris), m_waitForClip(waitForClip)
    {
    }
    void OnEnter(const char* previous) override
    {
        (void)previous;
        this->m_owner.BeginDeath(m_playClip, m_leavesDebris);
    }
    void PostTick(float dt) override
    {
        (void)dt;
        this->m_owner.FinishDeath(m_waitForClip);
    }

private:
    PlayClip m_playClip = nullptr;
    bool m_leavesDebris = true;
    bool m_waitForClip = false;
};
