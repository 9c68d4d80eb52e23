#pragma once

#include <cstdint>

// The kinds of inventory items and their names as the design data and the
// profile files write them. They sit with the design data, whose readers
// parse them; the inventory utilities of the profile use the same names.
namespace KyInventoryUtils
{
enum KyInventoryItemType : int32_t
{
    kItemUnknown = -1,
    kItemHat = 0,
    kItemGun = 1,
    kItemPalette = 2,
    kItemBoost = 3,
    kItemRelic = 4,
    kItemPickup = 5,
    kItemHeart = 6,
    kItemRemovedReplacement = 7,
    kItemMothershipCoin = 8,
    kItemTypeCount = 9,
};

// The exact, case-sensitive name of a kind; -1 for any other text (null included).
int32_t ParseItemKindName(const char* name);
// The name of a kind; "" for a value outside 0-8.
const char* GetItemKindName(int32_t kind);
} // namespace KyInventoryUtils
