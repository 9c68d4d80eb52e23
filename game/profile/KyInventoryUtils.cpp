/*
 * Answers questions about single items and does bookkeeping over whole inventories, mostly by
 * branching on the item's kind. Lookups for names, icons and stat texts start from the installed
 * design data, whose stores may be absent, and yield an empty text, null or a neutral value when
 * something on the way is missing. The helpers in the unnamed namespace do that lookup, the
 * localisation and the checked number formatting, and the display functions build on them. The
 * flag functions at the end change the passed inventory in place and report whether there was
 * anything to change. No state is kept here between calls.
 */
#include "game/profile/KyInventoryUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyUuid.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/anim/KyVxaPaletteResolver.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyLootManager_local.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyLootUtils.h"

namespace
{
// The string id of the text shown for a gun without a modifier.
constexpr uint32_t kInventoryNoGunModifierText = 294;

// Null while no design data is installed, so a caller tests the pointer or has already reached a
// store through it.
KyGameDesignData* InventoryDesign() { return KyGameDesignData::PeekInstance(); }

// Null when either the design data or its armory is absent; one test of the result covers both.
const KyArmoryLibrary* InventoryArmory()
{
    KyGameDesignData* design = InventoryDesign();
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}

// Stat 0xFFFFFFFF marks an empty modifier slot and is never looked up. A null result can therefore
// mean an empty slot, a missing store or a stat the store does not know, and callers treat these
// alike.
const KyStatModifierMetadata* InventoryStatMetadata(uint32_t stat)
{
    const KyStatModifierDataManager* store = KyGameDesignData::FindStatModifierDataManager();
    return store != nullptr && stat != 0xFFFFFFFFu ? store->FindStatModifierMetadata(stat) : nullptr;
}

// A text that begins with "ksi" is a dictionary key: its localised text when
// the dictionary has one.
KyInventoryUtils::Text InventoryLocalised(const char* text)
{
    // A design name is a text key ("ksi...", or a relic's "relic_...") where
    // the dictionary holds it, else shown as it stands.
    KyInventoryUtils::Text out(text != nullptr ? text : "");
    // An empty text is not looked up at all, so a missing name stays empty instead of turning into
    // whatever the dictionary might give for an empty key.
    KyLocalizationManager* localization = out.IsEmpty() ? nullptr : KyLocalizationManager::PeekInstance();
    if (const char* found = localization != nullptr ? localization->GetString(out.CStr()) : nullptr)
        out = found;
    return out;
}

// Whether the format holds exactly one conversion, of the numeric kind given
// (floating or integer), with only flags, width and precision, and nothing
// else but literal text and "%%". The format comes from design data and is
// handed to printf, so anything else (a text conversion, "%n", a second
// argument) is refused.
bool InventoryIsSingleNumericFormat(const char* format, bool floating)
{
    // Worked example: in "%+.1f%% damage" the flag, the precision and the 'f' make one conversion,
    // "%%" is stepped over, and the result is true for floating. "100%%" has no conversion and "%d
    // of %d" has two, so both are refused.
    int32_t conversions = 0;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // The test for the terminator has to come first, because strchr also finds the '\0' that
        // ends its own string and the loop would run past the end of the format.
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        // Only digits count as a width. A '*' would take a further argument that is not passed; it
        // is left standing here and fails the conversion test below.
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
        {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // Length modifiers such as 'l' or 'h' are not in either set, so "%ld" is refused. The
        // value passed is a plain int or a double, and the accepted letters match exactly those.
        const char* allowed = floating ? "fFeEgG" : "di";
        // A format that ends in the middle of a conversion is refused here, before the loop's
        // increment could step beyond the terminator. strchr alone would accept the '\0'.
        if (*p == '\0' || std::strchr(allowed, *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The value's type must agree with the conversion in the format, as printf cannot check it.
// Callers first run InventoryIsSingleNumericFormat and then pass a double for floating formats and
// an int for integer ones.
template <class Value>
KyInventoryUtils::Text InventoryFormat(const char* format, Value value)
{
    char buffer[256];
    // The size limit cuts a long result to 255 characters plus the terminator, so a large width in
    // the format cannot overrun the buffer.
    std::snprintf(buffer, sizeof(buffer), format, value);
    return KyInventoryUtils::Text(buffer);
}
#pragma GCC diagnostic pop

// The function name shared by the log lines of SetLootTierId.
const char* InventoryFunction() { return "KyInventoryUtils::SetLootTierId"; }

// Calls fn for each non-null item by position, reading the count afresh on every step. fn may
// change an item but must not add or remove any, since a removal would shift later items and one
// could be skipped.
template <class Fn>
void InventoryForEachListedItem(KyInventory& inventory, Fn fn)
{
    for (int32_t i = 0; i < inventory.GetAllItemCount(); ++i)
        if (KyInventoryItem* item = inventory.GetItemAt(i))
            fn(*item);
}
}  // namespace

namespace KyInventoryUtils
{
// The result is that of the inventory's own add method, so false can also mean that the inventory
// turned the item down, without a log line from here.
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

// Works on the bare kind numbers: 2 and 4 to 8 give false, every other number true. A kind added
// to the enumeration thus counts as tiered until it is excluded here.
bool HasTier(int32_t kind) { return kind != 2 && (kind < 4 || kind > 8); }

uint32_t GetItemTierId(const KyInventoryItem& item)
{
    if (const KyHatItemData* hat = item.AsHat())
        return hat->lootTier;
    if (const KyGunItemData* gun = item.AsGun())
        return gun->lootTier;
    if (const KyBoostItemData* boost = item.AsBoost())
        return boost->lootTier;
    // The range test relies on the order of the kind enumeration: what lies between kItemPickup
    // and kItemMothershipCoin reports the first tier, although SetLootTierId stores no tier in
    // such items.
    if (item.GetKind() >= kItemPickup && item.GetKind() <= kItemMothershipCoin)
        return KyLootUtils::GetFirstTierId();
    // The id that stands for no tier.
    return 0xFFFFFFFFu;
}

int32_t GetItemTierIndex(const KyInventoryItem& item)
{
    // Without a loot manager the index is 0 and the tier id is not resolved at all, so 0 does not
    // prove that the item has the lowest tier.
    return KyGameDesignData::FindLootManager() != nullptr ? KyLootUtils::GetTierIndex(GetItemTierId(item)) : 0;
}

// The As... accessors return null for a foreign kind, so the chain finds the one payload to write.
// In the logging branches the item is left unchanged.
void SetLootTierId(KyInventoryItem& item, uint32_t tierId)
{
    if (KyHatItemData* hat = item.AsHat())
        hat->lootTier = tierId;
    else if (KyGunItemData* gun = item.AsGun())
        gun->lootTier = tierId;
    else if (KyBoostItemData* boost = item.AsBoost())
        boost->lootTier = tierId;
    else if (item.GetKind() == kItemRelic)
        KyLog(kLogError, g_logChannelDefault, InventoryFunction(), "Relics do not have a tier (rarity).");
    else if (item.GetKind() == kItemPickup)
        KyLog(kLogError, g_logChannelDefault, InventoryFunction(), "Pickup items do not have a tier (rarity).");
    else if (item.GetKind() == kItemHeart)
        KyLog(kLogError, g_logChannelDefault, InventoryFunction(), "Heart items do not have a tier (rarity).");
    else if (item.GetKind() == kItemRemovedReplacement)
        KyLog(kLogError, g_logChannelDefault, InventoryFunction(),
              "Removed item replacement items do not have a tier (rarity).");
    else if (item.GetKind() == kItemMothershipCoin)
        KyLog(kLogError, g_logChannelDefault, InventoryFunction(), "Mothership coin items do not have a tier (rarity).");
    else
        KyLog(kLogError, g_logChannelDefault, InventoryFunction(), "Unknown inventory item type %d.", item.GetKind());
}

// The result is a half-open range that points into the item itself: writing through it changes the
// item, and it must not outlive it. With both ends null, a loop from begin to end simply does not
// run.
void GetModifierSlots(KyInventoryItem& item, KyStatModifier*& begin, KyStatModifier*& end)
{
    begin = end = nullptr;
    if (KyHatItemData* hat = item.AsHat())
        begin = hat->modifiers;
    else if (KyBoostItemData* boost = item.AsBoost())
        begin = boost->modifiers;
    else if (KyGunItemData* gun = item.AsGun())
    {
        begin = &gun->modifier;
        end = begin + 1;
        return;
    }
    // Hats and boosts both hold an array of three modifiers. If either array changes its length,
    // this number and the slot checks in GetItemModifierDescription must follow.
    if (begin != nullptr)
        end = begin + 3;
}

Text GetItemName(const KyInventoryItem& item)
{
    // Asked for first for every kind, so without an armory even boosts and relics, whose names do
    // not come from it, have an empty name.
    const KyArmoryLibrary* armory = InventoryArmory();
    if (armory == nullptr)
        return Text();
    if (const KyHatItemData* hat = item.AsHat())
    {
        KyHatData data;
        return armory->GetHatData(hat->hatId, data) ? InventoryLocalised(data.name.CStr()) : Text();
    }
    if (const KyGunItemData* gun = item.AsGun())
    {
        KyGunData data;
        return armory->GetGunData(gun->name, data) ? InventoryLocalised(data.name.CStr()) : Text();
    }
    if (const KyBoostItemData* boost = item.AsBoost())
    {
        // A boost has a name only while all three slots are empty. One filled slot is enough for
        // an empty text, and its modifier descriptions then have to speak for it.
        for (const KyStatModifier& modifier : boost->modifiers)
            if (modifier.stat != 0xFFFFFFFFu)
                return Text();
        return InventoryLocalised("ksiEmptyBoost");
    }
    if (const KyRelicItemData* relic = item.AsRelic())
    {
        if (relic->relicId == 0xFFFFFFFFu)
            return InventoryLocalised("ksiEmptyRelic");
        // The design data needs no null test here, because the armory found above came from it.
        const KyRelicLibrary* relics = InventoryDesign()->GetRelicLibrary();
        const KyRelicData* data = relics != nullptr ? relics->FindRelic(relic->relicId) : nullptr;
        return data != nullptr ? GetRelicDisplayName(*data) : Text();
    }
    return Text();
}

Text GetItemCardName(const KyInventoryItem& item) { return item.GetKind() == kItemHat ? Text() : GetItemName(item); }

Text GetItemIconName(const KyInventoryItem& item)
{
    KyGameDesignData* design = InventoryDesign();
    // Without design data a relic fails this condition, is no boost either, and ends at the empty
    // text below.
    if (const KyRelicItemData* relic = item.AsRelic(); relic != nullptr && design != nullptr)
    {
        const KyRelicData* data =
            design->GetRelicLibrary() != nullptr ? design->GetRelicLibrary()->FindRelic(relic->relicId) : nullptr;
        return data != nullptr ? Text(data->m_icon.CStr()) : Text();
    }
    if (const KyBoostItemData* boost = item.AsBoost())
    {
        // Only the first slot decides a boost's icon. If that slot is empty the metadata is null
        // and there is no icon, even when a later slot is filled.
        const KyStatModifierMetadata* metadata = InventoryStatMetadata(boost->modifiers[0].stat);
        return metadata != nullptr ? Text(metadata->icon.CStr()) : Text();
    }
    return Text();
}

// A relic's name and descriptions are text keys whatever their prefix
// ("relic_jetpack"); a key the texts lack shows as it stands.
static Text RelicText(const char* key)
{
    Text out(key != nullptr ? key : "");
    KyLocalizationManager* localization = KyLocalizationManager::PeekInstance();
    if (const char* found = localization != nullptr && !out.IsEmpty() ? localization->GetString(out.CStr()) : nullptr)
        out = found;
    return out;
}

Text GetRelicDisplayName(const KyRelicData& relic) { return RelicText(relic.m_displayName.CStr()); }
Text GetRelicDescription0(const KyRelicData& relic) { return RelicText(relic.m_description0.CStr()); }
Text GetRelicDescription1(const KyRelicData& relic) { return RelicText(relic.m_description1.CStr()); }

// Localises the stat's format, checks it, brings the value into display form and prints it. The
// adjustments run in a fixed order: sign, multiplier form, damage scaling, lower limit. Each works
// on the result of the one before, so swapping them changes the shown number.
Text FormatModifierDescription(const KyStatModifier& modifier)
{
    KyGameDesignData* design = InventoryDesign();
    const KyStatModifierMetadata* metadata = design != nullptr ? InventoryStatMetadata(modifier.stat) : nullptr;
    if (metadata == nullptr || metadata->display.IsEmpty())
        return Text();
    // The check below has to see the localised text and not the key, since the localised text is
    // what reaches snprintf.
    const Text format = InventoryLocalised(metadata->display.CStr());
    const KyGlobalSettings* settings = design->GetGlobalSettings();
    // Without global settings the factors are 1, so damage numbers are rounded but not scaled.
    const float enemy = settings != nullptr ? settings->m_enemyVisibleMultiplier : 1.0f;
    const float alien = settings != nullptr ? settings->m_alienVisibleMultiplier : 1.0f;
    if (metadata->paramType == kStatParamFloat)
    {
        if (!InventoryIsSingleNumericFormat(format.CStr(), true))
            return Text();
        float v = modifier.GetFloat();
        if (metadata->displayNegative)
            v = -v;
        // Turns a percentage change into a factor: 25 becomes 1.25 and -25 becomes 0.75. The sign
        // was flipped before this, so with displayNegative a stored -25 is shown as 1.25.
        if (metadata->displayMultiplier)
            v = (v + 100.0f) / 100.0f;
        // Doubling before the ceiling and halving after it rounds up to the next half: 1.3 with a
        // factor of 1 gives 2.6, then 3, then 1.5. When both damage flags are set, the enemy
        // factor wins.
        if (metadata->isEnemyDamageNumber)
            v = std::ceil(v * enemy * 2.0f) * 0.5f;
        else if (metadata->isDuvevDamageNumber)
            v = std::ceil(v * alien * 2.0f) * 0.5f;
        // Written as a negated comparison so that a NaN, for which every comparison is false, also
        // ends up as -99.
        if (metadata->negativePercentDisplayLimit && !(v > -99.0f))
            v = -99.0f;
        return InventoryFormat(format.CStr(), static_cast<double>(v));
    }
    if (metadata->paramType == kStatParamInt)
    {
        if (!InventoryIsSingleNumericFormat(format.CStr(), false))
            return Text();
        // Held in 64 bits so that flipping the sign of the smallest 32-bit value, or adding 100 to
        // the largest, does not overflow.
        int64_t v = modifier.GetInt();
        if (metadata->displayNegative)
            v = -v;
        if (metadata->displayMultiplier)
            v = (v + 100) / 100;
        // Integer stats round up to whole numbers, not halves: 3 with a factor of 1.5 gives 4.5
        // and is shown as 5.
        if (metadata->isEnemyDamageNumber)
            v = static_cast<int64_t>(std::ceil(static_cast<double>(v) * enemy));
        else if (metadata->isDuvevDamageNumber)
            v = static_cast<int64_t>(std::ceil(static_cast<double>(v) * alien));
        // Brings the value back into the range of int before the narrowing cast, so a scaled value
        // beyond it shows the limit and does not wrap.
        v = std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
        return InventoryFormat(format.CStr(), static_cast<int>(v));
    }
    return Text();
}

// Slots outside 0 to 2 give an empty text for hats and boosts, as does any slot but 0 for guns. An
// empty slot of a hat or boost is also an empty text, because its stat has no metadata.
Text GetItemModifierDescription(const KyInventoryItem& item, int32_t slot)
{
    if (const KyHatItemData* hat = item.AsHat())
        return slot >= 0 && slot < 3 ? FormatModifierDescription(hat->modifiers[slot]) : Text();
    if (const KyBoostItemData* boost = item.AsBoost())
        return slot >= 0 && slot < 3 ? FormatModifierDescription(boost->modifiers[slot]) : Text();
    if (const KyGunItemData* gun = item.AsGun(); gun != nullptr && slot == 0)
    {
        // Unlike the empty slots of hats and boosts, a gun without a modifier gets a text of its
        // own.
        if (gun->modifier.stat == 0xFFFFFFFFu)
        {
            const char* text = KyLocalizationUtils::GetText(kInventoryNoGunModifierText);
            return Text(text != nullptr ? text : "");
        }
        return FormatModifierDescription(gun->modifier);
    }
    return Text();
}

// Compares the sign of the value with the metadata's negative flag. With the flag set, -5 is an
// advantage and 5 is not; with it clear, the reverse. Zero counts as not below, so it is an
// advantage only when the flag is clear. A modifier without metadata counts as an advantage.
bool IsAdvantageModifier(const KyStatModifier& modifier)
{
    const KyStatModifierMetadata* metadata = InventoryStatMetadata(modifier.stat);
    if (metadata == nullptr)
        return true;
    bool below = false;
    if (metadata->paramType == kStatParamFloat)
        below = modifier.GetFloat() < 0.0f;
    else if (metadata->paramType == kStatParamInt)
        below = modifier.GetInt() < 0;
    return below == metadata->negative;
}

KyPaletteHandle GetPaletteHandle(const KyInventoryItem& item)
{
    KyPaletteHandle handle;
    const KyPaletteItemData* palette = item.AsPalette();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    KyPaletteData data;
    if (palette == nullptr || armory == nullptr || !armory->GetPaletteData(palette->name, data))
        return handle;
    // The group hash is set before the palette is looked up. A group without a palette hash
    // therefore tells the caller that the armory knows the palette but the palette library does
    // not.
    handle.groupHash = KyHash::Compute("duvev");
    const uint32_t paletteHash = KyHash::Compute(data.palette.CStr());
    if (KyVxaPaletteResolver::HasLibraryPalette(handle.groupHash, paletteHash))
        handle.paletteHash = paletteHash;
    return handle;
}

// Returns the first match in list order. The payload is used without a null test, which relies on
// the relic list holding relic items only.
KyInventoryItem* FindRelicById(uint32_t relicId, KyInventory& inventory)
{
    for (int32_t i = 0; i < inventory.GetRelicCount(); ++i)
    {
        KyInventoryItem* relic = inventory.GetRelicItem(i);
        if (relic->AsRelic()->relicId == relicId)
            return relic;
    }
    return nullptr;
}

// One level per ten points, rounded down: 9 points give 0 and 37 give 3. The relic itself plays no
// part, and without a relic library the level is 0.
uint32_t GetRelicLevel(const KyInventoryItem& /*relic*/, uint32_t points)
{
    KyGameDesignData* design = InventoryDesign();
    return design != nullptr && design->GetRelicLibrary() != nullptr ? points / 10 : 0;
}

KyUuid GetItemLootUuid(const KyInventoryItem& item)
{
    if (const KyHatItemData* hat = item.AsHat())
        return hat->uuid;
    if (const KyGunItemData* gun = item.AsGun())
        return gun->uuid;
    if (const KyBoostItemData* boost = item.AsBoost())
        return boost->uuid;
    if (const KyLootPickupItemData* pickup = item.AsPickupItem())
        return pickup->uuid;
    // Kinds that carry no UUID get a default one. It identifies nothing, so IsItemLootUuidInList
    // tests the kind before comparing.
    return KyUuid();
}

bool IsItemLootUuidInList(const KyInventoryItem& item, const std::vector<KyUuid>& uuids)
{
    // Without this test all items that carry no UUID would share the default value and match a
    // list that happens to contain it. They are reported as not in the list.
    const int32_t kind = item.GetKind();
    if (kind != kItemHat && kind != kItemGun && kind != kItemBoost && kind != kItemPickup)
        return false;
    const KyUuid uuid = GetItemLootUuid(item);
    return std::find(uuids.begin(), uuids.end(), uuid) != uuids.end();
}

void CountUnrecordedLootForCurrentUsers(KyGameUserManagerBase* users, const std::vector<KyUuid>& uuids,
                                        uint32_t& standard, uint32_t& special)
{
    // Both results are set before the first return, so the caller gets zeros when there is no user
    // manager.
    standard = special = 0;
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // A slot counts only when it has an active user with a peer id; the profile is then
        // fetched by the same slot index.
        KyGameUserProfile* profile = user != nullptr && user->GetPeerId() != nullptr
                                         ? KyGameUserProfileUtils::GetProfile(users, i)
                                         : nullptr;
        if (profile == nullptr)
            continue;
        uint32_t s = 0;
        KyInventory& collected = profile->GetCollectedItemInventory();
        for (int32_t p = 0; p < collected.GetPickupItemCount(); ++p)
            s += IsItemLootUuidInList(*collected.GetPickupItem(p), uuids) ? 0 : 1;
        uint32_t q = 0;
        InventoryForEachListedItem(profile->GetSpecialItemInventory(), [&](KyInventoryItem& item) {
            // Items without a UUID, such as relics or palettes, are never found in the list, so
            // each of them in the special inventory counts as unrecorded.
            if (item.GetKind() != kItemHeart && !IsItemLootUuidInList(item, uuids))
                ++q;
        });
        // The maximum is taken for each count separately and nothing is summed: users with 3 and
        // 1, and with 2 and 4, give 3 standard and 4 special.
        standard = std::max(standard, s);
        special = std::max(special, q);
    }
}

uint32_t GetTotalItemCount(const KyInventory* inventory)
{
    return inventory != nullptr ? static_cast<uint32_t>(inventory->GetItemCount() + inventory->GetPickupItemCount())
                                : 0;
}

// Null entries in the array count as 0, and a null array gives 0 whatever the count says.
uint32_t GetTotalItemCountOfInventories(KyInventory* const* inventories, int32_t count)
{
    uint32_t total = 0;
    for (int32_t i = 0; inventories != nullptr && i < count; ++i)
        total += GetTotalItemCount(inventories[i]);
    return total;
}

// Treats the inventories as one long list, each in the order hats, guns, boosts, pickup items. The
// skipping must agree with GetTotalItemCount, so that indices from 0 up to the total of
// GetTotalItemCountOfInventories reach each item once.
KyInventoryItem* GetItemAtIndexOfInventories(KyInventory* const* inventories, int32_t count, uint32_t index)
{
    for (int32_t i = 0; inventories != nullptr && i < count; ++i)
    {
        KyInventory* inventory = inventories[i];
        if (inventory == nullptr)
            continue;
        const uint32_t held = GetTotalItemCount(inventory);
        // Whole inventories are skipped first: if the first holds 7 items, index 9 becomes index 2
        // of the second.
        if (index >= held)
        {
            index -= held;
            continue;
        }
        int32_t at = static_cast<int32_t>(index);
        for (int32_t list = 0; list < 4; ++list)
        {
            const int32_t size = list == 0   ? inventory->GetHatCount()
                                 : list == 1 ? inventory->GetGunCount()
                                 : list == 2 ? inventory->GetBoostCount()
                                             : inventory->GetPickupItemCount();
            // With 2 hats, 1 gun, no boosts and 4 pickup items, position 4 drops to 2 after the
            // hats, to 1 after the gun, stays 1 past the boosts and yields the second pickup item.
            if (at < size)
                return list == 0   ? inventory->GetHatItem(at)
                       : list == 1 ? inventory->GetGunItem(at)
                       : list == 2 ? inventory->GetBoostItem(at)
                                   : inventory->GetPickupItem(at);
            at -= size;
        }
    }
    return nullptr;
}

// Only the item's unique id is recorded, so the item has to stay in an inventory for the id to be
// resolved later. boostSlot matters for boosts alone; kinds that cannot be worn leave the
// equipment as it is.
void EquipItem(const KyInventoryItem& item, KyEquippedItems& equipped, int32_t boostSlot)
{
    switch (item.GetKind())
    {
    case kItemHat:
        equipped.SetHatId(item.GetUniqueId());
        break;
    case kItemGun:
        equipped.SetGunId(item.GetUniqueId());
        break;
    case kItemPalette:
        equipped.SetPaletteId(item.GetUniqueId());
        break;
    case kItemRelic:
        equipped.SetRelicId(item.GetUniqueId());
        break;
    case kItemBoost:
        equipped.SetBoostId(boostSlot, item.GetUniqueId());
        break;
    default:
        break;
    }
}

// Compares the id with every slot regardless of kind, which relies on unique ids not being shared
// between items of different kinds.
bool IsEquippedId(const KyEquippedItems& equipped, int32_t id)
{
    return equipped.GetHatId() == id || equipped.GetGunId() == id || equipped.GetPaletteId() == id ||
           equipped.GetRelicId() == id || equipped.GetBoostId(0) == id || equipped.GetBoostId(1) == id;
}

void SetNewFlagOfKind(KyInventory& inventory, int32_t kind, bool value, bool& changed)
{
    changed = false;
    InventoryForEachListedItem(inventory, [&](KyInventoryItem& item) {
        // Items whose flag already has the wanted value are passed over, so changed becomes true
        // only for a real difference.
        if (item.GetKind() == kind && item.HasFlag(KyInventoryItem::kFlagNew) != value)
        {
            item.SetFlag(KyInventoryItem::kFlagNew, value);
            changed = true;
        }
    });
}

bool ClearSellFlagsOfEquippedItems(const KyEquippedItems& equipped, KyInventory& inventory,
                                   const KyInventoryItemList& alternates)
{
    // The six equipped slots and the first alternate item, if there is one; further alternates are
    // not looked at. The -1 stands for no item and is dropped by the id >= 0 test below.
    const int32_t ids[7] = {equipped.GetHatId(),      equipped.GetGunId(),      equipped.GetPaletteId(),
                            equipped.GetRelicId(),    equipped.GetBoostId(0),   equipped.GetBoostId(1),
                            alternates.GetCount() > 0 ? alternates.GetAt(0)->GetUniqueId() : -1};
    bool cleared = false;
    for (int32_t id : ids)
    {
        KyInventoryItem* item = id >= 0 ? inventory.FindItem(id) : nullptr;
        if (item != nullptr && item->HasFlag(KyInventoryItem::kFlagSell))
        {
            item->SetFlag(KyInventoryItem::kFlagSell, false);
            cleared = true;
        }
    }
    return cleared;
}

bool ClearReceivedInLevelFlags(KyInventory& inventory)
{
    bool any = false;
    InventoryForEachListedItem(inventory, [&](KyInventoryItem& item) {
        // The flag has to be read before the next statement clears it, or the result would be
        // false every time.
        any = any || item.HasFlag(KyInventoryItem::kFlagReceivedInLevel);
        item.SetFlag(KyInventoryItem::kFlagReceivedInLevel, false);
    });
    return any;
}

bool RemoveItemsReceivedInLevel(KyInventory& inventory)
{
    // The ids are gathered first and the items removed afterwards, because removing during the
    // walk would shift the positions it counts by.
    std::vector<uint32_t> ids;
    InventoryForEachListedItem(inventory, [&](KyInventoryItem& item) {
        if (item.HasFlag(KyInventoryItem::kFlagReceivedInLevel))
            ids.push_back(static_cast<uint32_t>(item.GetUniqueId()));
    });
    for (uint32_t id : ids)
        inventory.RemoveItemById(id);
    // True when marked items were found; the outcome of the individual removals is not looked at.
    return !ids.empty();
}

bool ClearHeartReserveCache(KyInventory& inventory)
{
    if (inventory.GetHeartReserveCount() == 0)
        return false;
    inventory.ClearHeartReserve();
    return true;
}

bool SetHeartItemCount(KyInventory& inventory, int32_t count)
{
    // An equal count leaves the existing hearts and their ids alone. Any other count rebuilds the
    // list from nothing, so even going from 3 to 4 gives every heart a new id.
    if (inventory.GetHeartPickupCount() == count)
        return false;
    inventory.ClearHeartPickups();
    for (int32_t i = 0; i < count; ++i)
    {
        KyInventoryItem heart;
        heart.InitPickupItem(KyLootPickupItemData(), 1);
        // Each heart needs its own id from the inventory's counter before it is added, as they are
        // otherwise built from the same default data.
        heart.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        inventory.AddHeartPickup(heart);
    }
    return true;
}

void SetPickupItemsEvent(KyInventory& inventory, int32_t value)
{
    // Overwrites the event of every pickup item, whatever it was, and relies on that list holding
    // only items with a pickup payload.
    for (int32_t i = 0; i < inventory.GetPickupItemCount(); ++i)
        inventory.GetPickupItem(i)->AsPickupItem()->dropEvent = value;
}

bool IsUniqueInInventory(const KyInventoryItem& item, KyInventory& inventory)
{
    // The index must exist before the test runs, since IsUniqueInInventory of the inventory is
    // also called without this step by the function below. The inventory is passed a second time
    // as the context for ResolveOwnItem.
    inventory.EnsureIndex();
    return inventory.IsUniqueInInventory(item, &KyInventory::ResolveOwnItem, &inventory);
}

bool IsUniqueInInventoryIndex(const KyInventoryItem& item, KyInventory& inventory)
{
    return inventory.IsUniqueInInventory(item, &KyInventory::ResolveOwnItem, &inventory);
}

bool IsUniqueInList(const KyInventoryItem& item, const std::vector<KyInventoryItem>& items)
{
    return item.IsUniqueAmong(items.data(), static_cast<int32_t>(items.size()));
}

void DebugPrintItem(const KyInventoryItem& item)
{
    const char* function = "KyInventoryUtils::DebugPrintItem";
    KyLog(kLogStatus, g_logChannelDefault, function, "item: type=%s name=%s tier=%d", GetItemKindName(item.GetKind()),
          GetItemName(item).CStr(), GetItemTierIndex(item));
    // GetModifierSlots wants an item it may write to, so a copy is taken and the caller's item
    // stays untouched. The slot pointers refer to this copy.
    KyInventoryItem copy = item;
    KyStatModifier* begin = nullptr;
    KyStatModifier* end = nullptr;
    GetModifierSlots(copy, begin, end);
    for (KyStatModifier* slot = begin; slot != end; ++slot)
    {
        // Skips empty slots as well as stats without metadata, for which there would be no
        // description to print.
        if (InventoryStatMetadata(slot->stat) == nullptr)
            continue;
        KyLog(kLogStatus, g_logChannelDefault, function, "mod: %s (tier %d)", FormatModifierDescription(*slot).CStr(),
              KyLootUtils::GetModifierTierIndex(item.GetKind(), *slot));
    }
}
}  // namespace KyInventoryUtils

// Compares names exactly, including case, and returns the first match. A null id ends the loop
// before its first step and gives null.
KyInventoryItem* KyInventory::FindPaletteByName(const char* id, KyInventory& inventory)
{
    for (int32_t i = 0; id != nullptr && i < inventory.GetPaletteCount(); ++i)
    {
        KyInventoryItem* palette = inventory.GetPaletteItem(i);
        if (std::strcmp(palette->AsPalette()->name.CStr(), id) == 0)
            return palette;
    }
    return nullptr;
}
