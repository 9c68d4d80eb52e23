#pragma once

#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"

// The Juiceman's states; each reaches its machine through m_owner. The
// machine runs a state's PostTick on every "PostTick" it handles.
class KyJuicemanStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyJuicemanStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }

protected:
    KyJuicemanStateMachineComponent& m_owner;
};

namespace KyJuicemanStates
{
// Registers the eight states on the machine's stack, in the order of
// KyJuicemanStateMachineComponent::kStateNames.
void AddStates(KyJuicemanStateMachineComponent& machine, KyStateStack& stack);
// Hands a digger request's count and flag, or a laser request's passes, to
// the state before it is entered.
void PrepareDigger(KyStateStack& stack, int32_t count, bool followsLaser);
void PrepareLaser(KyStateStack& stack, int32_t passes);
// A digger request while digging: only the facing is kept.
void UpdateDiggerFacing(KyStateStack& stack, uint8_t direction);
}  // namespace KyJuicemanStates
