#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of the FBI role agents and
// vehicles and of the robot and creature enemies not built yet, under their class and XML type
// names; game/flow/KyGameComponentUtils.cpp registers them.

KY_PLACEHOLDER_COMPONENT(KyFbiSurfMissileStateMachineComponent, KyPlaceholderComponent,
                         "fbisurfmissilestatemachine", 0);
