/*
 * Gives the character's behaviour as a set of state classes on one shared base. A state hooks into
 * entering, ticking and leaving, while move input, jump input and death reach it through virtual
 * calls whose base versions ignore input and turn a death into a tumble. Idle and run both feed
 * move input into MoveControl, which chooses between the two. Fields such as timers and speeds
 * live in the state object, while what states share is reached through the component reference.
 */
#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyGenericCharacterStateMachineComponent.h"

class KyParticleEffect;

// The states of the generic character (KyGenericCharacterStateMachineComponent),
// registered on its state stack under their names. Every state reaches the
// character only through its component; transitions are queued unless marked
// immediate.
class KyGenericCharacterStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    // Keeps a reference, not a copy, so the component has to outlive the state.
    explicit StateBase(KyGenericCharacterStateMachineComponent& component) : m_component(component) {}

    // Drops move input by default; of the states below, idle and run replace it, so the character
    // can't be steered through this call in the others.
    virtual void OnControlMove(const KyControlCharacterMessage::tControlData& control) { (void)control; }
    // Refuses a jump by default. Idle and run override it, which is why a jump can't be started
    // from a landing, a tumble or an attack through this call.
    virtual bool OnControlJump() { return false; }
    // By default a death throws the character into a tumble.
    virtual bool OnDeath(const KyEntityHandle& killer);
    virtual void PostTick(float dt, bool paused)
    {
        (void)dt;
        (void)paused;
    }

    // Adds the named effect to the owner's particle emitter; null without an
    // owner or an emitter.
    static KyParticleEffect* AttachParticle(KyGenericCharacterStateMachineComponent& component, const char* name);

protected:
    // The states are nested classes of the component, so they may also use its private members
    // through this reference.
    KyGenericCharacterStateMachineComponent& m_component;
    // Hands out a reference into the component; copy the handle if it must outlive the component.
    const KyEntityHandle& Owner() const { return m_component.GetEntityHandle(); }
    KyEntity* OwnerEntity() const;
    void Play(const char* label) const;
    // Lets a stored label, such as m_attackLabel of the melee state, be played directly.
    void Play(const KyStringFixed<64>& label) const { Play(label.CStr()); }
    bool AnimationStopped() const;
    // Stops the "guy" clip when it stands on its last frame.
    void HoldGuyClip() const;
    float RunSpeed() const;
    // The idle/run move control: turn, set speed, face, then idle or run.
    void MoveControl(const KyControlCharacterMessage::tControlData& control);
};

class KyGenericCharacterStateMachineComponent::StateSpawn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
};

class KyGenericCharacterStateMachineComponent::StateIdle final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    // Shares its handling with StateRun, so a change in MoveControl affects both standing and
    // running.
    void OnControlMove(const KyControlCharacterMessage::tControlData& control) override { MoveControl(control); }
    bool OnControlJump() override;
};

class KyGenericCharacterStateMachineComponent::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    // Replaces the base version, which would throw an already dead character into a tumble. The
    // killer plays no part here.
    bool OnDeath(const KyEntityHandle& killer) override
    {
        (void)killer;
        return false;
    }
    // The initializer runs when the state object is built, not on entry, so a second entry finds
    // the old value unless OnEnter sets it.
    float m_timer = 0.0f;
};

class KyGenericCharacterStateMachineComponent::StateRun final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    void OnControlMove(const KyControlCharacterMessage::tControlData& control) override { MoveControl(control); }
    bool OnControlJump() override;
    // Lives in the state object between ticks and, like the death timer, is not restarted by its
    // initializer on a new entry.
    float m_footStepTimer = 0.0f;
};

class KyGenericCharacterStateMachineComponent::StateJump final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    void CalcJumpData();
    float m_airTime = 0.0f;
    float m_horizontalSpeed = 0.0f;
};

class KyGenericCharacterStateMachineComponent::StateLand final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
};

// Has no control overrides, so move and jump input have no effect while frozen, but a death still
// takes the base path into a tumble.
class KyGenericCharacterStateMachineComponent::StateFrozen final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
};

class KyGenericCharacterStateMachineComponent::StateExplodePush final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    Math::KyVector2 m_push;
};

class KyGenericCharacterStateMachineComponent::StateTumble final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    // The base version starts a tumble on death; returning false here keeps a tumble that is
    // already running from being started again.
    bool OnDeath(const KyEntityHandle& killer) override
    {
        (void)killer;
        return false;
    }
    float m_groundTime = 0.0f;
    float m_airTime = 0.0f;
    float m_stillTime = 0.0f;
    Math::KyVector2 m_lastPosition;
    Math::KyVector2 m_entryVelocity;
    int32_t m_lastRandomBit = 1;

private:
    // "tumble1" or "tumble3" by a cosmetic coin flip.
    void PlayThrownTumble();
};

class KyGenericCharacterStateMachineComponent::StateMeleeAttack final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    KyStringFixed<64> m_attackLabel;
    int32_t m_lastFrame = 0;
};

class KyGenericCharacterStateMachineComponent::StateFacePlant final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
};

class KyGenericCharacterStateMachineComponent::StateTurn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
};
