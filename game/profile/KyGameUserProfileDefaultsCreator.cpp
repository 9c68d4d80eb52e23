/*
 * Fills the gaps in a profile's inventory first and its unlock list second, testing for each entry
 * before adding it. The item step ends by calling the unlock step, which can also be run alone.
 * Both work directly on the caller's profile, and a null profile is left at once. Room is made,
 * when needed, before a hat or gun goes in.
 */
#include "game/profile/KyGameUserProfileDefaultsCreator.h"

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyLootManager_local.h"

namespace
{
constexpr uint32_t kDefaultHatNumber = 1;
constexpr const char* kDefaultGun = "duvev_blaster";
constexpr const char* kDefaultRelic = "default_assault";
constexpr const char* kDefaultPalette = "duvev.default";

bool DefaultsIsDefaultItem(const KyInventoryItem& item)
{
    if (const KyHatItemData* hat = item.AsHat())
        return hat->hatId == kDefaultHatNumber;
    if (const KyGunItemData* gun = item.AsGun())
        return std::strcmp(gun->name.CStr(), kDefaultGun) == 0;
    // Boosts end here too, so a boost never counts as a default and can always be given up.
    return false;
}

void DefaultsMakeRoomWhenFull(KyInventory& inventory)
{
    // At most one item goes per call, even when the inventory is over its limit: with a capacity
    // of 50 and 52 items, a single one is removed.
    if (inventory.GetItemCount() >= KyInventory::GetMaxItemCapacity())
        KyGameUserProfileDefaultsCreator::MakeRoomForDefaultItem(inventory);
}

KyPerformanceRewardItem DefaultsUnlock(int32_t type, const char* id)
{
    KyPerformanceRewardItem unlock;
    unlock.type = type;
    unlock.id = id;
    unlock.idHash = KyHash::Compute(id);
    unlock.unlock = true;
    return unlock;
}

bool DefaultsHasUnlockOf(const KyGameUserProfile& profile, int32_t type, const char* id)
{
    // Type and id must both match, since the same id under another type is a different unlock. The
    // full text is compared, not idHash.
    for (const KyPerformanceRewardItem& unlock : profile.GetUnlocks())
        if (unlock.type == type && std::strcmp(unlock.id.CStr(), id) == 0)
            return true;
    return false;
}
}  // namespace

namespace KyGameUserProfileDefaultsCreator
{
void MakeRoomForDefaultItem(KyInventory& inventory)
{
    for (int32_t i = 0; i < inventory.GetAllItemCount(); ++i)
    {
        const KyInventoryItem* item = inventory.GetItemAt(i);
        if (item == nullptr)
            break;
        const int32_t kind = item->GetKind();
        // Other kinds, such as relics and palettes, are passed over. With hat 1, a boost and
        // another gun in that order, the boost is removed and the gun stays. If nothing qualifies,
        // the inventory is unchanged.
        if ((kind == KyInventoryItem::kHat || kind == KyInventoryItem::kGun || kind == KyInventoryItem::kBoost) &&
            !DefaultsIsDefaultItem(*item))
        {
            inventory.RemoveItemById(static_cast<uint32_t>(item->GetUniqueId()));
            // Leaving right after the removal means the loop never goes on with an index or item
            // pointer from before it.
            return;
        }
    }
}

void AddDefaultItemsIfNotPresent(KyGameUserProfile* profile)
{
    if (profile == nullptr)
        return;
    KyInventory& inventory = profile->GetInventory();
    // Any hat satisfies this test, so a profile holding only hat 7 is not given hat 1. Guns and
    // palettes follow the same rule.
    if (inventory.GetHatCount() == 0)
    {
        DefaultsMakeRoomWhenFull(inventory);
        KyInventoryItem hat;
        hat.InitHat(KyInventoryItem::kHat, kDefaultHatNumber);
        hat.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        inventory.AddHat(hat);
    }
    if (inventory.GetGunCount() == 0)
    {
        DefaultsMakeRoomWhenFull(inventory);
        KyInventoryItem gun;
        gun.InitGun(KyInventoryItem::kGun, kDefaultGun);
        gun.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        inventory.AddGun(gun);
    }
    const uint32_t relicId = KyHash::Compute(kDefaultRelic);
    // Unlike the other kinds, this looks for the one default relic, so owning different relics
    // does not prevent the addition.
    if (!inventory.HasRelic(relicId))
    {
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, relicId);
        relic.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        inventory.AddRelic(relic);
    }
    if (inventory.GetPaletteCount() == 0)
    {
        KyInventoryItem palette;
        palette.InitGun(KyInventoryItem::kPalette, kDefaultPalette);
        palette.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        inventory.AddPalette(palette);
    }
    AddDefaultUnlocksIfNotPresent(profile);
}

void AddDefaultUnlocksIfNotPresent(KyGameUserProfile* profile)
{
    if (profile == nullptr)
        return;
    if (!DefaultsHasUnlockOf(*profile, kPerformanceRewardGun, kDefaultGun))
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileDefaultsCreator::AddDefaultUnlocksIfNotPresent",
              "Adding unlock for default gun %s", kDefaultGun);
        profile->AddUnlock(DefaultsUnlock(kPerformanceRewardGun, kDefaultGun));
    }
    if (!DefaultsHasUnlockOf(*profile, kPerformanceRewardSlot, "relic"))
        profile->AddUnlock(DefaultsUnlock(kPerformanceRewardSlot, "relic"));
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    // Without design data or an armory library only the palette unlocks are skipped; the gun and
    // relic slot were handled above.
    if (armory == nullptr)
        return;
    KyArmoryLibrary::IdList ids;
    armory->GetPaletteIds(ids, KyStringFixed<64>("duvev"));
    for (const KyStringFixed<64>& id : ids)
    {
        if (!DefaultsHasUnlockOf(*profile, kPerformanceRewardPalette, id.CStr()))
            profile->AddUnlock(DefaultsUnlock(kPerformanceRewardPalette, id.CStr()));
    }
}
}  // namespace KyGameUserProfileDefaultsCreator
