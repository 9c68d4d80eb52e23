#pragma once

#include "engine/core/KyVector2.h"

class KyEntityHandle;

// What enemy state machines ask of their AI about shooting.
namespace KyEnemyUtils
{
// Asks the entity at once ("EnemyRequestShootTarget") for the point to shoot
// at. True, with the point written, when the entity handled it; false, with
// the point unchanged, for an empty handle, no entity manager or no answer.
bool RequestShootTarget(const KyEntityHandle& asker, const KyEntityHandle& asked, Math::KyVector2& point);
}  // namespace KyEnemyUtils
