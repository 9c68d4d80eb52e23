#pragma once

#include <cstddef>
#include <cstdint>

class KyComponentBase;
class KyEntity;
class KyTypeRecord;

namespace tinyxml2
{
class XMLElement;
}

// Receives the components that ParseComponents creates, one at a time, before
// each reads its XML; it owns them from then on.
class IKyComponentSink
{
public:
    virtual ~IKyComponentSink() = default;
    virtual void AttachComponent(KyComponentBase* component) = 0;
};

// The process-wide registry that turns a component type name (its XML tag) into
// a new component, and a component into a configured copy of itself. Names are
// compared byte for byte.
//
// The tables are written only while the game registers its types at start-up
// and when it shuts down, both on the game thread, and only read in between, so
// the factory takes no lock: the entity template loader may create components
// on its worker thread while nothing registers.
class KyComponentFactory
{
public:
    // A new component of one class with that class's defaults, owned by the
    // caller; null when memory runs out.
    using CreateFunction = KyComponentBase* (*)();
    // A new component of the source's class carrying its configuration, owned
    // by the caller; null on failure.
    using CloneFunction = KyComponentBase* (*)(const KyComponentBase* source);

    // Stores the function under the name, replacing an earlier one; creates the
    // table on first use. Always true.
    static bool RegisterCreateFunction(const char* name, CreateFunction function);
    static bool RegisterCloneFunction(const char* name, CloneFunction function);
    // Element names that are not components and are passed over without a
    // message; a name already listed is not added again.
    static void AddIgnoredTag(const char* name);
    // Names whose components are never created (no message either). Nothing in
    // the game disables a name; configuration and tests may.
    static void AddDisabledName(const char* name);
    static bool IsComponentDisabled(const char* name);

    // Null without a message for a disabled name; null with a warning for a
    // name without a create function.
    static KyComponentBase* CreateComponent(const char* name);
    // The clone function registered under the source's type name; null with an
    // error when there is none.
    static KyComponentBase* CloneComponent(const KyComponentBase* source);

    // Creates a component for each child element of the entity element, in
    // document order, attaches it to the entity and lets it read its element.
    // False (at once) when a component fails to read its XML; the components
    // attached so far stay with the entity.
    static bool ParseComponentsForEntity(const tinyxml2::XMLElement* element, KyEntity* entity);
    // The same, handing each component to the sink instead of an entity.
    static bool ParseComponents(const tinyxml2::XMLElement* element, IKyComponentSink& sink);

    // Empties and deletes both tables and empties the name lists.
    static void Shutdown();

    // The first steps that every clone function shares: null for a null source
    // or one not of the class (type record and its parents), else a new
    // component created under the type name, with the source's base fields
    // copied; null when that one is not of the class either. The clone function
    // then copies the class's own configuration.
    static KyComponentBase* CloneBase(const KyComponentBase* source, const KyTypeRecord* classRecord,
                                      const char* typeName);

    // Inspection.
    static size_t GetCreateFunctionCount();
    static size_t GetCloneFunctionCount();
    static CreateFunction FindCreateFunction(const char* name);
    static CloneFunction FindCloneFunction(const char* name);
    static bool IsIgnoredTag(const char* name);

    // Changes whenever a create function is registered, a name is disabled or
    // the tables are shut down: a lookup kept from before may be stale.
    static uint32_t GetTablesGeneration();
};

// Makes components of one type name as KyComponentFactory::CreateComponent
// does, for a caller that makes many of them a frame: the name is looked up
// once and again only after the factory's tables changed. The name must
// outlive the maker.
class KyComponentMaker
{
public:
    explicit KyComponentMaker(const char* name) : m_name(name) {}
    KyComponentBase* Create();

private:
    const char* m_name;
    uint32_t m_generation = 0;
    KyComponentFactory::CreateFunction m_create = nullptr;
    bool m_disabled = false;
};
