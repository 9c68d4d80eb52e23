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
// The level's play time in seconds (the level manager publishes it each tick
// and resets it to 0 for a new level).
void SetLevelPlayTime(float seconds);
float GetLevelPlayTime();
}  // namespace KyLevelUtils
