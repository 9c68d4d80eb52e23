/*
 * Turns the named children of a "story" root into heap-allocated root actions, and starts an
 * action by looking its name up in such a list. Starting means adding the name to a record; the
 * entity passed in plays no part.
 */
#include "game/mission/KyStoryActionManager.h"

#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "game/data/KyDesignFile.h"

bool KyStoryActionManager::StartAction(const std::vector<KyStoryAction*>& actions, const char* name,
                                       const KyEntityHandle& entity)
{
    (void)entity;
    if (name == nullptr)
        return false;
    for (const KyStoryAction* action : actions)
    {
        if (action != nullptr && std::strcmp(action->GetName().CStr(), name) == 0)
        {
            // Stores the name by value, so the record outlives the action. Starting the same
            // action twice records it twice.
            m_started.push_back(action->GetName());
            return true;
        }
    }
    return false;
}

bool KyStoryFileReader::Load(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out)
{
    if (resources == nullptr || path == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    if (KyDesignFile::Load(*resources, path, document) != KyDesignFile::Result::kOk)
        return false;
    const tinyxml2::XMLElement* root = document.FirstChildElement("story");
    if (root == nullptr)
        return false;
    for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        const char* name = child->Attribute("name");
        if (name == nullptr || name[0] == '\0')
            continue;
        // An action that cannot be allocated is left out, and Load still returns true.
        if (KyStoryAction* action = new (std::nothrow) KyStoryAction(name))
            out.push_back(action);
    }
    return true;
}
