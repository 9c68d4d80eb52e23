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
    const tinyxml2::XMLElement* name = element->FirstChildElement("name");
    if (name == nullptr)
    {
        LogMissingTag("name");
        return false;
    }
    if (!FromXML(name, material.m_name))
        return false;
    ReadChild(element, "walkparticle", material.m_walkParticle);
    ReadChild(element, "diginparticle", material.m_digInParticle);
    ReadChild(element, "digstepparticle", material.m_digStepParticle);
    ReadChild(element, "digburstparticle", material.m_digBurstParticle);
    // The design files' flag rule: a whole number above 0 or "true", 0 or
    // "false"; any other text leaves the flag as it is.
    ReadChild(element, "trigger", material.m_trigger);
    return true;
}
}  // namespace KySerialize
