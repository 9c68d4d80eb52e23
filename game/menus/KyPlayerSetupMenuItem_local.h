#pragma once

// What the player setup panel's own files use: its states, the user's
// profile with its inventory and the loadout helpers (read through the
// profile folder's shared headers rather than the widely included ones).
#include "game/data/KyRelicLibrary.h"
#include "game/menus/KyPlayerSetupMenuItemStates.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyInventory.h"
#include "engine/render/KyMovieClipRef.h"

// The gear page's clips of the current layout: found once per layout (each
// labelled frame holds new instances), not by name every frame.
struct KyPlayerSetupMenuItem::GearClips
{
    int32_t layoutChange = -1;
    KyMovieClipRef gear[kSlotCount];
    KyMovieClipRef locks[3];
    KyMovieClipRef lines[kGearLineCount];
};
