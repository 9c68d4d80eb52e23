#include "game/data/KyCollisionMaterialEntry.h"

#include <tinyxml2.h>

#include "engine/physics/KyCollisionMaterial.h"
#include "game/data/KySerialize.h"

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyCollisionMaterial& material)
{
    if (element == nullptr)
        return false;
    if (element->FirstChildElement("name") == nullptr)
    {
        LogMissingTag("name");
        return false;
    }
    return material.FromXML(element);
}
}  // namespace KySerialize
