#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/media/KySoundTypes.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "game/actors/KyEnemyComponentOverrides.h"

class KyStateStack;
class KyComponentCollision;
class KyParticleEffect;
class KyMovementStatsComponent;
struct KyExplodePushData;
struct KyStatModifier;
struct KyStatusEffectStateChange;

// The body of a simple non-player character ("genericcharacterstatemachine"):
// twelve named states on a state stack (KyGenericCharacterStates.h) that turn
// the control messages its AI sends to its own entity into movement through
// the collision component; it flashes when hurt, reacts to death, explosion
// pushes, melee and status-effect state requests, plays its run and jump
// sounds, drops foot-step particles, and keeps its copies on the other peers in
// step by sending its control decisions as component network events.
class KyGenericCharacterStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "genericcharacterstatemachine";
    static constexpr float kHurtFlashStart = 0.7f;
    static constexpr float kHurtFlashFallPerSecond = 3.0f;

    // The XML accelerations ("accel" children), in table order.
    enum eAccel : int32_t
    {
        kAccelIdle,
        kAccelRun,
        kAccelJump,
        kAccelExplodePush,
        kAccelSlide,
        kAccelTumbleMin,
        kAccelTumbleMax,
        kAccelTumbleGround,  // a time in seconds
        kAccelCount
    };
    // The network request flags.
    static constexpr uint8_t kNetJump = 0x1;
    static constexpr uint8_t kNetAimedJump = 0x2;
    static constexpr uint8_t kNetFacePlant = 0x4;
    // The event codes (first payload byte).
    enum eNetEvent : uint8_t
    {
        kEventMove = 0,
        kEventJump = 1,
        kEventAimedJump = 2,
        kEventFacePlant = 3,
    };

    class StateBase;
    class StateSpawn;
    class StateIdle;
    class StateDeath;
    class StateRun;
    class StateJump;
    class StateLand;
    class StateFrozen;
    class StateExplodePush;
    class StateTumble;
    class StateMeleeAttack;
    class StateFacePlant;
    class StateTurn;

    explicit KyGenericCharacterStateMachineComponent(int32_t priority = 0);
    ~KyGenericCharacterStateMachineComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    // --- operations the states use ----------------------------------------------
    // Moves the horizontal move velocity toward target by at most acceleration x
    // frame time (1.5 times that against a fast opposite motion; slowed bodies
    // aim at the slowed target with the square root of the slow factor).
    void SetMoveSpeed(float target);
    void SetAcceleration(float value) { m_acceleration = value; }
    float GetAcceleration() const { return m_acceleration; }
    void SetFacePlantSpeed(float value) { m_facePlantSpeed = value; }
    float GetFacePlantSpeed() const { return m_facePlantSpeed; }
    void RequestFootStepParticle() { m_footStepRequest = true; }
    void RequestRunSoundStart() { m_runSoundStartRequest = true; }
    void RequestRunSoundStop() { m_runSoundStopRequest = true; }
    // Removes the effects of the particle attached before (if any) and keeps the
    // new one for the given time; null detaches.
    void SetAttachedParticle(KyParticleEffect* effect, float seconds);
    void RequestDespawn(bool dueToDeath);
    // To "idle", "run" or "jump" (queued) when that is not the top state already.
    void ChangeMovementState(const char* name);
    void ChangeState(const char* name, bool immediate);
    void RaiseNetFlag(uint8_t flag) { m_netFlags = uint8_t(m_netFlags | flag); }

    float GetAccel(eAccel which) const { return m_accel[which]; }
    float GetFrameTime() const { return m_frameTime; }
    float GetHurtFlash() const { return m_hurtFlash; }
    const Math::KyVector2& GetHurtVelocity() const { return m_hurtVelocity; }
    void SetHurtVelocity(const Math::KyVector2& velocity) { m_hurtVelocity = velocity; }
    bool IsJumping() const { return m_jumping; }
    void SetJumping(bool jumping) { m_jumping = jumping; }
    bool IsAimedJumpValid() const { return m_aimedJumpValid; }
    void InvalidateAimedJump() { m_aimedJumpValid = false; }
    const KyLaunchDataTypes::LaunchDataForLaunchCalculation& GetAimedJump() const { return m_aimedJump; }
    KyLaunchDataTypes::LaunchDataCalculationResults& GetJumpData() { return m_jumpData; }
    uint8_t GetNetFlags() const { return m_netFlags; }
    bool HasFootStepRequest() const { return m_footStepRequest; }
    KySoundPlayHandle& GetJumpSoundHandle() { return m_jumpSoundHandle; }
    const KySoundPlayHandle& GetRunSoundHandle() const { return m_runSoundHandle; }
    float GetExplodePushForceMultiplier() const { return m_explodePushForceMultiplier; }

    const KyStringFixed<64>& GetRunSound() const { return m_runSound; }
    const KyStringFixed<64>& GetJumpSound() const { return m_jumpSound; }
    const KyStringFixed<64>& GetJumpCue() const { return m_jumpCue; }
    const KyStringFixed<64>& GetLandCue() const { return m_landCue; }
    const KyStringFixed<64>& GetIdleAnim() const { return m_idleAnim; }
    const KyStringFixed<64>& GetDeathAnim() const { return m_deathAnim; }
    const KyStringFixed<64>& GetRunAnim() const { return m_runAnim; }
    const KyStringFixed<64>& GetJumpAnim() const { return m_jumpAnim; }
    const KyStringFixed<64>& GetLandAnim() const { return m_landAnim; }

    KyStateStack& GetStateStack() { return *m_states; }
    const char* GetTopStateName() const;
    StateBase* GetTopState() const;
    StateBase* FindState(const char* name) const;

    // Owner parts (null when missing).
    KyComponentCollision* GetCollision() const;
    KyMovementStatsComponent* GetMovementStats() const;
    bool IsOwnerAlive() const;

    // Applies one received network event body to the component (a
    // KyComponentNetEvents::ApplyFunction); bodies that are short or carry
    // values that are not numbers are dropped.
    static void ApplyNetworkEvent(void* component, const uint8_t* data, size_t size);

private:
    struct NetRecord
    {
        int32_t authority = -1;
        KyControlCharacterMessage::tControlData lastSent;
        KyControlCharacterMessage::tControlData current;
        uint32_t lastPlaybackFrame = 0;
        void Reset()
        {
            authority = -1;
            lastSent = {};
            current = {};
            lastPlaybackFrame = 0;
        }
    };

    void BuildStates();
    int32_t HandlePostTick(float dt, bool paused);
    int32_t HandleStatusEffectState(bool enter, const KyStatusEffectStateChange* change);
    int32_t HandleExplodePush(const Math::KyVector2& origin, const KyExplodePushData* data);
    int32_t HandleMeleeRequest(const KyStringFixed<64>& label);
    int32_t HandleStatModifier(const KyStatModifier* modifier);
    void ScaleHurtVelocity(float tumbleForce, float minMagnitude);
    void UpdateHurtFlash(float dt);
    void UpdateNetwork();
    void SendNetworkEvents();
    void ReplayNetworkEvents();
    void ProcessRequestFootStepParticle();

    std::unique_ptr<KyStateStack> m_states;
    KyStringFixed<64> m_runSound;
    KyStringFixed<64> m_jumpSound;
    KyStringFixed<64> m_jumpCue;
    KyStringFixed<64> m_attackCue;
    KyStringFixed<64> m_landCue;
    KyStringFixed<64> m_idleAnim;
    KyStringFixed<64> m_deathAnim;
    KyStringFixed<64> m_runAnim;
    KyStringFixed<64> m_jumpAnim;
    KyStringFixed<64> m_landAnim;
    float m_facePlantSpeed = 0.0f;
    float m_frameTime = 1.0f / 60.0f;
    float m_acceleration = 60.0f;
    float m_accel[kAccelCount] = {60.0f, 60.0f, 60.0f, 60.0f, 12.0f, 4.0f, 160.0f, 0.75f};
    bool m_footStepRequest = false;
    bool m_pushHurtIntoMotion = true;
    bool m_aimedJumpValid = false;
    bool m_runSoundStartRequest = false;
    bool m_runSoundStopRequest = false;
    bool m_jumping = false;
    bool m_subscribed = false;
    float m_hurtFlash = 0.0f;
    float m_explodePushForceMultiplier = 1.0f;
    KyLaunchDataTypes::LaunchDataForLaunchCalculation m_aimedJump;
    KyLaunchDataTypes::LaunchDataCalculationResults m_jumpData;
    Math::KyVector2 m_hurtVelocity;
    KyParticleEffect* m_attachedParticle = nullptr;
    float m_attachedParticleTime = 0.0f;
    KySoundPlayHandle m_runSoundHandle;
    KySoundPlayHandle m_jumpSoundHandle;
    KySoundPlayHandle m_otherSoundHandle;
    NetRecord m_net;
    uint8_t m_netFlags = 0;
    // What the replay of this tick's events asks for after the move.
    uint8_t m_replayFlags = 0;
};
