#pragma once

#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/KyStringFixed.h"

// The kind data of the items a player wears, as the entity layer reads them.
struct KyHatItemData
{
    uint32_t hatId = 0;
    uint32_t lootTier = 0xFFFFFFFFu;
};

struct KyGunItemData
{
    KyStringFixed<64> name;  // the gun definition's id in the armory
    uint32_t lootTier = 0xFFFFFFFFu;
};

struct KyPaletteItemData
{
    KyStringFixed<64> name;
};

struct KyBoostItemData
{
    uint32_t lootTier = 0xFFFFFFFFu;
};

struct KyRelicItemData
{
    uint32_t points = 0;
    uint32_t level = 0;
    uint32_t relicId = 0;  // the relic definition's name hash
};

// One thing a player owns, a small value record: its kind, its id within the
// inventory (-1 while in none) and the data of its kind.
class KyInventoryItem
{
public:
    enum Kind : int32_t
    {
        kNone = -1,
        kHat = 0,
        kGun = 1,
        kPalette = 2,
        kBoost = 3,
        kRelic = 4,
    };

    // A hat (kind 0), a gun (1) or palette (2) by name, a relic (4) by id, an
    // empty boost (3); any other kind gives an empty item.
    void InitHat(int32_t kind, uint32_t hatId);
    void InitGun(int32_t kind, const char* name);
    void InitRelic(int32_t kind, uint32_t relicId);
    void InitKind(int32_t kind);

    // The kinds follow the order of the data alternatives, the empty one first.
    int32_t GetKind() const { return static_cast<int32_t>(m_data.index()) - 1; }
    int32_t GetUniqueId() const { return m_uniqueId; }
    void SetUniqueId(int32_t id) { m_uniqueId = id; }

    // The kind data, or null for an item of another kind.
    const KyHatItemData* AsHat() const { return std::get_if<KyHatItemData>(&m_data); }
    const KyGunItemData* AsGun() const { return std::get_if<KyGunItemData>(&m_data); }
    const KyPaletteItemData* AsPalette() const { return std::get_if<KyPaletteItemData>(&m_data); }
    const KyBoostItemData* AsBoost() const { return std::get_if<KyBoostItemData>(&m_data); }
    const KyRelicItemData* AsRelic() const { return std::get_if<KyRelicItemData>(&m_data); }
    KyHatItemData* AsHat() { return std::get_if<KyHatItemData>(&m_data); }
    KyGunItemData* AsGun() { return std::get_if<KyGunItemData>(&m_data); }
    KyPaletteItemData* AsPalette() { return std::get_if<KyPaletteItemData>(&m_data); }
    KyBoostItemData* AsBoost() { return std::get_if<KyBoostItemData>(&m_data); }
    KyRelicItemData* AsRelic() { return std::get_if<KyRelicItemData>(&m_data); }

private:
    void Reset();

    using Data =
        std::variant<std::monostate, KyHatItemData, KyGunItemData, KyPaletteItemData, KyBoostItemData, KyRelicItemData>;
    static_assert(std::is_same_v<std::variant_alternative_t<kHat + 1, Data>, KyHatItemData> &&
                  std::is_same_v<std::variant_alternative_t<kGun + 1, Data>, KyGunItemData> &&
                  std::is_same_v<std::variant_alternative_t<kPalette + 1, Data>, KyPaletteItemData> &&
                  std::is_same_v<std::variant_alternative_t<kBoost + 1, Data>, KyBoostItemData> &&
                  std::is_same_v<std::variant_alternative_t<kRelic + 1, Data>, KyRelicItemData>);

    int32_t m_uniqueId = -1;
    Data m_data;
};

// A player's items. Placeholder: one list for every kind with ids handed out
// in order; the per-kind lists, capacities, seen hats and the modifier index
// come with the inventory issue.
class KyInventory
{
public:
    // Adds a copy under the next free unique id and returns that id; an empty
    // item is refused (-1).
    int32_t AddItem(const KyInventoryItem& item);
    void Clear();

    // The item with that unique id when it is of the kind, else null.
    const KyInventoryItem* FindHat(int32_t uniqueId) const { return Find(uniqueId, KyInventoryItem::kHat); }
    const KyInventoryItem* FindGun(int32_t uniqueId) const { return Find(uniqueId, KyInventoryItem::kGun); }
    const KyInventoryItem* FindPalette(int32_t uniqueId) const { return Find(uniqueId, KyInventoryItem::kPalette); }
    const KyInventoryItem* FindBoost(int32_t uniqueId) const { return Find(uniqueId, KyInventoryItem::kBoost); }
    const KyInventoryItem* FindRelic(int32_t uniqueId) const { return Find(uniqueId, KyInventoryItem::kRelic); }

private:
    const KyInventoryItem* Find(int32_t uniqueId, int32_t kind) const;

    std::vector<KyInventoryItem> m_items;
    int32_t m_nextId = 0;
};
