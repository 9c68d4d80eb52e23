#pragma once

#include <cstdint>

// The region the player's system says they are in, as a two-letter country
// code ("DE", "AU"), set once at start-up from the platform's answer; empty
// until then or when the platform names none. Some defaults follow it.
namespace KyPlatformRegion
{
// Keeps the code in upper case when it is exactly two ASCII letters; any
// other text (or null) leaves the region unknown.
void Set(const char* code);
// The code, or an empty text; out always ends with a zero byte.
void Get(char (&out)[3]);
// The territory of a POSIX locale name (language[_territory][.codeset]
// [@modifier], as in LANG): "de_AT.UTF-8" gives "AT". False, with out empty,
// for a name without a two-letter territory ("C", "de", "en_150") or null.
bool FromLocale(const char* locale, char (&out)[3]);
// Gore starts switched off in Australia and Germany.
bool IsGoreOffByDefault();
}  // namespace KyPlatformRegion
