/*
 * Translates inventory item kinds to and from their text names through one table.
 */
#include "game/data/KyInventoryItemKinds.h"

#include <cstring>

namespace
{
// Indexed by KyInventoryItemType, so the order must follow the enum: "relic" sits at index 4,
// which is kItemRelic. A new kind needs its name here at the same position.
constexpr const char* kInventoryKindNames[KyInventoryUtils::kItemTypeCount] = {
    "hat", "gun", "palette", "boost", "relic", "pickupitem", "heartitem", "removeditemreplacement", "mothershipcoin",
};
}

namespace KyInventoryUtils
{
int32_t ParseItemKindName(const char* name)
{
    if (name == nullptr)
        return kItemUnknown;
    for (int32_t i = 0; i < kItemTypeCount; ++i)
        if (std::strcmp(name, kInventoryKindNames[i]) == 0)
            return i;
    return kItemUnknown;
}

const char* GetItemKindName(int32_t kind) { return kind >= 0 && kind < kItemTypeCount ? kInventoryKindNames[kind] : ""; }
} // namespace KyInventoryUtils
