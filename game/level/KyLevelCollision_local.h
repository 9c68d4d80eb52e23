#pragma once

// The collision component as the level components read it (the weather's
// ground probes, lightning rods, carried objects, debris, the power-ups the
// director places, the story's "configurecollision" action), through this one
// header so that the widely included collision header stays within its
// includer budget.
#include "engine/physics/KyComponentCollision.h"
