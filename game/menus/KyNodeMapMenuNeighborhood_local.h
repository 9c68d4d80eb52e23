#pragma once

// What the node-map generator's source files share.
#include <map>

#include "game/menus/KyNodeMapMenuUtils.h"

// The inputs of one build and the counts the layout uses up while it places blocks.
struct KyNodeMapMenuNeighborhood::Layout
{
    const KyLevelPlaylist& playlist;
    const KyGameUserNodeMapInfo& info;
    const KyNodeConfigureInfo& configure;
    int32_t lockboxCount = 0;
    int32_t emptyCount = 0;
    int32_t startRowCount = 0;
    std::map<uint32_t, int32_t> groupCounts;
};
