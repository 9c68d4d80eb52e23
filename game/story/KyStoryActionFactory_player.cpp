#include "game/story/KyStoryActionFactory.h"
#include "game/story/KyStoryActionFactory_local.h"

KyStoryAction* KyStoryActionFactoryDefs::CreatePlayerFamily(const tinyxml2::XMLElement*, const char*, bool& found)
{
    found = false;
    return nullptr;
}

KyStoryAction* KyStoryActionFactoryDefs::CreateCameraFamily(const tinyxml2::XMLElement*, const char*, bool& found)
{
    found = false;
    return nullptr;
}
