/*
 * Wipes and rebuilds a profile after a permanent death, and turns mothership coins into rewards
 * and licence offers. A pending reset is bit 0x100 of m_miscFlags; it runs before any leave-level
 * outcome, rebuilds the guns from the unlock list and then re-equips by gun name, because the old
 * item ids are gone. Coins are counted one at a time in mothershipCoinProgress, and a count that
 * hits a custom entry or a multiple of the interval grants a reward and sends a message to
 * subscribers. The licence offers are drawn from the host's node map seed, so the same seed and
 * the same inputs give the same lists.
 */
#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/profile/KyGameUserProfileDefaultsCreator.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

// The permanent-death reset and the mothership coin rewards and licences.

namespace
{
using namespace KyProfileEconomy;

// False for a null item, an item that is not a gun or a null name, so callers can pass lookup
// results unchecked. The comparison is case-sensitive.
bool PermadeathSameName(const KyInventoryItem* item, const char* name)
{
    const KyGunItemData* gun = item != nullptr ? item->AsGun() : nullptr;
    return gun != nullptr && name != nullptr && std::strcmp(gun->name.CStr(), name) == 0;
}

// Returns a copy rather than a pointer into the item, so the name outlives the clearing of the
// inventory it came from.
KyStringFixed<64> PermadeathGunName(const KyInventoryItem* item)
{
    const KyGunItemData* gun = item != nullptr ? item->AsGun() : nullptr;
    return gun != nullptr ? gun->name : KyStringFixed<64>();
}

// The item must be a gun, because AsGun is dereferenced without a test; the callers check this or
// take the item from the gun list. Clearing first keeps the list at one gun.
void PermadeathTakeSpecialist(KyGameUserProfile& profile, KyInventoryItem& gun)
{
    profile.GetSpecialistAlternateGuns().Clear();
    profile.GetSpecialistAlternateGuns().Append(gun);
    gun.AsGun()->specialistAlternate = 1;
}

// The item may be null: a slot reward has none, and a gun unlock is announced even when no gun
// item was stored. Without an entity manager nothing is sent.
void CoinInformRewardGiven(int32_t userIndex, int32_t type, KyInventoryItem* item)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(KyHash::Compute("InformMothershipCoinRewardGiven"));
    message.SetArgument(KyGameUserProfileUtils::tMothershipCoinRewardInfo{userIndex, type, item});
    manager->SendMsgToSubscribers(message);
}

// Adds the item with a new id and its new flag to "inventory"; the stored copy.
KyInventoryItem* CoinAddNewItem(KyGameUserProfile& profile, KyInventoryItem item)
{
    KyInventory& inventory = profile.GetInventory();
    item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
    item.SetFlag(KyInventoryItem::kFlagNew, true);
    if (!KyInventoryUtils::AddItemToInventory(item, inventory))
        return nullptr;
    // The parameter is a local copy that dies on return, so the stored item is looked up by its
    // new id and that pointer is handed out.
    return inventory.FindItem(item.GetUniqueId());
}

// The order holds indices into the purchase items, not ids. remove_if keeps the sequence of the
// remaining entries, so the shuffle survives the removal.
void LicenceRemoveId(std::vector<uint32_t>& order, const KyMothershipCoinSettings& settings, uint32_t id)
{
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&](uint32_t index) { return settings.GetPurchaseItem(index)->id == id; }),
                order.end());
}
}  // namespace

namespace KyGameUserProfileUtils
{
void ApplyPendingPermadeathResets()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        if ((profile.m_miscFlags & 0x100u) == 0)
            return;
        ResetProfileAfterPermadeath(profile);
        // Without clearing the bit, the next call would wipe the inventory again, including what
        // was collected since.
        profile.m_miscFlags &= ~0x100u;
        profile.SetDirty(true);
    });
}

// Works on one profile. The reset comes first, so the leave-level outcome is applied to the
// rebuilt inventory and equipment.
void ApplyPendingPostRunSteps(KyGameUserProfile& profile)
{
    if ((profile.m_miscFlags & 0x100u) != 0)
    {
        ResetProfileAfterPermadeath(profile);
        profile.m_miscFlags &= ~0x100u;
    }
    // Either of the bits 0x8000 and 0x4000 triggers the outcome, and the last argument tells them
    // apart: 0x8000 alone passes false, while 0x4000 or 0xC000 passes true.
    if ((profile.m_miscFlags & 0xC000u) != 0)
        ApplyLeaveLevelOutcome(profile, false, true, HasEquippedNoLivesRelic(profile), false,
                               (profile.m_miscFlags & 0x4000u) != 0);
}

// The order of steps matters: losses are counted before the mission inventories are emptied, gun
// names are read before the guns are cleared, and the level-start values are copied once equipment
// and currency are final. Hats, guns and boosts are cleared here; relics and palettes are not.
void ResetProfileAfterPermadeath(KyGameUserProfile& profile)
{
    KyInventory& inventory = profile.GetInventory();
    KyInventory& prev = profile.GetPrevCollectedItemInventory();
    KyInventory& collected = profile.GetCollectedItemInventory();
    KyInventory& prevSpecial = profile.GetPrevSpecialItemInventory();
    KyInventory& special = profile.GetSpecialItemInventory();
    // Must be read before the inventories are cleared below. With 3 pickups in prev and 2 in
    // collected, lootLost grows by 5 in both the current mission's and the run's statistics.
    const uint32_t standard = static_cast<uint32_t>(prev.GetPickupItemCount() + collected.GetPickupItemCount());
    const uint32_t specials = static_cast<uint32_t>(prevSpecial.GetTotalItemCount() + special.GetTotalItemCount());
    for (KyMissionStats* stats : {&profile.m_currentMissionStats, &profile.m_runMissionStats})
    {
        stats->lootLost += standard;
        stats->specialLootLost += specials;
    }
    for (KyInventory* mission : {&prev, &collected, &prevSpecial, &special})
    {
        mission->Clear();
        mission->ClearMothershipCoins();
    }
    // The rebuilt guns get new ids, so the name is the only link between the gun held before the
    // reset and its replacement.
    const KyStringFixed<64> gunName = PermadeathGunName(inventory.FindGun(profile.GetEquippedItems().GetGunId()));
    const KyInventoryItem specialistItem = profile.GetSpecialistAlternateGuns().GetFirst();
    const KyStringFixed<64> specialistName = PermadeathGunName(&specialistItem);
    KyEquippedItems& equipped = profile.GetEquippedItems();
    // The value -1 stands for nothing equipped. The old ids would otherwise point at items that
    // are cleared just below.
    equipped.SetGunId(-1);
    equipped.SetHatId(-1);
    equipped.SetBoostId(0, -1);
    equipped.SetBoostId(1, -1);
    profile.ClearAwardedItemIds();
    inventory.ClearHats();
    inventory.ClearGuns();
    inventory.ClearBoosts();
    // Any hat added here stays and is equipped next. Any gun added here is cleared again before
    // the unlocked guns are rebuilt.
    KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(&profile);
    if (inventory.GetHatCount() > 0)
        equipped.SetHatId(inventory.GetHatItem(0)->GetUniqueId());
    const KyGlobalSettings* settings = Settings();
    // The new score is a share of the lifetime score, which is itself left unchanged. Without
    // settings the share is one half, so a lifetime score of 10000 restarts the level score at
    // 5000.
    const double multiplier = settings != nullptr ? settings->m_permadeathPerformanceScoreMultiplier : 0.5;
    const double newScore = multiplier * profile.m_lifetimeScore;
    const uint32_t newLevel = KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(newScore);
    KyGameDesignData* design = Design();
    KyLootManager* loot = design != nullptr ? design->GetLootManager() : nullptr;
    // The first tier is the fallback without a loot manager. Otherwise one tier is chosen for the
    // reduced level, and the guns rebuilt below share it.
    uint32_t tierId = KyLootUtils::GetFirstTierId();
    if (loot != nullptr)
    {
        int32_t tiers[KyLootManager::kTierSlots];
        loot->ChooseStandardLootTierIndices(tiers, newLevel, newLevel, false, 0);
        tierId = loot->GetTierId(tiers[0]);
    }
    // Drops the default gun so that the list is built from the unlocks alone and a default gun
    // that is also unlocked does not appear twice.
    inventory.ClearGuns();
    // Walks a copy of the unlock list, so the loop does not depend on the profile's own vector
    // staying unchanged.
    for (const KyStringFixed<64>& name : std::vector<KyStringFixed<64>>(profile.GetGunUnlocks()))
    {
        KyInventoryItem gun;
        gun.InitGun(KyInventoryItem::kGun, name.CStr());
        gun.AsGun()->lootTier = tierId;
        gun.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        inventory.AddGun(gun);
    }
    // A profile without unlocked guns keeps the default gun rather than none.
    if (inventory.GetGunCount() == 0)
        KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(&profile);
    EquipPostPermadeathGuns(profile, gunName.CStr(), specialistName.CStr());
    profile.m_currency = 0;
    // The best run score has to take the old level score before that is overwritten. With a level
    // score of 800 and a best of 500, the best becomes 800.
    if (profile.m_levelScore > profile.m_bestRunScore)
        profile.m_bestRunScore = profile.m_levelScore;
    profile.m_levelScore = newScore;
    profile.m_levelScoreLevel = static_cast<int32_t>(newLevel);
    profile.GetLevelStartEquippedItems() = equipped;
    profile.m_levelStartCurrency = profile.m_currency;
    int32_t cap = 0;
    int32_t initial = 0;
    // Only a negative heart delta counts, and the cap stops at 0. With cap 4, initial 3 and delta
    // -3, the cap is 1 and the level starts with 1 heart; with delta -6 it starts with 0. If no
    // difficulty hearts are found, the stored hearts stay as they were.
    if (GetDifficultyHearts(profile, cap, initial))
    {
        const int32_t delta = GetEquippedHeartCapDelta(profile);
        if (delta < 0)
            cap = std::max(cap + delta, 0);
        profile.m_levelStartHearts[0] = static_cast<uint32_t>(std::min(initial, cap));
        profile.m_levelStartHearts[1] = 0;
        profile.m_levelStartHearts[2] = 0;
    }
}

// Prefers the gun with the given name, then a gun that is already validly equipped, then the first
// in the inventory. The result is true even when no specialist gun is found; that case is only
// logged.
bool EquipPostPermadeathGuns(KyGameUserProfile& profile, const char* gunName, const char* specialistName)
{
    KyInventory& inventory = profile.GetInventory();
    KyEquippedItems& equipped = profile.GetEquippedItems();
    if (gunName != nullptr && gunName[0] != '\0')
        for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
            if (PermadeathSameName(inventory.GetGunItem(i), gunName))
            {
                equipped.SetGunId(inventory.GetGunItem(i)->GetUniqueId());
                break;
            }
    // Covers both an unset id and an id whose gun is no longer in the inventory. With no guns at
    // all the id is left as it is.
    if ((equipped.GetGunId() == -1 || inventory.FindGun(equipped.GetGunId()) == nullptr) && inventory.GetGunCount() > 0)
        equipped.SetGunId(inventory.GetGunItem(0)->GetUniqueId());
    // Cleared whatever the relic is, so a profile without the specialist relic does not keep an
    // alternate gun from before.
    profile.GetSpecialistAlternateGuns().Clear();
    const KyInventoryItem* relic = inventory.FindRelic(equipped.GetRelicId());
    if (relic != nullptr && relic->AsRelic()->relicId == KyHash::Compute("specialist") &&
        !EquipSpecialistGun(profile, -1, specialistName))
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileUtils::EquipPostPermadeathGuns",
              "Failed to find a specialist gun to equip");
    return true;
}

// Tries the item id, then the name, then the first gun in the inventory, and in each step refuses
// the equipped gun. With gun 7 equipped and guns 7 and 9 owned, a name that matches only gun 7 is
// passed over and gun 9 is taken. False means there is no second gun, and the alternate list is
// then empty.
bool EquipSpecialistGun(KyGameUserProfile& profile, int32_t itemId, const char* gunName)
{
    KyInventory& inventory = profile.GetInventory();
    const KyInventoryItem* equippedGun = inventory.FindGun(profile.GetEquippedItems().GetGunId());
    // With no equipped gun found this is -1, so no gun with a real id is excluded.
    const int32_t equippedId = equippedGun != nullptr ? equippedGun->GetUniqueId() : -1;
    profile.GetSpecialistAlternateGuns().Clear();
    if (itemId != -1)
    {
        KyInventoryItem* item = inventory.FindItem(itemId);
        // FindItem can return other kinds of item, so the gun test is needed before
        // PermadeathTakeSpecialist.
        if (item != nullptr && item->AsGun() != nullptr && item->GetUniqueId() != equippedId)
        {
            PermadeathTakeSpecialist(profile, *item);
            return true;
        }
    }
    if (gunName != nullptr && gunName[0] != '\0')
        for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
        {
            KyInventoryItem* gun = inventory.GetGunItem(i);
            if (gun->GetUniqueId() != equippedId && PermadeathSameName(gun, gunName))
            {
                PermadeathTakeSpecialist(profile, *gun);
                return true;
            }
        }
    for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
    {
        KyInventoryItem* gun = inventory.GetGunItem(i);
        if (gun->GetUniqueId() != equippedId)
        {
            PermadeathTakeSpecialist(profile, *gun);
            return true;
        }
    }
    return false;
}

// The held list only supplies the id; the returned gun is the inventory's own, or null once it has
// left the inventory.
const KyInventoryItem* FindSpecialistGun(KyGameUserProfile& profile)
{
    const KyInventoryItem* held = profile.GetSpecialistAlternateGuns().GetAt(0);
    return profile.GetInventory().FindGun(held != nullptr ? held->GetUniqueId() : -1);
}

const KyInventoryItem* FindSpecialistGunForUser(KyGameUserManagerBase* users, int32_t userIndex)
{
    KyGameUserProfile* profile = users != nullptr ? ProfileOf(users->GetActiveGameUser(userIndex)) : nullptr;
    return profile != nullptr ? FindSpecialistGun(*profile) : nullptr;
}

// Slots open in order: asking for slot 1 while slot 0 is locked gives false. A negative slot or
// one that is already open also gives false and changes nothing.
bool UnlockBoostSlot(KyGameUserProfile& profile, int32_t slot)
{
    // Slots past the two the profile keeps count as locked: a request for one
    // opens nothing new but is granted once every lower slot is open.
    if (slot < 0 || !profile.IsBoostSlotLocked(slot))
        return false;
    for (int32_t lower = 0; lower < slot; ++lower)
        if (profile.IsBoostSlotLocked(lower))
            return false;
    // The unlock record carries no slot number. The check of the lower slots is what ensures that
    // the requested slot is the lowest locked one.
    KyPerformanceRewardItem unlock;
    unlock.type = kPerformanceRewardSlot;
    unlock.id = "boost";
    unlock.idHash = KyHash::Compute("boost");
    unlock.unlock = true;
    profile.AddUnlock(unlock);
    profile.SetDirty(true);
    return true;
}

// Grants the first candidate gun not yet unlocked, or a random item when none is left. For a gun
// the unlock is the reward, so the result is true even if no gun item could be made or stored.
bool ApplyMothershipCoinDefaultReward(int32_t userIndex, KyGameUserProfile& profile)
{
    const KyStringFixed<64> uuidText = profile.m_uuid.ToString();
    NameList candidates;
    if (ListMothershipCoinGunCandidates(uuidText.CStr(), candidates))
    {
        // The candidate order depends on the profile's uuid, and GetNextMothershipCoinReward picks
        // from the same list in the same way, so the gun it shows is the one granted here while
        // the unlocks stay the same.
        const KyStringFixed<64> gun = FindFirstNameNotInList(candidates, profile.GetGunUnlocks(), KyStringFixed<64>());
        if (gun.Length() > 0)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileUtils::ApplyMothershipCoinDefaultReward",
                  "Adding unlock for gun %s (mothership coin reward)", gun.CStr());
            KyPerformanceRewardItem unlock;
            unlock.type = kPerformanceRewardGun;
            unlock.id = gun;
            unlock.idHash = KyHash::Compute(gun.CStr());
            unlock.unlock = true;
            unlock.instance = true;
            profile.AddUnlock(unlock);
            KyInventoryItem item;
            KyInventoryItem* stored = nullptr;
            if (KyLootUtils::MakeGunItemForPerformanceLevel(gun.CStr(), static_cast<uint32_t>(profile.m_levelScoreLevel),
                                                            item))
                stored = CoinAddNewItem(profile, item);
            CoinInformRewardGiven(userIndex, 0, stored);
            return true;
        }
    }
    // The progress has already been raised to the coin being rewarded. That is the same offset
    // GetNextMothershipCoinReward uses for its next multiple, so both derive the same seed.
    const uint32_t seed = GetUuidSeedPlus(uuidText.CStr(),
                                          static_cast<uint32_t>(profile.m_lifetimeStats.mothershipCoinProgress));
    std::vector<KyInventoryItem> items;
    KyLootUtils::GenerateRandomItemsForProfile(&profile, seed, 1, items);
    if (items.empty())
        return false;
    // A reward whose item cannot be stored is not announced.
    KyInventoryItem* stored = CoinAddNewItem(profile, items.front());
    if (stored == nullptr)
        return false;
    RecordGuideBoostsOfItem(*stored, profile);
    CoinInformRewardGiven(userIndex, 0, stored);
    return true;
}

// Steps through the coins singly so that no threshold is jumped over. With progress 9, count 3 and
// interval 5, the steps are 10, 11 and 12, and coin 10 earns the regular reward. A failed reward
// makes the result false but does not stop the counting.
bool ApplyMothershipCoinCustomReward(const KyMothershipCoinSettings* settings, uint64_t count, int32_t userIndex,
                                     KyGameUserProfile& profile)
{
    if (settings == nullptr)
        return false;
    if (count == 0)
        return true;
    bool result = true;
    for (uint64_t c = 0; c < count; ++c)
    {
        uint64_t& progress = profile.m_lifetimeStats.mothershipCoinProgress;
        // Stops at the largest value instead of wrapping the progress to 0, which would make the
        // rewards start over.
        if (progress == ~uint64_t(0))
            break;
        const uint64_t n = ++progress;
        bool matched = false;
        for (const KyMothershipCoinCustomReward& reward : settings->m_customRewards)
        {
            // Entries with count 0 or type -1 are ignored. Once the progress passes 4294967295 no
            // custom entry matches any more, only the interval.
            if (reward.count == 0 || reward.type == -1 || reward.count != n || (n >> 32) != 0)
                continue;
            // Set before the type is looked at, so an unsupported entry also suppresses the
            // regular reward for this coin. Several entries with the same count are each applied.
            matched = true;
            if (reward.type == KyMothershipCoinCustomReward::kSecondBoostSlot)
            {
                // Slot 0 goes first because UnlockBoostSlot refuses slot 1 while slot 0 is locked.
                // A slot that is already open is simply refused, and the message is sent either
                // way.
                UnlockBoostSlot(profile, 0);
                UnlockBoostSlot(profile, 1);
                CoinInformRewardGiven(userIndex, 2, nullptr);
            }
            else
            {
                KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::ApplyMothershipCoinCustomReward",
                      "Unsupported custom reward type");
                result = false;
            }
        }
        // A zero interval turns regular rewards off and must be tested before the modulo. With
        // interval 5, coin 10 gives the regular reward only if no custom entry claimed it.
        if (!matched && settings->m_rewardInterval != 0 && n % settings->m_rewardInterval == 0 &&
            !ApplyMothershipCoinDefaultReward(userIndex, profile))
            result = false;
    }
    // Needed even when a reward failed, because the progress has moved.
    profile.SetDirty(true);
    return result;
}

bool ApplyMothershipCoinCustomRewardForCurrentUsers(const KyMothershipCoinSettings* settings, uint64_t count)
{
    if (Users() == nullptr)
        return false;
    bool result = true;
    ForEachCurrentUser([&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
        // The call stands to the left of the && so that it still runs for the remaining users
        // after one has failed.
        result = ApplyMothershipCoinCustomReward(settings, count, index, profile) && result;
    });
    return result;
}

// Shuffles the purchase items by seed, removes or promotes some according to the mission's outcome
// and the users' slots, and offers the first four. Fewer are offered when fewer remain.
bool CollectMothershipLicenseV2ItemsCurrentUsers(uint32_t seed, bool missionCompleted,
                                                 const KyMothershipCoinSettings& settings,
                                                 const KyGameUserProfile& hostProfile, tLockboxLevelData& out)
{
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);
    const int32_t count = static_cast<int32_t>(settings.GetPurchaseItemCount());
    std::vector<uint32_t> order(static_cast<size_t>(count));
    generator.Permutation(order.data(), count);
    if (!missionCompleted)
        LicenceRemoveId(order, settings, KyHash::Compute("plusdamageminushealth"));
    const uint32_t plusHealth = KyHash::Compute("plushealth");
    // After a success the health item is not offered. After a failure with a streak of 2 or more
    // it moves to the front, so A, plushealth, B becomes plushealth, A, B; with a streak of 1 it
    // keeps its shuffled place.
    if (missionCompleted)
        LicenceRemoveId(order, settings, plusHealth);
    else if (hostProfile.m_runMissionStats.failStreak > 1)
        std::stable_partition(order.begin(), order.end(),
                              [&](uint32_t index) { return settings.GetPurchaseItem(index)->id == plusHealth; });
    bool slot0Locked = false;
    bool slot1Locked = false;
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        slot0Locked = slot0Locked || profile.IsBoostSlotLocked(0);
        slot1Locked = slot1Locked || profile.IsBoostSlotLocked(1);
    });
    // The slot item stays only if slot 0 is open for each current user and slot 1 is still locked
    // for at least one of them.
    if (slot0Locked || !slot1Locked)
        LicenceRemoveId(order, settings, KyHash::Compute("boostslot"));
    // Runs last, so items marked alwaysAvailable come ahead of a promoted health item and are the
    // last to fall to the limit of four. The stable partition keeps the shuffled order within both
    // groups.
    std::stable_partition(order.begin(), order.end(),
                          [&](uint32_t index) { return settings.GetPurchaseItem(index)->alwaysAvailable; });
    out.items.clear();
    out.items.reserve(4);
    for (size_t i = 0; i < order.size() && i < 4; ++i)
        out.items.push_back(settings.GetPurchaseItem(order[i])->id);
    return true;
}

// Picks one item per slot by weight from the slot's pool, avoiding ids that earlier slots took. A
// slot with an unknown or empty pool is skipped, so the result can be shorter than the slot count.
bool CollectMothershipLicenseV3ItemsCurrentUsers(uint32_t seed, const KyMothershipCoinSettings& settings,
                                                 tLockboxLevelData& out)
{
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);
    if (settings.GetSlotCount() == 0)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyGameUserProfileUtils::CollectMothershipLicenseV3ItemsCurrentUsers",
              "There are no slot entries in mothership coin v3 settings so no items will be chosen");
        return true;
    }
    std::vector<uint32_t> chosen;
    for (uint32_t i = 0; i < settings.GetSlotCount(); ++i)
    {
        const KyMothershipCoinPool* pool = settings.FindPool(settings.GetSlot(i));
        if (pool == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::CollectMothershipLicenseV3ItemsCurrentUsers",
                  "Failed to find pool definition for mothership coin v3 slot index %u", i);
            continue;
        }
        if (pool->entries.empty())
            continue;
        std::vector<uint32_t> weights;
        for (const KyMothershipCoinPoolEntry& entry : pool->entries)
            weights.push_back(entry.weight);
        // Draws a full weighted order of the pool before comparing it with the earlier slots, so
        // the number of random draws does not depend on what those slots chose.
        std::vector<uint32_t> drawn;
        for (size_t left = weights.size(); left > 0; --left)
        {
            // Summed in 64 bits so that large 32-bit weights cannot overflow the total.
            uint64_t total = 0;
            for (uint32_t w : weights)
                total += w;
            // With weights 3, 0, 2 the total is 5; r = 3 passes the first entry, leaving 0, passes
            // the zero weight and lands on the third. A total of 0 or 1 needs no draw, which also
            // avoids a modulo by zero.
            uint64_t r = total > 1 ? generator.Draw() % total : 0;
            size_t pick = 0;
            bool hit = false;
            for (size_t k = 0; k < weights.size(); ++k)
            {
                if (r < weights[k])
                {
                    pick = k;
                    hit = true;
                    break;
                }
                r -= weights[k];
            }
            // Nothing is hit once the remaining weights are all 0, and the first entry is then
            // listed. A zero-weight entry in another position is therefore not drawn.
            if (!hit)
                pick = 0;
            // Zeroed rather than erased, so the indices keep matching pool->entries.
            weights[pick] = 0;
            drawn.push_back(pool->entries[pick].id);
        }
        auto fresh = std::find_if(drawn.begin(), drawn.end(), [&](uint32_t id) {
            return std::find(chosen.begin(), chosen.end(), id) == chosen.end();
        });
        if (fresh == drawn.end())
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::CollectMothershipLicenseV3ItemsCurrentUsers",
                  "Failed to get an entry from pool for slot index %u (all items might have been chosen)", i);
            // Prefers a repeated item to an empty slot. The list has at least one entry because
            // empty pools were skipped above.
            fresh = drawn.begin();
        }
        chosen.push_back(*fresh);
    }
    out.itemsV3 = chosen;
    return true;
}

// Needs the coin settings, the user manager and a host profile; without one of them it returns
// false and leaves the output untouched. A failure of the first list still lets the second be
// collected, but makes the result false.
bool CollectPostMissionLockboxLevelDataForCurrentUsers(bool missionCompleted, tLockboxLevelData& out)
{
    KyGameDesignData* design = Design();
    const KyMothershipCoinSettings* settings = design != nullptr ? design->GetMothershipCoinSettings() : nullptr;
    KyGameUserManagerBase* users = Users();
    if (settings == nullptr || users == nullptr)
        return false;
    KyGameUserProfile* host = HostProfile(users);
    if (host == nullptr)
        return false;
    // Both lists use this seed, each with a generator of its own, so a change in the draws of one
    // does not shift the other.
    out.seed = host->GetNodeMapInfo().m_randSeed;
    bool result = true;
    if (!CollectMothershipLicenseV2ItemsCurrentUsers(out.seed, missionCompleted, *settings, *host, out))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::CollectPostMissionLockboxLevelDataForCurrentUsers",
              "Failed to get mothership license v2 items");
        result = false;
    }
    if (!CollectMothershipLicenseV3ItemsCurrentUsers(out.seed, *settings, out))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::CollectPostMissionLockboxLevelDataForCurrentUsers",
              "Failed to get mothership license v3 items");
        return false;
    }
    return result;
}
}  // namespace KyGameUserProfileUtils
