/*
 * Keeps one static colour array and a separately stored count; SetColor leaves the count alone, so
 * UpdateCount must run after the colours are set.
 */
#include "engine/core/KyFlashTextColors.h"

namespace
{
uint32_t s_colors[KyFlashTextColors::kColorCount] = {};
uint32_t s_count = 0;
}

void KyFlashTextColors::SetColor(uint32_t index, uint32_t color)
{
    if (index < static_cast<uint32_t>(kColorCount))
        s_colors[index] = color;
}

uint32_t KyFlashTextColors::GetColor(uint32_t index)
{
    return s_colors[index < static_cast<uint32_t>(kColorCount) ? index : 0];
}

void KyFlashTextColors::UpdateCount()
{
    uint32_t count = 0;
    // A gap ends the count: with colours 1, 2 and 4 set it is 2.
    while (count + 1 < static_cast<uint32_t>(kColorCount) && s_colors[count + 1] != 0)
        ++count;
    s_count = count;
}

uint32_t KyFlashTextColors::GetCount()
{
    return s_count;
}
