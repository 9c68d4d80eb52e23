#pragma once

#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/machines/KyHunterStateMachineComponent.h"

// The hunter's states. Each reaches its machine through m_owner; the machine
// runs the post-tick hook of the top state on every "PostTick".
class KyHunterStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyHunterStateMachineComponent& owner) : m_owner(owner) {}

    virtual void PostTick(float dt) { (void)dt; }

protected:
    KyHunterStateMachineComponent& m_owner;

    const KyEntityHandle& Owner() const { return m_owner.GetEntityHandle(); }
    void Play(const char* label) const;
    void SetGravity(bool on) const;
    // Queues a change to the name (skipped when it is on top).
    void Goto(const char* name) const;
};

class KyHunterStateMachineComponent::StateHover : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;

private:
    float m_recheckTimer = 0.0f;
    bool m_turning = false;
};

class KyHunterStateMachineComponent::StateDash : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT

private:
    void BeginRun();

    int32_t m_phase = 0;  // 0 flying, 1 turning
};

class KyHunterStateMachineComponent::StateEvade : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT

private:
    Math::KyVector2 m_goal;
};

class KyHunterStateMachineComponent::StateFrozen : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
};

class KyHunterStateMachineComponent::StateDeath : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;

private:
    bool m_dying = false;
};
