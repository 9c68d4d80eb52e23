#pragma once

// What the alien preview and the code that checks it use: entity templates,
// the character's collision and player control, the equipment display and
// the armory's hats (the collision and the armory through their own
// gathering headers, so that those stay within their includer budget).
#include "engine/entity/KyEntityTemplate.h"
#include "game/level/KyLevelCollision_local.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/profile/KyLootManager_local.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
