/*
 * Turns collision flag lists and shape words from design files into numbers by handing them to the
 * physics layer's own parsers.
 */
#include "game/data/KyDesignCollisionFlags.h"

#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace KyDesignCollisionFlags
{
uint16_t ParseCategoryBits(const char* text)
{
    return KyGameCollisionUtil::SerializeStringToCollisionFlag(text).m_categoryBits;
}

int32_t ParseShapeType(const char* text) { return KyPhysicsUtils::SerializeStringToShapeType(text); }
}  // namespace KyDesignCollisionFlags
