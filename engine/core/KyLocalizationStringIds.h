#pragma once

#include <cstdint>

// The string ids by which game code names its texts: each id indexes a fixed
// table of dictionary key names ("ksiResume") and their KyHash values.
namespace KyLocalizationStringIds
{
// Ids run from 0 to kLastId.
constexpr uint32_t kLastId = 2058;
constexpr uint32_t kCount = kLastId + 1;

// The key name of an id; null above the last id.
const char* GetKeyName(uint32_t id);
// The KyHash of an id's key name; 0 above the last id.
uint32_t GetKeyHash(uint32_t id);
}  // namespace KyLocalizationStringIds
