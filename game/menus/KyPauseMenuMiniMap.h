#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/menus/KyMiniMapUtils.h"
#include "game/menus/KyPauseMenu.h"

class KyMenuItemImage;

// The pause menu's small copy of the node map: the panel ("ui.playersetup"
// at its label "minimap", whose child "map" holds one child per cell name),
// a block per non-empty cell drawn inside the cell's child, a path clip per
// route entry and the players' alien icon on their cell.
struct KyPauseMenu::MiniMap
{
    struct PathClip
    {
        KyMovieClipHandle clip;
        KyStringFixed<64> cell;
    };

    // Owned by the menu's item tree; null while the menu shows no map.
    KyMenuItemImage* panel = nullptr;
    std::vector<KyMiniMapUtils::MiniMapBlockPtr> blocks;
    std::vector<PathClip> paths;
    KyMovieClipHandle icon;
    // The players' cell; empty: no icon.
    KyStringFixed<64> playerCell;
    int32_t currentBlock = -1;
    // The icon's hat and gun frames; 0 until the look is loaded.
    uint16_t hatFrame = 0;
    uint16_t gunFrame = 0;
};
