/*
 * Builds a playable profile for a joining local user without loading one.
 * SetUpTradeshowProfileForLocalUser drives the work: it lists the palettes nobody holds, marks the
 * user's profile ready and valid, has GenerateTradeshowProfile fill it, applies the control
 * preferences and finally swaps in a free palette. GenerateTradeshowProfile lays down the defaults
 * first and then adds guns through AddTradeshowGuns, followed by boosts and relics. New items take
 * their id from the inventory they are about to join.
 */
#include <algorithm>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileDefaultsCreator.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

// In trade-show mode a joining local player gets a ready-made profile: the
// alien guns, two boosts, two relics and a free alien palette.

namespace
{
constexpr const char* kTradeshowRelics[7] = {"skyranger",  "medic",   "speeddemon", "specialist",
                                             "deflector", "vampire", "dispatcher"};

}  // namespace

namespace KyGameUserProfileUtils
{
// Makes up to four passes, each of which unlocks one gun the profile does not have yet and tries
// to generate an item for it.
void AddTradeshowGuns(KyLootManager* loot, const KyLootDataManager* lootData, uint32_t minLevel, uint32_t maxLevel,
                      bool adjust, int32_t extra, KyGameUserProfile& profile)
{
    KyGameDesignData* design = KyProfileEconomy::Design();
    KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    if (loot == nullptr || lootData == nullptr || armory == nullptr)
        return;
    KyArmoryLibrary::IdList guns;
    armory->GetGunIds(guns, KyStringFixed<64>("duvev"));
    // Shuffling once up front makes the choice random, since each pass takes the first locked gun
    // in the list. Without the random manager the guns are taken in the order the armory gave
    // them.
    if (KyRandNonDetNumManager* random = KyRandNonDetNumManager::PeekInstance())
        KyGameUserProfileUtils::ShuffleNames(&guns, int32_t(guns.size()), *random);
    for (int32_t pass = 0; pass < 4; ++pass)
    {
        // The unlocks are read again in each pass, so the gun unlocked by the previous pass is
        // passed over and no gun is chosen twice.
        const auto& unlocked = profile.GetGunUnlocks();
        const auto gun = std::find_if(guns.begin(), guns.end(), [&](const KyStringFixed<64>& name) {
            return std::find(unlocked.begin(), unlocked.end(), name) == unlocked.end();
        });
        // Once every gun in the list is unlocked, the remaining passes end here as well without
        // adding anything.
        if (gun == guns.end())
            continue;
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileUtils::AddTradeshowGuns", "Adding unlock for gun %s",
              gun->CStr());
        // The unlock comes before the roll and stays even if GenerateGun then fails, so a profile
        // can gain an unlock without the matching item.
        KyGameUserProfileUtils::AddGunUnlock(profile, gun->CStr());
        loot->PushOverrideGunIds(KyLootManager::IdList{*gun});
        int32_t tiers[KyLootManager::kTierSlots];
        loot->ChooseStandardLootTierIndices(tiers, minLevel, maxLevel, adjust, extra);
        KyInventoryItem item;
        if (loot->GenerateGun(&profile, tiers, false, item))
        {
            item.SetFlag(KyInventoryItem::kFlagNew, true);
            item.SetUniqueId(static_cast<int32_t>(profile.GetInventory().NextItemId()));
            profile.GetInventory().AddGun(item);
        }
        // Pairs with the push above on both outcomes of GenerateGun. Skipping it after a failed
        // roll would leave this gun's override on the shared loot manager.
        loot->PopOverrideGunIds();
    }
}

void GenerateTradeshowProfile(KyGameUserProfile& profile)
{
    KyGameDesignData* design = KyProfileEconomy::Design();
    if (design == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::GenerateTradeshowProfile",
              "Failed to generate tradeshow profile");
        return;
    }
    KyLootManager* loot = design->GetLootManager();
    KyGameUserProfileDefaultsCreator::AddDefaultUnlocksIfNotPresent(&profile);
    KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(&profile);
    KyPerformanceScoreDataUtils::CheckAndAddMissingUnlocks(profile);
    // The level that belongs to a score of 0 serves as both minimum and maximum for the tier
    // rolls, and it is stored next to the zeroed lifetime score so that the two agree.
    const uint32_t level = KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(0.0);
    UnlockBoostSlot(profile, 0);
    profile.m_lifetimeScore = 0.0;
    profile.m_lifetimeScoreLevel = static_cast<int32_t>(level);
    profile.m_bestRunScore = 0.0;
    AddTradeshowGuns(loot, design->GetLootDataManager(), level, level, true, 0, profile);
    if (loot != nullptr)
    {
        int32_t tiers[KyLootManager::kTierSlots];
        // The tiers are rolled once and shared by both boosts, whereas AddTradeshowGuns rolls them
        // anew for each gun. A boost that fails to generate is skipped, so there may be fewer than
        // two.
        loot->ChooseStandardLootTierIndices(tiers, level, level, false, 0);
        for (int32_t i = 0; i < 2; ++i)
        {
            KyInventoryItem boost;
            if (!loot->GenerateBoost(&profile, tiers, false, boost))
                continue;
            boost.SetUniqueId(static_cast<int32_t>(profile.GetInventory().NextItemId()));
            boost.SetFlag(KyInventoryItem::kFlagNew, true);
            profile.GetInventory().AddBoost(boost);
        }
    }
    // Taking the first two entries of a permutation guarantees two different relics. An order
    // starting 4, 2 gives deflector and speeddemon; without the random manager the order stays 0,
    // 1 and gives skyranger and medic.
    uint32_t order[7] = {0, 1, 2, 3, 4, 5, 6};
    if (KyRandNonDetNumManager* random = KyRandNonDetNumManager::PeekInstance())
        random->Permutation(order, 7);
    for (int32_t i = 0; i < 2; ++i)
    {
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute(kTradeshowRelics[order[i]]));
        relic.SetFlag(KyInventoryItem::kFlagNew, true);
        relic.SetUniqueId(static_cast<int32_t>(profile.GetInventory().NextItemId()));
        profile.GetInventory().AddRelic(relic);
    }
    profile.SetDirty(true);
}

// Adds to the vector without clearing it. A palette counts as used as soon as one active user's
// inventory holds it, equipped or not; with a null user manager every palette counts as unused.
void ListUnusedDuvevPalettes(KyGameUserManagerBase* users, std::vector<KyStringFixed<64>>& out)
{
    KyGameDesignData* design = KyProfileEconomy::Design();
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    if (armory == nullptr)
        return;
    const KyArmoryLibrary::IdList& names = armory->GetAlienPaletteNames();
    out.reserve(out.size() + names.size());
    for (const KyStringFixed<64>& name : names)
    {
        bool used = false;
        for (int32_t slot = 0; users != nullptr && slot < KyGameUserManagerBase::kMaxUsers && !used; ++slot)
        {
            KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(users->GetActiveGameUser(slot));
            used = profile != nullptr && KyInventory::FindPaletteByName(name.CStr(), profile->GetInventory()) != nullptr;
        }
        if (!used)
            out.push_back(name);
    }
}

void SetUpTradeshowProfileForLocalUser(int32_t localUserKey)
{
    auto* users = dynamic_cast<KyGameUserManager*>(KyProfileEconomy::Users());
    if (users == nullptr)
        return;
    std::vector<KyStringFixed<64>> free;
    // Taken before the profile is generated, so the list reflects what the users held on entry and
    // not what the steps below add.
    ListUnusedDuvevPalettes(users, free);
    KyGameUser* user = users->GetLocalGameUser(localUserKey);
    if (user == nullptr)
        return;
    // Both marks are set before ProfileOf is asked, and they remain set if it returns null.
    user->SetProfileReady(true);
    if (user->m_profile != nullptr)
        user->m_profile->SetValid(true);
    KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user);
    if (profile == nullptr)
        return;
    GenerateTradeshowProfile(*profile);
    KyGamePreferencesManager* preferences = KyGameServices::Get().m_preferences;
    if (preferences != nullptr && user->GetPlatformUser() != nullptr)
        ApplyControlPreferences(user, preferences, user->GetPlatformUser()->GetSteamId());
    if (free.empty())
        return;
    KyInventory& inventory = profile->GetInventory();
    const KyInventoryItem* equipped = inventory.FindItem(profile->GetEquippedItems().GetPaletteId());
    const KyPaletteItemData* palette = equipped != nullptr ? equipped->AsPalette() : nullptr;
    // An equipped palette whose name is on the free list was held by nobody on entry, so it is
    // kept and no swap takes place.
    if (palette != nullptr && std::find(free.begin(), free.end(), palette->name) != free.end())
        return;
    size_t pick = 0;
    if (free.size() > 1)
        if (KyRandNumManager* random = KyRandNumManager::PeekInstance())
            pick = (random->Draw() & random->GetMask()) % free.size();
    KyInventoryItem item;
    item.InitGun(KyInventoryItem::kPalette, free[pick].CStr());
    item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
    inventory.RemovePaletteAt(0);
    // The new id is equipped only once the inventory has accepted the item, so the equipped id is
    // not pointed at a palette that was refused.
    if (inventory.AddPalette(item))
        profile->GetEquippedItems().SetPaletteId(item.GetUniqueId());
    profile->SetDirty(true);
}
}  // namespace KyGameUserProfileUtils
