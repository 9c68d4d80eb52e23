#pragma once

#include <cstdint>

// Checks of printf formats that come from data (dictionary texts, design
// files) before they reach printf.
namespace KyFormatCheck
{
// The number of conversions in the format when each is one of the allowed
// letters, with only flags, width and precision before it (no length
// modifier, no "*"); -1 when any conversion is another, or for a null
// format. "%%" is literal text.
int32_t CountConversions(const char* format, const char* allowed);
}  // namespace KyFormatCheck
