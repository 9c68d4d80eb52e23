#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"
#include "game/actors/KyPlayerControlComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of the player character, under their
// class and XML type names; game/flow/KyGameComponentUtils.cpp registers them.

