#pragma once

// The heavy headers the bosses' own sources share (the director's spawn
// request, the tunable values, the ray query; the state stack, the collision
// component and the damage messages through the agents' gathering header),
// read through this one header so that those widely included headers stay
// within their includer budgets.
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/components/KyTunableUtils.h"
#include "game/actors/fbi/KyFbi_local.h"
