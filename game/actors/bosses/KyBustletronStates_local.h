#pragma once

#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/bosses/KyBustletronStateMachineComponent.h"
#include "game/actors/robots/KyRobots_local.h"

// The Bustletron's states; each reaches its machine through m_owner. The
// gun-mode states carry the gun-mode flag (a gun-mode request then steers
// them at once); a state that drives its wheel sweeps the wheel's impact.
class KyBustletronStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    StateBase(KyBustletronStateMachineComponent& owner, bool gunMode) : m_owner(owner), m_gunMode(gunMode) {}
    virtual void PostTick(float dt) { (void)dt; }
    virtual void ActivateGunArm() {}
    bool IsGunMode() const { return m_gunMode; }
    bool Drives() const { return m_drives; }

protected:
    KyBustletronStateMachineComponent& m_owner;
    bool m_gunMode = false;
    bool m_drives = false;
};

namespace KyBustletronStates
{
// Registers the thirteen states on the machine's stack, in the order of
// KyBustletronStateMachineComponent::kStateNames.
void AddStates(KyBustletronStateMachineComponent& machine, KyStateStack& stack);
// Hands a spin-top request's count and raise time to the state.
void PrepareSpinTop(KyStateStack& stack, uint32_t count, float raiseTime);
}  // namespace KyBustletronStates
