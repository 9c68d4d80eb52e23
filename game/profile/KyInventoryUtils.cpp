#include "game/profile/KyInventoryUtils.h"

#include <cstring>

namespace
{
constexpr const char* kNames[KyInventoryUtils::kItemTypeCount] = {
    "hat", "gun", "palette", "boost", "relic", "pickupitem", "heartitem", "removeditemreplacement", "mothershipcoin",
};
}

namespace KyInventoryUtils
{
int32_t GetItemTypeFromName(const char* name)
{
    if (name == nullptr)
        return kItemUnknown;
    for (int32_t i = 0; i < kItemTypeCount; ++i)
        if (std::strcmp(name, kNames[i]) == 0)
            return i;
    return kItemUnknown;
}

const char* GetItemTypeName(int32_t type)
{
    return type >= 0 && type < kItemTypeCount ? kNames[type] : "";
}
}
