/*
 * Maps string keys to numeric ids and back over two sources laid end to end: the engine's
 * string-id table, then the short list below. Both functions number that list by position, so
 * reordering it changes ids.
 */
#include "game/data/KyLocalizationStringIds.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationStringIds.h"

namespace
{
// Keys the shipped design files name that the string-id table lacks; they are
// numbered after the table's last id.
constexpr const char* kStringIdKeys[] = {
    "ui_coinshop_lunchmoney",
    "ui_coinshop_nodemapmodifier",
    "ui_coinshop_weapons",
    "ui_coinshop_boostslot",
};
}  // namespace

namespace KyLocalizationUtils
{
int32_t FindStringId(const char* key)
{
    const uint32_t hash = KyHash::Compute(key);
    if (hash == KyHash::kInvalid)
        return -1;
    for (uint32_t id = 0; id < KyLocalizationStringIds::kCount; ++id)
        if (KyLocalizationStringIds::GetKeyHash(id) == hash)
            return int32_t(id);
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kStringIdKeys) / sizeof(kStringIdKeys[0])); ++i)
        if (KyHash::Compute(kStringIdKeys[i]) == hash)
            return int32_t(KyLocalizationStringIds::kCount) + i;
    return -1;
}

const char* GetStringIdKey(int32_t id)
{
    if (id < 0)
        return nullptr;
    if (uint32_t(id) < KyLocalizationStringIds::kCount)
        return KyLocalizationStringIds::GetKeyName(uint32_t(id));
    // Reverses the kCount + i of FindStringId. With kCount at 100, id 102 gives position 2,
    // "ui_coinshop_weapons", while id 104 lies past the list and gives null.
    const uint32_t extra = uint32_t(id) - KyLocalizationStringIds::kCount;
    return extra < sizeof(kStringIdKeys) / sizeof(kStringIdKeys[0]) ? kStringIdKeys[extra] : nullptr;
}
}  // namespace KyLocalizationUtils
