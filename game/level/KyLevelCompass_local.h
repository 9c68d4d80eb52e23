#pragma once

// The compass update that the level's marker components broadcast, read here
// so that the compass message keeps its own includer count.
#include "engine/entity/messages/KyCompassMessage.h"

class KyEntity;

namespace KyLevelCompass
{
// Entry 0 of compass list 2 (the level's objects) at the entity's world
// position, the origin without one; style 1 for the full-screen reminder's
// entry, 2 for the plain compass.
void BroadcastObjectEntry(KyEntity* entity, bool active, int32_t style);
}  // namespace KyLevelCompass
