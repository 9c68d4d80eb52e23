#pragma once

// A character's collision component as the benchmarks' walkers and eyes have
// it: a dynamic body that does not turn, holding one primary circle.
#include "engine/physics/KyComponentCollision.h"

namespace KyBenchCharacterBody
{
// Add it to the entity before the entity's components are initialised.
inline KyComponentCollision* NewCollision(float radius, uint16_t category, uint16_t mask)
{
    auto* collision = new KyComponentCollision();
    collision->SetSerial(1);
    KyCollisionBodyInfo body;
    body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagDynamic |
                   KyCollisionBodyInfo::kFlagFixedRotation;
    collision->SetBodyInfo(body);
    KyCollisionShapeInfo circle;
    circle.m_primary = true;
    circle.m_shape.m_type = kPhysicsShapeCircle;
    circle.m_shape.m_extents = Math::KyVector2(radius, 0.0f);
    circle.m_shape.m_categoryBits = category;
    circle.m_shape.m_maskBits = mask;
    collision->AddShapeInfo(circle);
    return collision;
}
}  // namespace KyBenchCharacterBody
