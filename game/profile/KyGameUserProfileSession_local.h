#pragma once

// What the profile code between the session's users shares: the economy's
// private declarations, the profile manager and preferences, the network
// player and the session message dispatcher (read here rather than through
// their widely included headers).
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "net/session/IKyNetPlayer.h"
