#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "engine/entity/KyComponentBase.h"

class IBaseState;
class KyComponentCollision;
class KyStateStack;
class KyTypeRecord;

// What every enemy body driven by a stack of named states shares: it owns the
// state stack (ticked with the component), reaches its entity's collision,
// answers the top state, subscribes its entity to "PostTick" once and takes
// the subscription back on removal, and makes the factory's Create and Clone
// for its class (the class copies its own settings in CopySettings).
class KyEnemyStateMachineComponent : public KyComponentBase
{
public:
    KyStateStack& GetStateStack() { return *m_states; }
    const char* GetTopStateName() const;
    KyComponentCollision* GetCollision() const;
    // Updates the state stack.
    void Tick(float dt) override;

protected:
    explicit KyEnemyStateMachineComponent(int32_t priority = 0);
    ~KyEnemyStateMachineComponent() override;

    // The top state as the body's own state class (null on an empty stack).
    template <class State>
    State* TopStateAs() const
    {
        return static_cast<State*>(TopState());
    }
    IBaseState* TopState() const;
    // Subscribes the entity to "PostTick" (on) or takes it back (off); a
    // repeated call changes nothing, and nothing subscribes without an owner.
    void SubscribePostTick(bool on);
    bool IsSubscribedToPostTick() const { return m_subscribed; }

    template <class Body>
    static KyComponentBase* CreateBody()
    {
        return new (std::nothrow) Body();
    }
    // A copy of the source made by the factory under the body's type name,
    // with the base fields and the body's settings copied; null when the
    // source is not of the body's class.
    template <class Body>
    static KyComponentBase* CloneBody(const KyComponentBase* source)
    {
        auto* copy = static_cast<Body*>(CloneBaseFields(source, Body::GetStaticType(), Body::kTypeName));
        if (copy != nullptr)
            copy->CopySettings(*static_cast<const Body*>(source));
        return copy;
    }

    std::unique_ptr<KyStateStack> m_states;

private:
    static KyComponentBase* CloneBaseFields(const KyComponentBase* source, const KyTypeRecord* type,
                                            const char* typeName);

    bool m_subscribed = false;
};
