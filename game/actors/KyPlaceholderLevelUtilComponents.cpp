/*
 * Defines the entity creator placeholder through the shared placeholder macro.
 */
#include "game/actors/KyPlaceholderLevelUtilComponents.h"

#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"

KY_DEFINE_PLACEHOLDER_COMPONENT(KyEntityCreatorComponent, KyComponentBase)
