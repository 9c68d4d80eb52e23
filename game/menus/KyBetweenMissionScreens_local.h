#pragma once

// What the screens between missions (synopsis, end of story, relic choice,
// metrics) share: the session's loading-screen and host checks and the
// session message dispatcher, and the damage figures' display multipliers.
#include "game/data/KyArmoryUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
