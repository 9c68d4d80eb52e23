#pragma once

// The level playlist record and its library for the game code that reads a
// playlist's levels and boss cycle (start-up, the level manager, the level
// utilities) and for their tests; the record's own header carries the
// standard containers, so its direct includers are kept few.
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
