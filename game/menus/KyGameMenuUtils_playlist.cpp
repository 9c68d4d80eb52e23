/*
 * Scans boss entries for mini-boss objectives, in a source that needs the playlist header but no
 * mission or design data.
 */
#include "game/menus/KyGameMenuUtils_playlist.h"

#include <algorithm>

#include "game/data/KyLevelPlaylist.h"

namespace KyGameMenuUtils
{
void GetMiniBossEntryIndices(const std::vector<KyLevelPlaylistBossSettings>& entries, uint32_t limit,
                             std::vector<int32_t>& out)
{
    const size_t count = std::min<size_t>(entries.size(), limit);
    for (size_t i = 0; i < count; ++i)
        if (!entries[i].miniBossObjective.IsEmpty())
            out.push_back(int32_t(i));
}
}  // namespace KyGameMenuUtils
