#include "game/data/KyLocalizationStringIds.h"

#include "engine/core/KyHash.h"

namespace
{
// Placeholder: only the keys the shipped design files name; the full string
// id table comes with the online services.
constexpr const char* kStringIdKeys[] = {
    "ui_coinshop_lunchmoney",
    "ui_coinshop_nodemapmodifier",
    "ui_coinshop_weapons",
};
}  // namespace

namespace KyLocalizationUtils
{
int32_t FindStringId(const char* key)
{
    const uint32_t hash = KyHash::Compute(key);
    if (hash == KyHash::kInvalid)
        return -1;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kStringIdKeys) / sizeof(kStringIdKeys[0])); ++i)
        if (KyHash::Compute(kStringIdKeys[i]) == hash)
            return i;
    return -1;
}
}  // namespace KyLocalizationUtils
