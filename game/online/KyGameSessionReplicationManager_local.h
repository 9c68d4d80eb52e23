#pragma once

// What the replication manager's source files share: one class split by
// concern (authority, creation, snapshots), reading the heavy headers here.
#include "game/online/KyGameSessionReplicationManager.h"
#include "net/session/IKyNetPlayer.h"
#include "game/online/KyDamageMessage.h"
