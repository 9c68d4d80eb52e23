/*
 * Builds, copies and compares inventory items, keeping the kind and the stored variant alternative
 * in step. Each Init method empties the item first, then stores the data and sets the kind, so a
 * refused kind leaves an empty item. Two separate comparisons exist: equality looks at flags and
 * basic fields, while duplicate detection looks at modifier values and depends on the shared
 * stat-modifier store. GetModifierKey gives a coarse key without values, so equal keys only
 * suggest a duplicate that DuplicatesItem must confirm.
 */
#include "game/profile/KyInventoryItem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyHashUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
uint32_t InventoryItemSortedStatKey(const KyStatModifier (&modifiers)[3])
{
    // Sorting works on a copy, so the item's slots keep their order: stats 7, 3, 9 and 9, 7, 3
    // both hash as 3, 7, 9.
    uint32_t stats[3] = {modifiers[0].stat, modifiers[1].stat, modifiers[2].stat};
    std::sort(stats, stats + 3);
    return KyHashUtils::HashBytes(stats, sizeof(stats));
}

// The tenths of a float value as an integer, the precision at which two
// generated values count as the same.
int64_t InventoryItemTenths(float value)
{
    // Floor gives steps of equal width across zero: 1.26 and 1.29 both give 12, 1.31 gives 13, and
    // -0.05 gives -1 where truncation would give 0.
    return static_cast<int64_t>(std::floor(static_cast<double>(value) * 10.0));
}
}  // namespace

// A new item starts with flag bits 5-7 clear, whatever the source holds there.
KyInventoryItem::KyInventoryItem(const KyInventoryItem& other)
    : m_kind(other.m_kind), m_uniqueId(other.m_uniqueId), m_flags(other.m_flags & kFlagMask), m_data(other.m_data)
{
}

KyInventoryItem& KyInventoryItem::operator=(const KyInventoryItem& other)
{
    if (this == &other)
        return *this;
    m_kind = other.m_kind;
    m_uniqueId = other.m_uniqueId;
    // The upper three bits stay the target's own: 0xE1 assigned from 0x22 becomes 0xE2.
    m_flags = static_cast<uint8_t>((m_flags & ~kFlagMask) | (other.m_flags & kFlagMask));
    m_data = other.m_data;
    return *this;
}

void KyInventoryItem::ResetKeepingHighFlags()
{
    m_kind = kNone;
    m_uniqueId = -1;
    m_flags = static_cast<uint8_t>(m_flags & ~kFlagMask);
    // Ends the life of the old kind data, so pointers obtained earlier from the As methods must
    // not be used afterwards.
    m_data = std::monostate();
}

void KyInventoryItem::Reset() { ResetKeepingHighFlags(); }

void KyInventoryItem::SetFlag(uint8_t flag, bool on)
{
    // Masking first means that even 0xFF sets or clears bits 0-4 only.
    flag &= kFlagMask;
    m_flags = static_cast<uint8_t>(on ? (m_flags | flag) : (m_flags & ~flag));
}

void KyInventoryItem::InitHat(int32_t kind, uint32_t hatId)
{
    Reset();
    if (kind != kHat)
        return;
    KyHatItemData hat;
    hat.hatId = hatId;
    m_data = hat;
    m_kind = kHat;
}

// The name must not point into this item's own data, because the reset destroys that before the
// text is copied. A null name is stored as empty text.
void KyInventoryItem::InitGun(int32_t kind, const char* name)
{
    Reset();
    const char* const text = name != nullptr ? name : "";
    if (kind == kGun)
    {
        KyGunItemData gun;
        gun.name = text;
        m_data = std::move(gun);
        m_kind = kGun;
    }
    else if (kind == kPalette)
    {
        KyPaletteItemData palette;
        palette.name = text;
        m_data = std::move(palette);
        m_kind = kPalette;
    }
}

void KyInventoryItem::InitRelic(int32_t kind, uint32_t relicId)
{
    Reset();
    if (kind != kRelic)
        return;
    KyRelicItemData relic;
    relic.relicId = relicId;
    m_data = relic;
    m_kind = kRelic;
}

void KyInventoryItem::InitKind(int32_t kind)
{
    Reset();
    switch (kind)
    {
    case kBoost:
        m_data = KyBoostItemData();
        break;
    case kHeartItem:
        m_data = KyLootPickupItemData();
        break;
    case kRemovedItemReplacement:
        m_data = KyRemovedItemReplacementData();
        break;
    case kMothershipCoin:
        m_data = KyMothershipCoinItemData();
        break;
    default:
        return;  // pickup items come only from InitPickupItem
    }
    m_kind = kind;
}

void KyInventoryItem::InitPickupItem(const KyLootPickupItemData& description, uint8_t heart)
{
    Reset();
    m_data = description;
    // Both kinds hold the same record type, so the kind alone tells them apart.
    m_kind = heart != 0 ? kHeartItem : kPickupItem;
}

// Unique ids, uuids and modifiers play no part. Because empty items are never equal, an empty item
// does not even equal itself.
bool KyInventoryItem::operator==(const KyInventoryItem& other) const
{
    if (m_kind != other.m_kind || ((m_flags ^ other.m_flags) & kFlagMask) != 0)
        return false;
    switch (m_kind)
    {
    case kHat:
        return AsHat()->hatId == other.AsHat()->hatId && AsHat()->lootTier == other.AsHat()->lootTier;
    case kGun:
        return AsGun()->name == other.AsGun()->name && AsGun()->lootTier == other.AsGun()->lootTier;
    case kPalette:
        return AsPalette()->name == other.AsPalette()->name;
    case kBoost:
        return AsBoost()->lootTier == other.AsBoost()->lootTier;
    case kRelic:
        return AsRelic()->relicId == other.AsRelic()->relicId && AsRelic()->level == other.AsRelic()->level;
    case kPickupItem:
    case kHeartItem:
    case kRemovedItemReplacement:
    case kMothershipCoin:
        return true;
    default:
        return false;
    }
}

// A gun's stat is returned unhashed, so keys are comparable only within one kind.
uint32_t KyInventoryItem::GetModifierKey() const
{
    if (const KyHatItemData* hat = AsHat())
        return InventoryItemSortedStatKey(hat->modifiers);
    if (const KyGunItemData* gun = AsGun())
        return gun->modifier.stat;
    if (const KyBoostItemData* boost = AsBoost())
        return InventoryItemSortedStatKey(boost->modifiers);
    return 0;
}

bool KyInventoryItem::CanCompareModifiers()
{
    const KyStatModifierDataManager* store = KyGameDesignData::FindStatModifierDataManager();
    return store != nullptr && store->IsLoaded();
}

// The test runs one way: extra stats in the second list are ignored, so swapping the lists can
// change the answer. An empty first list, or one with only unknown stats, matches anything.
bool KyInventoryItem::ModifiersMatch(const KyStatModifier* first, int32_t firstCount, const KyStatModifier* second,
                                     int32_t secondCount)
{
    const KyStatModifierDataManager* store = KyGameDesignData::FindStatModifierDataManager();
    // Without a store everything matches, so callers check CanCompareModifiers first.
    if (store == nullptr)
        return true;
    for (int32_t i = 0; i < firstCount; ++i)
    {
        const KyStatModifierMetadata* metadata = store->FindStatModifierMetadata(first[i].stat);
        if (metadata == nullptr)
            continue;
        bool found = false;
        for (int32_t j = 0; j < secondCount && !found; ++j)
        {
            if (second[j].stat != first[i].stat)
                continue;
            if (metadata->paramType == kStatParamFloat)
                found = InventoryItemTenths(first[i].GetFloat()) == InventoryItemTenths(second[j].GetFloat());
            else if (metadata->paramType == kStatParamInt)
                found = first[i].GetInt() == second[j].GetInt();
            else
                found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

// Loot tier and flags are ignored, unlike in equality. The other item's data is read without a
// null check, which relies on equal kinds holding the same record.
bool KyInventoryItem::DuplicatesItem(const KyInventoryItem& other) const
{
    if (m_kind != other.m_kind)
        return false;
    if (const KyHatItemData* hat = AsHat())
    {
        const KyHatItemData* otherHat = other.AsHat();
        return hat->hatId == otherHat->hatId && ModifiersMatch(hat->modifiers, 3, otherHat->modifiers, 3);
    }
    if (const KyGunItemData* gun = AsGun())
    {
        const KyGunItemData* otherGun = other.AsGun();
        return gun->name == otherGun->name && ModifiersMatch(&gun->modifier, 1, &otherGun->modifier, 1);
    }
    if (const KyBoostItemData* boost = AsBoost())
        return ModifiersMatch(boost->modifiers, 3, other.AsBoost()->modifiers, 3);
    return false;
}

// The list must not contain this item itself, since a hat, gun or boost would count as its own
// duplicate. An empty list gives true.
bool KyInventoryItem::IsUniqueAmong(const KyInventoryItem* items, int32_t count) const
{
    if (!CanCompareModifiers())
        return true;
    for (int32_t i = 0; i < count; ++i)
    {
        if (DuplicatesItem(items[i]))
            return false;
    }
    return true;
}
