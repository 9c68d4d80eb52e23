// Digit counters shared by the menus and the level HUD.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/render/KyMovieClipRef.h"
#include "game/menus/KyGameMenuUtils.h"

namespace
{
const char* const kCounterDigitNames[] = {"ones", "tens", "hundreds", "thousands", "tenthousands"};
}  // namespace

void KyGameMenuUtils::SetCounterDigits(const KyMovieClipRef& counter, uint64_t value, uint64_t second,
                                       bool hideLeadingZeros)
{
    if (counter.IsEmpty())
        return;
    const uint64_t total = value > UINT64_MAX - second ? UINT64_MAX : value + second;
    const bool capped = total > kCounterMax;
    uint64_t rest = std::min(total, kCounterMax);
    for (size_t i = 0; i < std::size(kCounterDigitNames); ++i)
    {
        KyMovieClipRef digit = counter.GetChild(kCounterDigitNames[i]);
        const uint16_t d = uint16_t(rest % 10);
        digit.GotoFrame(d, true);  // frame 0 is the last frame: the 0
        digit.SetVisible(!hideLeadingZeros || i == 0 || rest != 0);
        rest /= 10;
    }
    counter.GetChild("max").SetVisible(capped);
}

int32_t KyGameMenuUtils::GetConnectionFrame(int32_t averageMs)
{
    if (averageMs < 176)
        return 3;
    return averageMs <= 350 ? 2 : 1;
}
