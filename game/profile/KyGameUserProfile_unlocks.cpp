// The profile's unlock records, their summary, pending rewards and the
// filling of a brand-new profile.
#include <cstring>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyArmoryUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/profile/KyLootManager_local.h"
#include "game/profile/KyGameUserProfileDefaultsCreator.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

namespace
{
constexpr uint32_t kUnlockHatBits = 512;

KyArmoryLibrary* UnlocksArmory()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}

// The remembered palettes of the other profiles on this machine (all of
// them, or only the equipped ones); empty without the profile manager.
std::vector<KyStringFixed<64>> UnlocksRememberedPalettes(bool equippedOnly)
{
    std::vector<KyStringFixed<64>> names;
    IKyGameFlow* game = IKyGameFlow::Peek();
    if (const KyGameUserProfileManager* manager = game != nullptr ? game->GetProfileManager() : nullptr)
    {
        if (equippedOnly)
            manager->GetRememberedEquippedPaletteNames(names);
        else
            manager->GetRememberedPaletteNames(names);
    }
    return names;
}

// The id and the flag go onto the item before the add, because KyInventory's add methods read both
// at that moment: the id for the modifier index, the flag for the note that something new has
// arrived.
void UnlocksAddNewItem(KyInventory& inventory, KyInventoryItem& item, bool flagNew)
{
    item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
    item.SetFlag(KyInventoryItem::kFlagNew, flagNew);
    KyInventoryUtils::AddItemToInventory(item, inventory);
}

// An id that matches no item, such as the -1 of an empty equipment slot, changes nothing. The
// inventory's new-item counts don't follow the flag, so RecountNewItems has to run afterwards.
void UnlocksClearNewFlag(KyInventory& inventory, int32_t id)
{
    if (KyInventoryItem* item = inventory.FindItem(id))
        item->SetFlag(KyInventoryItem::kFlagNew, false);
}
}  // namespace

void KyGameUserProfile::AddUnlock(const KyPerformanceRewardItem& unlock)
{
    m_unlocks.push_back(unlock);
    // The hash is filled in on the stored copy, since the caller's record is const. 0xFFFFFFFF is
    // taken as a hash not computed yet. RebuildUnlockSummary tells boost and relic slots apart by
    // this hash, so it has to be set before the rebuild.
    if (unlock.idHash == 0xFFFFFFFFu)
        m_unlocks.back().idHash = KyHash::Compute(unlock.id.CStr());
    if (unlock.unlock && unlock.type == kPerformanceRewardGun)
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfile::AddUnlock", "Adding gun unlock for %s",
              unlock.id.CStr());
    RebuildUnlockSummary();
}

// Rebuilds the summary once after the whole batch, where a loop over AddUnlock would walk all held
// records again for each new one. An empty batch still rebuilds.
void KyGameUserProfile::AddUnlocks(const std::vector<KyPerformanceRewardItem>& unlocks)
{
    m_unlocks.reserve(m_unlocks.size() + unlocks.size());
    for (const KyPerformanceRewardItem& unlock : unlocks)
    {
        if (unlock.type == kPerformanceRewardGun)
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfile::AddUnlocks", "Adding gun unlock for %s",
                  unlock.id.CStr());
        m_unlocks.push_back(unlock);
    }
    RebuildUnlockSummary();
}

bool KyGameUserProfile::HasUnlock(const KyPerformanceRewardItem& unlock) const
{
    if (!unlock.unlock)
        return false;
    for (const KyPerformanceRewardItem& held : m_unlocks)
        if (held.unlock && KyPerformanceRewardItem::IsSameItem(held, unlock))
            return true;
    return false;
}

// Builds the summary from nothing out of m_unlocks, so it can run any number of times without
// counting a slot twice. Records of a type the switch doesn't handle stay in m_unlocks and leave
// no trace here.
void KyGameUserProfile::RebuildUnlockSummary()
{
    m_unlockSummary = tUnlockSummary();
    m_unlockSummary.gunUnlocks.reserve(m_unlocks.size());
    const KyArmoryLibrary* armory = UnlocksArmory();
    // The default hats replace the whole hat set, so this has to come before the loop adds the
    // earned ones.
    if (armory != nullptr)
        m_unlockSummary.hatUnlocks = armory->GetDefaultUnlockedHats();
    const uint32_t boostHash = KyHash::Compute("boost");
    const uint32_t relicHash = KyHash::Compute("relic");
    int32_t boostSlots = 0;
    for (const KyPerformanceRewardItem& unlock : m_unlocks)
    {
        switch (unlock.type)
        {
        case kPerformanceRewardSlot:
            if (unlock.idHash == boostHash)
            {
                // Boost slot records are not told apart, only their order counts: the first opens
                // slot 0, the second slot 1, and a third is counted but opens nothing.
                if (boostSlots < 2)
                    m_unlockSummary.boostSlotOpen[boostSlots] = 1;
                ++boostSlots;
            }
            else if (unlock.idHash == relicHash)
                m_unlockSummary.relicSlotOpen = 1;
            break;
        case kPerformanceRewardGun:
            m_unlockSummary.gunUnlocks.push_back(unlock.id);
            // One gun with a status effect settles the flag, so later guns skip the lookup. While
            // the armory is loading no gun is looked up, and the flag stays 0 until a rebuild
            // after loading.
            if (armory != nullptr && armory->IsLoading() == 0 && m_unlockSummary.statusEffectGunFlag == 0)
            {
                KyGunData gun;
                if (armory->GetGunData(unlock.id, gun) && KyArmoryUtils::HasMenuDisplayStatusEffect(gun))
                    m_unlockSummary.statusEffectGunFlag = 1;
            }
            break;
        case kPerformanceRewardHat:
            // Hat numbers from 0 to 511 are recorded; 512 and above are passed over.
            if (unlock.numberId < kUnlockHatBits)
                m_unlockSummary.hatUnlocks.Set(unlock.numberId);
            break;
        case kPerformanceRewardPalette:
            m_unlockSummary.paletteUnlocks.push_back(unlock.id);
            break;
        default:
            break;
        }
    }
}

// Slots other than 0 and 1 count as locked, which also keeps the array index in range.
bool KyGameUserProfile::IsBoostSlotLocked(int32_t slot) const
{
    return slot == 0 || slot == 1 ? m_unlockSummary.boostSlotOpen[slot] == 0 : true;
}

void KyGameUserProfile::AddReward(const KyPerformanceRewardItem& reward, bool currentRun, int32_t performanceLevel,
                                  uint32_t tierId, uint32_t rewardSet)
{
    tRewardRecord record;
    record.reward = reward;
    record.currentRun = currentRun ? 1 : 0;
    record.performanceLevel = performanceLevel;
    record.tierId = tierId;
    record.rewardSet = rewardSet;
    m_rewards.push_back(record);
}

// Adds to the names already in the list instead of replacing them, and leaves out any that is
// listed. Items that aren't palettes are passed over.
void KyGameUserProfile::CollectPaletteNames(const std::vector<KyInventoryItem>& items,
                                            std::vector<KyStringFixed<64>>& names)
{
    for (const KyInventoryItem& item : items)
    {
        const KyPaletteItemData* palette = item.AsPalette();
        if (palette == nullptr)
            continue;
        bool listed = false;
        for (const KyStringFixed<64>& name : names)
            listed = listed || name == palette->name;
        if (!listed)
            names.push_back(palette->name);
    }
}

// Fills the list up to count in at most three passes, each with looser rules: avoid all remembered
// palettes, then only the equipped ones, then nothing. Items already in the list count towards the
// total. True means at least one palette is there, not that count was reached.
bool KyGameUserProfile::GenerateStartingPalettes(int32_t count, std::vector<KyInventoryItem>& out)
{
    KyLootManager* loot = KyGameDesignData::FindLootManager();
    if (loot == nullptr)
        return false;
    const auto attempt = [&](std::vector<KyStringFixed<64>>& avoid, bool excluding) {
        // The number of tries is fixed when the pass starts and a failed one is used up, so a pass
        // always ends. With count 4 and two failures in the first pass, the second pass gets two
        // tries.
        for (int32_t missing = count - static_cast<int32_t>(out.size()); missing > 0; --missing)
        {
            KyInventoryItem palette;
            const bool made = excluding ? loot->GeneratePaletteExcluding(this, true, avoid, palette)
                                        : loot->GeneratePalette(this, true, palette);
            if (!made || palette.AsPalette() == nullptr)
                continue;
            out.push_back(palette);
            // Keeps the following tries of an excluding pass from making the same palette again.
            avoid.push_back(palette.AsPalette()->name);
        }
    };
    std::vector<KyStringFixed<64>> avoid = UnlocksRememberedPalettes(false);
    attempt(avoid, true);
    if (static_cast<int32_t>(out.size()) < count)
    {
        if (IKyGameFlow::Peek() != nullptr && IKyGameFlow::Peek()->GetProfileManager() != nullptr)
            avoid = UnlocksRememberedPalettes(true);
        // The list may just have been replaced, so the palettes made so far have to be put back,
        // or the second pass could make them again.
        CollectPaletteNames(out, avoid);
        attempt(avoid, true);
    }
    if (static_cast<int32_t>(out.size()) < count)
        attempt(avoid, false);
    return !out.empty();
}

void KyGameUserProfile::InitializeNewProfile(KyGameUserProfile* profile, uint8_t mothershipCoinsEnabled)
{
    KyLootManager* loot = KyGameDesignData::FindLootManager();
    // Checked before Reset, so a call that can't finish leaves the profile as it was.
    if (loot == nullptr || profile == nullptr || profile->m_preferences == nullptr)
        return;
    KyInventory& inventory = profile->GetInventory();
    profile->Reset();
    profile->SetMothershipCoinsEnabled(mothershipCoinsEnabled != 0);
    uint32_t level = 0;
    if (KyBuildMode::IsChosen() && KyBuildMode::Get() == 2)
    {
        profile->m_lifetimeScore = 0.0;
        profile->m_levelScore = 0.0;
        level = KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(0.0);
        profile->m_lifetimeScoreLevel = static_cast<int32_t>(level);
        profile->m_levelScoreLevel = static_cast<int32_t>(level);
    }
    std::vector<uint32_t> excluded;
    KyLootUtils::GetNewProfileExcludedStats(excluded);

    int32_t tiers[KyLootManager::kTierSlots];
    loot->ChooseStandardLootTierIndices(tiers, level, level, true, 0);
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    int32_t tierUsed = 0;
    KyStatModifier modifier;
    // When no modifier can be made, the hat is still added, just without one from here.
    if (loot->GenerateModifierOfTier(tiers[0], KyInventoryItem::kHat, false, excluded, modifier, tierUsed))
    {
        hat.AsHat()->modifiers[0] = modifier;
        hat.AsHat()->lootTier = loot->GetTierId(tierUsed);
    }
    UnlocksAddNewItem(inventory, hat, false);

    loot->ChooseStandardLootTierIndices(tiers, level, level, true, 0);
    KyInventoryItem second;
    if (loot->GenerateItem(profile, KyInventoryItem::kHat, tiers, true, second) &&
        second.GetKind() != KyInventoryItem::kNone)
        UnlocksAddNewItem(inventory, second, true);

    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "duvev_blaster");
    gun.AsGun()->lootTier = loot->GetTierId(0);
    UnlocksAddNewItem(inventory, gun, false);

    std::vector<KyInventoryItem> palettes;
    if (profile->GenerateStartingPalettes(KyBuildMode::Get() == 1 ? 4 : 2, palettes))
        for (KyInventoryItem& palette : palettes)
            UnlocksAddNewItem(inventory, palette, true);

    loot->ChooseStandardLootTierIndices(tiers, level, level, true, 0);
    KyInventoryItem boost;
    if (loot->GenerateItem(profile, KyInventoryItem::kBoost, tiers, true, boost) &&
        boost.GetKind() != KyInventoryItem::kNone)
        UnlocksAddNewItem(inventory, boost, true);

    KyPerformanceRewardItem relicSlot;
    relicSlot.type = kPerformanceRewardSlot;
    relicSlot.id = "relic";
    relicSlot.idHash = KyHash::Compute("relic");
    relicSlot.unlock = true;
    // Goes through AddUnlock so that the summary is rebuilt and relicSlotOpen becomes 1.
    profile->AddUnlock(relicSlot);

    KyGameUserProfileUtils::ResetHeartsForMission(*profile);
    KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(profile);
    KyGameUserProfileUtils::CheckEquippedItems(*profile);
    // The equipment ids are read once CheckEquippedItems is done, so that equipped items don't
    // stand out as new.
    UnlocksClearNewFlag(inventory, profile->GetEquippedItems().GetGunId());
    UnlocksClearNewFlag(inventory, profile->GetEquippedItems().GetHatId());
    UnlocksClearNewFlag(inventory, profile->GetEquippedItems().GetPaletteId());
    KyGameUserProfileUtils::RecordGuideBoosts(*profile);
    // Comes after the flag changes above, because the counts are taken from the flags.
    inventory.RecountNewItems();
    if (!profile->m_uuid.IsValid())
        profile->m_uuid.Create();
    // Listeners are told at the very end, when items, unlocks and uuid are in place.
    if (EventList* ready = GetReadyEvents())
        ready->Invoke(profile);
}
