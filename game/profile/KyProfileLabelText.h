#pragma once

#include "engine/core/KyStringFixed.h"

// Texts of profile labels and the localised formats shown with them.
namespace KyProfileLabelText
{
// The longest label a user may give a profile, in bytes.
constexpr int32_t kMaxLength = 24;

// True when the text, used as a format, holds exactly one conversion and it
// takes the wanted argument: 's' for a text, 'd', 'i' or 'u' for a number.
// Flags, width and precision digits are allowed; '*', length modifiers and
// every other conversion are not. "%%" is plain text.
bool FormatTakesOne(const char* format, bool number);

// The label cut to kMaxLength bytes, without splitting a UTF-8 character.
KyStringFixed<64> Cut(const char* text);
}  // namespace KyProfileLabelText
