#pragma once

#include "game/online/KyLevelRange.h"

// The range of the level being played, published by the level for the code
// below it (components, characters, the replication's wrapped positions).
// Game thread only.
namespace KyLevelUtils
{
// The range of the current level; null without one. The level utilities set
// it with the current level.
void SetCurrentLevelRange(const KyLevelRange* range);
const KyLevelRange* GetLevelRange();
}  // namespace KyLevelUtils
