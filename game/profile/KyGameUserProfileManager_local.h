#pragma once

// What the profile manager's source files (requests and completions, save
// slots) and its save monitor share, reading the heavy headers here.
#include "game/profile/KyGameUserProfile.h"
#include "engine/resource/KyGamePreferencesManager.h"
