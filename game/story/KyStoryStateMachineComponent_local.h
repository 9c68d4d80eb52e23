#pragma once

// What the story state machine's own sources share: the story states with the
// state stack (through the character states' header, which already brings it)
// and the collision component (through the level's collision header), so that
// the widely included headers gain no new includers.
#include "game/online/KyDamageMessage.h"
#include "game/actors/KyGenericCharacterStates.h"
#include "game/level/KyLevelCollision_local.h"
#include "game/story/KyStoryCharacterStates.h"
