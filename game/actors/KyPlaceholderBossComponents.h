#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholders (see KyPlaceholderComponent.h) for the components of the mothership boss and the other
// bosses, under their class and XML type names; game/flow/KyGameComponentUtils.cpp registers them.

KY_PLACEHOLDER_COMPONENT(KyBossMothershipEnSFistStateMachineComponent, KyPlaceholderComponent,
                         "bossmothershipensfiststatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyBossMothershipFistsTogetherFistStateMachineComponent, KyPlaceholderComponent,
                         "bossmothershipfiststogetherfiststatemachine", 0);
KY_PLACEHOLDER_COMPONENT(KyBossMothershipThrowHandsFistStateMachineComponent, KyPlaceholderComponent,
                         "bossmothershipthrowhandsfiststatemachine", 0);
