/*
 * Splits a number into decimal digits and sets each place's child clip to the matching frame,
 * lowest place first.
 */
#include "game/menus/KyPostLevelDigits.h"

#include <algorithm>

#include "engine/render/KyMovieClipRef.h"

namespace KyPostLevelDigits
{
const char* PlaceName(int32_t place)
{
    static constexpr const char* kNames[kPlaces] = {
        "ones",     "tens",        "hundreds",        "thousands", "tenthousands", "hundredthousands",
        "millions", "tenmillions", "hundredmillions", "billions",  "tenbillions",  "hundredbillions",
        "trillions", "tentrillions", "hundredtrillions"};
    return place >= 0 && place < kPlaces ? kNames[place] : "";
}

int32_t CountDigits(uint64_t n)
{
    int32_t digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

void Show(const KyMovieClipRef& clip, uint64_t n)
{
    // The cap has 15 digits, exactly as many as there are places.
    n = std::min(n, kMaxShown);
    const int32_t digits = CountDigits(n);
    // 305 sets ones to 5, tens to 0 and hundreds to 3, and hides the rest. The division sits in
    // the loop header, so a missing child does not shift the later digits.
    for (int32_t place = 0; place < kPlaces; ++place, n /= 10)
    {
        KyMovieClipRef digit = clip.GetChild(PlaceName(place));
        if (!digit.IsValid())
            continue;
        digit.SetVisible(place < digits);
        // Frame 0 selects the last frame, which holds the 0.
        digit.GotoFrame(uint16_t(n % 10), true);
    }
}
}  // namespace KyPostLevelDigits
