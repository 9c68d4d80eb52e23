#pragma once

// The display layer as the level components use it (the silhouettes' multipass
// drawing and the tests that place entities under a layer), through this one
// header so that the widely included layer header stays within its includer
// budget.
#include "engine/render/KyLayer.h"
