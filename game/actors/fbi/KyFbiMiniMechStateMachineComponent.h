#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "game/actors/KyEnemyStateMachineComponent.h"

class KyEntity;
class KyParticleEffect;

// The body of a small walking FBI machine that a rider steers
// ("fbiminimechstatemachine"): the mini mech a player's alien rides and the
// bulldozer an agent drives. It has no AI: unridden it stands ("idle"); a
// rider's "DuvevRideRequestMove" walks it left or right ("run") at its run
// speed, braking first when it still rolls the other way; shot down ("death")
// it throws its rider off and goes once its "guy" clip has played. Its state
// and facing travel in the entity snapshot; a peer whose alien mounts it
// takes it over.
class KyFbiMiniMechStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "fbiminimechstatemachine";
    // The step of a braking tick (not scaled by the tick's length).
    static constexpr float kBrakeStep = 64.0f;
    static constexpr float kDeathLinger = 0.4f;

    // Move directions: none, right, left (the ride codes).
    enum eDirection : int32_t
    {
        kDirectionNone = 0,
        kDirectionRight = 1,
        kDirectionLeft = 2,
    };

    class StateBase;
    class StateIdle;
    class StateRun;
    class StateDeath;

    explicit KyFbiMiniMechStateMachineComponent(int32_t priority = 0);
    ~KyFbiMiniMechStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    void CopySettings(const KyFbiMiniMechStateMachineComponent& from);
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The snapshot's state byte: bits 0-3 the state code (1 standing, 2
    // walking left, 3 walking right), bit 4 facing left.
    uint8_t SnapshotState() const;
    // A peer's state byte (ignored under local authority).
    void ApplySnapshotState(uint8_t state);

    // Approaches the target speed by the acceleration over dt: a slow factor s
    // (above 0) gives s times the speed and sqrt(s) times the step; a body
    // rolling against the target brakes to a stop first (kBrakeStep).
    void Move(float speed, float accel, float dt);
    // The speed and step a move would use, from the measured horizontal speed.
    static void MoveStep(float& speed, float& step, float measuredVx, float slowFactor, float accel, float dt);

    int32_t GetMoveDirection() const;
    void SetMoveDirection(int32_t direction);
    float GetIdleAccel() const { return m_idleAccel; }
    float GetRunAccel() const { return m_runAccel; }
    const KyStringFixed<64>& GetAmbientEffect() const { return m_ambientEffect; }
    bool IsRemoveRequested() const { return m_removeNow; }
    void RequestRemove() { m_removeNow = true; }
    void SetEffect(KyParticleEffect* effect) { m_effect = effect; }
    KyParticleEffect* GetEffect() const { return m_effect; }
    float RunSpeed() const;
    // Whether the entity's collision body moves (false without one).
    static bool IsBodyMoving(const KyEntity* entity);

private:
    int32_t HandlePostTick(bool paused);
    void BuildStates();

    KyStringFixed<64> m_ambientEffect;
    float m_idleAccel = 1.0f;
    float m_runAccel = 1.0f;
    KyParticleEffect* m_effect = nullptr;
    bool m_removeNow = false;
    bool m_effectPending = false;
};
