#pragma once

// What the loot manager's source files and the loot and profile utilities
// around it share, reading the heavy headers (profile, armory, stat
// modifiers, global settings) here.
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyLootManager.h"
#include "game/data/KyStatModifierDataManager.h"
