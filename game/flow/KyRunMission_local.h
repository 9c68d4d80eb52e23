#pragma once

// The heavy headers the run-mission state and its sub-states work with,
// gathered here so that they keep few direct includers.
#include "engine/entity/KyStateStack.h"
#include "game/components/KyGameLayerHold.h"
// The replication manager through its private header, which already reads it.
#include "game/online/KyGameSessionReplicationManager_local.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/profile/KyGameUserProfileUtils.h"
