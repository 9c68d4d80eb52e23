#pragma once

// The heavy headers the mothership's code uses (the state stack, the
// collision component, the display helpers) come through the robots'
// gathering header.
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/actors/bosses/KyBosses_local.h"

// The mothership's states; each reaches its body through m_owner. The body
// runs the top state's PostTick on every "PostTick" it handles and asks the
// top state the questions below.
class KyBossMothershipMainStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBossMothershipMainStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    virtual bool CanStartAttack() const { return false; }
    virtual bool IsIntroAnimOver() const { return true; }
    virtual bool IsAngryModeAnimOver() const { return true; }
    virtual bool RequestAngryMode();
    virtual bool CanLaunchProbes() const { return false; }
    virtual void ShudderBody() {}
    virtual bool StartInGameSequenceDeath();
    // The fists states take the eight floats of their request.
    virtual void SetParameters(const float (&data)[8]) { (void)data; }

protected:
    // Leaves "idle" for the state the pending request names.
    void ChangeToNextState();
    void GotoState(const char* name);
    void NotifyDraggerDragging(bool dragging);
    void SendFinishedAttacking(const char* attack);

    KyBossMothershipMainStateMachineComponent& m_owner;
};

namespace KyMothershipStates
{
// Registers the eleven states in the order of
// KyBossMothershipMainStateMachineComponent::kStateNames.
void AddStates(KyBossMothershipMainStateMachineComponent& machine, KyStateStack& stack);
}  // namespace KyMothershipStates
