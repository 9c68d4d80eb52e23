#pragma once

// What the chat's sources (and its tests) share beyond the chat's header: the
// input dispatcher its window registers with and the preferences it reads.
#include "engine/input/KyInputDispatcher.h"
#include "engine/resource/KyGamePreferencesManager.h"
