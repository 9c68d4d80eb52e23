#pragma once

// The profile records the guide's tabs and menu read and write (guide
// progress, inventory, currency and loot), through the profile economy's
// gathering header, and the relic library the weapons tab lists.
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
