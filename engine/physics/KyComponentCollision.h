#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// The collision component ("collision"): ties an entity to its physics body.
// Placeholder: keeps its XML; builds no body and answers no collision message yet.
KY_PLACEHOLDER_COMPONENT(KyComponentCollision, KyPlaceholderComponent, "collision", 0);
