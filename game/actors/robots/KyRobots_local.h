#pragma once

// The heavy headers the robots' own code uses (the state stack, the collision
// component, damage and weapon records, the director's spawning and retreat
// records, the display helpers), through this one header so that those widely
// included headers stay within their includer budgets.
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/components/KyStateStack_local.h"
