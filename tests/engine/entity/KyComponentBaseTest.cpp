/*
 * Checks what KyComponentBase does by itself: reading and writing its XML attributes, copying its
 * fields, and passing messages to and from the entity it belongs to. RecordingComponent serves as
 * the concrete component, and its message hook lets a test look at a message during delivery. A
 * component has no owner until AddComponent, so the tests that need one attach it first.
 */
#include "engine/entity/KyComponentBase.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
class ComponentBaseTest : public EntityFixture
{
protected:
    // The returned element belongs to m_document, and the next Parse clears that document, so an
    // element from an earlier call must not be used afterwards.
    tinyxml2::XMLElement* Parse(const char* xml)
    {
        EXPECT_EQ(m_document.Parse(xml), tinyxml2::XML_SUCCESS);
        return m_document.RootElement();
    }
    tinyxml2::XMLDocument m_document;
};

TEST_F(ComponentBaseTest, ReadXmlTakesNameSerialAndOnlyAReadablePriority)
{
    struct Case
    {
        const char* xml;
        const char* name;
        uint32_t serial;
        int32_t priority;
    };
    for (const Case& c : {Case{"<c name='gun' serial='12' priority='-4'/>", "gun", 12, -4},
                          Case{"<c serial='5'/>", "", 5, 70},
                          Case{"<c serial='many' priority='high'/>", "", 0, 70},
                          Case{"<c/>", "", 0, 70}})
    {
        RecordingComponent component("a", 70);
        // The old name and serial 99 must be overwritten even when the attribute is missing or
        // unreadable: serial='many' gives 0, not 99. Priority behaves the other way round, so
        // 'high' leaves the constructor's 70 in place.
        component.SetName("old");
        component.SetSerial(99);
        EXPECT_TRUE(component.ReadXml(Parse(c.xml)));
        EXPECT_STREQ(component.GetName().CStr(), c.name) << c.xml;
        EXPECT_EQ(component.GetSerial(), c.serial) << c.xml;
        EXPECT_EQ(component.GetPriority(), c.priority) << c.xml;
    }
}

TEST_F(ComponentBaseTest, WriteXmlWritesOnlyANonzeroSerialAndAnswersFalse)
{
    tinyxml2::XMLElement* element = Parse("<c/>");
    RecordingComponent component("a", 0);
    EXPECT_FALSE(component.WriteXml(element));
    EXPECT_EQ(element->Attribute("serial"), nullptr);
    // 4000000000 is above the largest int32_t, 2147483647, so a serial written as a signed number
    // would come out wrong here.
    component.SetSerial(4000000000u);
    EXPECT_FALSE(component.WriteXml(element));
    EXPECT_STREQ(element->Attribute("serial"), "4000000000");
}

TEST_F(ComponentBaseTest, CopyFromCopiesEverythingButTheOwner)
{
    KySmartPointer<KyEntity> entity(new KyEntity());
    RecordingComponent source("s", 3);
    source.SetName("legs");
    source.SetActive(false);
    source.SetTickEnabled(false);
    source.SetSerial(8);
    auto* target = new RecordingComponent("t", 1);
    entity->AddComponent(target);
    target->CopyFrom(source);
    EXPECT_STREQ(target->GetName().CStr(), "legs");
    EXPECT_FALSE(target->IsActive());
    EXPECT_TRUE(target->IsPostInitializeEnabled());
    EXPECT_FALSE(target->IsTickEnabled());
    EXPECT_EQ(target->GetSerial(), 8u);
    EXPECT_EQ(target->GetPriority(), 3);
    EXPECT_EQ(target->GetEntity(), entity.Get());
    // Copying a component onto itself must keep its values; clearing the name before reading the
    // source would lose "legs".
    target->CopyFrom(*target);
    EXPECT_STREQ(target->GetName().CStr(), "legs");
}

TEST_F(ComponentBaseTest, AcquireEntityHandlePicksUpANetworkIdGivenLater)
{
    KySmartPointer<KyEntity> entity(new KyEntity());
    auto* component = new RecordingComponent("a", 0);
    entity->AddComponent(component);
    Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", entity.Get()));
    // The component took its handle when it was attached, before the entity had a network id, so
    // it still says -1. The message below makes it fetch the handle again and see 5001, the first
    // id of the range.
    EXPECT_EQ(component->GetEntityHandle().GetNetworkId(), -1);

    KyEntityMessage acquire(KyHash::Compute("ComponentAcquireEntityHandle"));
    EXPECT_EQ(entity->HandleMessage(acquire), kMsgResultHandled);
    EXPECT_EQ(component->GetEntityHandle().GetNetworkId(), 5001);
    EXPECT_EQ(component->GetEntityHandle().GetIndex(), entity->GetHandle().GetIndex());

    KyEntityMessage other(KyHash::Compute("SomethingElse"));
    // The qualified call skips any override in RecordingComponent, so this is the base class's own
    // answer to an id it does not know.
    EXPECT_EQ(component->KyComponentBase::HandleMessage(other), kMsgResultNotHandled);
}

TEST_F(ComponentBaseTest, SendMsgToEntityMarksTheMessageAsFromTheOwnEntity)
{
    KySmartPointer<KyEntity> entity(new KyEntity());
    auto* sender = new RecordingComponent("a", 0);
    auto* receiver = new RecordingComponent("b", 1);
    uint8_t flags = 0;
    receiver->m_onMessage = [&flags](KyEntityMessage& message) {
        flags = message.GetFlags();
        return kMsgResultHandled;
    };
    entity->AddComponent(sender);
    entity->AddComponent(receiver);
    KyEntityMessage message(KyHash::Compute("TestPing"));
    EXPECT_EQ(sender->SendMsgToEntity(message), kMsgResultHandled);
    EXPECT_EQ(flags, KyEntityMessage::kFlagFromOwnEntity);

    // Without an owner there is nowhere to send, so the call reports not handled and leaves the
    // message's flags at 0.
    RecordingComponent orphan("o", 0);
    KyEntityMessage lost(KyHash::Compute("TestPing"));
    EXPECT_EQ(orphan.SendMsgToEntity(lost), kMsgResultNotHandled);
    EXPECT_EQ(lost.GetFlags(), 0);
}
}  // namespace
