#pragma once

#include <cstdint>

namespace KyLocalizationUtils
{
// The game's language id: 1 French, 2 German, 3 Japanese, 5 Italian, 6 Spanish,
// 7 Brazilian Portuguese, 13 Korean, 14 simplified Chinese, 15 traditional
// Chinese, 16 Russian; anything else means English. 0 until start-up sets it.
void SetLanguageId(uint32_t id);
uint32_t GetLanguageId();
// Japanese, Korean and both Chinese: the languages that need the Asian fonts and layouts.
bool IsAsianLanguage(uint32_t id);

// The id of an online platform language name ("french", "koreana",
// "schinese", ...); 0 for any other name or null.
uint32_t GetLanguageIdFromPlatformName(const char* name);
// The id of a POSIX locale name (language[_territory][.codeset][@modifier],
// as in LANG): "de_DE.UTF-8" is German. Chinese is simplified for "zh" alone,
// China, Singapore and the "Hans" script, traditional for the other
// territories. 0 for "C", "POSIX", any other language, or null.
uint32_t GetLanguageIdFromLocale(const char* locale);

// The dictionary key hash of a string id (KyLocalizationStringIds); the hash
// value 0 above the last id.
uint32_t GetStringKey(uint32_t stringId);
// The current language's text of a string id, or null (above the last id, no
// dictionary loaded, or no text). Creates the localisation manager on first use.
const char* GetText(uint32_t stringId);
}  // namespace KyLocalizationUtils
