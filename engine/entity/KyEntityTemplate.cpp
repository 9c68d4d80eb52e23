/*
 * Parses a template's XML once into a list of prototype components sorted by priority, and
 * afterwards clones that list into an entity, a caller's vector or a short-lived batch. CopyData
 * hands the parsed data to component creation through the prototype itself, which acts as the sink
 * that components are attached to. It stores the finished prototype as its last step, so a failure
 * at any earlier point leaves m_prototype null, the one sign the other methods test. Cloning reads
 * the prototype without changing it.
 */
#include "engine/entity/KyEntityTemplate.h"

#include <algorithm>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"

// The parsed template: what PopulateEntity gives every new entity.
struct KyEntityTemplate::Prototype final : public IKyComponentSink
{
    KyStringFixed<64> m_name;
    // A new entity's default until the template says otherwise.
    bool m_autoSyncPosition = (KyEntity::kFlagsNew & KyEntity::kFlagAutoSyncPosition) != 0;
    // Owned; in document order while parsing, then sorted as an entity sorts
    // its components (by priority, equal ones in document order).
    std::vector<KyComponentBase*> m_components;

    Prototype() = default;
    // A copy would hold the same raw pointers, and both destructors would delete them.
    Prototype(const Prototype&) = delete;
    Prototype& operator=(const Prototype&) = delete;

    ~Prototype() override
    {
        for (KyComponentBase* component : m_components)
            delete component;
    }

    // Appended: the "priority" attribute is read after the attach, so the
    // order by priority is made once parsing is done.
    void AttachComponent(KyComponentBase* component) override { m_components.push_back(component); }

    void SortByPriority()
    {
        // Ascending and stable: components A, B, C read with priorities 5, 1, 5 end as B, A, C.
        std::stable_sort(m_components.begin(), m_components.end(),
                         [](const KyComponentBase* a, const KyComponentBase* b) {
                             return a->GetPriority() < b->GetPriority();
                         });
    }
};

namespace
{
// GetPrototypeComponents returns a reference, so the empty case needs a list that outlives the
// call.
const std::vector<KyComponentBase*> kNoComponents;
} // namespace

KyEntityTemplate::KyEntityTemplate(const char* name) : m_name(name) {}

// Defined here because deleting the prototype needs the full type, which the header only declares.
KyEntityTemplate::~KyEntityTemplate() = default;

void KyEntityTemplate::CopyData(const char* text, size_t size)
{
    // Dropped before the checks, so null or empty text also clears the template, without a log
    // entry.
    m_prototype.reset();
    if (text == nullptr || size == 0)
        return;

    tinyxml2::XMLDocument document;
    if (document.Parse(text, size) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityTemplate::CopyData", "Failed to parse template '%s'",
              m_name.CStr());
        return;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr || root->Name() == nullptr || root->Name()[0] == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityTemplate::CopyData",
              "Failed to find root tag in XML file for '%s'", m_name.CStr());
        return;
    }
    const tinyxml2::XMLElement* element = root->FirstChildElement("entity");
    if (element == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityTemplate::CopyData",
              "Failed to find entity section in template '%s'", m_name.CStr());
        return;
    }

    // Held locally until complete: an early return deletes the components already attached along
    // with it.
    std::unique_ptr<Prototype> prototype(new Prototype());
    if (!KyComponentFactory::ParseComponents(element, *prototype))
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityTemplate::CopyData",
              "Failed to parse components for template '%s'", m_name.CStr());
        return;
    }
    prototype->SortByPriority();
    if (const char* name = element->Attribute("name"))
        prototype->m_name = name;
    // Only exactly "true" turns the flag on; "True" or "1" turns it off, and a missing attribute
    // keeps the default.
    if (const char* autoSync = element->Attribute("autosyncposition"))
        prototype->m_autoSyncPosition = std::strcmp(autoSync, "true") == 0;
    m_prototype = std::move(prototype);
}

bool KyEntityTemplate::PopulateEntity(KyEntity* entity) const
{
    if (m_prototype == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityTemplate::PopulateEntity",
              "Template '%s' does not have any data", m_name.CStr());
        return false;
    }
    if (entity == nullptr)
        return false;

    // An unnamed prototype leaves the entity's name alone and makes no search map entry.
    if (!m_prototype->m_name.IsEmpty())
    {
        // Set before the search map call, which is given only the handle and not the name.
        entity->SetName(m_prototype->m_name.CStr());
        // A name already taken is reported by the entity manager.
        KyEntityMgr::GetInstance()->AddEntityToSearchMap(entity->GetHandle());
    }
    entity->SetAutoSyncPosition(m_prototype->m_autoSyncPosition);

    for (const KyComponentBase* component : m_prototype->m_components)
    {
        KyComponentBase* clone = KyComponentFactory::CloneComponent(component);
        if (clone == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyEntityTemplate::PopulateEntity", "Failed to clone component '%s'",
                  component->GetTypeName());
            // Nothing is undone here: the name, the search map entry and the flag stay as set
            // above.
            return false;
        }
        entity->AddComponent(clone);
    }
    return true;
}

bool KyEntityTemplate::CloneComponents(std::vector<KyComponentBase*>& out) const
{
    if (m_prototype == nullptr)
        return false;
    for (const KyComponentBase* component : m_prototype->m_components)
    {
        KyComponentBase* clone = KyComponentFactory::CloneComponent(component);
        if (clone == nullptr)
            return false;
        out.push_back(clone);
    }
    return true;
}

namespace
{
// `count` clones of the template's components, each with what it makes as its
// entity starts, appended to `clones`.
void CloneForReserve(const KyEntityTemplate& entityTemplate, int32_t count, std::vector<KyComponentBase*>& clones)
{
    // Clones of earlier templates may already be in the list and have made their blocks. With 3
    // and then 2 components and a count of 4, the second call starts at 12 and handles 12 to 19.
    const size_t first = clones.size();
    // The result can be ignored: without a prototype nothing is appended, and clones made before a
    // failure stay in the list to be deleted with the rest.
    for (int32_t i = 0; i < count; ++i)
        entityTemplate.CloneComponents(clones);
    for (size_t i = first; i < clones.size(); ++i)
        clones[i]->MakeStartUpBlocks();
}
}  // namespace

void KyEntityTemplate::ReserveClones(const std::vector<const KyEntityTemplate*>& templates, int32_t count)
{
    std::vector<KyComponentBase*> clones;
    for (const KyEntityTemplate* entityTemplate : templates)
        if (entityTemplate != nullptr)
            CloneForReserve(*entityTemplate, count, clones);
    // Deleted only once the last template is cloned; freeing earlier would let the next template
    // reuse the same memory, and less would be kept.
    for (KyComponentBase* clone : clones)
        delete clone;
}

const std::vector<KyComponentBase*>& KyEntityTemplate::GetPrototypeComponents() const
{
    // The reference holds only until the next CopyData or the template's destruction, either of
    // which deletes the prototype.
    return m_prototype != nullptr ? m_prototype->m_components : kNoComponents;
}
