#pragma once

#include "engine/entity/KyBaseEmptyState.h"
#include "game/actors/bosses/KyMegabotStateMachineComponent.h"
#include "game/actors/robots/KyRobots_local.h"

class KyInputStream;
class KyOutputStream;

// The Megabot's states; each reaches its machine through m_owner. What a
// state record carries (sub-state, two points, a value pair, a facing) means
// what each state says; a state ignores the parts it has no use for.
class KyMegabotStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyMegabotStateMachineComponent& owner) : m_owner(owner) {}
    virtual bool OnTrigger(const KyEntityHandle& other)
    {
        (void)other;
        return false;
    }
    virtual void PostTick(float dt) { (void)dt; }
    virtual void SetRemotePointA(float x, float y) { (void)x, (void)y; }
    virtual void SetRemotePointB(float x, float y) { (void)x, (void)y; }
    virtual void SetRemoteSubState(uint8_t subState) { (void)subState; }
    virtual void SetRemoteFacing(uint8_t facing) { (void)facing; }
    virtual void SetRemoteValues(float a, float b) { (void)a, (void)b; }
    virtual void ToSnapshot(KyOutputStream& stream) { (void)stream; }
    virtual void FromSnapshot(KyInputStream& stream) { (void)stream; }

protected:
    KyMegabotStateMachineComponent& m_owner;
};

namespace KyMegabotStates
{
// Registers the nine states on the machine's stack, in the order of
// KyMegabotStateMachineComponent::kStateNames.
void AddStates(KyMegabotStateMachineComponent& machine, KyStateStack& stack);
}  // namespace KyMegabotStates
