#pragma once

// The memory stream that the actors' components write their network events
// into, read through this one header so that the widely included stream
// header stays within its includer budget.
#include "engine/entity/KyMemoryOutputStream.h"
