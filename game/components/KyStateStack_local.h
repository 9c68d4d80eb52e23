#pragma once

// The state stack as the components' own code uses it (the level manager's
// creation states, the shop kid's and the arena wall's states), through this
// one header so that the widely included state stack header stays within its
// includer budget.
#include "engine/entity/KyStateStack.h"
