#pragma once

// The heavy headers the WASP's code uses (the state stack, the collision
// component, the display helpers) come through the robots' gathering header.
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyWaspStateMachineComponent.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/actors/bosses/KyBosses_local.h"

// The WASP's states; each reaches its machine through m_owner. The machine
// runs the top state's PostTick on every "PostTick" it handles, after the
// physics step, and passes trigger contacts to OnTrigger.
class KyWaspStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyWaspStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    virtual bool OnTrigger(const KyEntityHandle& other)
    {
        (void)other;
        return false;
    }
    // What the request that leads into the state carries (the second gun,
    // the dash's side), given before it is entered.
    virtual void Prepare(uint32_t request, bool towardPositiveX)
    {
        (void)request;
        (void)towardPositiveX;
    }

protected:
    KyWaspStateMachineComponent& m_owner;
};

namespace KyWaspStates
{
// Registers the eleven states in the order of
// KyWaspStateMachineComponent::kStateNames.
void AddStates(KyWaspStateMachineComponent& machine, KyStateStack& stack);
// Hands the request's arguments to the state it leads to.
void PrepareEntry(KyWaspStateMachineComponent& machine, KyStateStack& stack, uint32_t request, bool towardPositiveX);
// The length of the next hop of a bounce: toward the target, at most the
// chase length, shortened after a hop that hit.
float NextHopLength(float dx, float horizontalSpeed, float chaseSpeed, bool hitThisHop);
}  // namespace KyWaspStates
