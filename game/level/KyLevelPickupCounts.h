#pragma once

#include <cstdint>

// The level's own count of what its players picked up so far, asked of the
// level manager ("QueryInLevelPickupCollectionCounts"); kept apart from the
// level manager's header for the menus that show it.
namespace KyLevelPickupCounts
{
// The coins collected in the level and the count of its fifth pickup kind
// (0 and 0, false, when no level answers).
bool Query(int64_t& currency, uint32_t& kind5Total);
}  // namespace KyLevelPickupCounts
