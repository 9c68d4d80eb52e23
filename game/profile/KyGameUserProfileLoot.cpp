/*
 * Corrects the loot tiers of stored items from their modifiers and gathers what the current users
 * have unlocked or still lack into shared shop pools. The pool code walks all current profiles,
 * builds one combined result and only then writes it to each profile, marking as dirty those that
 * really changed. Hats, guns and palettes are merged without duplicates, while the heart allowance
 * is summed over the users. A freshly loaded profile passes through default items, tier correction
 * and the equipped-item check, in that order.
 */
#include "game/profile/KyGameUserProfileLoot.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/IKyGameFlow.h"
#include "game/profile/KyLootManager_local.h"
#include "game/profile/KyGameUserProfileDefaultsCreator.h"
#include "game/profile/KyInventoryUtils.h"

namespace
{
const char* const kProfileLootTierFunction = "KyGameUserProfileUtils::CalculateLootTier";

const KyArmoryLibrary* ProfileLootArmory()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}

// Visits the current users' profiles in index order.
template <class Fn>
void ProfileLootForEachCurrent(KyGameUserManagerBase* users, Fn fn)
{
    // A null manager counts as no users, so callers may pass it on unchecked. Indices without a
    // profile are skipped below.
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
        if (KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(users, i))
            fn(*profile);
}

// Keeps the order of first appearance. That matters because the pools are later compared element
// by element, where a different order counts as a change.
template <class Value>
void ProfileLootAppendOnce(std::vector<Value>& list, const Value& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

std::vector<uint32_t> ProfileLootPaletteHashesOfAll(KyGameUserProfile& profile)
{
    // A palette held in several inventories appears several times here; the list only serves
    // membership tests.
    std::vector<uint32_t> hashes;
    for (KyInventory* inventory :
         {&profile.GetInventory(), &profile.GetCollectedItemInventory(), &profile.GetPrevCollectedItemInventory(),
          &profile.GetSpecialItemInventory(), &profile.GetPrevSpecialItemInventory()})
        KyGameUserProfileUtils::CollectPaletteHashes(*inventory, hashes);
    return hashes;
}

// A palette is listed once at least one user lacks it. With armory palettes A, B and C, a first
// user holding A and B and a second holding B and C, the result is C, then A.
void ProfileLootMissingPalettes(KyGameUserManagerBase* users, const KyArmoryLibrary& armory,
                                std::vector<uint32_t>& out)
{
    ProfileLootForEachCurrent(users, [&](KyGameUserProfile& profile) {
        const std::vector<uint32_t> held = ProfileLootPaletteHashesOfAll(profile);
        for (uint32_t hash : armory.GetDuvevPaletteHashes())
            if (std::find(held.begin(), held.end(), hash) == held.end())
                ProfileLootAppendOnce(out, hash);
    });
}

void ProfileLootUnlockedHats(KyGameUserManagerBase* users, const KyArmoryLibrary& armory,
                             const std::function<void(uint32_t)>& take)
{
    ProfileLootForEachCurrent(users, [&](KyGameUserProfile& profile) {
        // Id 0 is never offered, and hats unlocked by default are left out. The same id reaches
        // take once per user who has it, so the receiver must cope with repeats.
        for (uint32_t id = 1; id < 512; ++id)
            if (profile.GetHatUnlocks().Test(id) && !armory.GetDefaultUnlockedHats().Test(id))
                take(id);
    });
}

bool ProfileLootReplace(std::vector<uint32_t>& target, const std::vector<uint32_t>& source)
{
    if (target == source)
        return false;
    target = source;
    return true;
}

bool ProfileLootApply(KyGameUserProfile::tShopUnlocks& target, const KyGameUserProfile::tShopUnlocks& source)
{
    bool changed = ProfileLootReplace(target.hats, source.hats);
    // The replace call stands left of the || on purpose. The other way round, a changed hat list
    // would short-circuit it and the guns would never be copied.
    changed = ProfileLootReplace(target.guns, source.guns) || changed;
    changed = ProfileLootReplace(target.palettes, source.palettes) || changed;
    if (target.maxShopHearts != source.maxShopHearts)
    {
        target.maxShopHearts = source.maxShopHearts;
        changed = true;
    }
    return changed;
}

KyGameUserManagerBase* ProfileLootGameUsers()
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    return game != nullptr ? game->GetGameUserManager() : nullptr;
}
}  // namespace

namespace KyGameUserProfileUtils
{
// The best modifier tier sets the direction and the limit of the move, but the item stops at the
// first tier on the way that fits one of its modifiers.
void CalculateLootTier(KyInventoryItem& item)
{
    const KyLootManager* loot = KyGameDesignData::FindLootManager();
    KyStatModifier* begin = nullptr;
    KyStatModifier* end = nullptr;
    KyInventoryUtils::GetModifierSlots(item, begin, end);
    if (loot == nullptr || begin == nullptr)
        return;
    const int32_t kind = item.GetKind();
    // Starts below every real tier, so an item with an empty slot range also ends up in the
    // negative branch below.
    int32_t best = INT32_MIN;
    bool anyValid = false;
    for (const KyStatModifier* slot = begin; slot != end; ++slot)
    {
        // A stat of 0xFFFFFFFF counts as no modifier. This only decides which message is logged
        // when no tier is found.
        anyValid = anyValid || slot->stat != 0xFFFFFFFFu;
        best = std::max(best, loot->GetModifierTierIndex(kind, *slot).tier);
    }
    const int32_t current = KyInventoryUtils::GetItemTierIndex(item);
    // No slot produced a usable tier, so the item keeps the one it has.
    if (best < 0)
    {
        if (!anyValid)
            KyLog(kLogStatus, g_logChannelDefault, kProfileLootTierFunction, "Leaving item with no modifiers at tier %d", current);
        else
            KyLog(kLogWarning, g_logChannelDefault, kProfileLootTierFunction, "Failed to calculate tier for item:");
        KyInventoryUtils::DebugPrintItem(item);
        return;
    }
    if (loot->GetTierId(best) == KyInventoryUtils::GetItemTierId(item))
        return;
    const int32_t start = loot->GetTierIndex(KyInventoryUtils::GetItemTierId(item));
    if (best == start)
        return;
    const int32_t step = best > start ? 1 : -1;
    int32_t target = best;
    // The walk starts at the stored tier itself. From 1 towards 4 it tests 1, 2, 3 and 4; a
    // modifier fitting tier 2 makes 2 the target, even though the best one reaches 4. If none
    // fits, the target stays 4. The end test sits inside the loop because the step may be 1 or -1.
    for (int32_t t = start;; t += step)
    {
        bool inBand = false;
        for (const KyStatModifier* slot = begin; slot != end && !inBand; ++slot)
            inBand = loot->IsModifierInTier(kind, *slot, t);
        if (inBand)
        {
            target = t;
            break;
        }
        if (t == best)
            break;
    }
    // One modifier that fits the stored tier is enough to leave the item alone.
    if (target == start)
        return;
    KyLog(kLogStatus, g_logChannelDefault, kProfileLootTierFunction, "Changing item tier index from %d to %d.", current, target);
    KyInventoryUtils::DebugPrintItem(item);
    KyInventoryUtils::SetLootTierId(item, loot->GetTierId(target));
}

void CalculateLootTiers(KyInventory& inventory)
{
    for (int32_t i = 0; i < inventory.GetHatCount(); ++i)
        CalculateLootTier(*inventory.GetHatItem(i));
    for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
        CalculateLootTier(*inventory.GetGunItem(i));
    for (int32_t i = 0; i < inventory.GetPaletteCount(); ++i)
        CalculateLootTier(*inventory.GetPaletteItem(i));
    for (int32_t i = 0; i < inventory.GetBoostCount(); ++i)
        CalculateLootTier(*inventory.GetBoostItem(i));
    for (int32_t i = 0; i < inventory.GetRelicCount(); ++i)
        CalculateLootTier(*inventory.GetRelicItem(i));
}

// Appends without clearing, so one list can gather several inventories. Names are hashed to be
// comparable with the armory's palette hashes.
void CollectPaletteHashes(KyInventory& inventory, std::vector<uint32_t>& out)
{
    out.reserve(out.size() + static_cast<size_t>(inventory.GetPaletteCount()));
    for (int32_t i = 0; i < inventory.GetPaletteCount(); ++i)
        out.push_back(KyHash::Compute(inventory.GetPaletteItem(i)->AsPalette()->name.CStr()));
}

// Without users or an armory the profiles keep their previous pools instead of getting empty ones.
void CollectShopUnlocksForCurrentUsers(KyGameUserManagerBase* users)
{
    const KyArmoryLibrary* armory = ProfileLootArmory();
    if (users == nullptr || armory == nullptr)
        return;
    KyGameUserProfile::tShopUnlocks pools;
    pools.hats.reserve(40);
    pools.guns.reserve(40);
    pools.palettes.reserve(40);
    ProfileLootUnlockedHats(users, *armory, [&](uint32_t id) { ProfileLootAppendOnce(pools.hats, id); });
    ProfileLootForEachCurrent(users, [&](KyGameUserProfile& profile) {
        // Profiles store gun unlocks as names, while the pool holds their hashes.
        for (const KyStringFixed<64>& gun : profile.GetGunUnlocks())
            ProfileLootAppendOnce(pools.guns, KyHash::Compute(gun.CStr()));
    });
    ProfileLootMissingPalettes(users, *armory, pools.palettes);
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyGlobalSettings* settings = design != nullptr ? design->GetGlobalSettings() : nullptr;
    ProfileLootForEachCurrent(users, [&](KyGameUserProfile& profile) {
        // Without global settings each user may hold one heart. A difficulty category above 2 has
        // no table entry to read and gets a cap of 0.
        int64_t cap = 1;
        if (settings != nullptr)
        {
            const uint32_t category = profile.GetDifficultyCategory();
            cap = category <= 2 ? settings->m_difficulty[category].m_heartCap : 0;
        }
        // Hearts count across the previous, the collected and the main inventory. With caps of 3
        // and 3 and holdings of 1 and 4, the users add 2 and 0, so the pool offers 2.
        const int64_t held = profile.GetPrevCollectedItemInventory().GetHeartPickupCount() +
                             profile.GetCollectedItemInventory().GetHeartPickupCount() +
                             profile.GetInventory().GetHeartPickupCount();
        // A user holding more hearts than the cap adds nothing, never a debt.
        if (cap > held)
            pools.maxShopHearts += static_cast<uint32_t>(cap - held);
    });
    // Writing waits until the pools are complete, so every current user gets the same set,
    // including what later users contributed.
    ProfileLootForEachCurrent(users, [&](KyGameUserProfile& profile) {
        if (ProfileLootApply(profile.m_shopUnlocks, pools))
            profile.SetDirty(true);
    });
}

void CollectShopUnlocksForCurrentUsers() { CollectShopUnlocksForCurrentUsers(ProfileLootGameUsers()); }

void CopyShopUnlocks(const KyGameUserProfile& source, KyGameUserProfile& target)
{
    if (ProfileLootApply(target.m_shopUnlocks, source.m_shopUnlocks))
        target.SetDirty(true);
}

void CollectUnlockedShopHats(KyGameUserManagerBase* users, KyBitArray<512>& out)
{
    // Cleared before the armory lookup, so the caller gets an empty set rather than old bits when
    // there is no armory. Setting a bit twice is harmless, so repeats need no filter.
    out.Clear();
    if (const KyArmoryLibrary* armory = ProfileLootArmory())
        ProfileLootUnlockedHats(users, *armory, [&](uint32_t id) { out.Set(id); });
}

// Unlike the shop pool, this returns the names themselves, each once, in the order the users are
// visited.
void CollectGunUnlockNames(KyGameUserManagerBase* users, std::vector<KyStringFixed<64>>& out)
{
    out.clear();
    out.reserve(40);
    ProfileLootForEachCurrent(users, [&](KyGameUserProfile& profile) {
        for (const KyStringFixed<64>& gun : profile.GetGunUnlocks())
            ProfileLootAppendOnce(out, gun);
    });
}

void CollectMissingDuvevPalettes(KyGameUserManagerBase* users, std::vector<uint32_t>& out)
{
    out.clear();
    out.reserve(40);
    if (const KyArmoryLibrary* armory = ProfileLootArmory())
        ProfileLootMissingPalettes(users, *armory, out);
}

void FinishLoadedProfile(KyGameUserProfile& profile)
{
    // Default items go in first so that the tier pass covers them too. The equipped-item check
    // comes last and therefore sees the complete inventory with corrected tiers.
    KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(&profile);
    for (KyInventory* inventory :
         {&profile.GetInventory(), &profile.GetCollectedItemInventory(), &profile.GetPrevCollectedItemInventory(),
          &profile.GetSpecialItemInventory(), &profile.GetPrevSpecialItemInventory()})
        CalculateLootTiers(*inventory);
    CheckEquippedItems(profile);
}
}  // namespace KyGameUserProfileUtils
