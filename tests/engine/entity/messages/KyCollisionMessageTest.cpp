/*
 * Checks that the KyCollisionMessage helpers pack their parameters into entity messages and unpack
 * the answers. The tests build entities whose component hands messages to a lambda, which plays
 * the receiver. Parameters travel in the argument and result slots, either as values or as
 * pointers, so sender and receiver must agree on the type of each slot. A query that nothing
 * handles reports failure, and the outputs checked here keep their values.
 */
#include "engine/entity/messages/KyCollisionMessage.h"

#include <gtest/gtest.h>

#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
class CollisionMessageTest : public EntityFixture
{
protected:
    // Creates an entity with one added component that passes messages to the callback. Locals
    // captured by reference must live as long as messages can still arrive.
    KyEntity* NewTarget(std::function<int32_t(KyEntityMessage&)> onMessage)
    {
        auto* entity = new KyEntity();
        auto* component = new RecordingComponent("collision", 0);
        component->m_onMessage = std::move(onMessage);
        entity->AddComponent(component);
        return entity;
    }
    // Ids are hashes of the message name, so the text has to match the sender's exactly.
    static bool Is(const KyEntityMessage& message, const char* name)
    {
        return message.GetId() == KyHash::Compute(name);
    }
};
}  // namespace

TEST_F(CollisionMessageTest, QueriesReadTheAnswersOnlyWhenHandled)
{
    unsigned int askedType = 99;
    // A made-up address that is only compared, never dereferenced.
    b2Body* const fakeBody = reinterpret_cast<b2Body*>(uintptr_t(0x1000));
    KyEntity* collider = NewTarget([&](KyEntityMessage& m) {
        if (Is(m, "QueryVolumeShapeCenter"))
        {
            // The result slot carries the requested type on the way in; the answer goes through
            // the pointer in the argument.
            askedType = m.GetResult<unsigned int>();
            *m.GetArgument<Math::KyVector2*>() = Math::KyVector2(4.0f, 5.0f);
            return int32_t(kMsgResultHandled);
        }
        if (Is(m, "QueryPhysicsBody"))
        {
            // Here the answer replaces the argument itself instead of going through a pointer.
            m.SetArgument(fakeBody);
            return int32_t(kMsgResultHandled);
        }
        // The bool in the result slot selects the answer, so (2, 2) below proves that true was
        // passed on.
        if (Is(m, "RequestCachedPhysicsVelocity"))
        {
            *m.GetArgument<Math::KyVector2*>() = m.GetResult<bool>() ? Math::KyVector2(2.0f, 2.0f)
                                                                     : Math::KyVector2(1.0f, 1.0f);
            return int32_t(kMsgResultHandled);
        }
        return int32_t(kMsgResultNotHandled);
    });
    KyEntity* plain = NewTarget(nullptr);

    Math::KyVector2 centre;
    EXPECT_TRUE(KyCollisionMessage::QueryVolumeShapeCenter(collider->GetHandle(), centre));
    EXPECT_EQ(askedType, 1u);
    EXPECT_EQ(centre, Math::KyVector2(4.0f, 5.0f));
    // The optional flag turns the requested type from 1 into 0.
    EXPECT_TRUE(KyCollisionMessage::QueryVolumeShapeCenter(collider->GetHandle(), centre, true));
    EXPECT_EQ(askedType, 0u);
    EXPECT_EQ(KyCollisionMessage::QueryPhysicsBody(collider->GetHandle()), fakeBody);
    EXPECT_EQ(KyCollisionMessage::QueryPhysicsBody(plain->GetHandle()), nullptr);
    EXPECT_EQ(KyCollisionMessage::QueryPhysicsBody(KyEntityHandle()), nullptr);

    Math::KyVector2 velocity(9.0f, 9.0f);
    EXPECT_TRUE(KyCollisionMessage::RequestCachedPhysicsVelocity(collider->GetHandle(), velocity, true));
    EXPECT_EQ(velocity, Math::KyVector2(2.0f, 2.0f));
    // Reset to a value the receiver never sends, so that an untouched output can be recognised.
    velocity = Math::KyVector2(9.0f, 9.0f);
    EXPECT_FALSE(KyCollisionMessage::RequestCachedPhysicsVelocity(plain->GetHandle(), velocity, false));
    EXPECT_EQ(velocity, Math::KyVector2(9.0f, 9.0f));

    // No character motion: the outputs stay as they were.
    Math::KyVector2 position(7.0f, 7.0f);
    Math::KyVector2 motion(8.0f, 8.0f);
    EXPECT_FALSE(KyCollisionMessage::QueryPosCharMotion(plain->GetHandle(), position, motion));
    EXPECT_EQ(position, Math::KyVector2(7.0f, 7.0f));
    EXPECT_EQ(motion, Math::KyVector2(8.0f, 8.0f));
}

TEST_F(CollisionMessageTest, PayloadsReachTheReceiver)
{
    KyCollisionMessage::tApplyPushInfo received;
    Math::KyVector2 targetMotion;
    Math::KyVector2 maxChange;
    bool collisionOn = true;
    uint8_t flags = 0;
    KyEntity* target = NewTarget([&](KyEntityMessage& m) {
        if (Is(m, "ApplyPushVector"))
            received = *m.GetArgument<const KyCollisionMessage::tApplyPushInfo*>();
        else if (Is(m, "ChangeCharMotion"))
        {
            targetMotion = *m.GetArgument<const Math::KyVector2*>();
            // The two separate limits of the call, 3 and 0, arrive joined as one vector behind the
            // result pointer.
            maxChange = *m.GetResult<const Math::KyVector2*>();
        }
        else if (Is(m, "SetCollisionEnabled"))
        {
            collisionOn = m.GetArgument<bool>();
            flags = m.GetFlags();
        }
        else if (Is(m, "QueryPosCharMotion"))
        {
            // One record carries both answers, and the helper spreads them over the caller's two
            // outputs.
            auto* info = m.GetArgument<KyCollisionMessageDefs::tPosCharMotionInfo*>();
            info->position = Math::KyVector2(1.0f, 2.0f);
            info->motion = Math::KyVector2(3.0f, 4.0f);
        }
        else if (Is(m, "RequestCollisionHitBoxEnabled"))
        {
            m.SetArgument(true);
            flags = m.GetFlags();
        }
        else
            return int32_t(kMsgResultNotHandled);
        return int32_t(kMsgResultHandled);
    });
    KyEntity* other = NewTarget(nullptr);

    KyCollisionMessage::ApplyPushVector(target->GetHandle(), Math::KyVector2(5.0f, -6.0f), 10.0f, 2.0f);
    EXPECT_EQ(received.push, Math::KyVector2(5.0f, -6.0f));
    EXPECT_EQ(received.limit, 10.0f);
    EXPECT_EQ(received.lift, 2.0f);

    KyCollisionMessage::ChangeCharMotion(target->GetHandle(), Math::KyVector2(100.0f, 0.0f), 3.0f, 0.0f);
    EXPECT_EQ(targetMotion, Math::KyVector2(100.0f, 0.0f));
    EXPECT_EQ(maxChange, Math::KyVector2(3.0f, 0.0f));

    Math::KyVector2 position;
    Math::KyVector2 motion;
    EXPECT_TRUE(KyCollisionMessage::QueryPosCharMotion(target->GetHandle(), position, motion));
    EXPECT_EQ(position, Math::KyVector2(1.0f, 2.0f));
    EXPECT_EQ(motion, Math::KyVector2(3.0f, 4.0f));

    // Own flag only when sender and target are the same entity.
    KyCollisionMessage::SetCollisionEnabled(target->GetHandle(), target->GetHandle(), false);
    EXPECT_FALSE(collisionOn);
    EXPECT_TRUE(flags & KyEntityMessage::kFlagFromOwnEntity);
    KyCollisionMessage::SetCollisionEnabled(other->GetHandle(), target->GetHandle(), true);
    EXPECT_TRUE(collisionOn);
    EXPECT_FALSE(flags & KyEntityMessage::kFlagFromOwnEntity);

    bool enabled = false;
    // The flags were last written without the own-entity bit, so finding it set again proves that
    // this request sets it too.
    EXPECT_TRUE(KyCollisionMessage::RequestHitBoxEnabled(target->GetHandle(), target->GetHandle(), enabled));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(flags & KyEntityMessage::kFlagFromOwnEntity);
    // Starts as true because the unhandled request must not reset it to false.
    enabled = true;
    EXPECT_FALSE(KyCollisionMessage::RequestHitBoxEnabled(target->GetHandle(), other->GetHandle(), enabled));
    EXPECT_TRUE(enabled);

    // The two values differ so that swapped slots would show.
    const KyEntityMessage built = KyCollisionMessage::MakeSetNonAuthoritativePrediction(true, false);
    EXPECT_EQ(built.GetId(), KyHash::Compute("SetNonAuthoritativePrediction"));
    EXPECT_TRUE(built.GetArgument<bool>());
    EXPECT_FALSE(built.GetResult<bool>());
}

TEST_F(CollisionMessageTest, DestroyedOrEmptyTargetsGetNothing)
{
    int calls = 0;
    KyEntity* target = NewTarget([&](KyEntityMessage&) {
        ++calls;
        return int32_t(kMsgResultHandled);
    });
    // Taken before Destroy, so the calls below use a handle that was once valid.
    const KyEntityHandle handle = target->GetHandle();
    target->Destroy();
    Math::KyVector2 centre;
    EXPECT_FALSE(KyCollisionMessage::QueryVolumeShapeCenter(handle, centre));
    KyCollisionMessage::ApplyPushVector(handle, Math::KyVector2(1.0f, 0.0f), 1.0f, 0.0f);
    // With both handles empty, sender and target are equal, yet nothing may be delivered.
    KyCollisionMessage::SetHitBoxEnabled(KyEntityHandle(), KyEntityHandle(), true);
    EXPECT_EQ(calls, 0);
}
