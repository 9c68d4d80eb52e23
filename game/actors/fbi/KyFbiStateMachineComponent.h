#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"

class KyStateStack;
class KyComponentCollision;
class KyMovementStatsComponent;
struct KyStatModifier;

// The body of every FBI agent ("fbistatemachine"): a state stack of named
// states (KyFbiStates.h) that turn the control messages of the agent's AI
// into movement, turns, jumps, shots and melee hits. It flashes when hurt,
// slides with the hit, and keeps its copies on the other peers in step by
// sending what its states did as component updates; the copies replay them
// into the same states.
class KyFbiStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbistatemachine";
    static constexpr float kHurtFlashStart = 0.7f;
    static constexpr float kHurtFlashFallPerSecond = 3.0f;

    // Roles, from the AI component the agent carries.
    enum eRole : int32_t
    {
        kRolePlain = 0,
        kRoleJetpack = 1,
        kRoleShieldGuy = 2,
        kRoleSniper = 3,
        kRoleBulldozer = 4,
    };
    // The "accel" children, in their order.
    enum eAccel : int32_t
    {
        kAccelIdle,
        kAccelRun,
        kAccelRoll,
        kAccelJump,
        kAccelFall,
        kAccelDownShoot,
        kAccelExplodePush,
        kAccelSlide,
        kAccelTumbleMin,
        kAccelTumbleMax,
        kAccelTumbleGround,
        kAccelCount
    };
    // Action event bits raised by the states this tick.
    static constexpr uint8_t kActionJump = 0x1;
    static constexpr uint8_t kActionShoot = 0x2;
    static constexpr uint8_t kActionShootEnd = 0x4;
    // Component-update kinds (first payload byte).
    enum eNetEvent : uint8_t
    {
        kEventMove = 0,
        kEventJump = 1,
        kEventShoot = 2,
    };

    struct ShootData
    {
        float angle = 0.0f;     // degrees: -30, 0 or +30
        float aimTime = 0.0f;   // seconds
        float cooldown = 0.0f;  // seconds
        uint8_t facing = 0;     // 1 left, 2 right
        bool low = false;
        bool up = false;
    };
    struct JumpData
    {
        float speedX = 0.0f;
        float height = 0.0f;
        bool flag = false;
    };

    class StateBase;
    class StateSpawn;
    class StateIdle;
    class StateRun;
    class StateTurn;
    class StateJump;
    class StateFall;
    class StateLand;
    class StateShoot;
    class StateMeleeAttack;
    class StateDeath;

    explicit KyFbiStateMachineComponent(int32_t priority = 0);
    ~KyFbiStateMachineComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // --- what the AI asks and sets ------------------------------------------------
    bool IsReadyForCommand() const;
    void UpdateMeleeCheck(float dt);
    bool IsSpawning() const;
    bool IsMoving() const;
    bool IsTurning() const;
    bool GetSpawnFlag() const { return m_spawnFlag; }
    void SetSpawnFlag(bool value) { m_spawnFlag = value; }
    void SetJumpData(float speedX, float height, bool flag) { m_jump = {speedX, height, flag}; }
    const JumpData& GetJumpData() const { return m_jump; }
    void SetShootData(float angle, float aimTime, float cooldown, uint8_t facing, bool low, bool up);
    const ShootData& GetShootData() const { return m_shoot; }

    // --- tuning -------------------------------------------------------------------
    int32_t GetRole() const { return m_role; }
    float GetAccel(eAccel which) const { return m_accel[which]; }
    float GetCurrentAccel() const { return m_currentAccel; }
    void SetCurrentAccel(float value) { m_currentAccel = value; }
    float GetLastDt() const { return m_lastDt; }
    float GetPushVert() const { return m_jugglePushVert; }
    void ResetJuggleSpeed() { m_juggleSpeed = m_jugglePushVert; }
    float GetAimTimeDelta() const { return m_aimTimeDelta; }
    int32_t GetShotsPerAttack() const { return m_shotsPerAttack; }
    float GetHurtFlash() const { return m_hurtFlash; }
    const Math::KyVector2& GetHurtPush() const { return m_hurtPush; }
    float GetRollCheckRange() const { return m_rollCheckRange; }
    float GetRollCheckInterval() const { return m_rollCheckInterval; }
    float GetRollChance() const { return m_rollChance; }
    float GetRollCooldown() const { return m_rollCooldown; }
    float GetHopBackChance() const { return m_hopBackChance; }
    float GetJumpChance() const { return m_jumpChance; }
    float GetJumpThreshold() const { return m_jumpThreshold; }

    // --- what the states use --------------------------------------------------------
    void RaiseAction(uint8_t bits) { m_actions = uint8_t(m_actions | bits); }
    uint8_t GetActions() const { return m_actions; }
    void RequestFootstepParticle() { m_footstepRequest = true; }
    void RequestDespawn(bool dueToDeath);
    KyStateStack& GetStateStack() { return *m_states; }
    const char* GetTopStateName() const;
    StateBase* GetTopState() const;
    StateBase* FindState(const char* name) const;
    KyComponentCollision* GetCollision() const;
    KyMovementStatsComponent* GetMovementStats() const;
    // The target speed and step of a ground state's approach: the step grows
    // by 1.5 against a motion faster than 8 the other way; a speed factor m
    // above 0 scales the speed by m and the step by sqrt(m).
    static void ScaleMoveStep(float& speed, float& step, float measuredVx, float factor);
    // The ride-reaction state for the role.
    const char* GetGroundRideStateName() const;

    // Applies one received update body (a KyComponentNetEvents::ApplyFunction);
    // short bodies and bodies carrying values that are not numbers are dropped.
    static void ApplyNetworkEvent(void* component, const uint8_t* data, size_t size);

private:
    struct NetRecord
    {
        int32_t authority = -1;
        KyControlCharacterMessage::tControlData lastSent;
        KyControlCharacterMessage::tControlData current;
        bool moveSeen = false;
        uint32_t lastPlaybackFrame = 0;
        void Reset() { *this = NetRecord(); }
    };

    void BuildStates();
    int32_t FindRole() const;
    int32_t HandlePostTick(float dt, bool paused);
    int32_t HandleHurt(const KyEntityMessage& message);
    int32_t HandleMeleeRequest(const char* label);
    int32_t HandleStatModifier(const KyStatModifier* modifier);
    void UpdateHurtFlash(float dt);
    void UpdateNetwork();
    void SendNetworkEvents();
    void ReplayNetworkEvents();

    std::unique_ptr<KyStateStack> m_states;
    JumpData m_jump;
    ShootData m_shoot;
    float m_aimTimeDelta = 0.0f;
    int32_t m_shotsPerAttack = 1;
    float m_lastDt = 1.0f / 60.0f;
    float m_currentAccel = 60.0f;
    float m_accel[kAccelCount] = {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 12.0f, 4.0f, 160.0f, 0.75f};
    float m_jugglePushVert = 0.0f;
    float m_juggleSpeed = 0.0f;
    int32_t m_role = kRolePlain;
    bool m_footstepRequest = false;
    bool m_slideOnHit = true;
    bool m_spawnFlag = false;
    bool m_subscribed = false;
    float m_hurtFlash = 0.0f;
    Math::KyVector2 m_hurtPush;
    float m_rollCheckRange = 0.0f;
    float m_rollCheckInterval = 1.0f;
    float m_rollChance = 0.0f;
    float m_rollCooldown = 1.0f;
    float m_hopBackChance = 0.0f;
    float m_jumpChance = 0.0f;
    float m_jumpThreshold = 0.0f;
    float m_meleeCheckTimer = 2.0f;
    float m_meleeCheckInterval = 2.0f;
    uint8_t m_actions = 0;
    uint8_t m_replayActions = 0;
    NetRecord m_net;
};
