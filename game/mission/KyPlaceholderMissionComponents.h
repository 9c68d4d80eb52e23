#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of mission objectives, the HUD and
// cameras, and story scripting, under their class and XML type names; game/KyGameComponentUtils.cpp
// registers them.

KY_PLACEHOLDER_COMPONENT(KyBossHealthBarComponent, KyPlaceholderComponent, "bosshealthbar", 0);
KY_PLACEHOLDER_COMPONENT(KyButtonGlyphComponent, KyPlaceholderComponent, "buttonglyph", 0);
KY_PLACEHOLDER_COMPONENT(KyDirectionIndicatorComponent, KyPlaceholderComponent, "directionindicator", 0);
KY_PLACEHOLDER_COMPONENT(KyPositionalMarkerManagerComponent, KyPlaceholderComponent, "positionalmarkermanager", 0);
KY_PLACEHOLDER_COMPONENT(KyReloadWeaponHudComponent, KyPlaceholderComponent, "reloadweaponhud", 0);
KY_PLACEHOLDER_COMPONENT(KyScoreComponent, KyPlaceholderComponent, "score", 0);
KY_PLACEHOLDER_COMPONENT(KyTriggerButtonDisplayComponent, KyPlaceholderComponent, "triggerbuttondisplay", 0);
