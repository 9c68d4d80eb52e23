/*
 * Opens a story document through the library reader and hands each direct child of its "actions"
 * element to the action factory, collecting the results in file order.
 */
#include "game/story/KyStoryFileReader.h"

#include <tinyxml2.h>

#include "game/data/KyStoryLibraryReader.h"
#include "game/level/KyStoryAction.h"
#include "game/story/KyStoryActionFactory.h"

bool KyStoryFileReader::Load(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out)
{
    constexpr const char* kFunction = "KyStoryFileReader::Load";
    if (resources == nullptr || path == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* story = nullptr;
    if (!KyStoryLibraryReader::OpenStory(path, *resources, document, kFunction, story))
        return false;
    if (story == nullptr)
        return true;
    const tinyxml2::XMLElement* actions = story->FirstChildElement("actions");
    if (actions == nullptr)
        return true;
    // An element for which the factory returns null is skipped without failing the load, so out
    // can grow by fewer entries than there are elements.
    for (const tinyxml2::XMLElement* element = actions->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement())
        if (KyStoryAction* action = KyStoryActionFactory::CreateFromXML(element))
            out.push_back(action);
    return true;
}
