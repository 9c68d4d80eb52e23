#pragma once

// What the session manager base's own source files share: they are one class
// split by concern, so its heavy header is read through here.
#include "game/online/KyGameSessionManagerBase.h"
#include "net/session/IKyNetPlayer.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
