#pragma once

// The heavy engine and game headers the machine enemies' sources share
// (state stacks, collision, damage and weapon records, the director's
// retreat record, spawn data, display helpers, projectiles), reached through
// the shared gathering headers so that each new machine source adds no
// includer of its own to them.
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "game/components/KyStateStack_local.h"
