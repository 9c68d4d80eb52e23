#pragma once

#include <cstdint>
#include <vector>

struct KyLevelPlaylistBossSettings;

// Look-ups into a level playlist's boss entries.
namespace KyGameMenuUtils
{
// Appends, in order, the indices below min(entries, limit) whose entry names
// a mini-boss objective; out is not cleared first.
void GetMiniBossEntryIndices(const std::vector<KyLevelPlaylistBossSettings>& entries, uint32_t limit,
                             std::vector<int32_t>& out);
}  // namespace KyGameMenuUtils
