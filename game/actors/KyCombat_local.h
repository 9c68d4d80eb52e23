#pragma once

// What the combat sources (health, damage application, the hit queries,
// aim assist, projectiles and the character bodies, sounds and relics) share from the widely included collision and
// damage headers, read through this one header so that those stay within
// their includer budget.
#include "engine/physics/KyComponentCollision.h"
#include "game/actors/KyDamageMessage.h"
