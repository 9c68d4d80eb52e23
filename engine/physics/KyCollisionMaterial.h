#pragma once

#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}

// One collision material that level geometry can name: the particles that
// walking and digging raise on it, and whether standing on it triggers the
// surface's owner ("CollisionMaterialTrigger").
struct KyCollisionMaterial
{
    KyStringFixed<64> m_name;
    KyStringFixed<64> m_walkParticle;
    KyStringFixed<64> m_digInParticle;
    KyStringFixed<64> m_digStepParticle;
    KyStringFixed<64> m_digBurstParticle;
    bool m_trigger = false;

    // Reads a "material" element: "name" (required, not empty), the four
    // particle names and "trigger". False without a name.
    bool FromXML(const tinyxml2::XMLElement* element);
};
