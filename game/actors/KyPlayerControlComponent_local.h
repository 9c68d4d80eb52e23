#pragma once

// The player control component for its own step files (the launch pod and
// screen-edge steps) and their tests, which keeps the widely included class
// header within its includer budget.
#include "game/actors/KyPlayerControlComponent.h"
#include "game/actors/KyPlayerLaunchPod.h"
