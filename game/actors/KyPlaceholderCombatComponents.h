#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the combat components, under their class and XML
// type names; game/KyGameComponentUtils.cpp registers them.

KY_PLACEHOLDER_COMPONENT(KyRelicSpawnAssistComponent, KyPlaceholderComponent, "relicspawnassist", 0);
