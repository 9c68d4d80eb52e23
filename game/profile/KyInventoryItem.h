#pragma once

#include <cstdint>
#include <type_traits>
#include <variant>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"
#include "engine/entity/messages/KyStatModifier.h"

// The kind data of the items, one record per kind. Loot tier ids are name
// hashes of the loot tiers (-1 none); modifiers are stat modifiers (stat -1 none).
struct KyHatItemData
{
    uint32_t hatId = 0;
    uint32_t lootTier = 0xFFFFFFFFu;
    KyStatModifier modifiers[3];
    KyUuid uuid;
};

struct KyGunItemData
{
    KyStringFixed<64> name;  // the gun definition's id in the armory
    uint32_t lootTier = 0xFFFFFFFFu;
    KyStatModifier modifier;
    uint8_t specialistAlternate = 0;
    KyUuid uuid;
};

struct KyPaletteItemData
{
    KyStringFixed<64> name;
};

struct KyBoostItemData
{
    uint32_t lootTier = 0xFFFFFFFFu;
    KyStatModifier modifiers[3];
    KyUuid uuid;
};

struct KyRelicItemData
{
    uint32_t points = 0;
    uint32_t level = 0;
    uint32_t relicId = 0;  // the relic definition's name hash
};

// Loot pickups and heart items share this record.
struct KyLootPickupItemData
{
    uint32_t perfLevel = 0;
    int32_t tierDelta = 0;
    float boostDelta = 0.0f;
    KyUuid uuid;
    int32_t dropEvent = -1;
};

// The currency a reward choice gives in place of an item.
struct KyRemovedItemReplacementData
{
    uint32_t currency = 0;
};

struct KyMothershipCoinItemData
{
    uint32_t quantity = 1;
};

// One thing a player owns or carries out of a mission, a small value record:
// its kind, its id within the inventory that holds it (-1 while in none),
// five flag bits and the data of its kind. Flag bits 5-7 are not ours: no
// copy, assignment, reset or init ever changes them in an existing item.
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
        kPickupItem = 5,
        kHeartItem = 6,
        kRemovedItemReplacement = 7,
        kMothershipCoin = 8,
    };

    enum Flag : uint8_t
    {
        kFlagFavorite = 0x01,
        kFlagNew = 0x02,
        kFlagSell = 0x04,
        kFlagSold = 0x08,
        kFlagReceivedInLevel = 0x10,
        kFlagMask = 0x1F,
    };

    KyInventoryItem() = default;
    KyInventoryItem(const KyInventoryItem& other);
    KyInventoryItem& operator=(const KyInventoryItem& other);

    // Kind -1, id -1, flag bits 0-4 clear.
    void Reset();

    // Each clears flag bits 0-4 and the id. A hat (kind 0); a gun (1) or a
    // palette (2) by name; a relic (4) by relic id; InitKind makes a boost (3),
    // heart item (6), removed-item replacement (7) or mothership coin (8).
    // Any other kind gives an empty item.
    void InitHat(int32_t kind, uint32_t hatId);
    void InitGun(int32_t kind, const char* name);
    void InitRelic(int32_t kind, uint32_t relicId);
    void InitKind(int32_t kind);
    // The only way to make a pickup item: kind 5, or a heart item (6) when
    // heart is set, with the description's fields.
    void InitPickupItem(const KyLootPickupItemData& description, uint8_t heart);

    int32_t GetKind() const { return m_kind; }
    int32_t GetUniqueId() const { return m_uniqueId; }
    void SetUniqueId(int32_t id) { m_uniqueId = id; }

    uint8_t GetFlags() const { return m_flags; }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    // Only bits 0-4 are taken.
    void SetFlag(uint8_t flag, bool on);
    // The whole byte, as a stored or network form carries it.
    void SetFlagByte(uint8_t flags) { m_flags = flags; }

    // The kind data, or null for an item of another kind. A heart item is not
    // a pickup item: AsPickupItem answers kind 5 only, AsHeartItem kind 6.
    const KyHatItemData* AsHat() const { return m_kind == kHat ? std::get_if<KyHatItemData>(&m_data) : nullptr; }
    const KyGunItemData* AsGun() const { return m_kind == kGun ? std::get_if<KyGunItemData>(&m_data) : nullptr; }
    const KyPaletteItemData* AsPalette() const
    {
        return m_kind == kPalette ? std::get_if<KyPaletteItemData>(&m_data) : nullptr;
    }
    const KyBoostItemData* AsBoost() const
    {
        return m_kind == kBoost ? std::get_if<KyBoostItemData>(&m_data) : nullptr;
    }
    const KyRelicItemData* AsRelic() const
    {
        return m_kind == kRelic ? std::get_if<KyRelicItemData>(&m_data) : nullptr;
    }
    const KyLootPickupItemData* AsPickupItem() const
    {
        return m_kind == kPickupItem ? std::get_if<KyLootPickupItemData>(&m_data) : nullptr;
    }
    const KyLootPickupItemData* AsHeartItem() const
    {
        return m_kind == kHeartItem ? std::get_if<KyLootPickupItemData>(&m_data) : nullptr;
    }
    const KyRemovedItemReplacementData* AsRemovedItemReplacement() const
    {
        return m_kind == kRemovedItemReplacement ? std::get_if<KyRemovedItemReplacementData>(&m_data) : nullptr;
    }
    const KyMothershipCoinItemData* AsMothershipCoin() const
    {
        return m_kind == kMothershipCoin ? std::get_if<KyMothershipCoinItemData>(&m_data) : nullptr;
    }
    KyHatItemData* AsHat() { return const_cast<KyHatItemData*>(std::as_const(*this).AsHat()); }
    KyGunItemData* AsGun() { return const_cast<KyGunItemData*>(std::as_const(*this).AsGun()); }
    KyPaletteItemData* AsPalette() { return const_cast<KyPaletteItemData*>(std::as_const(*this).AsPalette()); }
    KyBoostItemData* AsBoost() { return const_cast<KyBoostItemData*>(std::as_const(*this).AsBoost()); }
    KyRelicItemData* AsRelic() { return const_cast<KyRelicItemData*>(std::as_const(*this).AsRelic()); }
    KyLootPickupItemData* AsPickupItem() { return const_cast<KyLootPickupItemData*>(std::as_const(*this).AsPickupItem()); }
    KyLootPickupItemData* AsHeartItem() { return const_cast<KyLootPickupItemData*>(std::as_const(*this).AsHeartItem()); }
    KyRemovedItemReplacementData* AsRemovedItemReplacement()
    {
        return const_cast<KyRemovedItemReplacementData*>(std::as_const(*this).AsRemovedItemReplacement());
    }
    KyMothershipCoinItemData* AsMothershipCoin()
    {
        return const_cast<KyMothershipCoinItemData*>(std::as_const(*this).AsMothershipCoin());
    }

    // Equal kinds and flag bits 0-4, then by kind: hats by hat id and tier,
    // guns by name and tier, palettes by name, boosts by tier, relics by id
    // and level; kinds 5-8 always; two empty items never.
    bool operator==(const KyInventoryItem& other) const;

    // The key under which the inventory indexes hats, guns and boosts by
    // their modifiers: a hat's or boost's three stat ids sorted and hashed
    // (so the order of the slots does not matter), a gun's one stat id; 0
    // for other kinds.
    uint32_t GetModifierKey() const;

    // False when the list holds a duplicate: a hat of the same hat id, a gun
    // of the same name, a boost, each with matching modifiers. True always
    // while the stat-modifier store is absent or still loading.
    bool IsUniqueAmong(const KyInventoryItem* items, int32_t count) const;
    // Whether this item duplicates the other (same kind and identity, matching
    // modifiers); the store must be present.
    bool DuplicatesItem(const KyInventoryItem& other) const;

    // Every modifier of the first list with known metadata has a partner of
    // the same stat in the second whose value agrees: floats by their tenths
    // (floor(value x 10)), integers exactly. Unknown stats are skipped.
    static bool ModifiersMatch(const KyStatModifier* first, int32_t firstCount, const KyStatModifier* second,
                               int32_t secondCount);
    // True when the stat-modifier store is present and done loading: the
    // duplicate tests only work against it.
    static bool CanCompareModifiers();

private:
    using Data = std::variant<std::monostate, KyHatItemData, KyGunItemData, KyPaletteItemData, KyBoostItemData,
                              KyRelicItemData, KyLootPickupItemData, KyRemovedItemReplacementData,
                              KyMothershipCoinItemData>;

    void ResetKeepingHighFlags();

    int32_t m_kind = kNone;
    int32_t m_uniqueId = -1;
    uint8_t m_flags = 0;
    Data m_data;
};
