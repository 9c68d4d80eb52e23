#pragma once

#include <cstdint>

#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/KyStateDeclarations.h"
#include "game/actors/machines/KyBombardStateMachineComponent.h"

// The states of one bombard strike. Each keeps its strike and reaches the
// bombard through it; the strike's stack ticks them, the bombard's post-tick
// runs the top state's post-tick hook.
class KyBombardStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(tStrike& strike) : m_strike(strike) {}
    virtual void PostTick(float dt) { (void)dt; }

protected:
    KyBombardStateMachineComponent& Bombard() const { return *m_strike.owner; }
    const tSettings& Settings() const { return m_strike.owner->GetSettings(); }
    // Queues the change for the strike's next update.
    void ChangeTo(const char* name) const;
    // The lead reticle's entity (reticle 0), or null.
    KyEntity* LeadReticle() const;
    // Moves the lead reticle towards the aim point, at most 16 units a second.
    void MoveLeadReticle(float dt) const;
    // A copy of a bombard that another peer owns.
    bool IsCopy() const;
    // A copy's lead goes to the owner's aim point (its snapshots bring it),
    // where the owner's lead stands; answers the lead's position.
    bool LeadToOwnersAim(float& x, float& y, float& z) const;
    // Places the further reticles around (x, y) at depth z, shown.
    void LayReticlesAround(float x, float y, float z) const;

    tStrike& m_strike;
};

class KyBombardStateMachineComponent::StateIdle : public StateBase
{
public:
    using StateBase::StateBase;
};

class KyBombardStateMachineComponent::StateChooseTarget : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;

private:
    bool m_reticlesLaid = false;
};

class KyBombardStateMachineComponent::StateSeek : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT

private:
    float m_timer = 0.0f;
};

class KyBombardStateMachineComponent::StateDelayBeforeAttack : public StateBase
{
public:
    KY_STATE_ENTER_TICK

private:
    float m_timer = 0.0f;
};

class KyBombardStateMachineComponent::StatePlaceReticles : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
};

class KyBombardStateMachineComponent::StateAttack : public StateBase
{
public:
    static constexpr int32_t kPhaseBrackets = 1;
    static constexpr int32_t kPhaseFiring = 2;
    static constexpr int32_t kPhaseWaiting = 3;

    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void PostTick(float dt) override;
    // Lays both aim brackets of every reticle along its shot's line, from
    // the level's top edge down to the reticle.
    void PlaceBrackets() const;

    int32_t GetPhase() const { return m_phase; }

private:
    void FireNext(float dt);

    int32_t m_phase = kPhaseBrackets;
    int32_t m_nextReticle = 0;
    int32_t m_reticleCount = 0;
    float m_timer = 0.0f;
};

class KyBombardStateMachineComponent::StateCooldownAfterAttack : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;

private:
    int32_t m_step = 0;
};
