#pragma once

#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/robots/KyFrogBotStateMachineComponent.h"

class KyEntity;

// The frog's states. Each reaches its machine through m_frog; the hooks are
// run by the machine for the messages named beside them.
class KyFrogBotStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyFrogBotStateMachineComponent& frog) : m_frog(frog) {}

    // "CharacterControlMove".
    virtual void OnControlMove(const KyControlCharacterMessage::tControlData& control) { (void)control; }
    // "CharacterControlJump" and "SendAimedJump": whether the jump is taken.
    virtual bool OnJump() { return false; }
    // "InformDeath": by default the frog tumbles (keeping its killer when it explodes on death).
    virtual void OnDeath(const KyEntityHandle& killer);
    // "DuvevRideStart".
    virtual bool OnRideStart() { return true; }
    // "DuvevRideRequestMove" (true for a steer to the right).
    virtual bool OnRideRequestMove(bool right)
    {
        (void)right;
        return false;
    }
    // "DuvevRideEnd".
    virtual bool OnRideEnd(bool dismount)
    {
        (void)dismount;
        return true;
    }
    virtual bool IsJumping() const { return false; }
    virtual bool IsOkayToShoot() const { return true; }
    virtual void PostTick(float dt, bool paused)
    {
        (void)dt;
        (void)paused;
    }
    bool IsInvulnerable() const { return (m_flags & 1) != 0; }

protected:
    KyFrogBotStateMachineComponent& m_frog;
    uint8_t m_flags = 0;

    KyEntity* OwnerEntity() const;
    const KyEntityHandle& Owner() const { return m_frog.GetEntityHandle(); }
    Math::KyVector2 Position() const;
    void Play(const char* label) const;
    // Stops the "guy" child while it stands past the frame (the pose held).
    void HoldGuyPast(uint16_t frame) const;
    void GoTo(const char* name) { m_frog.ChangeState(name, false); }
    void GoNow(const char* name) { m_frog.ChangeState(name, true); }
    // Ride start of the grounded states: at once to "alienride".
    bool StartRideNow();
    // Whether the pose has played out: "guy" stopped, or stopped now on its last frame.
    bool PoseDone() const;
    // "ForceEnableShootWeaponAllowance" to the own entity.
    void AllowShooting(bool allow);
};

class KyFrogBotStateMachineComponent::StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
};

class KyFrogBotStateMachineComponent::StateIdle : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void OnControlMove(const KyControlCharacterMessage::tControlData& control) override;
    bool OnJump() override;
    bool OnRideStart() override { return StartRideNow(); }
};

class KyFrogBotStateMachineComponent::StateRun : public StateIdle
{
public:
    using StateIdle::StateIdle;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;

private:
    float m_footStep = 0.0f;
};

class KyFrogBotStateMachineComponent::StateTurn : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnRideStart() override { return StartRideNow(); }
};

class KyFrogBotStateMachineComponent::StateJump : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnRideStart() override;
    bool OnRideEnd(bool dismount) override;
    bool IsJumping() const override { return true; }
    float GetHorizontalSpeed() const { return m_speed; }

private:
    float m_elapsed = 0.0f;
    float m_speed = 0.0f;
    // A copy's time on the ground while it waits for the authority's landing.
    float m_copyGroundTime = 0.0f;
    bool m_dismount = true;
};

class KyFrogBotStateMachineComponent::StateMeleeAttack : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnRideStart() override { return StartRideNow(); }

    KyStringFixed<64> m_label;

private:
    int32_t m_lastFrame = -1;
};

class KyFrogBotStateMachineComponent::StateDeath : public StateBase
{
public:
    KY_STATE_ENTER_TICK

private:
    float m_timer = 0.0f;
};

class KyFrogBotStateMachineComponent::StateDuvevRide : public StateBase
{
public:
    // With its generator the state is larger than the states' shared kept
    // sizes: it keeps its own, for the next frog bot's.
    KY_RECYCLED_BLOCKS(StateDuvevRide, 256)
    explicit StateDuvevRide(KyFrogBotStateMachineComponent& frog) : StateBase(frog) { m_random.Seed(1234567u); }
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    bool OnJump() override;
    bool OnRideRequestMove(bool right) override;
    bool OnRideEnd(bool dismount) override;
    bool IsJumping() const override { return false; }
    bool IsOkayToShoot() const override { return false; }

    float GetSteer() const { return m_steer; }
    void SetSteer(float steer) { m_steer = steer < 0.0f ? -1.0f : 1.0f; }
    float GetFreakTimer() const { return m_freakTimer; }
    int32_t GetHopCount() const { return m_hops; }

private:
    float Draw();
    void Steer(float steer);

    KyRandNumGenerator<KyRandomSeed> m_random;
    float m_freakTimer = 0.0f;
    float m_steer = 1.0f;
    float m_footStep = 0.0f;
    int32_t m_lastFrame = 0;
    int32_t m_hops = 0;
    bool m_dismount = true;
};

class KyFrogBotStateMachineComponent::StateTumble : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool IsOkayToShoot() const override { return false; }
    bool IsAirborne() const { return m_airborne; }
    const Math::KyVector2& GetEntryVelocity() const { return m_entry; }

private:
    void PlayFlight();

    bool m_variant = false;
    bool m_airborne = false;
    float m_groundTime = 0.0f;
    float m_airTime = 0.0f;
    float m_stillTime = 0.0f;
    Math::KyVector2 m_lastPosition;
    Math::KyVector2 m_entry;
};

class KyFrogBotStateMachineComponent::StateFacePlant : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool IsOkayToShoot() const override { return false; }
};

class KyFrogBotStateMachineComponent::StateGetFlipped : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;

    KyEntityHandle m_flipper;
    Math::KyVector2 m_throw;
    uint8_t m_spin = 0;
    int8_t m_gravityPercent = 0;
    float GetSpinRate() const { return m_spinRate; }
    int32_t GetPhase() const { return m_phase; }

private:
    Math::KyVector2 m_lastHit;
    int32_t m_phase = 0;
    float m_angle = 0.0f;
    float m_spinRate = 0.0f;
};

class KyFrogBotStateMachineComponent::StateExplodePush : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT

    Math::KyVector2 m_push;
};

class KyFrogBotStateMachineComponent::StateFrozen : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
};

class KyFrogBotStateMachineComponent::StateFireFreakout : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool OnRideStart() override { return StartRideNow(); }

private:
    void PickRun();

    float m_runTimer = 0.0f;
    bool m_runLeft = false;
};
