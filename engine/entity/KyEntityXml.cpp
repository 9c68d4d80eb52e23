// Reading an entity from its XML element and writing it back: the element's
// attributes are the entity's own, its child elements are the components.

#include <cstring>
#include <string>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityComponentStore.h"
#include "engine/entity/KyEntityMgr.h"

bool KyEntity::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    // A component that fails to read ends here: the attributes stay unread and
    // nothing is initialised; the caller decides what to do with the entity.
    if (!KyComponentFactory::ParseComponentsForEntity(element, this))
        return false;

    SetName(element->Attribute("name"));
    unsigned serial = 0;
    if (element->QueryUnsignedAttribute("serial", &serial) != tinyxml2::XML_SUCCESS)
        serial = 0;
    SetSerial(serial);
    SetSearchGroup(element->Attribute("searchgroup"));
    // Only exactly "true" turns it on; without the attribute the flag stays.
    if (const char* autoSync = element->Attribute("autosyncposition"))
        SetAutoSyncPosition(std::strcmp(autoSync, "true") == 0);

    InitializeComponents();

    if (!m_name.IsEmpty())
        return KyEntityMgr::GetInstance()->AddEntityToSearchMap(GetHandle());
    return true;
}

bool KyEntity::ToXml(tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    if (!m_name.IsEmpty())
        element->SetAttribute("name", m_name.CStr());

    for (KyComponentBase* component : m_componentStore->m_list)
    {
        if (component == nullptr)
            continue;
        // A component that cannot write itself may still have run the base
        // operation on the entity's own element; its "serial" is put back.
        const char* serial = element->Attribute("serial");
        const bool hadSerial = serial != nullptr;
        const std::string oldSerial = hadSerial ? serial : "";
        if (!component->WriteXml(element))
        {
            if (hadSerial)
                element->SetAttribute("serial", oldSerial.c_str());
            else
                element->DeleteAttribute("serial");
            KyLog(kLogError, g_logChannelDefault, "KyEntity::ToXml", "Failed to write component type %s to xml",
                  component->GetTypeName());
        }
    }
    return true;
}
