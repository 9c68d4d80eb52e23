#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyInventoryItemKinds.h"

class KyEquippedItems;
class KyGameUserManagerBase;
class KyInventory;
class KyInventoryItem;
class KyInventoryItemList;
struct KyPaletteHandle;
struct KyRelicData;
struct KyStatModifier;
struct KyUuid;

// Free functions around items and inventories that the profile economy, the
// profile XML, the menus and the level code share: adding by kind, names and
// descriptions for display, tiers, loot UUIDs, flag housekeeping, equipping
// and the uniqueness tests of loot generation. Stores are reached through the
// installed design data; without it the empty answer is given. Game thread.
namespace KyInventoryUtils
{
using Text = KyStringFixed<256>;

// Adds the item to the list of its kind (the inventory applies the limits);
// removed-item replacements and unknown kinds are refused with a log line.
bool AddItemToInventory(const KyInventoryItem& item, KyInventory& inventory);

// Whether items of the kind carry a rarity tier (hats, guns, boosts).
bool HasTier(int32_t kind);
uint32_t GetItemTierId(const KyInventoryItem& item);
int32_t GetItemTierIndex(const KyInventoryItem& item);
// Hats, guns and boosts take the id; other kinds log why they cannot.
void SetLootTierId(KyInventoryItem& item, uint32_t tierId);
// The modifier slots of a hat (3), gun (1) or boost (3); both null otherwise.
void GetModifierSlots(KyInventoryItem& item, KyStatModifier*& begin, KyStatModifier*& end);

Text GetItemName(const KyInventoryItem& item);
Text GetItemCardName(const KyInventoryItem& item);
Text GetItemIconName(const KyInventoryItem& item);
Text GetRelicDisplayName(const KyRelicData& relic);
Text GetRelicDescription0(const KyRelicData& relic);
Text GetRelicDescription1(const KyRelicData& relic);
// The stat's "display" format applied to the value as the stat's metadata
// says; the format may hold one numeric conversion only, else the text is empty.
Text FormatModifierDescription(const KyStatModifier& modifier);
Text GetItemModifierDescription(const KyInventoryItem& item, int32_t slot);
bool IsAdvantageModifier(const KyStatModifier& modifier);

// The render palette of a palette item: the armory's palette definition, then
// the animation palette library's group "duvev" and the definition's palette;
// {0, 0} for other kinds or without the armory, a palette hash of 0 when the
// palette library (or the reference table) does not hold it.
KyPaletteHandle GetPaletteHandle(const KyInventoryItem& item);

KyInventoryItem* FindRelicById(uint32_t relicId, KyInventory& inventory);
uint32_t GetRelicLevel(const KyInventoryItem& relic, uint32_t points);

KyUuid GetItemLootUuid(const KyInventoryItem& item);
bool IsItemLootUuidInList(const KyInventoryItem& item, const std::vector<KyUuid>& uuids);
// The largest counts over the current users of collected pickup items and of
// special items (hearts excepted) whose UUID is not in the list.
void CountUnrecordedLootForCurrentUsers(KyGameUserManagerBase* users, const std::vector<KyUuid>& uuids,
                                        uint32_t& standard, uint32_t& special);

// Hats + guns + boosts + pickup items (0 for null).
uint32_t GetTotalItemCount(const KyInventory* inventory);
uint32_t GetTotalItemCountOfInventories(KyInventory* const* inventories, int32_t count);
KyInventoryItem* GetItemAtIndexOfInventories(KyInventory* const* inventories, int32_t count, uint32_t index);

void EquipItem(const KyInventoryItem& item, KyEquippedItems& equipped, int32_t boostSlot);
bool IsEquippedId(const KyEquippedItems& equipped, int32_t id);

void SetNewFlagOfKind(KyInventory& inventory, int32_t kind, bool value, bool& changed);
bool ClearSellFlagsOfEquippedItems(const KyEquippedItems& equipped, KyInventory& inventory,
                                   const KyInventoryItemList& alternates);
bool ClearReceivedInLevelFlags(KyInventory& inventory);
bool RemoveItemsReceivedInLevel(KyInventory& inventory);
bool ClearHeartReserveCache(KyInventory& inventory);
bool SetHeartItemCount(KyInventory& inventory, int32_t count);
void SetPickupItemsEvent(KyInventory& inventory, int32_t value);

// Builds the inventory's lookup index when it is not built, then tests.
bool IsUniqueInInventory(const KyInventoryItem& item, KyInventory& inventory);
// Tests against the lookup index as it is.
bool IsUniqueInInventoryIndex(const KyInventoryItem& item, KyInventory& inventory);
bool IsUniqueInList(const KyInventoryItem& item, const std::vector<KyInventoryItem>& items);

inline int32_t GetGridEntryFrameA() { return 25; }
inline int32_t GetGridEntryFrameB() { return 24; }
inline int32_t GetGridEntryFrameC() { return 23; }

void DebugPrintItem(const KyInventoryItem& item);
}  // namespace KyInventoryUtils
