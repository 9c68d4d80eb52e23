#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

// One meeting of an attack sweep with another volume. The collision component
// fills the geometry and the entity; a projectile fills the deflection fields
// before keeping the record.
struct KyCollisionHitRecord
{
    KyEntityHandle m_entity;
    Math::KyVector2 m_point;      // where the sweep met the other shape
    Math::KyVector2 m_normal;     // the other shape's normal there
    Math::KyVector2 m_direction;  // unit direction of the hit
    Math::KyVector2 m_position;   // the reported point of the hit
    float m_fraction = -1.0f;     // of the step's motion; orders the hits
    uint32_t m_categoryBits = 0;
    int32_t m_blockPierce = 0;    // pierce the hit entity absorbs; negative costs nothing
    float m_deflectionValue = 0.0f;
    KyStringFixed<64> m_deflectionName;
    int32_t m_deflectionKind = 0;  // 0 an ordinary hit; 1-3 kinds of deflection

    bool IsOrdinary() const { return m_deflectionKind == 0; }
    bool IsDeflectKind12() const { return m_deflectionKind == 1 || m_deflectionKind == 2; }
    bool IsDeflectKind3() const { return m_deflectionKind == 3; }
    bool IsDeflectKindAbove1() const { return m_deflectionKind > 1; }
};
