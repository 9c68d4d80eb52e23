#include "engine/core/KyLocalizationUtils.h"

#include <atomic>

namespace
{
std::atomic<uint32_t> g_languageId{0};
}

namespace KyLocalizationUtils
{
void SetLanguageId(uint32_t id) { g_languageId = id; }
uint32_t GetLanguageId() { return g_languageId; }
}  // namespace KyLocalizationUtils
