// The trigger component and message, and the component lookups by class.
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyTriggerComponent.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
using KyStoryTest::Heard;

// m_trigger carries the component under test and m_walker is the entity that enters and leaves.
// Entities made by Recorder write what they receive to m_heard, which the tests read back in order
// of arrival.
class TriggerTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        m_trigger = new KyEntity();
        // static_cast checks nothing, so the factory must know "trigger" by now and return that
        // class for it.
        m_component = static_cast<KyTriggerComponent*>(KyComponentFactory::CreateComponent("trigger"));
        m_trigger->AddComponent(m_component);
        m_walker = new KyEntity();
    }
    // A raw event of the trigger volume.
    void Raw(KyEntity* other, uint8_t flag)
    {
        // The trigger is both receiver and source here. The component compares the event with its
        // list of entities inside and passes on only a real change to its listeners.
        KyTriggerMessage::Send(m_trigger->GetHandle(), m_trigger->GetHandle(), other->GetHandle(), flag);
    }

    KyEntity* m_trigger = nullptr;
    KyTriggerComponent* m_component = nullptr;
    KyEntity* m_walker = nullptr;
};

TEST_F(TriggerTest, RealChangesAloneReachEveryListenerWithTheTriggerAsSource)
{
    KyEntity* a = Recorder({"Trigger"}, false);
    KyEntity* b = Recorder({"Trigger"}, false);
    m_component->AddListener(a->GetHandle());
    m_component->AddListener(b->GetHandle());
    m_component->AddListener(a->GetHandle());  // no duplicate
    Raw(m_walker, KyTriggerMessage::kFlagEntered);
    Raw(m_walker, KyTriggerMessage::kFlagEntered);  // repeated enter
    // Two listeners and one real change give two messages. A duplicate listener would make it
    // three, and passing on the repeated enter would double the number.
    ASSERT_EQ(Named("Trigger").size(), 2u);
    // Listeners are notified in the order in which they were added.
    EXPECT_EQ(m_heard[0].receiver, a->GetHandle().GetIndex());
    EXPECT_EQ(m_heard[1].receiver, b->GetHandle().GetIndex());
    EXPECT_EQ(m_heard[0].source.GetIndex(), m_trigger->GetHandle().GetIndex());
    EXPECT_EQ(m_heard[0].other.GetIndex(), m_walker->GetHandle().GetIndex());
    EXPECT_EQ(m_heard[0].flag, KyTriggerMessage::kFlagEntered);
    ASSERT_EQ(m_component->GetInsideEntities().size(), 1u);

    Raw(m_walker, KyTriggerMessage::kFlagLeft);
    Raw(m_walker, KyTriggerMessage::kFlagLeft);  // no longer inside
    // The first leave adds two messages to the two from the enter, and the second leave adds none.
    // Index 3 is therefore what b heard of the leave.
    ASSERT_EQ(Named("Trigger").size(), 4u);
    EXPECT_EQ(m_heard[3].flag, KyTriggerMessage::kFlagLeft);
    EXPECT_TRUE(m_component->GetInsideEntities().empty());
}

TEST_F(TriggerTest, ALeaveOfAnEntityNeverInsideNotifiesNobody)
{
    m_component->AddListener(Recorder({"Trigger"}, false)->GetHandle());
    // Only an entity on the inside list can leave, so this event changes nothing and is not passed
    // on.
    Raw(m_walker, KyTriggerMessage::kFlagLeft);
    EXPECT_TRUE(m_heard.empty());
}

TEST_F(TriggerTest, ALaterListenerHearsOnlyTheNextChange)
{
    Raw(m_walker, KyTriggerMessage::kFlagEntered);
    KyEntity* late = Recorder({"Trigger"}, false);
    // Adding a listener does not tell it who is already inside. Its first news is the walker's
    // leave, although it never heard the matching enter.
    m_component->AddListener(late->GetHandle());
    Raw(m_walker, KyTriggerMessage::kFlagEntered);  // already inside before the listener came
    EXPECT_TRUE(m_heard.empty());
    Raw(m_walker, KyTriggerMessage::kFlagLeft);
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].flag, KyTriggerMessage::kFlagLeft);
}

TEST_F(TriggerTest, ForgettingAnInsideEntityMakesItsNextEnterCountAgain)
{
    m_component->AddListener(Recorder({"Trigger"}, false)->GetHandle());
    Raw(m_walker, KyTriggerMessage::kFlagEntered);
    // The removal is silent: the two messages counted below are the two enters, with no leave
    // between them.
    m_component->RemoveInsideEntity(m_walker->GetHandle());
    Raw(m_walker, KyTriggerMessage::kFlagEntered);
    EXPECT_EQ(m_heard.size(), 2u);
    // The listener's pointer was not kept, so its handle is rebuilt from the receiver index of the
    // first recorded message.
    m_component->RemoveListener(KyEntityHandle::FromIndex(m_heard[0].receiver));
    EXPECT_TRUE(m_component->GetListenerEntities().empty());
}

TEST_F(TriggerTest, AMessageWithoutAnOtherEntityIsNotHandled)
{
    // Only source is filled in, so other keeps its default handle. The component must report the
    // message as not handled instead of treating that handle as a visitor.
    KyTriggerMessageDefs::MessageData data;
    data.source = m_trigger->GetHandle();
    KyEntityMessage message(KyHash::Compute("Trigger"));
    message.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
    EXPECT_EQ(m_component->HandleMessage(message), kMsgResultNotHandled);
}

TEST_F(TriggerTest, SendRefusesANullHandleAndPostTickDeliversAfterTheTick)
{
    KyEntity* target = Recorder({"Trigger"}, false);
    // A null receiver and a null source are each enough to refuse the send, and the caller learns
    // it from the return value. SendPostTick reports the same refusal as false.
    EXPECT_EQ(KyTriggerMessage::Send(KyEntityHandle(), m_trigger->GetHandle(), m_walker->GetHandle(), 0),
              kMsgResultNotHandled);
    EXPECT_EQ(KyTriggerMessage::Send(target->GetHandle(), KyEntityHandle(), m_walker->GetHandle(), 0),
              kMsgResultNotHandled);
    EXPECT_FALSE(KyTriggerMessage::SendPostTick(KyEntityHandle(), m_trigger->GetHandle(), m_walker->GetHandle(), 0));
    EXPECT_TRUE(m_heard.empty());

    ASSERT_TRUE(KyTriggerMessage::SendPostTick(target->GetHandle(), m_trigger->GetHandle(), m_walker->GetHandle(),
                                               KyTriggerMessage::kFlagLeft));
    // The message is only queued at this point. Source, other and flag must survive until EndFrame
    // delivers them, which is why all three are checked afterwards.
    EXPECT_TRUE(m_heard.empty());
    EndFrame();
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].source.GetIndex(), m_trigger->GetHandle().GetIndex());
    EXPECT_EQ(m_heard[0].other.GetIndex(), m_walker->GetHandle().GetIndex());
    EXPECT_EQ(m_heard[0].flag, KyTriggerMessage::kFlagLeft);
}

TEST_F(TriggerTest, RemovalFromTheEntityForgetsWhoIsInsideButKeepsListenersAndACloneStartsEmpty)
{
    // The walker serves as a listener just to put one entry on the list; nothing here looks at
    // what it receives.
    m_component->AddListener(m_walker->GetHandle());
    Raw(m_walker, KyTriggerMessage::kFlagEntered);
    // The copy is taken while the source has one listener and one entity inside, so the empty
    // lists show that neither is carried over. It never joins an entity, so the test deletes it
    // itself.
    KyComponentBase* copy = KyTriggerComponent::Clone(m_component);
    ASSERT_NE(KyDynamicCast<KyTriggerComponent>(copy), nullptr);
    EXPECT_TRUE(static_cast<KyTriggerComponent*>(copy)->GetListenerEntities().empty());
    EXPECT_TRUE(static_cast<KyTriggerComponent*>(copy)->GetInsideEntities().empty());
    delete copy;
    // The inside list drops from one entry to none while the listener stays, so a component put on
    // an entity again would still notify it.
    m_component->RemoveEntity();
    EXPECT_TRUE(m_component->GetInsideEntities().empty());
    EXPECT_EQ(m_component->GetListenerEntities().size(), 1u);
}

// A graphic component class of its own, to show that derived classes are found.
class DerivedGraphic : public KyGraphicComponent
{
};

TEST_F(TriggerTest, FindOrCreateKeepsTheEntitysTriggerAndAddsOneOnlyWhenItHasNone)
{
    // Without an entity there is nothing to attach to, so the result is null and no component is
    // made.
    EXPECT_EQ(KyTriggerComponent::FindOrCreate(nullptr), nullptr);
    EXPECT_EQ(KyTriggerComponent::FindOrCreate(m_trigger), m_component);
    // The new component is already attached to the walker when it is returned, so the caller must
    // not add it again.
    KyTriggerComponent* created = KyTriggerComponent::FindOrCreate(m_walker);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetEntity(), m_walker);
    EXPECT_EQ(KyTriggerComponent::Find(m_walker), created);
    EXPECT_EQ(KyTriggerComponent::FindOrCreate(m_walker), created) << "a second call adds no second trigger";
}

TEST_F(TriggerTest, LookupsFindTheFirstComponentOfTheClassOrTheNamedOne)
{
    auto* entity = new KyEntity();
    auto* body = new KyGraphicComponent();
    body->SetName("body");
    auto* head = new DerivedGraphic();
    head->SetName("head");
    // This component comes first and is of another class, so a lookup that simply took the first
    // component would fail. With "body" ahead of "head", the lookup by class gives body, while the
    // lookup by name has to pass over it.
    entity->AddComponent(new KyEntityTest::RecordingComponent("x", 0));
    entity->AddComponent(body);
    entity->AddComponent(head);
    EXPECT_EQ(entity->GetComponent<KyGraphicComponent>(), body);
    EXPECT_EQ(entity->GetComponent<KyGraphicComponent>("head"), head);
    EXPECT_EQ(entity->GetComponent<KyGraphicComponent>("arm"), nullptr);
    EXPECT_EQ(entity->GetComponent<KyGraphicComponent>(""), nullptr);
    // The entity has three components but no trigger, so Find returns null and, unlike
    // FindOrCreate, adds none.
    EXPECT_EQ(KyTriggerComponent::Find(entity), nullptr);
    EXPECT_EQ(KyTriggerComponent::Find(m_trigger), m_component);
    EXPECT_EQ(KyTriggerComponent::Find(nullptr), nullptr);
}
}  // namespace

namespace
{
TEST(StoryMessageReaders, SoundReadersTakeTheFirstValue)
{
    KyEntityMessage message(KyHash::Compute("RequestStopSound"));
    EXPECT_EQ(KySoundMessage::GetPlayHandle(message).m_slot, -1) << "no pointer reads as no sound";
    KySoundPlayHandle handle;
    handle.m_slot = 4;
    handle.m_serial = 11;
    message.SetArgument(&handle);
    EXPECT_EQ(KySoundMessage::GetPlayHandle(message), handle);
    // The argument is still a play handle, and the reader returns null instead of taking it for
    // sound info.
    EXPECT_EQ(KySoundMessage::GetSoundInfo(message), nullptr);
    KySoundMessage::tSoundInfo info;
    info.name = "boom";
    // This replaces the play handle as the argument. The cast spells out the pointer to const,
    // since the reader gives null for a pointer of another type.
    message.SetArgument(static_cast<const KySoundMessage::tSoundInfo*>(&info));
    ASSERT_NE(KySoundMessage::GetSoundInfo(message), nullptr);
    EXPECT_STREQ(KySoundMessage::GetSoundInfo(message)->name.CStr(), "boom");
}
}  // namespace
