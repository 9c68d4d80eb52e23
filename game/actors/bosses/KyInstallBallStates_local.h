#pragma once

// The heavy headers the install ball's code uses (the state stack, the
// collision component, the display helpers) come through the robots' own
// gathering header, and the tunables through this one, so that those widely
// included headers stay within their includer budgets.
#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/bosses/KyInstallBallStateMachineComponent.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/actors/bosses/KyBosses_local.h"

// The install ball's states; each reaches its machine through m_owner. The
// machine runs the top state's PostTick on every "PostTick" it handles, after
// the physics step, and asks the top state IsBusy for its AI.
class KyInstallBallStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyInstallBallStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    virtual bool IsBusy() const { return false; }

protected:
    KyInstallBallStateMachineComponent& m_owner;
};

namespace KyInstallBallStates
{
// Registers the 23 states on the machine's stack in the order of
// KyInstallBallStateMachineComponent::kStateNames.
void AddStates(KyInstallBallStateMachineComponent& machine, KyStateStack& stack);
// The airborne states (leap, slams, sumo slam, mega flight), by name; null for
// any other name.
KyInstallBallStateMachineComponent::StateBase* MakeAirState(KyInstallBallStateMachineComponent& machine,
                                                            const char* name);
// The number of eye projectiles a shooting state fires for a draw u in [0, 1]:
// the integer part of min + (max - min) u, and at least one.
int32_t ShotsWanted(float min, float max, float u);
}  // namespace KyInstallBallStates
