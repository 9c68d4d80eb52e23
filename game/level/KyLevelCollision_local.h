#pragma once

// The collision component as the level components read it (the weather's
// ground probes, carried objects, debris, the story's "configurecollision"
// action), through this one header so that the widely included collision
// header stays within its includer budget.
#include "engine/physics/KyComponentCollision.h"
