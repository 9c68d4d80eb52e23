#pragma once

#include <cstdint>

namespace KyLocalizationUtils
{
// The game's language id: 1 French, 2 German, 3 Japanese, 5 Italian, 6 Spanish,
// 7 Brazilian Portuguese, 13 Korean, 14 simplified Chinese, 15 traditional
// Chinese, 16 Russian; anything else means English.
void SetLanguageId(uint32_t id);
uint32_t GetLanguageId();
}  // namespace KyLocalizationUtils
