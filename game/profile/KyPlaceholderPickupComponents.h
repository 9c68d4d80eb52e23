#pragma once

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of loot, inventory and pickups, under
// their class and XML type names; game/KyGameComponentUtils.cpp registers them.

KY_PLACEHOLDER_COMPONENT(KyFaxMachineComponent, KyPlaceholderComponent, "faxmachine", 0);

