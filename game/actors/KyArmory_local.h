#pragma once

// The few functions of widely included headers (visual messages, the player
// statistics, the projectile utilities) that the armory's and the projectile
// add-ons' sources call, declared here so that those headers stay within
// their includer budget (each has its one definition with its header).
#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

struct KyBounds2D;
class KyParticleEffect;

namespace KyDecalMessageDefs
{
void CreateDecal(const KyBounds2D& area, const char* decalName, bool flag);
}

namespace KyMetricsPlayerStatsMessage
{
void BasicShot(const KyEntityHandle& player, bool flag);
void ChargeShot(const KyEntityHandle& player);
}

namespace KyProjectileUtil
{
KyParticleEffect* CreateParticleEffect(const char* name, const Math::KyVector2& point, int32_t depth, uint32_t tag);
KyEntityHandle CreateImpactGraphic(const Math::KyVector2& position, const Math::KyVector2& direction, bool flip,
                                   int32_t depth, const char* asset, uint32_t startFrame, const char* label,
                                   int32_t rotationMode, bool occluder);
}
