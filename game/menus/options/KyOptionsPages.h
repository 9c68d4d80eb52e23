#pragma once

// The options tree's pages, for their registration.
#include "game/menus/options/KyOptionsControlsPages.h"
#include "game/menus/options/KyOptionsCreditsPages.h"
#include "game/menus/options/KyOptionsDisplayPages.h"
#include "game/menus/options/KyOptionsMenu.h"
#include "game/menus/options/KyOptionsPlayersPages.h"
#include "game/menus/options/KyOptionsSettingsPages.h"
