#pragma once

// The heavy engine and game headers the machine enemies' sources share: the
// robots' set (state stacks, collision, damage and weapon records, the
// director's spawning and retreat records, display helpers) with the spawn
// data, projectiles and status effect records, reached through these
// gathering headers so that each machine source adds no includer of its own
// to them.
#include "game/actors/KyProjectileComponent_local.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/data/KyStatusEffectTypes.h"
