#pragma once

#include <cstdint>
#include <vector>

// The compact copy of the current node map that the game manager keeps for
// the minimaps and the peers.
struct KyNodeMapSummary
{
    struct Icon
    {
        uint8_t cell = 0;
        uint8_t icon = 0;
    };
    // One arrow of the shown route: the cell and the direction's index.
    struct Path
    {
        uint8_t cell = 0;
        uint8_t direction = 0;
    };
    void Clear();
    // width x rows block cells and one top cell (the HQ), each status << 8 |
    // playlist level index (status 0 unreachable, 1 reachable or the HQ, 2 on
    // the travelled path, 3 the pending block; level 254 the HQ, 255 a level
    // not in the playlist); a new cell is 0x00FF.
    void Resize(int32_t width, int32_t rows);
    // x + y * width below the top row, width * rows for any column of the
    // top row (y == rows), -1 outside.
    int32_t GetIndex(int32_t x, int32_t y) const;
    bool GetCoordinates(int32_t index, int32_t& x, int32_t& y) const;
    // 0 "center", 1 "up", 2 "right", 3 "left"; any other name gives 0.
    static int32_t DirectionFromName(const char* name);
    // The name of a direction index; empty for other values.
    static const char* DirectionName(int32_t index);

    std::vector<uint16_t> cells;
    std::vector<Icon> miniBossIcons;
    std::vector<Path> paths;
    uint8_t bossIndex = 0;
    uint32_t bossCounter = 0;
    uint32_t missionsGenerated = 0;
    int32_t width = 0;
    int32_t height = 0;
};
