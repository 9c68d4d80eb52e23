#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of mission objectives, the HUD and
// cameras, and story scripting, under their class and XML type names; game/KyGameComponentUtils.cpp
// registers them.


KY_PLACEHOLDER_COMPONENT(KyTutorialTaskManagerComponent, KyPlaceholderComponent, "tutorialtaskmanager", 0);
