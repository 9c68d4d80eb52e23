#pragma once

// Two hit operations for code that should not read the whole damage message
// header (it sits at its includer budget): whether a dealt hit applied a
// status effect, and a hit that kills outright. Defined with the damage
// messages.
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntityMessage;

namespace KyDamageHits
{
// Whether the hit carried by "OnHitEnemy" (its attacker hears it) applies
// the status effect of that name; false for a message without a hit.
bool HitAppliesStatusEffect(const KyEntityMessage& onHitEnemy, const char* effect);
// When the victim answers its health and has some left: a critical hit of
// twice its maximum health from the attacker, of the source kind, with no
// status effects and default flags, pushing along the direction (knockback
// 1, the damage number shown, no gore, past the damage limiter). True when
// the hit was sent.
bool KillOutright(const KyEntityHandle& victim, const KyEntityHandle& attacker, KyHash attackName,
                  int32_t sourceType, const Math::KyVector2& direction, const Math::KyVector2& hitPoint);
}  // namespace KyDamageHits
