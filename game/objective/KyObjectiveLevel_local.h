#pragma once

// The level, level-utility, collision and level-modifier headers the objective
// sources, their tests and their benchmark read, gathered in one place so that
// those widely included headers gain a single includer from this folder.
#include "engine/physics/KyCollisionInterface.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelUtils.h"
