#pragma once

// The heavy headers the options pages, their rows and their tests share,
// gathered here so that widely included headers gain one includer for the
// whole family. The preferences manager comes through the profiles'
// gathering header: the manager's own header is at its includer bound.
#include "engine/input/KyInputDispatcher.h"
#include "game/profile/KyGameUserProfileManager_local.h"
