#pragma once

// What the combat sources (health, damage application, the hit queries, aim
// assist, the armory and its projectiles, lightning rods, gore pieces) share
// from the widely included collision, damage and visual-message headers, read
// through this one header so that those stay within their includer budget.
// The character components read the same through KyCharacterCombat_local.h.
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/physics/KyComponentCollision.h"
#include "game/online/KyDamageMessage.h"
