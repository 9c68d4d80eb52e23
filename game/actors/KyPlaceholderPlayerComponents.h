#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"
#include "game/actors/KyPlayerControlComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of the player character, under their
// class and XML type names; game/KyGameComponentUtils.cpp registers them.

KY_PLACEHOLDER_COMPONENT(KyDuvevCorpseComponent, KyPlaceholderComponent, "aliencorpse", 0);
KY_PLACEHOLDER_COMPONENT(KyEquipmentDisplayComponent, KyPlaceholderComponent, "equipmentdisplay", 0);
KY_PLACEHOLDER_COMPONENT(KyFauxDuvevControlComponent, KyPlaceholderComponent, "fauxaliencontrol", 0);
KY_PLACEHOLDER_COMPONENT(KyPlayerInvokeBuffContainerComponent, KyPlaceholderComponent,
                         "playerinvokebuffcontainer", 0);
KY_PLACEHOLDER_COMPONENT(KyPlayerPushWallComponent, KyPlaceholderComponent, "playerpushwall", 0);
