#include "game/story/KyStoryFileReader.h"

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/level/KyStoryAction.h"
#include "game/story/KyStoryActionFactory.h"

bool KyStoryFileReader::Load(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out)
{
    constexpr const char* kFunction = "KyStoryFileReader::Load";
    if (resources == nullptr || path == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, path, document, kFunction, "Failed to story playlist file %s.",
                                  "Failed to parse XML document for %s."))
        return false;
    const tinyxml2::XMLElement* story = document.FirstChildElement("story");
    if (story == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "There is no story node in %s.", path);
        return true;
    }
    const tinyxml2::XMLElement* actions = story->FirstChildElement("actions");
    if (actions == nullptr)
        return true;
    for (const tinyxml2::XMLElement* element = actions->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement())
        if (KyStoryAction* action = KyStoryActionFactory::CreateFromXML(element))
            out.push_back(action);
    return true;
}
