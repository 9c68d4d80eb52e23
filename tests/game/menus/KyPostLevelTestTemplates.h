#pragma once

// The menus' templates for the results screens' tests (a stand-in in the
// services): an alien whose hat pieces the equipment display shows.
#include <cstring>
#include <string>

#include "game/menus/setup/KyPlayerSetupDuvevMenuItem_local.h"
#include "game/online/KyGameServices.h"

class AlienTemplates : public KyEntityTemplateSource
{
public:
    AlienTemplates()
    {
        const std::string text = "<t><entity name='duvev'><equipmentdisplay serial='6'><items>"
                                 "<item><exportclip>duvev.hat0</exportclip><frame>1</frame></item>"
                                 "<item><exportclip>duvev.hat1</exportclip><frame>1</frame></item>"
                                 "<item><exportclip>duvev.hat2</exportclip><frame>1</frame></item>"
                                 "</items></equipmentdisplay></entity></t>";
        m_duvev.CopyData(text.c_str(), text.size());
    }
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        return std::strcmp(name, "duvev") == 0 ? &m_duvev : nullptr;
    }
    KyEntityTemplate m_duvev{"duvev"};
};
