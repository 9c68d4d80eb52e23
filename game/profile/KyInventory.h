#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyBitArray.h"
#include "game/profile/KyInventoryItem.h"

// A user's items: one list per kind with fixed capacities, unique item ids
// counted per inventory, every hat id ever held, per-list counts of new
// items and an index of hats, guns and boosts by their modifiers that the
// loot code uses to avoid handing out duplicates. A plain member of the
// profile: copied with it, game thread only.
class KyInventory
{
public:
    // The lists, in the order of the new-item counts.
    enum List : int32_t
    {
        kListHats = 0,
        kListGuns,
        kListPalettes,
        kListBoosts,
        kListRelics,
        kListPickupItems,
        kListHeartPickups,
        kListHeartReserve,
        kListMothershipCoins,
        kListCount,
    };

    static constexpr int32_t kMaxHats = 1024;
    static constexpr int32_t kMaxGuns = 1024;
    static constexpr int32_t kMaxPalettes = 128;
    static constexpr int32_t kMaxBoosts = 1024;
    static constexpr int32_t kMaxRelics = 256;
    static constexpr int32_t kMaxPickupItems = 128;
    static constexpr int32_t kMaxHeartPickups = 64;
    static constexpr int32_t kMaxHeartReserve = 64;
    static constexpr int32_t kMaxMothershipCoins = 64;
    // Unique item ids stay in 0 to this value, so that they fit the signed
    // ids of the items and equipped records and the counter never wraps.
    static constexpr uint32_t kMaxItemId = 0x7FFFFFFEu;

    using ModifierIndex = std::map<uint32_t, std::vector<uint32_t>>;
    // Turns an id of the index into its item, null when it no longer exists.
    using ItemResolver = const KyInventoryItem* (*)(void* data, uint32_t uniqueId);

    KyInventory();

    // Hats, guns and boosts together never exceed this.
    static int32_t GetMaxItemCapacity() { return 500; }

    // Each copies the item into its list (the caller chose the list by kind)
    // or refuses (false, nothing changed) at the list's limit; hats, guns and
    // boosts also at the item capacity, which is logged. Palettes are unique
    // by name, relics by relic id. An added item flagged new sets the
    // new-item-since-player-setup flag.
    bool AddHat(const KyInventoryItem& item);
    bool AddGun(const KyInventoryItem& item);
    bool AddBoost(const KyInventoryItem& item);
    bool AddPalette(const KyInventoryItem& item);
    bool AddRelic(const KyInventoryItem& item);
    bool AddPickupItem(const KyInventoryItem& item);
    bool AddHeartPickup(const KyInventoryItem& item);
    void AddHeartReserve(const KyInventoryItem& item);
    bool AddMothershipCoin(const KyInventoryItem& item);

    // Hands out the counter and counts on; at the largest id the counter stays.
    uint32_t NextItemId();
    // Raises the counter above an id met in stored data: true when it moved.
    // Ids above kMaxItemId are refused (false), so the counter cannot wrap.
    bool NoteItemId(uint32_t id);
    uint32_t PeekNextItemId() const { return m_nextItemId; }
    // Gives an item read from a file or a peer its id: the id read when it is
    // in 0 to kMaxItemId and no item of this inventory has it yet (the counter
    // is then raised above it), else a fresh id.
    void AssignReadItemId(KyInventoryItem& item, int64_t idRead);

    void RecountNewItems();
    // 0 for a list index above 8.
    uint32_t GetNewItemCount(int32_t list) const;
    bool HasNewItemSincePlayerSetup() const { return m_newItemSincePlayerSetup != 0; }
    void SetNewItemSincePlayerSetup() { m_newItemSincePlayerSetup = 1; }
    void ClearNewItemSincePlayerSetup() { m_newItemSincePlayerSetup = 0; }

    // By unique item id; null when none. FindItem searches every list but the
    // heart reserve.
    const KyInventoryItem* FindHat(int32_t uniqueId) const { return FindIn(m_hats, uniqueId); }
    const KyInventoryItem* FindGun(int32_t uniqueId) const { return FindIn(m_guns, uniqueId); }
    const KyInventoryItem* FindPalette(int32_t uniqueId) const { return FindIn(m_palettes, uniqueId); }
    const KyInventoryItem* FindBoost(int32_t uniqueId) const { return FindIn(m_boosts, uniqueId); }
    const KyInventoryItem* FindRelic(int32_t uniqueId) const { return FindIn(m_relics, uniqueId); }
    const KyInventoryItem* FindItem(int32_t uniqueId) const;
    KyInventoryItem* FindItem(int32_t uniqueId)
    {
        return const_cast<KyInventoryItem*>(static_cast<const KyInventory*>(this)->FindItem(uniqueId));
    }

    // By position within a list; null past the end.
    KyInventoryItem* GetHatItem(int32_t index) { return At(m_hats, index); }
    KyInventoryItem* GetGunItem(int32_t index) { return At(m_guns, index); }
    KyInventoryItem* GetPaletteItem(int32_t index) { return At(m_palettes, index); }
    KyInventoryItem* GetBoostItem(int32_t index) { return At(m_boosts, index); }
    KyInventoryItem* GetRelicItem(int32_t index) { return At(m_relics, index); }
    KyInventoryItem* GetPickupItem(int32_t index) { return At(m_pickupItems, index); }
    KyInventoryItem* GetHeartPickupItem(int32_t index) { return At(m_heartPickups, index); }
    KyInventoryItem* GetHeartReserveItem(int32_t index) { return At(m_heartReserve, index); }
    KyInventoryItem* GetMothershipCoinItem(int32_t index) { return At(m_mothershipCoins, index); }
    // One sequence over hats, guns, palettes, boosts, relics, pickup items,
    // heart pickups and mothership coins.
    KyInventoryItem* GetItemAt(int32_t index);
    bool HasRelic(uint32_t relicId) const;
    // The first palette whose id equals the text byte for byte, or null.
    static KyInventoryItem* FindPaletteByName(const char* id, KyInventory& inventory);

    int32_t GetHatCount() const { return static_cast<int32_t>(m_hats.size()); }
    int32_t GetGunCount() const { return static_cast<int32_t>(m_guns.size()); }
    int32_t GetPaletteCount() const { return static_cast<int32_t>(m_palettes.size()); }
    int32_t GetBoostCount() const { return static_cast<int32_t>(m_boosts.size()); }
    int32_t GetRelicCount() const { return static_cast<int32_t>(m_relics.size()); }
    int32_t GetPickupItemCount() const { return static_cast<int32_t>(m_pickupItems.size()); }
    int32_t GetHeartPickupCount() const { return static_cast<int32_t>(m_heartPickups.size()); }
    int32_t GetHeartReserveCount() const { return static_cast<int32_t>(m_heartReserve.size()); }
    int32_t GetMothershipCoinCount() const { return static_cast<int32_t>(m_mothershipCoins.size()); }
    // Hats + guns + boosts: what the item capacity counts.
    int32_t GetItemCount() const { return GetHatCount() + GetGunCount() + GetBoostCount(); }
    // The eight lists of GetItemAt.
    int32_t GetAllItemCount() const;
    // Every list but the two heart lists.
    int32_t GetTotalItemCount() const;
    int32_t GetSeenHatCount() const { return m_seenHats.CountSetBits(); }
    const KyBitArray<512>& GetSeenHats() const { return m_seenHats; }
    KyBitArray<512>& GetSeenHats() { return m_seenHats; }

    // Ids of the items flagged for sale, mothership coins not collected
    // (they are counted by CountItemsForSale).
    void CollectItemsForSale(std::vector<uint32_t>& out) const;
    uint32_t CountItemsForSale() const;

    // Removing: following items move down. Hats, guns and boosts index what
    // remains again.
    bool RemoveHatAt(int32_t index);
    bool RemoveGunAt(int32_t index);
    bool RemoveBoostAt(int32_t index);
    bool RemovePaletteAt(int32_t index);
    bool RemoveRelicAt(int32_t index);
    bool RemovePickupItemAt(int32_t index);
    bool RemoveItemAt(int32_t index);
    bool RemoveListedItemAt(int32_t index);
    bool RemoveItemById(uint32_t uniqueId);
    bool PopHeartPickup();
    bool PopPickupItem();
    void MoveHeartPickupsToReserve(int32_t& count);
    void MoveReserveToHeartPickups(int32_t& count);

    void ClearHats();
    void ClearGuns();
    void ClearBoosts();
    void ClearPalettes();
    void ClearRelics();
    void ClearPickupItems();
    void ClearHeartPickups();
    void ClearHeartReserve();
    void ClearMothershipCoins();
    // Everything but the mothership coins and the new-item-since-player-setup
    // flag, which the stored form clears itself.
    void Clear();

    // The modifier index of hats (0), guns (1) and boosts (3).
    static bool IsIndexedKind(int32_t kind) { return kind == 0 || kind == 1 || kind == 3; }
    bool IndexItem(int32_t kind, const KyInventoryItem& item);
    void ReindexKind(int32_t kind);
    // Indexes every hat, gun and boost again when an indexing failed.
    void EnsureIndex();
    // The index of hats (0), guns (1) or boosts (3); null for other kinds.
    const ModifierIndex* GetModifierIndex(int32_t kind) const;
    bool IsIndexComplete() const { return m_indexComplete != 0; }
    // False when an item of the index (resolved by the resolver) duplicates
    // this hat, gun or boost; true while the stat-modifier store is absent or loading.
    bool IsUniqueInInventory(const KyInventoryItem& item, ItemResolver resolver, void* resolverData);
    // The resolver over this inventory's own lists (data: the inventory).
    static const KyInventoryItem* ResolveOwnItem(void* inventory, uint32_t uniqueId);

private:
    static const KyInventoryItem* FindIn(const std::vector<KyInventoryItem>& list, int32_t uniqueId);
    static KyInventoryItem* At(std::vector<KyInventoryItem>& list, int32_t index);
    bool AddCapped(std::vector<KyInventoryItem>& list, int32_t limit, const KyInventoryItem& item, const char* function,
                   const char* message);
    void Append(std::vector<KyInventoryItem>& list, const KyInventoryItem& item);
    bool RemoveIndexedAt(std::vector<KyInventoryItem>& list, int32_t kind, int32_t index);
    static bool RemoveAt(std::vector<KyInventoryItem>& list, int32_t index);
    ModifierIndex* IndexOf(int32_t kind);
    std::vector<KyInventoryItem>* ListOfIndexedKind(int32_t kind);

    uint32_t m_nextItemId = 0;
    KyBitArray<512> m_seenHats;
    std::vector<KyInventoryItem> m_hats;
    std::vector<KyInventoryItem> m_guns;
    std::vector<KyInventoryItem> m_palettes;
    std::vector<KyInventoryItem> m_boosts;
    std::vector<KyInventoryItem> m_relics;
    std::vector<KyInventoryItem> m_pickupItems;
    std::vector<KyInventoryItem> m_heartPickups;
    std::vector<KyInventoryItem> m_heartReserve;
    std::vector<KyInventoryItem> m_mothershipCoins;
    uint32_t m_newItemCounts[kListCount] = {};
    ModifierIndex m_hatIndex;
    ModifierIndex m_gunIndex;
    ModifierIndex m_boostIndex;
    uint8_t m_indexComplete = 1;
    uint8_t m_newItemSincePlayerSetup = 0;
};

// What a user has equipped, by unique item id of the main inventory; -1 none.
class KyEquippedItems
{
public:
    KyEquippedItems() { Reset(); }
    void Reset();

    int32_t GetHatId() const { return m_hat; }
    void SetHatId(int32_t id) { m_hat = id; }
    int32_t GetGunId() const { return m_gun; }
    void SetGunId(int32_t id) { m_gun = id; }
    int32_t GetPaletteId() const { return m_palette; }
    void SetPaletteId(int32_t id) { m_palette = id; }
    int32_t GetRelicId() const { return m_relic; }
    void SetRelicId(int32_t id) { m_relic = id; }
    // Slots 0 and 1; -1 (get) or ignored (set) for any other slot.
    int32_t GetBoostId(int32_t slot) const { return slot == 0 || slot == 1 ? m_boosts[slot] : -1; }
    void SetBoostId(int32_t slot, int32_t id)
    {
        if (slot == 0 || slot == 1)
            m_boosts[slot] = id;
    }

    bool operator==(const KyEquippedItems& other) const;

private:
    int32_t m_hat;
    int32_t m_gun;
    int32_t m_palette;
    int32_t m_relic;
    int32_t m_boosts[2];
};

// A list of items (the profile's specialist alternate gun, the loot code's
// temporary lists): append a copy, first item or an empty one, clear, erase.
class KyInventoryItemList
{
public:
    void Append(const KyInventoryItem& item) { m_items.push_back(item); }
    KyInventoryItem GetFirst() const;
    void Clear() { m_items.clear(); }
    bool EraseAt(int32_t index);
    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    const KyInventoryItem* GetAt(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? &m_items[static_cast<size_t>(index)] : nullptr;
    }

private:
    std::vector<KyInventoryItem> m_items;
};
