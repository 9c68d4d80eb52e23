#pragma once

#include <cstdint>

namespace PlatformUtils
{
// The language the game starts in: the online platform's game language when
// the player chose one there (a name other than its default "english");
// otherwise the environment's locale, the first set of LC_ALL, LC_MESSAGES
// and LANG. 0, English, for anything unknown.
uint32_t GetSystemLanguage();
}  // namespace PlatformUtils
