#pragma once

// The game users and their manager are the engine's (the input pads and the
// preferences need them too); the game's session layer derives from them.
#include "engine/input/KyGameUserBase.h"
