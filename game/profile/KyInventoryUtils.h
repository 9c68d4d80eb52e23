#pragma once

#include <cstdint>

class KyInventory;
class KyInventoryItem;

// The inventory item kinds as design files name them.
// Stand-in for the inventory utilities: only the name mapping and the add by
// kind live here yet.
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
int32_t GetItemTypeFromName(const char* name);
// The name of a kind; "" for a value outside 0-8.
const char* GetItemTypeName(int32_t type);

// Adds the item to the list of its kind (the inventory applies the limits);
// removed-item replacements and unknown kinds are refused with a log line.
bool AddItemToInventory(const KyInventoryItem& item, KyInventory& inventory);
}
