/*
 * Exercises KyComponentFactory, which maps type names to create and clone functions and builds an
 * entity's components from the child elements of an XML node. FactoryFixture registers a few
 * component types before each test; the tests then replace, disable or drop entries and look at
 * the component that comes back and at the lines in m_log. The tables are static state shared by
 * the whole process, so a test may change them only because the fixture shuts the factory down
 * afterwards.
 */
#include "engine/entity/KyComponentFactory.h"

#include <gtest/gtest.h>

#include "tests/engine/entity/KyComponentFactoryTestSupport.h"

using namespace KyComponentFactoryTest;

namespace KyComponentFactoryTest
{
// The support header only declares GetStaticType and GetType for these two classes, so their
// records have to be defined in one source file. KyIsKindOf and the class check in the clone
// functions depend on them.
KY_DEFINE_TYPE_RECORD(ConfigComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(PlainComponent, KyComponentBase::GetStaticType())
} // namespace KyComponentFactoryTest

namespace
{
// Stands for a registered create function that fails, which the factory must tell apart from a
// name that was never registered.
KyComponentBase* CreateNothing() { return nullptr; }

class ComponentFactoryTest : public FactoryFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because it sets up the entity manager that the new
        // entity relies on.
        FactoryFixture::SetUp();
        m_entity = new KyEntity();
    }
    void TearDown() override
    {
        // Releases the entity while the manager and the factory still exist; the base TearDown
        // takes both away.
        m_entity = nullptr;
        FactoryFixture::TearDown();
    }

    KySmartPointer<KyEntity> m_entity;
};

TEST_F(ComponentFactoryTest, RegisteringANameTwiceKeepsOneEntryWithTheLaterFunction)
{
    // The fixture has already registered "config", so the calls below replace an entry. The count
    // must stay as it was, and asking for "config" must now give a PlainComponent.
    const size_t before = KyComponentFactory::GetCreateFunctionCount();
    EXPECT_TRUE(KyComponentFactory::RegisterCreateFunction("config", &PlainComponent::Create));
    EXPECT_TRUE(KyComponentFactory::RegisterCloneFunction("config", &PlainComponent::Clone));
    EXPECT_EQ(KyComponentFactory::GetCreateFunctionCount(), before);
    KyComponentBase* component = KyComponentFactory::CreateComponent("config");
    EXPECT_TRUE(KyIsKindOf<PlainComponent>(component));
    delete component;
}

TEST_F(ComponentFactoryTest, CreateComponentFindsNamesExactly)
{
    KyComponentBase* component = KyComponentFactory::CreateComponent("config");
    ASSERT_TRUE(KyIsKindOf<ConfigComponent>(component));
    // 2 is the priority ConfigComponent's constructor passes to its base, so the component came
    // straight from its create function with nothing read into it.
    EXPECT_EQ(component->GetPriority(), 2);
    delete component;

    // A different case, a trailing space and an empty name must all miss, as names are neither
    // folded nor trimmed. The log is cleared on each round so that exactly one warning can be
    // checked per name.
    for (const char* name : {"Config", "config ", "", "unknown"})
    {
        m_log.m_lines.clear();
        EXPECT_EQ(KyComponentFactory::CreateComponent(name), nullptr) << name;
        ASSERT_EQ(m_log.m_lines.size(), 1u) << name;
        EXPECT_EQ(m_log.m_lines[0].level, kLogWarning);
        EXPECT_EQ(m_log.m_lines[0].function, "KyComponentFactory::CreateComponent");
        EXPECT_EQ(m_log.m_lines[0].text, "Failed to find component type by name: " + std::string(name));
    }
}

TEST_F(ComponentFactoryTest, DisabledAndNullCreationsAreSilent)
{
    KyComponentFactory::AddDisabledName("config");
    // A disabled name and a create function that returns null both give null without a warning. A
    // warning from CreateComponent thus means that the name is not registered.
    KyComponentFactory::RegisterCreateFunction("nothing", &CreateNothing);
    EXPECT_TRUE(KyComponentFactory::IsComponentDisabled("config"));
    EXPECT_FALSE(KyComponentFactory::IsComponentDisabled("plain"));
    EXPECT_EQ(KyComponentFactory::CreateComponent("config"), nullptr);
    EXPECT_EQ(KyComponentFactory::CreateComponent("nothing"), nullptr);
    EXPECT_TRUE(m_log.m_lines.empty());

    // The clone function's own creation consults the disabled names.
    PlainComponent source;
    KyComponentFactory::AddDisabledName("plain");
    EXPECT_EQ(KyComponentFactory::CloneComponent(&source), nullptr);
    EXPECT_TRUE(m_log.m_lines.empty());
}

// A maker keeps its lookup only while the tables stay as they were: each
// change (a new function under its name, its name disabled, shutdown and a
// new registration) shows in its next component.
TEST_F(ComponentFactoryTest, AMakerFollowsEveryChangeOfTheTables)
{
    KyComponentMaker maker("config");
    // Makes one component, checks it and deletes it, so that no step leaks. The check has to run
    // before the delete, and deleting the null of a failed creation does nothing.
    auto made = [&maker](auto check) {
        KyComponentBase* component = maker.Create();
        const bool held = check(component);
        delete component;
        return held;
    };
    EXPECT_TRUE(made([](KyComponentBase* c) { return KyIsKindOf<ConfigComponent>(c); }));
    // The second creation runs with unchanged tables, where the maker may use the lookup it kept;
    // the result must be the same.
    EXPECT_TRUE(made([](KyComponentBase* c) { return KyIsKindOf<ConfigComponent>(c); }));

    KyComponentFactory::RegisterCreateFunction("config", &PlainComponent::Create);
    EXPECT_TRUE(made([](KyComponentBase* c) { return KyIsKindOf<PlainComponent>(c); }));

    // A maker that still held its old function would go on making components after the shutdown.
    // It must give null instead, and the failed lookup warns on each attempt, hence two warnings
    // for two calls.
    KyComponentFactory::Shutdown();
    EXPECT_TRUE(made([](KyComponentBase* c) { return c == nullptr; }));
    EXPECT_TRUE(made([](KyComponentBase* c) { return c == nullptr; }));
    EXPECT_EQ(m_log.Count("Failed to find component type by name: config"), 2);

    KyComponentFactory::RegisterCreateFunction("config", &ConfigComponent::Create);
    EXPECT_TRUE(made([](KyComponentBase* c) { return KyIsKindOf<ConfigComponent>(c); }));

    // Removes the two warnings from above, so that the empty log at the end shows that the maker
    // is silent about a disabled name.
    m_log.m_lines.clear();
    KyComponentFactory::AddDisabledName("config");
    EXPECT_TRUE(made([](KyComponentBase* c) { return c == nullptr; }));
    EXPECT_TRUE(m_log.m_lines.empty());
}

TEST_F(ComponentFactoryTest, TablesAreAbsentBeforeRegistrationAndAfterShutdown)
{
    // Drops what the fixture registered, which puts the factory in the state it has before any
    // registration. Counts, tag lookups, creation and cloning must all cope with missing tables.
    KyComponentFactory::Shutdown();
    EXPECT_EQ(KyComponentFactory::GetCreateFunctionCount(), 0u);
    EXPECT_EQ(KyComponentFactory::GetCloneFunctionCount(), 0u);
    EXPECT_FALSE(KyComponentFactory::IsIgnoredTag("editorguide"));
    EXPECT_EQ(KyComponentFactory::CreateComponent("config"), nullptr);
    ConfigComponent source;
    EXPECT_EQ(KyComponentFactory::CloneComponent(&source), nullptr);
    EXPECT_EQ(m_log.Count("Failed to find component type by name: config"), 1);
    EXPECT_EQ(m_log.Count("Failed to clone component type by name: config"), 1);

    // Every child now yields both creation warnings, and parsing goes on.
    EXPECT_TRUE(KyComponentFactory::ParseComponentsForEntity(Parse("<e><config/><plain/></e>"), m_entity.Get()));
    EXPECT_EQ(m_log.Count("Failed to find component: \"config\""), 1);
    EXPECT_EQ(m_log.Count("Failed to find component: \"plain\""), 1);

    // A registration creates the tables again.
    KyComponentFactory::RegisterCreateFunction("plain", &PlainComponent::Create);
    EXPECT_EQ(KyComponentFactory::GetCreateFunctionCount(), 1u);
    EXPECT_EQ(KyComponentFactory::GetCloneFunctionCount(), 0u);
}

TEST_F(ComponentFactoryTest, CloneCopiesBaseFieldsAndConfiguration)
{
    ConfigComponent source;
    // The values set here differ from what a new ConfigComponent has, such as value 1 and priority
    // 2. A field that the clone failed to copy would therefore show up as its default.
    source.m_value = 42;
    source.SetName("gun");
    source.SetSerial(9);
    source.SetPriority(-3);
    source.SetActive(false);
    source.SetTickEnabled(false);
    source.SetPostInitializeEnabled(false);
    source.SetEntity(m_entity->GetHandle());

    KyComponentBase* copy = KyComponentFactory::CloneComponent(&source);
    ASSERT_TRUE(KyIsKindOf<ConfigComponent>(copy));
    EXPECT_NE(copy, &source);
    EXPECT_EQ(static_cast<ConfigComponent*>(copy)->m_value, 42);
    EXPECT_STREQ(copy->GetName().CStr(), "gun");
    EXPECT_EQ(copy->GetSerial(), 9u);
    EXPECT_EQ(copy->GetPriority(), -3);
    EXPECT_FALSE(copy->IsActive());
    EXPECT_FALSE(copy->IsTickEnabled());
    EXPECT_FALSE(copy->IsPostInitializeEnabled());
    // The owner is not copied.
    EXPECT_TRUE(copy->GetEntityHandle().IsNull());
    delete copy;
}

TEST_F(ComponentFactoryTest, CloneFailures)
{
    // Registered for creation but not for cloning.
    CreateOnlyComponent createOnly;
    EXPECT_EQ(KyComponentFactory::CloneComponent(&createOnly), nullptr);
    ASSERT_EQ(m_log.m_lines.size(), 1u);
    EXPECT_EQ(m_log.m_lines[0].level, kLogError);
    EXPECT_EQ(m_log.m_lines[0].function, "KyComponentFactory::CloneComponent");
    EXPECT_EQ(m_log.m_lines[0].text, "Failed to clone component type by name: createonly");

    // A clone function refuses a source of another class, and a created
    // component of another class.
    PlainComponent plain;
    EXPECT_EQ(ConfigComponent::Clone(&plain), nullptr);
    EXPECT_EQ(ConfigComponent::Clone(nullptr), nullptr);
    // CreateComponent("config") now yields a PlainComponent. ConfigComponent::Clone casts the copy
    // to ConfigComponent to set m_value, so CloneBase must reject the wrong class and return null
    // before that cast is reached.
    KyComponentFactory::RegisterCreateFunction("config", &PlainComponent::Create);
    ConfigComponent config;
    EXPECT_EQ(KyComponentFactory::CloneComponent(&config), nullptr);
}

TEST_F(ComponentFactoryTest, ParseCreatesAttachesAndReadsInDocumentOrder)
{
    KyEntity& entity = *m_entity;
    tinyxml2::XMLElement* element = Parse(
        "<entity name='e'>"
        "  <config serial='1' value='7' name='first'/>"
        "  <entityproperties/><editorguide/>"
        "  <plain serial='2'/>"
        "  <config serial='3' value='8' priority='-1'/>"
        "</entity>");
    EXPECT_TRUE(KyComponentFactory::ParseComponentsForEntity(element, &entity));
    EXPECT_TRUE(m_log.m_lines.empty());

    // In order of the priorities read, the "priority" attribute included.
    ASSERT_EQ(TypeNames(entity), "config plain config");
    // The list is sorted by priority, not by document position. The first config keeps the
    // constructor's 2, plain has 0 and the second config reads -1, so the order is -1, 0, 2 and
    // the first element parsed ends up at index 2.
    auto* first = static_cast<ConfigComponent*>(entity.GetComponents()[2]);
    auto* second = static_cast<ConfigComponent*>(entity.GetComponents()[0]);
    EXPECT_EQ(first->m_value, 7);
    EXPECT_STREQ(first->GetName().CStr(), "first");
    EXPECT_EQ(second->m_value, 8);
    EXPECT_EQ(second->GetPriority(), -1);
    EXPECT_EQ(first->GetEntity(), &entity);
    // Parsing creates, attaches and reads, but does not initialize; that takes the separate
    // InitializeComponents call, which must leave the order alone.
    EXPECT_EQ(first->m_initializes, 0);
    entity.InitializeComponents();
    EXPECT_EQ(entity.GetComponents()[0], second);
}

TEST_F(ComponentFactoryTest, ParseSkipsUnknownNamesWithTwoWarnings)
{
    KyComponentFactory::RegisterCreateFunction("nothing", &CreateNothing);
    EXPECT_TRUE(KyComponentFactory::ParseComponentsForEntity(
        Parse("<e><Config serial='1'/><nothing/><plain serial='2'/></e>"), m_entity.Get()));
    EXPECT_EQ(TypeNames(*m_entity), "plain");
    EXPECT_EQ(CountFrom("KyComponentFactory::CreateComponent"), 1);
    EXPECT_EQ(m_log.Count("Failed to find component type by name: Config"), 1);
    EXPECT_EQ(m_log.Count("Failed to find component: \"Config\""), 1);
    // A create function that yields nothing gives only the second warning.
    EXPECT_EQ(m_log.Count("Failed to find component: \"nothing\""), 1);
    // Two lines for "Config", which differs from "config" by case, and one for "nothing". The
    // plain component adds none because its serial is valid.
    EXPECT_EQ(m_log.m_lines.size(), 3u);
}

TEST_F(ComponentFactoryTest, ParseStopsAtTheFirstComponentThatFailsToRead)
{
    EXPECT_FALSE(KyComponentFactory::ParseComponentsForEntity(
        Parse("<e><config serial='1'/><plain serial='2'/><config serial='3' fail='true'/><config serial='4'/></e>"),
        m_entity.Get()));
    // The failed component and those before it stay; the fourth is never made.
    EXPECT_EQ(TypeNames(*m_entity), "plain config config");
    EXPECT_EQ(m_entity->GetComponentBySerial(4), nullptr);
    EXPECT_EQ(m_log.Count("Failed to parse component \"config\""), 1);
    EXPECT_EQ(m_log.m_lines.back().level, kLogError);
}

TEST_F(ComponentFactoryTest, ParseWarnsAboutAComponentWithoutSerial)
{
    EXPECT_TRUE(KyComponentFactory::ParseComponentsForEntity(Parse("<e><config serial='x'/><plain/></e>"),
                                                             m_entity.Get()));
    // An unreadable serial and a missing one both read as 0 and are reported the same way. The
    // warning does not stop the component from being attached.
    EXPECT_EQ(TypeNames(*m_entity), "plain config");
    EXPECT_EQ(m_log.Count("Component of type config has invalid serial number"), 1);
    EXPECT_EQ(m_log.Count("Component of type plain has invalid serial number"), 1);
    EXPECT_EQ(m_log.m_lines.size(), 2u);
}

TEST_F(ComponentFactoryTest, ParseOfAnElementWithoutChildren)
{
    // The text inside the element is a node but not a child element, so it must not be taken for a
    // component name.
    EXPECT_TRUE(KyComponentFactory::ParseComponentsForEntity(Parse("<e name='x'>text</e>"), m_entity.Get()));
    EXPECT_TRUE(m_entity->GetComponents().empty());
    EXPECT_TRUE(m_log.m_lines.empty());
}

TEST_F(ComponentFactoryTest, IgnoredTagsAreListedOnce)
{
    // The fixture has already added "editorguide", so this call repeats a tag. Both tags must
    // still be skipped by the parse below.
    KyComponentFactory::AddIgnoredTag("editorguide");
    KyComponentFactory::AddIgnoredTag("editorgraphic");
    EXPECT_TRUE(KyComponentFactory::IsIgnoredTag("editorgraphic"));
    EXPECT_FALSE(KyComponentFactory::IsIgnoredTag("EditorGraphic"));
    // Disabling the name makes the parse pass over the element without a word, whereas an
    // unregistered name would log two warnings.
    KyComponentFactory::AddDisabledName("config");
    EXPECT_TRUE(KyComponentFactory::ParseComponentsForEntity(
        Parse("<e><editorgraphic/><editorguide/><config serial='1'/></e>"), m_entity.Get()));
    EXPECT_TRUE(m_entity->GetComponents().empty());
    EXPECT_TRUE(m_log.m_lines.empty());
}
} // namespace
