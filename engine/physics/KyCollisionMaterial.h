#pragma once

#include "engine/core/KyStringFixed.h"

// One collision material that level geometry can name: the particles that
// walking and digging raise on it, and whether standing on it triggers the
// surface's owner ("CollisionMaterialTrigger"). The design data's entry
// reader fills it (the library is handed that reader).
struct KyCollisionMaterial
{
    KyStringFixed<64> m_name;
    KyStringFixed<64> m_walkParticle;
    KyStringFixed<64> m_digInParticle;
    KyStringFixed<64> m_digStepParticle;
    KyStringFixed<64> m_digBurstParticle;
    bool m_trigger = false;
};
