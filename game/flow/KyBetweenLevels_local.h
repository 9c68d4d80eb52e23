#pragma once

// What the sub-states between levels and their monitor share: the profile
// (through the profile manager's private header, which reads it already) and
// the game flow's heavy headers (the network player among them).
#include "game/flow/KyGameFlow_local.h"
#include "game/profile/KyGameUserProfileManager_local.h"
