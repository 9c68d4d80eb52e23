#pragma once

#include <cstdint>

// The process-wide table of text colours (0xRRGGBBAA, 0 meaning unset) used by
// the colour codes of screen-font text. The font library loader fills it at
// start-up; text drawing reads it afterwards.
class KyFlashTextColors
{
public:
    static constexpr int32_t kColorCount = 32;

    // Stores the colour at an index of 0 to 31; other indices are ignored.
    static void SetColor(uint32_t index, uint32_t color);
    // The colour at index; an index of 32 or more gives the colour of index 0.
    static uint32_t GetColor(uint32_t index);
    // The count becomes the number of consecutive set colours from index 1 on
    // (0 when colour 1 is unset, at most 31).
    static void UpdateCount();
    static uint32_t GetCount();
};
