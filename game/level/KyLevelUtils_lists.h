#pragma once

// The level utilities whose arguments are lists; the rest are in
// KyLevelUtils.h, which stays light for its many readers.
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/level/KyLevelUtils.h"

namespace KyLevelUtils
{
// The global settings' mothership respawn delays (emptied without settings).
void CopyMothershipSpawnDelays(std::vector<float>& out);
}  // namespace KyLevelUtils

class KyLevelLibrary;
class KyLevelMap;
struct KyLevelSelectionValue;

namespace KyLevelUtils
{
// The value of the first selection value named so; 0 for none.
int32_t GetSelectionValue(const char* name, const std::vector<KyLevelSelectionValue>& values);
// An interval of a wrapping axis cut into the parts that lie inside [min, max]:
// the part sticking out on one end comes back in on the other. False only for
// NaN input.
bool SplitWrappedInterval(const tInterval& interval, float min, float max, std::vector<tInterval>& out);
// A point spread evenly over the intervals (one draw unless they are all
// empty); false for no interval.
bool RandomPointInIntervals(KyRandNumGenerator<KyRandomSeed>& generator, const std::vector<tInterval>& intervals, float& out);
// The prefab files and animations that the chunks of the maps use, each once
// and sorted; false without a library.
bool CollectReferencedFiles(const KyLevelLibrary* library, const std::vector<KyLevelMap>& maps,
                            std::vector<KyStringFixed<64>>& prefabFiles, std::vector<KyStringFixed<64>>& animFiles);
}  // namespace KyLevelUtils
