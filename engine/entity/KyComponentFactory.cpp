/*
 * Keeps two process-wide tables, from type name to create function and from type name to clone
 * function, and builds components through them. Registration fills the tables on first use;
 * parsing then walks an element's children, creates a component for each accepted tag, hands it to
 * a sink and only afterwards lets it read its XML. Cloning looks up the source's own type name,
 * and clone functions can start from a shared step that goes back through creation. A generation
 * counter ties the makers' cached lookups to the state of the create table and the disabled names.
 */
#include "engine/entity/KyComponentFactory.h"

#include <cstring>
#include <map>
#include <new>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyNameLess.h"
#include "engine/core/KyTypeRecord.h"

namespace
{
using CreateTable = std::map<KyStringFixed<64>, KyComponentFactory::CreateFunction, KyNameLess>;
using CloneTable = std::map<KyStringFixed<64>, KyComponentFactory::CloneFunction, KyNameLess>;
using NameList = std::vector<KyStringFixed<64>>;

// Absent before the first registration and after Shutdown.
CreateTable* s_createTable = nullptr;
CloneTable* s_cloneTable = nullptr;
// Parsing skips the names in both lists, but only a disabled name also stops CreateComponent and
// the makers; an ignored tag affects parsing alone.
NameList s_disabledNames;
NameList s_ignoredTags;
// Starts above the 0 of a maker that never looked.
uint32_t s_tablesGeneration = 1;

// Lets a null name act as the empty string in the lookups, the lists and the log lines.
const char* Text(const char* name) { return name != nullptr ? name : ""; }

void ReportMissingType(const char* name)
{
    KyLog(kLogWarning, g_logChannelDefault, "KyComponentFactory::CreateComponent",
          "Failed to find component type by name: %s", Text(name));
}

bool Contains(const NameList& list, const char* name)
{
    for (const KyStringFixed<64>& entry : list)
    {
        if (entry.EqualsCString(Text(name)))
            return true;
    }
    return false;
}

// Gives null alike for an absent table, an unknown name and a name registered with a null
// function, so callers need a single test.
template <class Table>
typename Table::mapped_type Find(const Table* table, const char* name)
{
    if (table == nullptr)
        return nullptr;
    const auto it = table->find(Text(name));
    return it != table->end() ? it->second : nullptr;
}

// Takes the pointer by reference so that a table made here is stored back in the global. A new
// name first gets a null entry, and then new and existing names share the one assignment.
template <class Table>
void Register(Table*& table, const char* name, typename Table::mapped_type function)
{
    if (table == nullptr)
        table = new Table();
    auto it = table->find(Text(name));
    if (it == table->end())
        it = table->emplace(KyStringFixed<64>(Text(name)), nullptr).first;
    it->second = function;
}

void ReleaseList(NameList& list)
{
    // Swapping with a local frees the list's memory when the local goes out of scope; clear()
    // would keep the capacity.
    NameList empty;
    list.swap(empty);
}

// Attaches to an entity in document order; the entity sorts them by priority
// once parsing is over, when every "priority" attribute has been read.
class KyEntityComponentSink final : public IKyComponentSink
{
public:
    explicit KyEntityComponentSink(KyEntity* entity) : m_entity(entity) {}
    void AttachComponent(KyComponentBase* component) override { m_entity->AppendComponent(component); }

private:
    // Borrowed: the sink lives only for the duration of one ParseComponentsForEntity call.
    KyEntity* m_entity;
};
} // namespace

bool KyComponentFactory::RegisterCreateFunction(const char* name, CreateFunction function)
{
    ++s_tablesGeneration;
    Register(s_createTable, name, function);
    return true;
}

bool KyComponentFactory::RegisterCloneFunction(const char* name, CloneFunction function)
{
    // The generation stays as it is, because makers cache create functions and never clone
    // functions.
    Register(s_cloneTable, name, function);
    return true;
}

void KyComponentFactory::AddIgnoredTag(const char* name)
{
    if (!Contains(s_ignoredTags, name))
        s_ignoredTags.emplace_back(Text(name));
}

void KyComponentFactory::AddDisabledName(const char* name)
{
    if (!Contains(s_disabledNames, name))
    {
        // Raised only for a name that is new to the list, since a repeat changes no maker's
        // answer.
        ++s_tablesGeneration;
        s_disabledNames.emplace_back(Text(name));
    }
}

bool KyComponentFactory::IsComponentDisabled(const char* name) { return Contains(s_disabledNames, name); }

bool KyComponentFactory::IsIgnoredTag(const char* name) { return Contains(s_ignoredTags, name); }

KyComponentBase* KyComponentFactory::CreateComponent(const char* name)
{
    // The lookup comes before the disabled test, so a disabled name that has no create function is
    // still logged here.
    const CreateFunction create = Find(s_createTable, name);
    if (create == nullptr)
    {
        ReportMissingType(name);
        return nullptr;
    }
    if (IsComponentDisabled(name))
        return nullptr;
    return create();
}

uint32_t KyComponentFactory::GetTablesGeneration() { return s_tablesGeneration; }

KyComponentBase* KyComponentMaker::Create()
{
    // A maker starts at 0 and the counter at 1, so the first call always looks up. If three
    // registrations have raised the counter to 4, that call stores 4 and later calls go straight
    // to the cached pointer; a Shutdown then makes it 5, and the next call finds no table and
    // returns null.
    if (m_generation != s_tablesGeneration)
    {
        m_create = Find(s_createTable, m_name);
        m_disabled = KyComponentFactory::IsComponentDisabled(m_name);
        m_generation = s_tablesGeneration;
    }
    // A name without a create function is reported on every call, as the
    // factory reports it.
    if (m_create == nullptr)
    {
        ReportMissingType(m_name);
        return nullptr;
    }
    return m_disabled ? nullptr : m_create();
}

KyComponentBase* KyComponentFactory::CloneComponent(const KyComponentBase* source)
{
    if (source == nullptr)
        return nullptr;
    const char* typeName = source->GetTypeName();
    const CloneFunction clone = Find(s_cloneTable, typeName);
    if (clone == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyComponentFactory::CloneComponent",
              "Failed to clone component type by name: %s", Text(typeName));
        return nullptr;
    }
    return clone(source);
}

KyComponentBase* KyComponentFactory::CloneBase(const KyComponentBase* source, const KyTypeRecord* classRecord,
                                               const char* typeName)
{
    if (source == nullptr || !source->GetType()->IsKindOf(classRecord))
        return nullptr;
    KyComponentBase* copy = CreateComponent(typeName);
    if (copy == nullptr)
        return nullptr;
    // The name may be registered to a function that makes some other class; without this test the
    // clone function would go on to treat the copy as its own class. Nobody owns the copy yet, so
    // it is deleted here.
    if (!copy->GetType()->IsKindOf(classRecord))
    {
        delete copy;
        return nullptr;
    }
    copy->CopyFrom(*source);
    return copy;
}

bool KyComponentFactory::ParseComponentsForEntity(const tinyxml2::XMLElement* element, KyEntity* entity)
{
    if (entity == nullptr)
        return false;
    KyEntityComponentSink sink(entity);
    // The result is kept until after the sort, because a failed parse also leaves components on
    // the entity and they need their order too.
    const bool parsed = ParseComponents(element, sink);
    // Placed by the priorities read, equal ones in document order: placing
    // them by their classes' priorities before reading reversed such pairs.
    entity->SortComponents();
    return parsed;
}

bool KyComponentFactory::ParseComponents(const tinyxml2::XMLElement* element, IKyComponentSink& sink)
{
    if (element == nullptr)
        return true;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        const char* name = child->Name();
        // Tested before creation so that these tags cause no warnings.
        if (std::strcmp(name, "entityproperties") == 0 || IsIgnoredTag(name) || IsComponentDisabled(name))
            continue;

        // CreateComponent reports a name without a create function itself.
        KyComponentBase* component = CreateComponent(name);
        // An unknown tag costs only its own component: parsing goes on with the next sibling, and
        // the result can still be true.
        if (component == nullptr)
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyComponentFactory::ParseComponentsForEntity",
                  "Failed to find component: \"%s\"", name);
            continue;
        }

        // Attached before reading; the sink puts it in its place by priority
        // once every component has been read.
        sink.AttachComponent(component);
        // On failure the component is not deleted here, since the sink already owns it; the
        // remaining siblings are not read.
        if (!component->ReadXml(child))
        {
            KyLog(kLogError, g_logChannelDefault, "KyComponentFactory::ParseComponentsForEntity",
                  "Failed to parse component \"%s\"", name);
            return false;
        }
        // Only a warning: the component stays attached, but snapshot records cannot reach it, as
        // KyEntity::ReadComponentRecords passes over serial 0.
        if (component->GetSerial() == 0)
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyComponentFactory::ParseComponentsForEntity",
                  "Component of type %s has invalid serial number", name);
        }
    }
    return true;
}

void KyComponentFactory::Shutdown()
{
    // Raised rather than reset to 1, so that a maker holding an older number cannot match it by
    // chance and keep its function.
    ++s_tablesGeneration;
    delete s_createTable;
    // Null pointers make later lookups find nothing, let a later registration build a new table
    // and make a second Shutdown harmless.
    s_createTable = nullptr;
    delete s_cloneTable;
    s_cloneTable = nullptr;
    ReleaseList(s_disabledNames);
    ReleaseList(s_ignoredTags);
}

// Counts distinct names: registering one name twice gives 1.
size_t KyComponentFactory::GetCreateFunctionCount() { return s_createTable != nullptr ? s_createTable->size() : 0; }

size_t KyComponentFactory::GetCloneFunctionCount() { return s_cloneTable != nullptr ? s_cloneTable->size() : 0; }

// Ignores the disabled list and logs nothing, unlike CreateComponent.
KyComponentFactory::CreateFunction KyComponentFactory::FindCreateFunction(const char* name)
{
    return Find(s_createTable, name);
}

KyComponentFactory::CloneFunction KyComponentFactory::FindCloneFunction(const char* name)
{
    return Find(s_cloneTable, name);
}
