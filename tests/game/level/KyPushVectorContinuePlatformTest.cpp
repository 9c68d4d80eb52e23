/*
 * Checks two components driven by trigger messages and the PostTick message: one pushes the
 * entities that are inside or touching it, the other fires once after players have stood on it
 * long enough. In both, a trigger only notes who is there, and the work is done on the next tick,
 * so the tests send the triggers first and tick afterwards. The push fixture records the push
 * messages that its targets receive; the platform fixture counts the message the platform sends
 * out. Both create the component under its XML type name, so the component types have to be
 * registered first.
 */
#include "game/level/KyContinuePlatformComponent.h"
#include "game/level/KyPushVectorComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// One recorded push. The values are copied because the message carries only a pointer to them, and
// the target is kept as its handle index.
struct PvPush
{
    int32_t target = 0;
    Math::KyVector2 push;
    float limit = 0.0f;
};

class PushVectorTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_owner = new KyEntity();
        // Level XML names the component by its type name.
        m_push = static_cast<KyPushVectorComponent*>(KyComponentFactory::CreateComponent("pushvector"));
        ASSERT_NE(m_push, nullptr);
        // Confirms the type behind the static_cast, which checks nothing itself.
        ASSERT_EQ(m_push->GetType(), KyPushVectorComponent::GetStaticType());
        m_owner->AddComponent(m_push);
        m_owner->InitializeComponents();
    }
    // An entity that records each push it gets. Its own index is stored with the push, so a test
    // with several targets can tell them apart.
    KyEntity* AddTarget()
    {
        auto* entity = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("target", 0);
        recorder->m_onMessage = [this, entity](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("ApplyPushVector"))
                if (const auto* info = m.GetArgument<const KyCollisionMessage::tApplyPushInfo*>())
                    m_pushes.push_back({entity->GetHandle().GetIndex(), info->push, info->limit});
            return int32_t(kMsgResultHandled);
        };
        entity->AddComponent(recorder);
        entity->InitializeComponents();
        return entity;
    }
    // Can be called again on the live component: an element left out of the XML keeps its earlier
    // value, and the entities already noted stay. The ramp test relies on both.
    void Configure(const char* xml)
    {
        tinyxml2::XMLDocument document;
        document.Parse(xml);
        ASSERT_TRUE(m_push->ReadXml(document.RootElement()));
    }
    // Clears the record first, so m_pushes holds the pushes of this one tick. The result of the
    // message marks the tick as paused.
    void Tick(float dt = 1.0f / 60.0f, bool paused = false)
    {
        m_pushes.clear();
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(paused);
        Mgr()->SendMsgToSubscribers(tick);
    }
    int32_t Trigger(KyEntity* other, uint8_t flag)
    {
        // The owner is both the receiver and the trigger; the other entity is the one that enters
        // or leaves.
        return KyTriggerMessage::Send(m_owner->GetHandle(), m_owner->GetHandle(), other->GetHandle(), flag);
    }
    void Touch(KyEntity* other)
    {
        KyEntityMessage touch(KyHash::Compute("CollisionMaterialTrigger"));
        touch.SetArgument(other->GetHandle());
        EXPECT_EQ(Mgr()->SendMsg(m_owner->GetHandle(), touch), kMsgResultHandled);
        // The handled flag on the message is checked as well as the returned result, as the two
        // are separate answers.
        EXPECT_TRUE(touch.HasFlag(KyEntityMessage::kFlagHandled));
    }

    KyEntity* m_owner = nullptr;
    KyPushVectorComponent* m_push = nullptr;
    std::vector<PvPush> m_pushes;
};

TEST_F(PushVectorTest, DefaultsPushUpWithZeroStrengthAndNoLimit)
{
    KyEntity* a = AddTarget();
    EXPECT_EQ(Trigger(a, KyTriggerMessage::kFlagEntered), kMsgResultHandled);
    Tick();
    // A strength of zero still sends the push message, so the entity can be seen to be noted
    // before any magnitude is set.
    ASSERT_EQ(m_pushes.size(), 1u);
    EXPECT_FLOAT_EQ(m_pushes[0].push.x, 0.0f);
    EXPECT_FLOAT_EQ(m_pushes[0].push.y, 0.0f);
    EXPECT_TRUE(std::isinf(m_pushes[0].limit) && m_pushes[0].limit > 0.0f);

    // The entity entered before this change and is pushed with the new strength without entering
    // again.
    Configure("<pushvector><magnitude>4</magnitude></pushvector>");
    Tick();
    ASSERT_EQ(m_pushes.size(), 1u);
    EXPECT_NEAR(m_pushes[0].push.x, 0.0f, 1e-5f);  // direction -90 gives (0, -1)
    EXPECT_FLOAT_EQ(m_pushes[0].push.y, -4.0f);
    // A paused tick sends nothing, although the entity is still inside.
    Tick(1.0f / 60.0f, true);
    EXPECT_TRUE(m_pushes.empty());
}

TEST_F(PushVectorTest, RampBuildsPerEntityAndLimitFollowsStrength)
{
    Configure("<pushvector><direction>0</direction><magnitude>10</magnitude><ramptime>2</ramptime></pushvector>");
    KyEntity* a = AddTarget();
    Trigger(a, KyTriggerMessage::kFlagEntered);
    Tick();
    ASSERT_EQ(m_pushes.size(), 1u);
    // After one tick 1/60 s of the 2 s have passed, so the strength is 10 / 120, about 0.083.
    // While the ramp runs the limit equals the strength.
    EXPECT_FLOAT_EQ(m_pushes[0].push.x, 10.0f * (1.0f / 60.0f) / 2.0f);
    EXPECT_FLOAT_EQ(m_pushes[0].limit, m_pushes[0].push.x);
    // The ramp needs 120 ticks. Going on to 131 shows that the strength stays at 10 and does not
    // grow past it.
    for (int32_t i = 0; i < 130; ++i)
        Tick();
    EXPECT_FLOAT_EQ(m_pushes[0].push.x, 10.0f);
    EXPECT_FLOAT_EQ(m_pushes[0].limit, 10.0f);

    // A negative ramp time means no limit and full strength.
    Configure("<pushvector><ramptime>-1</ramptime></pushvector>");
    Tick();
    EXPECT_FLOAT_EQ(m_pushes[0].push.x, 10.0f);
    EXPECT_TRUE(std::isinf(m_pushes[0].limit) && m_pushes[0].limit > 0.0f);
}

// An entity can be noted in two ways: by entering the trigger, which lasts until it leaves, or by
// a touch, which has to be renewed before each tick. The first kind of entry wins, and a later
// event of the other kind neither changes it nor adds a second one.
TEST_F(PushVectorTest, TouchEntriesLastOnePassTriggerEntriesUntilTheyLeave)
{
    Configure("<pushvector><magnitude>1</magnitude></pushvector>");
    KyEntity* inside = AddTarget();
    KyEntity* toucher = AddTarget();
    Trigger(inside, KyTriggerMessage::kFlagEntered);
    Touch(inside);  // an entry inside the trigger keeps state 0
    Touch(toucher);
    Trigger(toucher, KyTriggerMessage::kFlagEntered);  // keeps its touch entry
    Trigger(inside, KyTriggerMessage::kFlagEntered);   // no duplicate
    ASSERT_EQ(m_push->GetEntries().size(), 2u);
    Tick();
    EXPECT_EQ(m_pushes.size(), 2u);
    Tick();  // the toucher was not touched again: dropped without a push
    ASSERT_EQ(m_pushes.size(), 1u);
    EXPECT_EQ(m_pushes[0].target, inside->GetHandle().GetIndex());
    Touch(toucher);  // a new touch starts again
    Tick();
    EXPECT_EQ(m_pushes.size(), 2u);

    Trigger(inside, KyTriggerMessage::kFlagLeft);
    EXPECT_EQ(Trigger(AddTarget(), KyTriggerMessage::kFlagLeft), kMsgResultHandled);  // no entry: nothing changes
    // One tick without pushes for two reasons: 'inside' has left, and the last touch of 'toucher'
    // was used up by the tick before.
    Tick();
    EXPECT_TRUE(m_pushes.empty());
    EXPECT_TRUE(m_push->GetEntries().empty());
}

TEST_F(PushVectorTest, RemovedEntityIsDroppedWithoutAPush)
{
    KyEntity* a = AddTarget();
    Trigger(a, KyTriggerMessage::kFlagEntered);
    // Destroyed without a message that it left, so the component has to notice by itself that the
    // handle no longer leads to an entity.
    a->Destroy();
    EndFrame();
    Tick();
    EXPECT_TRUE(m_pushes.empty());
    EXPECT_TRUE(m_push->GetEntries().empty());
}

TEST_F(PushVectorTest, PropertiesXmlAndClone)
{
    KyStringFixed<64> text;
    KyEntityMessage get(KyHash::Compute("GetProperty"));
    get.SetArgument<uint32_t>(KyHash::Compute("direction"));
    // The argument is the hash of the property's name and the result points to the string to fill.
    // The number comes back as text with six decimals.
    get.SetResult<KyStringFixed<64>*>(&text);
    EXPECT_EQ(Mgr()->SendMsg(m_owner->GetHandle(), get), kMsgResultHandled);
    EXPECT_STREQ(text.CStr(), "-90.000000");

    KyEntityMessage set(KyHash::Compute("SetProperty"));
    set.SetArgument<uint32_t>(KyHash::Compute("magnitude"));
    set.SetResult<const char*>("12.5");
    EXPECT_EQ(Mgr()->SendMsg(m_owner->GetHandle(), set), kMsgResultHandled);
    EXPECT_FLOAT_EQ(m_push->GetMagnitude(), 12.5f);
    KyEntityMessage unknown(KyHash::Compute("SetProperty"));
    unknown.SetArgument<uint32_t>(KyHash::Compute("speed"));
    unknown.SetResult<const char*>("1");
    // Sent straight to the component, so the answer is its own and not that of the entity. An
    // unknown name has to be left for others to handle.
    EXPECT_EQ(m_push->HandleMessage(unknown), kMsgResultNotHandled);

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("root");
    document.InsertFirstChild(root);
    ASSERT_TRUE(m_push->WriteXml(root));
    const tinyxml2::XMLElement* own = root->FirstChildElement("pushvector");
    ASSERT_NE(own, nullptr);
    // Only values that differ from the defaults are written: the magnitude was set to 12.5 above,
    // while direction and ramp time were never changed.
    EXPECT_EQ(own->FirstChildElement("direction"), nullptr);
    EXPECT_NE(own->FirstChildElement("magnitude"), nullptr);
    EXPECT_EQ(own->FirstChildElement("ramptime"), nullptr);

    KyEntity* a = AddTarget();
    // Gives the original an entry first; otherwise the empty list of the copy would prove nothing.
    Trigger(a, KyTriggerMessage::kFlagEntered);
    auto* copy = static_cast<KyPushVectorComponent*>(KyPushVectorComponent::Clone(m_push));
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->GetMagnitude(), 12.5f);
    EXPECT_FLOAT_EQ(copy->GetDirection(), -90.0f);
    EXPECT_TRUE(copy->GetEntries().empty());
    // The copy was never added to an entity, so the test has to delete it.
    delete copy;
}

class ContinuePlatformTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // The list of players is shared by the whole program, so it is emptied before and after
        // each test to keep handles of one test out of the next.
        KyGameEntityUtils::ClearPlayerCharacters();
        KyGameComponentUtils::RegisterComponentTypes();
        m_listener = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("listener", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("ContinuePlatformTriggered"))
                ++m_fired;
            return int32_t(kMsgResultHandled);
        };
        m_listener->AddComponent(recorder);
        m_listener->InitializeComponents();
        Mgr()->SubscribeToMsg(m_listener->GetHandle(), KyHash::Compute("ContinuePlatformTriggered"));
        // The loop variable is a reference to the pointer, so the assignment fills m_players
        // itself.
        for (KyEntity*& player : m_players)
        {
            player = new KyEntity();
            player->AddComponent(KyComponentFactory::CreateComponent("playercontrol"));
            player->InitializeComponents();
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        }
        // Neither registered as a player nor given a player control, so the platform has to ignore
        // it.
        m_enemy = new KyEntity();
        m_enemy->InitializeComponents();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        EntityFixture::TearDown();
    }
    void Make(const char* standTime)
    {
        KyGameComponentUtils::RegisterComponentTypes();
        m_platform = new KyEntity();
        m_component = static_cast<KyContinuePlatformComponent*>(KyComponentFactory::CreateComponent("continueplatform"));
        ASSERT_NE(m_component, nullptr);
        tinyxml2::XMLDocument document;
        document.Parse((std::string("<continueplatform><standtime>") + standTime + "</standtime></continueplatform>").c_str());
        ASSERT_TRUE(m_component->ReadXml(document.RootElement()));
        m_platform->AddComponent(m_component);
        m_platform->InitializeComponents();
        // The handle is kept because the platform destroys itself; m_platform and m_component must
        // not be used after that, while the handle can still be asked.
        m_handle = m_platform->GetHandle();
    }
    // Goes directly to the component, so it may be called only while the platform exists. The data
    // lives on the stack, which is enough because the message is handled before the function
    // returns.
    int32_t Trigger(KyEntity* other, uint8_t flag)
    {
        KyTriggerMessageDefs::MessageData data{m_handle, other->GetHandle(), flag};
        KyEntityMessage message(KyHash::Compute("Trigger"));
        message.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
        return m_component->HandleMessage(message);
    }
    void Ticks(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            KyEntityMessage tick(KyHash::Compute("PostTick"));
            tick.SetArgument(1.0f / 60.0f);
            tick.SetResult(false);
            Mgr()->SendMsgToSubscribers(tick);
            // Each tick ends its frame, so a platform that destroyed itself is gone before the
            // next tick.
            EndFrame();
        }
    }
    bool PlatformAlive() const { return m_handle.IsValid(); }

    KyEntity* m_listener = nullptr;
    KyEntity* m_players[2] = {};
    KyEntity* m_enemy = nullptr;
    KyEntity* m_platform = nullptr;
    KyContinuePlatformComponent* m_component = nullptr;
    KyEntityHandle m_handle;
    int32_t m_fired = 0;
};

TEST_F(ContinuePlatformTest, StandTimeFiresOnceAndTheEntityGoesNextTick)
{
    Make("2");
    EXPECT_EQ(Trigger(m_enemy, KyTriggerMessage::kFlagEntered), kMsgResultNoMatch);
    EXPECT_EQ(Trigger(m_players[0], KyTriggerMessage::kFlagEntered), kMsgResultHandled);
    EXPECT_EQ(Trigger(m_players[1], KyTriggerMessage::kFlagEntered), kMsgResultHandled);
    // Entering twice is answered as handled, but the player stays listed once.
    EXPECT_EQ(Trigger(m_players[1], KyTriggerMessage::kFlagEntered), kMsgResultHandled);
    EXPECT_EQ(m_component->GetStandingPlayers().size(), 2u);
    Ticks(1);
    EXPECT_EQ(m_fired, 0);
    Trigger(m_players[0], KyTriggerMessage::kFlagLeft);
    Trigger(m_players[1], KyTriggerMessage::kFlagLeft);
    Ticks(1);  // nobody: the timer restarts from the stand time
    EXPECT_FLOAT_EQ(m_component->GetTimer(), 2.0f);
    Trigger(m_players[0], KyTriggerMessage::kFlagEntered);
    Trigger(m_players[1], KyTriggerMessage::kFlagEntered);
    // 60 of the 120 ticks that 2 s need. With the 58 below it makes 118, just short of firing.
    Ticks(60);
    Trigger(m_players[1], KyTriggerMessage::kFlagLeft);  // one stays: the count-down goes on
    Ticks(58);
    EXPECT_EQ(m_fired, 0);
    // Brings the count to 122, which leaves room for rounding at tick 120 and for the extra tick
    // in which the entity goes.
    Ticks(4);  // fires when the count-down runs out, goes the tick after
    EXPECT_EQ(m_fired, 1);
    EXPECT_FALSE(PlatformAlive());
    Ticks(5);
    EXPECT_EQ(m_fired, 1);
}

TEST_F(ContinuePlatformTest, TriggersAfterFiringAnswerZero)
{
    Make("0.5");
    Trigger(m_players[0], KyTriggerMessage::kFlagEntered);
    // Nobody has left the platform empty for a tick yet, so the stand time of 0.5 s is not in use.
    // 3 s are 180 ticks, and the bound of 400 only ends the loop if the platform never fires.
    for (int32_t i = 0; i < 400 && m_fired == 0; ++i)  // the first count-down runs from 3 s
        Ticks(1);
    // The loop stops right after the tick that fired. The entity goes one tick later, so the
    // component can still be read here.
    EXPECT_TRUE(m_component->IsTriggered());
    EXPECT_EQ(Trigger(m_players[1], KyTriggerMessage::kFlagEntered), kMsgResultNoMatch);
}

TEST_F(ContinuePlatformTest, StandTimeZeroFiresOnceSomeoneStands)
{
    Make("0");
    // A timer at zero is not enough to fire; a player has to be standing there as well.
    Ticks(3);  // nobody: the timer is 0
    EXPECT_EQ(m_fired, 0);
    Trigger(m_players[0], KyTriggerMessage::kFlagEntered);
    Ticks(1);
    EXPECT_EQ(m_fired, 1);
    Ticks(1);
    EXPECT_FALSE(PlatformAlive());
}
}  // namespace
