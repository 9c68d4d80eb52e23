#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyEnemyComponentOverrides.h"
#include "game/actors/KyKeptComponent.h"
#include "game/actors/KyStateDeclarations.h"

class IBaseState;
class KyComponentCollision;
class KyStateStack;
class KyTypeRecord;
struct KyStatModifier;
struct KyStatusEffectStateChange;

// Defines Class::HandledMessages (declared with KY_HANDLED_MESSAGES_DECLARATION)
// as the ids given and those of the lists in Parts, a parenthesized list of
// lists (its base's, say, or a helper's in another file): beside
// HandleMessage, as KY_DEFINE_HANDLED_MESSAGES.
#define KY_DEFINE_HANDLED_MESSAGES_WITH(Class, Parts, ...)                                             \
    KyHandledMessageIds Class::HandledMessages() const                                                  \
    {                                                                                                   \
        static constexpr uint32_t kOwnIds[] = {__VA_ARGS__};                                            \
        static const KyHandledMessageIds kJoined = [this] {                                             \
            const KyHandledMessageIds parts[] = {                                                       \
                KyHandledMessageIds{nullptr, kOwnIds, uint32_t(sizeof(kOwnIds) / sizeof(kOwnIds[0]))}, \
                KY_HANDLED_MESSAGES_PARTS Parts};                                                       \
            return JoinHandledMessages(Class::GetStaticType(), parts, uint32_t(sizeof(parts) / sizeof(parts[0]))); \
        }();                                                                                            \
        return kJoined;                                                                                 \
    }
#define KY_HANDLED_MESSAGES_PARTS(...) __VA_ARGS__

// What every enemy body driven by a stack of named states shares: it owns the
// state stack (ticked with the component), reaches its entity's collision,
// answers the top state, subscribes its entity to "PostTick" once and takes
// the subscription back on removal, and makes the factory's Create and Clone
// for its class (the class copies its own settings in CopySettings).

class KyEnemyStateMachineComponent : public KyComponentBase
{
public:
    // The walking bodies' accelerations by state: the children of their
    // "accel" element, in table order.
    enum eAccel : int32_t
    {
        kAccelIdle,
        kAccelRun,
        kAccelRoll,
        kAccelJump,
        kAccelFall,
        kAccelDownShoot,
        kAccelExplodePush,
        kAccelSlide,
        kAccelTumbleMin,
        kAccelTumbleMax,
        kAccelTumbleGround,  // a time in seconds
        kAccelCount
    };

    KyStateStack& GetStateStack() { return *m_states; }
    const char* GetTopStateName() const;
    KyComponentCollision* GetCollision() const;
    // KyGameEntityUtils::IsCollisionFlagSet of the owner (its collision's
    // contacts hold the ground), through the kept collision.
    bool IsOwnerCollisionFlagSet() const;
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
    // The body moves itself: its entity stops pulling it along. A walking
    // body's collision also moves it as a character under gravity.
    void TakeOverBodyMotion(bool walk);

    // A status effect's state request ("StatusEffectRequestState"): whether
    // it switches on, and the change it carries (null without one).
    static const KyStatusEffectStateChange* ReadStatusChange(KyEntityMessage& message, bool& on);
    // The request for a state the body has: switched on, the state is entered
    // unless it is on top; switched off while on top, the fallback is entered
    // unless the change skips deactivation. False when the body has no state
    // of that name.
    bool ApplyStatusState(const KyStatusEffectStateChange& change, bool on, const char* fallback, bool immediate);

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

    // The push an explosion ("RequestExplodePush") gives the body while an
    // alien rides it; false without explosion data, without a rider, or for
    // a push that is not a number.
    bool RiddenExplodePush(KyEntityMessage& message, Math::KyVector2& push) const;
    // The shooter stats of a stat modifier ("ApplyStatModifier"; values as
    // floats): "deltaaimtime" adds its value times sign to the aim time delta
    // (a non-number adds nothing), "shotsperattack" sets the shots per attack
    // (within +-1000, 1 for a non-number), and a frame stat sets the
    // equipment display. Not handled for other stats or without a modifier.
    int32_t ApplyShooterStat(const KyStatModifier* modifier, float sign, float& aimTimeDelta, int32_t& shotsPerAttack);
    // Reads the children of the element's "accel" child into the table; the
    // absent ones keep their values.
    static void ReadAccelTable(const tinyxml2::XMLElement* element, float (&accel)[kAccelCount]);
    // The list of a class whose HandleMessage adds to its base's (or takes
    // its ids from handlers in other files): the ids of `parts` in turn, each
    // once, made for `type`. Made once per class (KY_DEFINE_HANDLED_MESSAGES_WITH)
    // and kept for the program's life.
    static KyHandledMessageIds JoinHandledMessages(const KyTypeRecord* type, const KyHandledMessageIds* parts,
                                                   uint32_t count);

    std::unique_ptr<KyStateStack> m_states;

private:
    static KyComponentBase* CloneBaseFields(const KyComponentBase* source, const KyTypeRecord* type,
                                            const char* typeName);

    bool m_subscribed = false;
    // The states reach the collision many times a tick.
    KyKeptComponent<KyComponentCollision> m_collision;
};
