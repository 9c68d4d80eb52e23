#include "game/profile/KyInventoryUtils.h"

#include <cstring>

#include "engine/core/KyLog.h"
#include "game/profile/KyInventory.h"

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

bool AddItemToInventory(const KyInventoryItem& item, KyInventory& inventory)
{
    switch (item.GetKind())
    {
    case kItemHat:
        return inventory.AddHat(item);
    case kItemGun:
        return inventory.AddGun(item);
    case kItemPalette:
        return inventory.AddPalette(item);
    case kItemBoost:
        return inventory.AddBoost(item);
    case kItemRelic:
        return inventory.AddRelic(item);
    case kItemPickup:
        return inventory.AddPickupItem(item);
    case kItemHeart:
        return inventory.AddHeartPickup(item);
    case kItemMothershipCoin:
        return inventory.AddMothershipCoin(item);
    case kItemRemovedReplacement:
        KyLog(kLogError, g_logChannelDefault, "KyInventoryUtils::AddItemToInventory",
              "Removed item replacement items cannot be added to inventories");
        return false;
    default:
        KyLog(kLogError, g_logChannelDefault, "KyInventoryUtils::AddItemToInventory", "Unknown inventory item type %d.",
              item.GetKind());
        return false;
    }
}
}  // namespace KyInventoryUtils
