#pragma once

// The progress texts of the dictionary ("%u of %u") are data: a text is
// filled with a count and a target only when it is a format of exactly two
// whole-number fields.
namespace KyProgressFormat
{
// Exactly two whole-number fields ("%u", "%d", "%i", with flags and a width)
// and no other field but "%%"; false for null.
bool IsProgressFormat(const char* format);
// Exactly one such field ("Kills: %d").
bool IsCountFormat(const char* format);
}  // namespace KyProgressFormat
