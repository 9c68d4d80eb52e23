#pragma once

#include <gtest/gtest.h>

#include <new>
#include <string>

#include <tinyxml2.h>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/core/KyTypeRecord.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace KyComponentFactoryTest
{
// A component with configuration of its own ("value"), registered as "config".
// An element with fail="true" makes its ReadXml fail.
class ConfigComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "config";

    ConfigComponent() : KyComponentBase(2) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }

    bool ReadXml(const tinyxml2::XMLElement* element) override
    {
        ++m_reads;
        if (!KyComponentBase::ReadXml(element) || element->BoolAttribute("fail"))
            return false;
        m_value = element->IntAttribute("value", m_value);
        return true;
    }
    bool WriteXml(tinyxml2::XMLElement* element) override
    {
        tinyxml2::XMLElement* child = element->InsertNewChildElement(kTypeName);
        child->SetAttribute("value", m_value);
        KyComponentBase::WriteXml(child);
        return true;
    }
    void Initialize() override { ++m_initializes; }

    static KyComponentBase* Create() { return new (std::nothrow) ConfigComponent(); }
    static KyComponentBase* Clone(const KyComponentBase* source)
    {
        KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
        if (copy != nullptr)
            static_cast<ConfigComponent*>(copy)->m_value = static_cast<const ConfigComponent*>(source)->m_value;
        return copy;
    }

    int m_value = 1;
    int m_reads = 0;
    int m_initializes = 0;
};

// A component without configuration or a writer of its own, registered as
// "plain" (priority 0).
class PlainComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "plain";

    PlainComponent() : KyComponentBase(0) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }

    static KyComponentBase* Create() { return new (std::nothrow) PlainComponent(); }
    static KyComponentBase* Clone(const KyComponentBase* source)
    {
        return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    }
};

// Registered for creation only, as "createonly".
class CreateOnlyComponent : public KyComponentBase
{
public:
    CreateOnlyComponent() : KyComponentBase(1) {}
    const char* GetTypeName() const override { return "createonly"; }
    static KyComponentBase* Create() { return new (std::nothrow) CreateOnlyComponent(); }
};

// An entity manager and table (from the entity fixture) and a factory that
// knows "config", "plain", "createonly" and the ignored tag "editorguide";
// the factory is emptied after each test.
class FactoryFixture : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        KyEntityTest::EntityFixture::SetUp();
        KyComponentFactory::RegisterCreateFunction("config", &ConfigComponent::Create);
        KyComponentFactory::RegisterCloneFunction("config", &ConfigComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("plain", &PlainComponent::Create);
        KyComponentFactory::RegisterCloneFunction("plain", &PlainComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("createonly", &CreateOnlyComponent::Create);
        KyComponentFactory::AddIgnoredTag("editorguide");
    }
    void TearDown() override
    {
        KyComponentFactory::Shutdown();
        KyEntityTest::EntityFixture::TearDown();
    }

    // The root element of the text, parsed into the fixture's document.
    tinyxml2::XMLElement* Parse(const char* xml)
    {
        EXPECT_EQ(m_document.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
        return m_document.RootElement();
    }

    // The component type names of the entity, in list order, joined by spaces.
    static std::string TypeNames(const KyEntity& entity)
    {
        std::string names;
        for (const KyComponentBase* component : entity.GetComponents())
            names += (names.empty() ? "" : " ") + std::string(component->GetTypeName());
        return names;
    }

    // Lines logged by the function.
    int CountFrom(const char* function) const
    {
        int count = 0;
        for (const auto& line : m_log.m_lines)
            count += line.function == function ? 1 : 0;
        return count;
    }

    tinyxml2::XMLDocument m_document;
};
} // namespace KyComponentFactoryTest
