// Reading an entity from its XML element and writing it back.

#include <gtest/gtest.h>

#include <string>

#include <tinyxml2.h>

#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/KyPlaceholderComponent.h"
#include "tests/engine/entity/KyComponentFactoryTestSupport.h"

using namespace KyComponentFactoryTest;

namespace
{
// Two component classes of different class priorities that write back what
// they read, "priority" included.
KY_PLACEHOLDER_COMPONENT(EarlyComponent, KyPlaceholderComponent, "early", 1);
KY_PLACEHOLDER_COMPONENT(LateComponent, KyPlaceholderComponent, "late", 9);
KY_DEFINE_PLACEHOLDER_COMPONENT(EarlyComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(LateComponent, KyComponentBase)

class EntityXmlTest : public FactoryFixture
{
protected:
    KySmartPointer<KyEntity> NewEntity() { return KySmartPointer<KyEntity>(new KyEntity()); }

    // Serialises one element and its subtree to a string that the tests compare character for
    // character.
    std::string Print(const tinyxml2::XMLElement* element)
    {
        // The null file sends output to the printer's own buffer, and the compact flag drops
        // newlines and indentation, so expected strings can be written on one line. CStr points
        // into that buffer; returning std::string copies the text before the printer is destroyed.
        tinyxml2::XMLPrinter printer(nullptr, true);
        element->Accept(&printer);
        return printer.CStr();
    }
};

TEST_F(EntityXmlTest, ReadsAttributesInitialisesAndEntersTheSearchMap)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    ASSERT_TRUE(entity->ReadXml(Parse(
        "<entity name='Door' serial='12' searchgroup='doors'><config serial='1' value='3'/></entity>")));
    EXPECT_STREQ(entity->GetName().CStr(), "Door");
    EXPECT_EQ(entity->GetSerial(), 12u);
    EXPECT_STREQ(entity->GetSearchGroup().CStr(), "doors");
    // This has to be an ASSERT: the next line indexes component 0 and casts it without a check,
    // which holds only if the list is exactly one "config".
    ASSERT_EQ(TypeNames(*entity), "config");
    EXPECT_EQ(static_cast<ConfigComponent*>(entity->GetComponents()[0])->m_initializes, 1);
    EXPECT_EQ(Mgr()->GetEntityByName("Door").Get(), entity.Get());
}

// The name and serial are set first, so the test shows that reading overwrites old values with
// empty ones instead of leaving them. A serial that is not a number, here "many", reads as 0, and
// a null element makes ReadXml return false.
TEST_F(EntityXmlTest, AbsentOrUnreadableAttributesGiveEmptyValues)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    entity->SetName("old");
    entity->SetSerial(5);
    ASSERT_TRUE(entity->ReadXml(Parse("<entity serial='many'/>")));
    EXPECT_TRUE(entity->GetName().IsEmpty());
    EXPECT_EQ(entity->GetSerial(), 0u);
    EXPECT_TRUE(entity->GetSearchGroup().IsEmpty());
    EXPECT_FALSE(entity->ReadXml(nullptr));
}

// An absent attribute leaves the flag as it was, so those two rows expect their starting value. A
// present attribute is matched exactly, case included: "TRUE", "1" and the empty string all turn
// the flag off. Rows with the attribute start from the opposite of the expected value, so a read
// that ignored it would fail.
TEST_F(EntityXmlTest, AutoSyncPositionIsOnOnlyForExactlyTrue)
{
    const struct
    {
        const char* xml;
        bool startOn;
        bool expected;
    } cases[] = {
        {"<entity/>", true, true},  // absent: a new entity keeps it on
        {"<entity/>", false, false},
        {"<entity autosyncposition='true'/>", false, true},
        {"<entity autosyncposition='false'/>", true, false},
        {"<entity autosyncposition='TRUE'/>", true, false},
        {"<entity autosyncposition='1'/>", true, false},
        {"<entity autosyncposition=''/>", true, false},
    };
    for (const auto& c : cases)
    {
        KySmartPointer<KyEntity> entity = NewEntity();
        entity->SetAutoSyncPosition(c.startOn);
        ASSERT_TRUE(entity->ReadXml(Parse(c.xml)));
        EXPECT_EQ(entity->IsAutoSyncPosition(), c.expected) << c.xml << " starting " << c.startOn;
    }
}

// The name clash makes ReadXml return false, but only after the components are in place: the
// second entity still has its config component, initialised once. The name keeps resolving to the
// first entity.
TEST_F(EntityXmlTest, ATakenNameFailsAfterTheComponentsAreInitialised)
{
    KySmartPointer<KyEntity> first = NewEntity();
    ASSERT_TRUE(first->ReadXml(Parse("<entity name='Boss'/>")));
    KySmartPointer<KyEntity> second = NewEntity();
    EXPECT_FALSE(second->ReadXml(Parse("<entity name='Boss'><config serial='1'/></entity>")));
    EXPECT_EQ(static_cast<ConfigComponent*>(second->GetComponents()[0])->m_initializes, 1);
    EXPECT_EQ(Mgr()->GetEntityByName("Boss").Get(), first.Get());
}

// With fail='true' the config component makes the whole read fail. It stays in the entity's list,
// uninitialised, while name, serial and flag keep a new entity's values. The flag is the telling
// one: the XML says false, yet it is still on.
TEST_F(EntityXmlTest, AFailingComponentStopsBeforeAnyAttributeIsRead)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    EXPECT_FALSE(entity->ReadXml(Parse(
        "<entity name='Crate' serial='4' autosyncposition='false'><config serial='1' fail='true'/></entity>")));
    EXPECT_TRUE(entity->GetName().IsEmpty());
    EXPECT_EQ(entity->GetSerial(), 0u);
    EXPECT_TRUE(entity->IsAutoSyncPosition());
    EXPECT_EQ(static_cast<ConfigComponent*>(entity->GetComponents()[0])->m_initializes, 0);
    EXPECT_TRUE(Mgr()->GetEntityByName("Crate", true).IsNull());
}

TEST_F(EntityXmlTest, ToXmlWritesTheNameAndEveryComponentThatCanWriteItself)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    ASSERT_TRUE(entity->ReadXml(Parse(
        "<entity name='Lamp' serial='8' searchgroup='g' autosyncposition='false'>"
        "<config serial='1' value='5'/><plain serial='3'/><config serial='2' value='6'/></entity>")));

    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* element = out.NewElement("entity");
    out.InsertEndChild(element);
    // Drops whatever was logged up to here, so the count of one below covers ToXml alone.
    m_log.m_lines.clear();
    // A component that cannot write itself is logged as an error but does not fail the call: the
    // result is still true and the config after it is written too.
    EXPECT_TRUE(entity->ToXml(element));
    // Serial, search group and the flag are not written; the plain component
    // cannot write itself and leaves the entity's element as it was.
    EXPECT_EQ(Print(element),
              "<entity name=\"Lamp\"><config value=\"5\" serial=\"1\"/><config value=\"6\" serial=\"2\"/></entity>");
    ASSERT_EQ(m_log.m_lines.size(), 1u);
    EXPECT_EQ(m_log.m_lines[0].level, kLogError);
    EXPECT_EQ(m_log.m_lines[0].function, "KyEntity::ToXml");
    EXPECT_EQ(m_log.m_lines[0].text, "Failed to write component type plain to xml");
}

// Components whose "priority" attributes make them equal keep document order,
// whatever their classes' priorities, through any number of write and read
// cycles, and so do the entities a template builds.
TEST_F(EntityXmlTest, EqualPrioritiesKeepDocumentOrderAcrossRoundTrips)
{
    KyComponentFactory::RegisterCreateFunction("early", &EarlyComponent::Create);
    KyComponentFactory::RegisterCloneFunction("early", &EarlyComponent::Clone);
    KyComponentFactory::RegisterCreateFunction("late", &LateComponent::Create);
    KyComponentFactory::RegisterCloneFunction("late", &LateComponent::Clone);
    // Joins the component serials in list order. Each serial in this test is a single digit, so
    // every character stands for one component.
    auto serials = [](const KyEntity& entity) {
        std::string text;
        for (const KyComponentBase* component : entity.GetComponents())
            text += std::to_string(component->GetSerial());
        return text;
    };

    // Lower priorities come first: serial 5 has priority 0, serials 1, 2 and 4 share 5, and serial
    // 3 has 7, giving "51243". The late and early elements alternate within the tie, so falling
    // back on class priorities (1 and 9) would put serial 2 ahead of serial 1.
    const std::string original = "<entity><late serial='1' priority='5'/><early serial='2' priority='5'/>"
                                 "<plain serial='3' priority='7'/><late serial='4' priority='5'/>"
                                 "<early serial='5' priority='0'/></entity>";
    std::string text = original;
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        KySmartPointer<KyEntity> entity = NewEntity();
        ASSERT_TRUE(entity->ReadXml(Parse(text.c_str())));
        // The plain component, serial 3, is read in cycle 0 but cannot write itself, so it is gone
        // from the text that cycles 1 and 2 read.
        EXPECT_EQ(serials(*entity), cycle == 0 ? "51243" : "5124") << "cycle " << cycle;
        tinyxml2::XMLDocument out;
        tinyxml2::XMLElement* element = out.NewElement("entity");
        out.InsertEndChild(element);
        ASSERT_TRUE(entity->ToXml(element));
        // The output becomes the next cycle's input, so a "priority" lost in writing would show up
        // as a changed order one cycle later.
        text = Print(element);
    }

    KyEntityTemplate entityTemplate("ordered");
    // Built from the original text, not from the round-tripped one, so the plain component is
    // still there and the full "51243" is expected.
    const std::string wrapped = "<template>" + original + "</template>";
    entityTemplate.CopyData(wrapped.c_str(), wrapped.size());
    KySmartPointer<KyEntity> built = NewEntity();
    ASSERT_TRUE(entityTemplate.PopulateEntity(built.Get()));
    // Called explicitly on this path, whereas ReadXml has already initialised the components by
    // the time it returns.
    built->InitializeComponents();
    EXPECT_EQ(serials(*built), "51243");
}

TEST_F(EntityXmlTest, ToXmlOfANamelessEntityWritesNoName)
{
    KySmartPointer<KyEntity> entity = NewEntity();
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* element = out.NewElement("entity");
    // This attribute is put on the element beforehand to show that ToXml leaves existing
    // attributes alone and adds no empty name. The element is never inserted into the document,
    // which still owns its memory, so the document must outlive it.
    element->SetAttribute("serial", "77");
    EXPECT_TRUE(entity->ToXml(element));
    EXPECT_EQ(Print(element), "<entity serial=\"77\"/>");
    EXPECT_FALSE(entity->ToXml(nullptr));
}
} // namespace
