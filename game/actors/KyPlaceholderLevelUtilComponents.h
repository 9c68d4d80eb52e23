#pragma once

#include "engine/entity/KyPlaceholderComponent.h"

// Placeholder (see KyPlaceholderComponent.h) of the entity creator that the
// level manager puts on its utility entity; it does not create entities yet.
KY_PLACEHOLDER_COMPONENT(KyEntityCreatorComponent, KyPlaceholderComponent, "entitycreator", 0);
