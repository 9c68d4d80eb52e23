#pragma once

// What the join monitor's source files share: one class split by concern
// (checks, slot states, choosers), reading the heavy headers through here.
#include "game/online/KyGameSessionManagerBase.h"
#include "game/profile/KyGameUserProfile.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/input/KyMenuGamePad.h"
