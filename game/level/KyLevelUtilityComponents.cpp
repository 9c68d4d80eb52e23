/*
 * Defines one level utility component through the engine's placeholder macro.
 */
#include "game/level/KyLevelUtilityComponents.h"

#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"

KY_DEFINE_PLACEHOLDER_COMPONENT(KyGoreUtilityComponent, KyComponentBase)
