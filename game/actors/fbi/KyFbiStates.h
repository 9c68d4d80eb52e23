#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"

class KyEntity;

// The FBI agents' states, registered on the machine's stack under their
// names. The machine hands the AI's orders and the ride and death events to
// whichever state is on top through the operations below; their defaults
// refuse or ignore. Most changes are immediate (GotoStateNow).
class KyFbiStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyFbiStateMachineComponent& owner) : m_owner(owner) {}

    virtual void OnControlMove(const KyControlCharacterMessage::tControlData& control) { (void)control; }
    virtual bool OnControlJump() { return false; }
    virtual bool OnStartShoot() { return false; }
    virtual bool OnTackleCharge() { return false; }
    virtual bool OnMeleeAttack() { return false; }
    virtual bool OnTeleport() { return false; }
    // By default a death leads to "death".
    virtual bool OnDeath(const KyEntityHandle& killer);
    virtual bool OnDuvevRideStart() { return true; }
    virtual bool CanCheckMelee() const { return false; }
    virtual bool IsReadyForCommand() const { return false; }
    virtual void RestartShot() {}
    virtual void PostTick(float dt, bool paused)
    {
        (void)dt;
        (void)paused;
    }

    bool IsInvulnerable() const { return m_invulnerable; }

protected:
    KyFbiStateMachineComponent& m_owner;
    bool m_invulnerable = false;

    const KyEntityHandle& Owner() const { return m_owner.GetEntityHandle(); }
    KyEntity* OwnerEntity() const;
    // Changes at once unless the name is the top state's; a name that is not
    // registered changes nothing.
    void GotoStateNow(const char* name);
    // To "fall" when the owner is off the ground; true then.
    bool CheckFall();
    // Approaches the target horizontal speed with the machine's current
    // acceleration (x1.5 against a fast opposite motion; a speed factor m of
    // the movement stats scales the target by m and the step by sqrt(m)).
    void SetMoveSpeed(float speed);
    // True when the shoot target is at or beyond the armory's AI fire
    // distance, or there is no distance or target to measure.
    bool IsTargetBeyondFireDistance() const;
    // The shared ride reaction of the ground and shoot states.
    bool GroundRideStart();
    void AllowRide(bool allow) const;
};

// "idle", "run": the ground states that take the AI's orders.
class KyFbiStateMachineComponent::StateIdle : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override { (void)next, AllowRide(false); }
    void OnControlMove(const KyControlCharacterMessage::tControlData& control) override { GroundMove(control); }
    bool OnControlJump() override;
    bool OnStartShoot() override;
    bool OnTackleCharge() override { return true; }
    bool OnMeleeAttack() override { return true; }
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    bool CanCheckMelee() const override { return true; }
    bool IsReadyForCommand() const override { return true; }

protected:
    void GroundMove(const KyControlCharacterMessage::tControlData& control);
};

class KyFbiStateMachineComponent::StateRun final : public StateIdle
{
public:
    using StateIdle::StateIdle;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    float m_footstepTimer = 0.0f;
};

class KyFbiStateMachineComponent::StateTurn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override { (void)next, AllowRide(false); }
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    bool m_keepSpeed = false;
    float m_keptSpeed = 0.0f;
};

// "spawn": the agent stands up where it was placed and goes to "idle" on its
// next tick; the AI waits while the spawn flag is up.
class KyFbiStateMachineComponent::StateSpawn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
};

// "jump": a leap with the AI's jump data; "fall" until the ground; "land".
class KyFbiStateMachineComponent::StateJump final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    float m_airTime = 0.0f;
};

class KyFbiStateMachineComponent::StateFall final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
};

class KyFbiStateMachineComponent::StateLand final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    float m_time = 0.0f;
};

// "shoot": stop, aim, let the armory fire, wait for the firing to complete
// and the cooldown, repeat for the shots of the attack, back to "idle".
class KyFbiStateMachineComponent::StateShoot final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    void RestartShot() override { StartShot(); }
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    // Decides the next shot and writes the shoot data (authority only).
    void PrepareShot();
    // Starts the next shot from the shoot data (every peer).
    void StartShot();
    // -30, 0 or +30: only an angle beyond 30 degrees either way tilts the shot.
    static float QuantiseAimAngle(float degrees);

    float m_aimTimer = 0.0f;
    float m_cooldown = 0.0f;
    int32_t m_shotsLeft = 0;
    int32_t m_phase = 0;  // 0 aiming, 1 shot ordered, 2 firing complete
    bool m_recovery = false;
};

// "meleeattack": plays the attack label; the hit lands when the clip moves
// onto its "attack" frame.
class KyFbiStateMachineComponent::StateMeleeAttack final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    bool OnDuvevRideStart() override { return GroundRideStart(); }
    KyStringFixed<64> m_attackLabel;
    int32_t m_lastFrame = 0;
};

// "death": the body stops, plays "death" and is despawned once it has.
class KyFbiStateMachineComponent::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    bool OnDeath(const KyEntityHandle& killer) override
    {
        (void)killer;
        return false;
    }
    float m_time = 0.0f;
};
