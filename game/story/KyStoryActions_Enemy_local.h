#pragma once

// The AI director's message records that the enemy story actions fill (the
// story spawn request, the retreat request and its reasons), for the actions'
// source and their tests: the director's header has many readers already.
#include "game/actors/KyAiDirectorComponent.h"
