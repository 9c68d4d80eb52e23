#pragma once

#include "game/online/KyLevelRange.h"

// The range and play time of the level being played, published by the level
// for the code below it (components, characters, the replication's wrapped
// positions, paths that follow the level's clock). Game thread only.
namespace KyLevelUtils
{
// The range of the current level; null without one. The level utilities set
// it with the current level.
void SetCurrentLevelRange(const KyLevelRange* range);
const KyLevelRange* GetLevelRange();
// Whether a point another machine sends lies in the current level: x within
// one repetition's width beyond the ends of the ring of chunks (each machine
// lays its ring around its own camera), y within the plane's height above
// its top and below its bottom (room for a body falling out of the level
// before it is caught). Without a range, or on an axis whose extent is not
// known yet, finite values within a million units (far beyond the widest
// level) pass.
bool IsWithinLevelBounds(float x, float y);
// The level's play time in seconds (the level manager publishes it each tick
// and resets it to 0 for a new level).
void SetLevelPlayTime(float seconds);
float GetLevelPlayTime();
}  // namespace KyLevelUtils
