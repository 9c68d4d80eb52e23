#pragma once

// What the player setup panel's own files use: its states, the user's
// profile with its inventory and the loadout helpers (read through the
// profile folder's shared headers rather than the widely included ones).
#include "game/data/KyRelicLibrary.h"
#include "game/menus/KyPlayerSetupMenuItemStates.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyInventory.h"
