#pragma once

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/machines/KyTurretStateMachineComponent.h"

class KyEntity;

// The turret's states. Each reaches its machine through m_owner; the machine
// calls OnStartShoot when the AI asks for a shot and OnTeleport when the
// turret is moved (no state reacts to that).
class KyTurretStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyTurretStateMachineComponent& owner) : m_owner(owner) {}

    virtual bool OnStartShoot() { return false; }
    virtual bool OnTeleport() { return false; }

protected:
    KyTurretStateMachineComponent& m_owner;

    KyEntity* OwnerEntity() const;
    const KyEntityHandle& Owner() const { return m_owner.GetEntityHandle(); }
    // The child "guy" of the owner's drawing; empty without one.
    KyMovieClipRef BodyClip() const;
    // Plays the label (never restarting it) and opens the eyes.
    void PlayAnimation(const char* label) const;
    // True when the body clip is missing or not playing.
    bool IsAnimationStopped() const;
    // Stops the body clip once it plays its last frame.
    void StopAtLastFrame() const;
    // Turns the owner towards the side (1 left, 2 right) on its x scale.
    void Face(uint8_t side) const;
    bool IsLobShot() const;
    void SetGravity(bool on) const;
    // Queues a change to the name unless it is on top.
    void ChangeUnlessTop(const char* name) const;
    // Sends a message without payload to the own entity.
    int32_t SendOwn(const char* name) const;
};

class KyTurretStateMachineComponent::StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
};

class KyTurretStateMachineComponent::StateIdle : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    bool OnStartShoot() override;
};

class KyTurretStateMachineComponent::StateDeath : public StateBase
{
public:
    KY_STATE_ENTER_TICK

    float GetElapsed() const { return m_elapsed; }

private:
    float m_elapsed = 0.0f;
};

class KyTurretStateMachineComponent::StateShoot : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT

    float GetAimAngle() const { return m_aimAngle; }
    int32_t GetShotsLeft() const { return m_shotsLeft; }

private:
    void BeginShot();

    float m_shotTimer = 0.0f;
    float m_aimAngle = 0.0f;
    bool m_fired = false;
    int32_t m_shotsLeft = 0;
};

class KyTurretStateMachineComponent::StateMeleeAttack : public StateBase
{
public:
    using StateBase::StateBase;
    // Keeps the label when the drawing has it; false (and no valid label)
    // otherwise.
    bool SetLabel(const KyStringFixed<64>& label);
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;

private:
    KyStringFixed<64> m_label;
    bool m_labelValid = false;
    int32_t m_lastFrame = 0;
};

class KyTurretStateMachineComponent::StateFrozen : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
};

class KyTurretStateMachineComponent::StateRecover : public StateBase
{
public:
    KY_STATE_ENTER_TICK

private:
    bool m_secondStarted = false;
};

class KyTurretStateMachineComponent::StateTurn : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};
