/*
 * Declares a shared base that gives each state a reference to its machine, and the travelling and
 * dying states built on it.
 */
#pragma once

#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/machines/KyInchwormStateMachineComponent.h"

// The inchworm's two states; each reaches its machine through m_owner.
class KyInchwormStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyInchwormStateMachineComponent& owner) : m_owner(owner) {}

protected:
    // Bound once in the constructor and not changeable afterwards, so the machine has to outlive
    // its states, and a state cannot be handed to another machine.
    KyInchwormStateMachineComponent& m_owner;

    const KyEntityHandle& Owner() const { return m_owner.GetEntityHandle(); }
    void SetGravity(bool on) const;
};

class KyInchwormStateMachineComponent::StateTravel : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT

    float GetSpeedFactor() const { return m_speedFactor; }

private:
    void UpdateTurn();
    void Move();

    int32_t m_turnGoal = 0;
    float m_speedFactor = 1.0f;
    bool m_lastRetreating = false;
};

class KyInchwormStateMachineComponent::StateDeath : public StateBase
{
public:
    KY_STATE_ENTER_TICK

    float GetDespawnTimer() const { return m_despawnTimer; }

private:
    float m_despawnTimer = 0.0f;
    bool m_sent = false;
};
