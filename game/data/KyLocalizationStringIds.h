#pragma once

#include <cstdint>

// Lookups of the game's localisation string ids by key.
namespace KyLocalizationUtils
{
// The index of the first string id whose key hashes (KyHash) like the text;
// -1 for an empty text or a key the game does not have.
int32_t FindStringId(const char* key);
// The key of an id FindStringId answers (the table's, or one of the keys
// numbered after it); null for any other id.
const char* GetStringIdKey(int32_t id);
}  // namespace KyLocalizationUtils
