#pragma once

#include <cstdint>

class KyMovieClipRef;

// Numbers on the results screen's clips: one digit child clip per decimal
// place ("ones", "tens", ... "hundredtrillions"), each on the frame of its
// digit, the 0 on the clip's last frame; leading zero places are hidden and
// places beyond the clip's children are not shown.
namespace KyPostLevelDigits
{
constexpr int32_t kPlaces = 15;
constexpr uint64_t kMaxShown = 999999999999999ull;
// The digit clip names from the lowest place up.
const char* PlaceName(int32_t place);
// Decimal digits of n (1 for 0 to 9).
int32_t CountDigits(uint64_t n);
// Shows n (capped at kMaxShown) on the digit children of the clip.
void Show(const KyMovieClipRef& clip, uint64_t n);
}  // namespace KyPostLevelDigits
