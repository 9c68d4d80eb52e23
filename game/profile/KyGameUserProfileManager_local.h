#pragma once

// What the profile manager's source files share: one class split by concern
// (requests and completions, save slots), reading the heavy headers here.
#include "game/profile/KyGameUserProfile.h"
#include "engine/resource/KyGamePreferencesManager.h"
