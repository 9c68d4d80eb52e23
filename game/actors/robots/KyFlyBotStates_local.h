#pragma once

#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"
// The heavier headers the flying bots' sources share, gathered here so that
// each of them does not add its own includer.
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/components/KyTunableUtils.h"

class KyEntity;

// The fly bot's states. Each state ends at once (the empty state's exit) and
// reaches its machine through m_owner; the hooks below are run by the
// machine: the post-tick hook on every "PostTick", the ride-move hook for a
// rider's steering, the death hook when the bot dies, and the AI-controlled
// query that tells the AI whether it may steer.
class KyFlyBotStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyFlyBotStateMachineComponent& owner) : m_owner(owner) {}

    virtual void PostTick(float dt, bool paused)
    {
        (void)dt;
        (void)paused;
    }
    virtual bool OnRideMove(bool up)
    {
        (void)up;
        return false;
    }
    // By default the bot changes at once to "death".
    virtual void OnDeath();
    virtual bool IsAiControlled() const { return false; }

protected:
    KyFlyBotStateMachineComponent& m_owner;

    KyEntity* OwnerEntity() const;
    const KyEntityHandle& Owner() const { return m_owner.GetEntityHandle(); }
    void Play(const char* label) const;
    void SetEyes(bool on) const;
    void SetGravity(bool on) const;
    void GotoStateNow(const char* name);
};

class KyFlyBotStateMachineComponent::StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
};

class KyFlyBotStateMachineComponent::StateFly : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool IsAiControlled() const override { return true; }

    // Keeps the nearest ground hit of the downward probe.
    bool OnProbeHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);

private:
    void Turn(float dt);
    // Steers, limits and dashes the velocity (needs the movement stats).
    void Steer(float dt, const Math::KyVector2& at, Math::KyVector2 delta, bool low);

    Math::KyVector2 m_probe;
    float m_speedFactor = 1.0f;
    bool m_firstTick = false;
    float m_turnTimer = 0.0f;
};

class KyFlyBotStateMachineComponent::StateFlyBoost : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
};

class KyFlyBotStateMachineComponent::StateFrozen : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
};

class KyFlyBotStateMachineComponent::StateDuvevRide : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    bool OnRideMove(bool up) override;

    float m_rideTime = 0.0f;
    float m_driftSpeed = 0.0f;

private:
    float m_savedSpeedLimit = 0.0f;
    float m_moveRequest = 0.0f;
    bool m_landed = false;
};

class KyFlyBotStateMachineComponent::StateGetFlipped : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;

    // The swing lasts spin / 60 s (4 / 60 s for 0): half a turn at this rate.
    static float SpinRate(uint8_t spin) { return spin != 0 ? 188.49556f / float(spin) : 47.12389f; }
    // A thrown bot crashes once it has touched something this long.
    static constexpr float kCrashContactTime = 0.025f;

    KyEntityHandle m_flipper;
    Math::KyVector2 m_throw;
    uint8_t m_spin = 0;
    int8_t m_gravityPercent = 0;
    float GetSpinRate() const { return m_spinRate; }
    bool HasLanded() const { return m_landed; }

private:
    Math::KyVector2 m_anchor;
    bool m_landed = false;
    float m_angle = 3.1415927f;
    float m_spinRate = 0.0f;
};

class KyFlyBotStateMachineComponent::StateDeath : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt, bool paused) override;
    void OnDeath() override {}

private:
    bool m_exploded = false;
    bool m_zeroHpSpawned = false;
    bool m_onGround = false;
    bool m_groundSpawned = false;
};

class KyFlyBotStateMachineComponent::StateBombExplode : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void PostTick(float dt, bool paused) override;

    float m_delay = 0.0f;
    float GetTimer() const { return m_timer; }
    // How long the blown-up bot stays (hidden) before it is taken away, so
    // that the other peers, which play the blast a few frames later, still
    // hold the bot when they play it.
    static constexpr float kGoneAfterBlast = 0.5f;

private:
    float m_timer = -1.0f;
    float m_sinceBlast = 0.0f;
};

class KyFlyBotStateMachineComponent::StateCircleMegabot : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    // A circling buddy does not die: it malfunctions and comes back.
    void OnDeath() override { StartMalfunctionEffect(); }
    bool IsAiControlled() const override { return m_malfunctionTimer <= 0.0f; }

    void SetTargets(const KyEntityHandle& megabot, const KyEntityHandle& partner);
    void StartMalfunctionEffect();
    float GetOrbitAngle() const { return m_orbitAngle; }
    float GetMalfunctionTimer() const { return m_malfunctionTimer; }
    const KyEntityHandle& GetMegabot() const { return m_megabot; }
    const KyEntityHandle& GetPartner() const { return m_partner; }

private:
    KyEntityHandle m_megabot;
    KyEntityHandle m_partner;
    int32_t m_hasPartner = 0;
    float m_orbitAngle = 0.0f;
    float m_orbitRadius = 2.0f;
    Math::KyVector2 m_orbitPoint;
    float m_malfunctionTimer = 0.0f;
    KyParticleEffect* m_malfunctionEffect = nullptr;
};
