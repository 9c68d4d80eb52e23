/*
 * Defines the relic spawn assist placeholder through the shared placeholder macro.
 */
#include "game/actors/KyPlaceholderCombatComponents.h"


KY_DEFINE_PLACEHOLDER_COMPONENT(KyRelicSpawnAssistComponent, KyComponentBase)
