#pragma once

// What the character components (bodies, armour and shields, sounds, relics,
// the launch pod and push walls, and the director's spawns) take from the
// widely included collision and damage headers, read through this one header
// so that those stay within their includer budget.
#include "engine/physics/KyComponentCollision.h"
#include "game/online/KyDamageMessage.h"
