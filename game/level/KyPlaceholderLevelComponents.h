#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"
#include "game/level/KyGraphicComponent.h"
#include "game/level/KyLevelChunkComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of level creation and of the gameplay
// and level components, under their class and XML type names; game/KyGameComponentUtils.cpp registers
// them.

KY_PLACEHOLDER_COMPONENT(KyHazardPressureShooterComponent, KyPlaceholderComponent, "hazardpressureshooter", 0);
KY_PLACEHOLDER_COMPONENT(KyHazardShooterComponent, KyPlaceholderComponent, "hazardshooter", 0);
KY_PLACEHOLDER_COMPONENT(KyHazardSpinnerComponent, KyPlaceholderComponent, "hazardspinner", 0);
