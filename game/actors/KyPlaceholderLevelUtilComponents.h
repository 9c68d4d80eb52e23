#pragma once

#include "engine/entity/KyPlaceholderComponent.h"
#include "game/actors/KyAiDirectorComponent.h"

// Placeholders (see KyPlaceholderComponent.h) of the AI director and the
// entity creator that the level manager puts on its utility entity; they do
// not direct enemies or create entities yet.
