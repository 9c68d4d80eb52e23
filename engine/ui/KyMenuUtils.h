#pragma once

#include <cstdint>

// Helpers of the menu framework that engine code shares.
// Holds only the text fitting that text render delegates use so far.
namespace KyMenuUtils
{
// The horizontal scale at which the UTF-8 text fits the maximum width: the
// text is measured with the font at scale on both axes (all its lines); when
// it measures wider than maxWidth, scale x maxWidth / width, otherwise scale
// (also when it cannot be measured).
float FitFontSizeToWidth(int32_t fontIndex, const char* text, float scale, float maxWidth);
}  // namespace KyMenuUtils
