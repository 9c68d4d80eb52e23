/*
 * Carries a profile through its missions in two stages: the end of a level moves its loot from the
 * collected to the previous collected inventory and raises pending marks, and later calls act on
 * those marks and lower them. Processing the mission end trims the loot to capacity, pays currency
 * for the excess, moves the rest into the main inventory and deals out new hearts. Leaving a level
 * early writes its result into bits of m_miscFlags, which a later rejoin reads to apply, convert
 * or drop a postponed penalty. Most functions work on one profile, and the variants for all users
 * loop over the current users.
 */
#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/IKyGameFlow.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/components/KyLevelQueries.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyStagingExitInfo.h"

// The end of a mission (recorded, carried out, rewarded), the outcome of
// leaving a level in progress and the profile of a user who joins one.

namespace
{
using namespace KyProfileEconomy;

// Bits of m_miscFlags, named by position. Bit 2 marks that the last trim paid currency for items.
// Bits 3, 4 and 5 hold how a level was left, and bits 9, 10 and 12 hold a penalty postponed until
// the user rejoins.
constexpr uint32_t kEndBit2 = 0x4u;
constexpr uint32_t kEndBit3 = 0x8u;
constexpr uint32_t kEndBit4 = 0x10u;
constexpr uint32_t kEndBit5 = 0x20u;
constexpr uint32_t kEndBit6 = 0x40u;
constexpr uint32_t kEndBit8 = 0x100u;
constexpr uint32_t kEndBit9 = 0x200u;
constexpr uint32_t kEndBit10 = 0x400u;
constexpr uint32_t kEndBit12 = 0x1000u;
constexpr uint32_t kEndBits14And15 = 0xC000u;

// Without a gameplay query service the mode reads as 0, which RecordMissionEnd treats like any
// mode other than 2, so progress and rewards are still recorded.
uint32_t EndPlayMode()
{
    const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
    return queries != nullptr ? queries->GetPlayMode() : 0u;
}

// Clears the bits; true when any was set.
bool EndClear(uint32_t& flags, uint32_t bits)
{
    const bool had = (flags & bits) != 0;
    flags &= ~bits;
    return had;
}

// Empties the four loot inventories into the main one. The flag is only ever raised here, so a
// caller can pass in one that is already true. An item the main inventory refuses is lost, because
// the source is cleared regardless; that is why the trim to capacity comes before this.
void EndMoveAll(KyGameUserProfile& profile, bool& changed)
{
    KyInventory& main = profile.GetInventory();
    int32_t moved = 0;
    for (KyInventory* source : {&profile.GetPrevCollectedItemInventory(), &profile.GetCollectedItemInventory(),
                                &profile.GetPrevSpecialItemInventory(), &profile.GetSpecialItemInventory()})
        moved += KyGameUserProfileUtils::MoveInventoryItems(*source, main);
    // Clearing the awarded ids counts as a change of its own, even when no item moved.
    if (!profile.GetAwardedItemIds().empty())
    {
        profile.ClearAwardedItemIds();
        changed = true;
    }
    // The moves flag their items as new, so the count is taken after the last of them.
    main.RecountNewItems();
    KyGameUserProfileUtils::RecordGuideBoosts(profile);
    changed = changed || moved > 0;
}

void EndForAll(void (*fn)(KyGameUserProfile&))
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { fn(profile); });
}

// The result is preset to false, so an entity that does not answer the message counts as not being
// in the death state.
bool EndQueryDeathState(const KyEntityHandle& entity)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    KyEntityMessage message(KyHash::Compute("QueryInDeathState"));
    message.SetResult(false);
    manager->SendMsg(entity, message);
    return message.GetResult<bool>();
}
}  // namespace

namespace KyGameUserProfileUtils
{
// Looks through the four loot inventories but not the main one, so items brought home from earlier
// missions stay. Hats, guns, boosts and relics are the kinds that can match.
bool RemoveItemsByUuid(const std::vector<KyUuid>& uuids, KyGameUserProfile& profile)
{
    bool removed = false;
    for (KyInventory* inventory : {&profile.GetCollectedItemInventory(), &profile.GetPrevCollectedItemInventory(),
                                   &profile.GetSpecialItemInventory(), &profile.GetPrevSpecialItemInventory()})
    {
        // Ids are gathered first and removed afterwards, since removing during the scan would
        // shift the indices it walks over.
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < inventory->GetAllItemCount(); ++i)
        {
            const KyInventoryItem* item = inventory->GetItemAt(i);
            const int32_t kind = item->GetKind();
            if ((kind == KyInventoryItem::kHat || kind == KyInventoryItem::kGun || kind == KyInventoryItem::kBoost ||
                 kind == KyInventoryItem::kRelic) &&
                KyInventoryUtils::IsItemLootUuidInList(*item, uuids))
                ids.push_back(static_cast<uint32_t>(item->GetUniqueId()));
        }
        // The removal stands left of the || on purpose: the other way round, the first success
        // would short-circuit the rest and leave the other items in place.
        for (uint32_t id : ids)
            removed = inventory->RemoveItemById(id) || removed;
    }
    return removed;
}

// Moves copies under ids drawn from the destination, so they cannot clash with ids given by the
// source. The callback runs for refused items too, while the returned count covers accepted ones;
// a callback that needs to know must look in the destination.
int32_t MoveInventoryItemsWithCallback(void* userData, KyInventory& source, KyInventory& destination, void* value,
                                       MoveItemCallback callback)
{
    int32_t moved = 0;
    for (int32_t i = 0; i < source.GetAllItemCount(); ++i)
    {
        KyInventoryItem item = *source.GetItemAt(i);
        const int32_t kind = item.GetKind();
        const int32_t id = static_cast<int32_t>(destination.NextItemId());
        item.SetUniqueId(id);
        // With a callback, items of kind kPickupItem and above keep the flag they had. Without
        // one, every item is marked new.
        if (kind < KyInventoryItem::kPickupItem || callback == nullptr)
            item.SetFlag(KyInventoryItem::kFlagNew, true);
        if (KyInventoryUtils::AddItemToInventory(item, destination))
            ++moved;
        if (callback != nullptr)
            callback(value, userData, source, item, destination, id);
    }
    // The source is emptied after the loop, whatever the destination accepted, and its coins are
    // cleared by a separate call.
    source.Clear();
    source.ClearMothershipCoins();
    return moved;
}

// The plain form of the move: no callback, and every item is marked new.
int32_t MoveInventoryItems(KyInventory& source, KyInventory& destination)
{
    int32_t moved = 0;
    for (int32_t i = 0; i < source.GetAllItemCount(); ++i)
    {
        KyInventoryItem item = *source.GetItemAt(i);
        item.SetUniqueId(static_cast<int32_t>(destination.NextItemId()));
        item.SetFlag(KyInventoryItem::kFlagNew, true);
        if (KyInventoryUtils::AddItemToInventory(item, destination))
            ++moved;
    }
    source.Clear();
    source.ClearMothershipCoins();
    return moved;
}

// Unlike the moves into the main inventory, this leaves the new flag as it was; the items are
// marked when they finally reach the main inventory.
void MoveCollectedToPreviousCollected(KyGameUserProfile& profile)
{
    KyInventory& collected = profile.GetCollectedItemInventory();
    KyInventory& prev = profile.GetPrevCollectedItemInventory();
    for (int32_t i = 0; i < collected.GetAllItemCount(); ++i)
    {
        KyInventoryItem item = *collected.GetItemAt(i);
        item.SetUniqueId(static_cast<int32_t>(prev.NextItemId()));
        KyInventoryUtils::AddItemToInventory(item, prev);
    }
    collected.Clear();
    collected.ClearMothershipCoins();
}

// Called with neither completed nor failed set, this records an ordinary level won inside a
// mission: the level counter rises and the loot moves on, but no mission end becomes pending. Lost
// items are removed first, while they can still be found in the loot inventories.
void RecordMissionEnd(KyGameUserProfile& profile, bool completed, bool failed, const std::vector<KyUuid>& lostItems,
                      const char* levelName, uint32_t missionIndex)
{
    RemoveItemsByUuid(lostItems, profile);
    tLockboxLevelData lockbox;
    if (completed)
    {
        // This only notes the end. ProcessPendingMissionEnd does the work later and lowers the
        // mark.
        profile.m_pendingMissionEnd = 1;
        profile.m_lastMissionCompleted = 1;
        // In play mode 2 the mission still ends, but it brings no progress, no relic choice and no
        // pending reward.
        if (EndPlayMode() != 2)
        {
            // Only the next mission in line advances the count: with 3 completed, finishing index
            // 3 makes it 4, while replaying index 1 leaves it at 3.
            if (missionIndex == profile.m_missionsCompleted)
                ++profile.m_missionsCompleted;
            profile.m_pendingMissionCompleteRewards = 1;
            // The completion's relic is chosen on the results screens.
            SetRelicChoicePending(profile);
            ++profile.m_hqsCompleted;
        }
        if (CollectPostMissionLockboxLevelDataForCurrentUsers(true, lockbox))
            SetPostMissionLockboxLevelData(profile, lockbox);
    }
    // The else below belongs to this test alone, so a completed mission also counts its last level
    // as completed.
    if (failed)
    {
        ++profile.m_levelsFailed;
        profile.m_pendingMissionEnd = 1;
        profile.m_pendingMissionFailCollect = 1;
        profile.m_lastMissionCompleted = 0;
        if (CollectPostMissionLockboxLevelDataForCurrentUsers(false, lockbox))
            SetPostMissionLockboxLevelData(profile, lockbox);
    }
    else
        ++profile.m_levelsCompleted;
    // The level ended in the regular way, so the marks of an early exit go. If bits 3, 4 or 5
    // stayed set, a later rejoin would restore the level's start over this result.
    EndClear(profile.m_miscFlags, kEndBit3);
    EndClear(profile.m_miscFlags, kEndBit4 | kEndBit5);
    EndClear(profile.m_miscFlags, kEndBit6);
    EndClear(profile.m_miscFlags, kEndBits14And15);
    EndClear(profile.m_miscFlags, KyGameUserProfileUtils::kWasInLevelFlag | KyGameUserProfileUtils::kLeftLevelFlag);
    ClearReceivedInLevelFlags(profile);
    // Must come before the move on the next line, which empties the collected inventory.
    KyInventoryUtils::SetPickupItemsEvent(profile.GetCollectedItemInventory(), profile.m_lifetimeScoreLevel);
    MoveCollectedToPreviousCollected(profile);
    // The node map marks the fallen mini-boss by its boss setting; the name
    // is the mission's mini-boss objective.
    if (!failed && levelName != nullptr && levelName[0] != '\0')
        profile.GetNodeMapInfo().m_deadMiniBoss = FindMiniBossSettingIndex(profile.GetNodeMapInfo(), levelName);
    profile.SetDirty(true);
}

void RecordMissionEndForAllUsers(bool completed, bool failed, const std::vector<KyUuid>& lostItems,
                                 const char* levelName, uint32_t missionIndex)
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        RecordMissionEnd(profile, completed, failed, lostItems, levelName, missionIndex);
    });
}

// The main inventory takes part in both trims, once with the standard loot and once with the
// special loot. The two counts stay apart because the conversion to currency takes them
// separately.
void ConvertAndTrimMissionLoot(KyGameUserProfile& profile)
{
    ConvertStandardLootPickupItems(profile, profile.GetCollectedItemInventory());
    ConvertStandardLootPickupItems(profile, profile.GetPrevCollectedItemInventory());
    KyInventory& main = profile.GetInventory();
    const int32_t standard = TrimInventoriesToCapacity(
        main, {&profile.GetCollectedItemInventory(), &profile.GetPrevCollectedItemInventory()});
    const int32_t special =
        TrimInventoriesToCapacity(main, {&profile.GetSpecialItemInventory(), &profile.GetPrevSpecialItemInventory()});
    if (standard + special > 0)
    {
        // The seed used for the payment is stored beside the counts. With 2 standard and 1 special
        // item removed, the profile keeps 2, 1 and the seed, and bit 2 is set.
        const uint32_t seed = GetLevelLootSeed(profile);
        std::vector<tRemovedItemCurrency> values;
        AddCurrency(profile, ConvertRemovedItemsToCurrency(seed, uint32_t(standard), uint32_t(special), values));
        profile.m_convertedItemsRemoved = uint32_t(standard);
        profile.m_convertedSpecialItemsRemoved = uint32_t(special);
        profile.m_conversionSeed = seed;
        profile.m_miscFlags |= kEndBit2;
    }
    else
    {
        // Nothing was removed, so the figures of an earlier mission are wiped and do not pass for
        // this one's.
        profile.m_convertedItemsRemoved = 0;
        profile.m_convertedSpecialItemsRemoved = 0;
        profile.m_conversionSeed = 0;
        profile.m_miscFlags &= ~kEndBit2;
    }
}

// Does nothing unless an end is pending, and lowers the mark at the end, so a second call is
// harmless. convertAndMove governs the move alone: conversion and trimming happen either way, and
// with false the trimmed loot stays in its own inventories.
void ProcessPendingMissionEnd(KyGameUserProfile& profile, bool convertAndMove, bool keepMissionId)
{
    if (profile.m_pendingMissionEnd == 0)
        return;
    profile.GetNodeMapInfo() = KyGameUserNodeMapInfo();
    ResetMissionStats(profile, keepMissionId, false);
    // Has to precede the move, since it works on the loot inventories that EndMoveAll empties.
    ConvertAndTrimMissionLoot(profile);
    if (convertAndMove)
    {
        bool changed = false;
        EndMoveAll(profile, changed);
        if (changed)
            profile.SetDirty(true);
    }
    // Runs after the move so that heart pickups which just arrived in the main inventory are
    // cleared along with the old ones.
    ResetHeartsForMission(profile);
    profile.m_pendingMissionEnd = 0;
    profile.SetDirty(true);
}

void ProcessPendingMissionEndForAllUsers(bool convertAndMove, bool keepMissionId)
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        ProcessPendingMissionEnd(profile, convertAndMove, keepMissionId);
    });
}

void EndMissionForAllUsers() { EndMissionForAllUsers(true, false); }

void EndMissionForAllUsers(bool convertAndMove, bool keepMissionId)
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // A profile with an end already recorded is left alone;
        // ProcessPendingMissionEndForAllUsers is the call that carries those out.
        if (profile.m_pendingMissionEnd != 0)
            return;
        profile.m_pendingMissionEnd = 1;
        ProcessPendingMissionEnd(profile, convertAndMove, keepMissionId);
    });
}

// Gives one relic the user does not own yet, or a generated reward when none is left. If the
// design data or relic library is absent the mark stays up, so the reward can still be given by a
// later call.
void ApplyPendingMissionCompleteRewards(KyGameUserProfile& profile)
{
    KyGameDesignData* design = Design();
    if (profile.m_pendingMissionCompleteRewards == 0 || design == nullptr || design->GetRelicLibrary() == nullptr)
        return;
    KyInventory& inventory = profile.GetInventory();
    std::vector<uint32_t> relics;
    KyLootUtils::ChooseUnownedRelicIds(design->GetRelicLibrary(), &profile, 1, relics);
    if (relics.empty())
    {
        std::vector<KyInventoryItem> choices;
        KyLootUtils::GenerateRewardChoicesForProfile(&profile, 1, choices);
        if (!choices.empty())
        {
            KyInventoryItem item = choices.front();
            item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
            // Guide boosts are recorded only for an item the inventory accepted.
            if (KyInventoryUtils::AddItemToInventory(item, inventory))
                RecordGuideBoostsOfItem(item, profile);
        }
    }
    else
    {
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, relics.front());
        relic.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        inventory.AddRelic(relic);
    }
    // Lowered even when no reward could be generated or added, so the reward is tried once and not
    // on each call.
    profile.m_pendingMissionCompleteRewards = 0;
    profile.SetDirty(true);
}

void ApplyPendingMissionCompleteRewardsForAllUsers() { EndForAll(&ApplyPendingMissionCompleteRewards); }

void ClearPendingMissionFailCollectForAllUsers()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        if (profile.m_pendingMissionFailCollect == 0)
            return;
        profile.m_pendingMissionFailCollect = 0;
        profile.SetDirty(true);
    });
}

// The host's profile alone decides whether there is anything to settle. After that each user is
// processed by the marks of their own profile.
bool SettlePendingMissionResultsForCurrentUsers()
{
    const KyGameUserProfile* host = GetHostGameUserProfile();
    if (host == nullptr ||
        (host->m_pendingMissionEnd == 0 && host->m_pendingMissionCompleteRewards == 0 &&
         host->m_pendingMissionFailCollect == 0))
        return false;
    // The map of the next mission was made as the lockbox level began; the
    // mission end would replace it with an empty one.
    const KyGameUserNodeMapInfo nextMap = host->GetNodeMapInfo();
    // The order matters: the mission end brings the loot into the main inventories, and the
    // rewards are added after it. The second true keeps the mission id, as the next mission has
    // already been set up.
    ProcessPendingMissionEndForAllUsers(true, true);
    ClearPendingMissionFailCollectForAllUsers();
    ApplyPendingMissionCompleteRewardsForAllUsers();
    // Every current user receives the host's saved map, including those who had no pending result
    // of their own.
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        profile.GetNodeMapInfo() = nextMap;
        profile.SetDirty(true);
    });
    return true;
}

// Starts a mission with the hearts of the profile's difficulty. If no figures are found for it,
// the function returns before anything is cleared and the user keeps their present hearts.
void ResetHeartsForMission(KyGameUserProfile& profile)
{
    int32_t cap = 0;
    int32_t initial = 0;
    if (!GetDifficultyHearts(profile, cap, initial))
        return;
    const int32_t capacity = GetHeartCapFromProfile(profile);
    // All five inventories are cleared, so hearts left over from the last mission cannot add to
    // the new ones.
    for (KyInventory* inventory : {&profile.GetPrevCollectedItemInventory(), &profile.GetPrevSpecialItemInventory(),
                                   &profile.GetCollectedItemInventory(), &profile.GetSpecialItemInventory(),
                                   &profile.GetInventory()})
        inventory->ClearHeartPickups();
    KyInventory& inventory = profile.GetInventory();
    inventory.ClearHeartReserve();
    // Builds one heart under a fresh id from the main inventory, so it is called anew for each
    // heart added.
    auto heart = [&]() {
        KyInventoryItem item;
        item.InitPickupItem(KyLootPickupItemData(), 1);
        item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        return item;
    };
    // Hearts up to the capacity become pickups and the surplus goes to the reserve: with 5 initial
    // and a capacity of 3, three are pickups and two are reserve, as far as kMaxHeartReserve
    // allows. With 3 initial and a capacity of 5 the reserve loop does not run.
    for (int32_t i = 0; i < std::min(initial, capacity); ++i)
        if (!inventory.AddHeartPickup(heart()))
            break;
    for (int32_t i = capacity; i < initial && inventory.GetHeartReserveCount() < KyInventory::kMaxHeartReserve; ++i)
        inventory.AddHeartReserve(heart());
    profile.SetDirty(true);
}

void ResetHeartsForMissionForAllUsers() { EndForAll(&ResetHeartsForMission); }

void SetJoinedLevelHeartsForLocalUsers(KyGameUserManagerBase* users, const KyUuid& hostMission)
{
    // A machine joining a level in play skips the mission's start; its own
    // users not yet on the host's mission start it with their difficulty's
    // hearts, as the host's users did.
    ForEachCurrentUser(users, [&](int32_t index, KyGameUserBase& user, KyGameUserProfile& profile) {
        // The test reads the mission stored in the profile, and this function does not update it.
        // Until the host's mission is stored there, another call would reset the hearts again.
        if (!user.IsNetPlayerLocal() || profile.m_currentMissionStats.missionUuid == hostMission)
            return;
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileUtils::SetJoinedLevelHeartsForLocalUsers",
              "User %d joining: setting initial hearts for mission (diff. cat. %u)", index,
              profile.GetDifficultyCategory());
        ResetHeartsForMission(profile);
    });
}

// Takes a single heart, from the latest loot first. Either restriction limits payment to hearts
// collected in the current level.
bool SpendHeartItem(KyGameUserProfile& profile, bool firstRestriction, bool secondRestriction)
{
    if (profile.GetCollectedItemInventory().PopHeartPickup())
        return true;
    if (firstRestriction || secondRestriction)
        return false;
    // The || stops at the first success, so no more than one heart is taken.
    return profile.GetPrevCollectedItemInventory().PopHeartPickup() || profile.GetInventory().PopHeartPickup();
}

// Holding 5 hearts with a cap of 3 spends two. The loop also ends when no inventory yields a
// heart, so it cannot run forever. It does not mark the profile as changed; that is left to the
// caller.
bool TrimHeartItemsToCap(KyGameUserProfile& profile)
{
    int32_t cap = 0;
    int32_t initial = 0;
    if (!GetDifficultyHearts(profile, cap, initial))
        return false;
    bool removed = false;
    while (HeartItemsOfProfile(profile) > cap && SpendHeartItem(profile, false, false))
        removed = true;
    return removed;
}

void SetPostMissionLockboxLevelData(KyGameUserProfile& profile, const tLockboxLevelData& data)
{
    profile.m_lockboxLevelData.seed = data.seed;
    profile.m_lockboxLevelData.items = data.items;
    profile.m_lockboxLevelData.itemsV3 = data.itemsV3;
    profile.SetDirty(true);
}

void SetPostMissionLockboxLevelDataForAllUsers(const tLockboxLevelData& data)
{
    ForEachCurrentUser(
        [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { SetPostMissionLockboxLevelData(profile, data); });
}

void TransferCollectedItemsToInventories()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase& user, KyGameUserProfile& profile) {
        // Skips remote users who have no session player index.
        if (!user.IsNetPlayerLocal() && user.GetSessionPlayerIndex() < 0)
            return;
        KyInventory& special = profile.GetSpecialItemInventory();
        KyInventory& prevSpecial = profile.GetPrevSpecialItemInventory();
        // Special loot takes the same step that standard loot takes in
        // MoveCollectedToPreviousCollected, again with ids from the destination.
        for (int32_t i = 0; i < special.GetAllItemCount(); ++i)
        {
            KyInventoryItem item = *special.GetItemAt(i);
            item.SetUniqueId(static_cast<int32_t>(prevSpecial.NextItemId()));
            KyInventoryUtils::AddItemToInventory(item, prevSpecial);
        }
        special.Clear();
        special.ClearMothershipCoins();
    });
    // Then the mission's pending performance scores go to the totals, and the
    // levels they gained become rewards.
    if (IKyGameFlow* game = IKyGameFlow::Peek())
        if (KyGameUserProfileManager* profiles = game->GetProfileManager())
        {
            profiles->AddPendingPerformanceScores();
            profiles->ApplyPerformanceLevelRewards();
        }
    CollectShopUnlocksForCurrentUsers(Users());
}

// Decides what leaving a level costs. Without an active penalty the level's start is restored, or
// left for the rejoin when deferred. In level type 1 no heart is taken. Otherwise a heart is paid,
// and if that fails the mission is lost, at once or, when deferred, through marks settled on
// rejoining.
void ApplyLeaveLevelOutcome(KyGameUserProfile& profile, bool levelType1, bool penaltyActive, bool noLives,
                            bool inDeathState, bool deferred)
{
    uint32_t bits = profile.m_miscFlags;
    // Bit 3 already set turns into bit 4 if the player is alive and stays as it is in the death
    // state. Without bit 3, the death state sets bit 5 and being alive sets bit 4.
    if ((bits & kEndBit3) != 0)
    {
        if (!inDeathState)
            bits = (bits & ~kEndBit3) | kEndBit4;
    }
    else
        bits |= inDeathState ? kEndBit5 : kEndBit4;
    bits &= ~kEndBits14And15;
    if (!penaltyActive)
    {
        if (!deferred)
        {
            // The bits were copied before this restore and are written back after it, so the copy
            // decides the final flags.
            RestoreLevelStartKeepingMission(profile);
            bits &= ~(kEndBit3 | kEndBit4 | kEndBit5);
        }
        profile.m_miscFlags = bits;
        profile.SetDirty(true);
        return;
    }
    if (levelType1)
    {
        // No heart is at stake here; bit 12 tells the rejoin that the exit was deferred.
        if (deferred)
            bits |= kEndBit12;
        profile.m_miscFlags = bits;
        RecordLevelStartHearts(&profile);
        profile.SetDirty(true);
        return;
    }
    profile.m_miscFlags = bits;
    profile.SetDirty(true);
    if (GetNumHeartItems(profile) == 0)
    {
        RecordLevelStartHearts(&profile);
        return;
    }
    // With noLives, only hearts collected in this level can pay: none there and two in the main
    // inventory still ends unpaid.
    bool paid = profile.GetCollectedItemInventory().PopHeartPickup();
    if (!paid && !noLives)
        paid = profile.GetPrevCollectedItemInventory().PopHeartPickup() || profile.GetInventory().PopHeartPickup();
    if (paid)
    {
        RecordLevelStartHearts(&profile);
        return;
    }
    if (deferred)
    {
        // The failure is postponed, as the user may return while others play on. Bit 10 remembers
        // the permadeath mode at the time of leaving.
        profile.m_miscFlags |= kEndBit9;
        if (profile.m_permadeathMode == 1)
            profile.m_miscFlags |= kEndBit10;
        RecordLevelStartHearts(&profile);
        return;
    }
    // The failure is applied first, then the mission end is carried out, moving what loot remains
    // into the main inventory.
    ApplyMissionFailure(profile, profile.m_permadeathMode == 1, std::vector<KyUuid>());
    ProcessPendingMissionEnd(profile, true, false);
    profile.m_miscFlags &= ~kEndBit8;
    RecordLevelStartHearts(&profile);
}

// Returns what ForceSave reports, so false can also mean that the outcome was applied but not
// saved. With no entity for the player, nothing is applied at all.
bool ApplyLeaveLevelForUser(KyGameUserManagerBase* users, KyGameUserProfileMonitor* monitor, KyGameUserBase* user,
                            bool deferred)
{
    KyGameUserProfile* profile = ProfileOf(user);
    if (users == nullptr || monitor == nullptr || profile == nullptr || !user->IsNetPlayerLocal())
        return false;
    int32_t index = -1;
    for (int32_t i = 0; i < users->GetUserCount() && index < 0; ++i)
        if (users->GetActiveGameUser(i) == user)
            index = i;
    const KyEntityHandle entity = KyGameEntityUtils::GetPlayerEntityHandle(index);
    if (index < 0 || !entity.IsValid())
        return false;
    const bool inDeathState = EndQueryDeathState(entity);
    const bool noLives = KyGameEntityUtils::HasNoLivesModifier(entity);
    const bool levelType1 = KyEntityMgr::PeekInstance() != nullptr && KyLevelUtils::GetLevelType() == 1;
    const bool penalty = KyLevelUtils::IsExitLevelPenaltyActive();
    ApplyLeaveLevelOutcome(*profile, levelType1, penalty, noLives, inDeathState, deferred);
    return monitor->ForceSave(index);
}

bool ApplyLeaveLevelForUserAndWait(KyGameUserBase* user, bool deferred)
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyGameUserProfileMonitor* monitor = game != nullptr ? game->GetProfileMonitor() : nullptr;
    if (!ApplyLeaveLevelForUser(Users(), monitor, user, deferred))
        return false;
    monitor->WaitForSaves();
    return true;
}

void ApplyLeaveLevelForAllUsers()
{
    KyGameUserManagerBase* users = Users();
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyGameUserProfileMonitor* monitor = game != nullptr ? game->GetProfileMonitor() : nullptr;
    if (users == nullptr || monitor == nullptr)
        return;
    // Worked out in a pass of its own, so that each local user gets the same answer. One player on
    // another machine is enough to defer, because the level can go on without this machine.
    bool deferred = false;
    ForEachCurrentUser(users, [&](int32_t, KyGameUserBase& user, KyGameUserProfile&) {
        deferred = deferred || (user.GetPeerId() != nullptr && !user.IsNetPlayerLocal());
    });
    // Each save is waited for before the next user's outcome is applied.
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
        if (ApplyLeaveLevelForUser(users, monitor, users->GetActiveGameUser(i), deferred))
            monitor->WaitForSaves();
}

// Prepares a joining user's profile: settles their old mission if they are not in the running one,
// takes over the host's mission, map and shop unlocks, deals the hearts and resolves marks left by
// an early exit.
void UpdateProfileForRejoinLevel(KyGameUserBase* joining, KyGameUserBase* firstHost, bool keepPendingPenalty,
                                 bool inRunningMission)
{
    static const char* const kFunction = "KyGameUserProfileUtils::UpdateProfileForRejoinLevel";
    KyGameUserManagerBase* users = Users();
    if (users == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Game user manager base is invalid");
        return;
    }
    int32_t joiningIndex = -1;
    for (int32_t i = 0; i < users->GetUserCount() && joiningIndex < 0; ++i)
        if (users->GetActiveGameUser(i) == joining)
            joiningIndex = i;
    KyGameUserProfile* profile = ProfileOf(joining);
    if (profile == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to get profile for user %d", joiningIndex);
        return;
    }
    KyGameUserProfile* host = ProfileOf(firstHost);
    if (host == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to get profile for first host user");
        return;
    }
    KyMissionStats& stats = profile->m_currentMissionStats;
    if (!inRunningMission)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d joining: handle pending mission end", joiningIndex);
        // The old mission's loot and rewards are settled before its stats are reset and
        // overwritten with the host's.
        ProcessPendingMissionEnd(*profile, true, false);
        profile->m_pendingMissionFailCollect = 0;
        ApplyPendingMissionCompleteRewards(*profile);
        ResetMissionStats(*profile, false, false);
        const KyMissionStats& hostStats = host->m_currentMissionStats;
        if (hostStats.missionUuid.IsValid())
        {
            stats.missionUuid = hostStats.missionUuid;
            stats.missionObjectiveId = hostStats.missionObjectiveId;
        }
        // The joiner starts from the highest kill count among the local users: 12 and 30 give 30.
        uint32_t kills = 0;
        ForEachCurrentUser(users, [&](int32_t, KyGameUserBase& user, KyGameUserProfile& other) {
            if (user.IsNetPlayerLocal())
                kills = std::max(kills, other.m_currentMissionStats.localUserKills);
        });
        stats.localUserKills = kills;
        stats.lockboxes = hostStats.lockboxes;
        stats.levelsCompleted = hostStats.levelsCompleted;
        stats.hqLevelsCompleted = hostStats.hqLevelsCompleted;
        stats.levelsFailed = hostStats.levelsFailed;
        stats.missionObjectiveCompleted = hostStats.missionObjectiveCompleted;
        stats.baseAggressionTime = hostStats.baseAggressionTime;
    }
    // Takes the join row of another local user; if there are several, the last one visited counts.
    int32_t row = -1;
    ForEachCurrentUser(users, [&](int32_t, KyGameUserBase& user, KyGameUserProfile& other) {
        if (&user != joining && user.IsNetPlayerLocal())
            row = static_cast<int32_t>(other.m_currentMissionStats.localJoinRow);
    });
    if (row < 0)
    {
        KyGameUserProfile* first = ProfileOf(users->GetFirstSessionLocalUser());
        // With no other local user the row comes from the map: a start of -1 and a pending row of
        // 4 give 4, and two negative values give 0.
        row = first != nullptr ? std::max(first->GetNodeMapInfo().m_startY, first->GetNodeMapInfo().m_pendingY) : 0;
        row = std::max(row, 0);
    }
    stats.localJoinRow = static_cast<uint32_t>(row);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d joining: setting local join row to %d", joiningIndex,
          row);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d joining: setting initial hearts for mission (diff. cat. %u)",
          joiningIndex, profile->GetDifficultyCategory());
    ResetHeartsForMission(*profile);
    // The first host already has this map and these unlocks, so copying applies to everyone else.
    if (joining != firstHost)
    {
        profile->GetNodeMapInfo() = host->GetNodeMapInfo();
        profile->RecordNodeMapModifiersSeen();
        profile->SetDirty(true);
        CopyShopUnlocks(*host, *profile);
    }
    profile->m_runMissionStats.Reset();
    // A reference, not a copy, so later tests see any change that ApplyMissionFailure makes to the
    // flags.
    uint32_t& bits = profile->m_miscFlags;
    bool changed = false;
    if (keepPendingPenalty)
    {
        if ((bits & (kEndBit9 | kEndBit10)) != 0)
        {
            // The postponed penalty is traded for bit 5, as if the user had left in the death
            // state: 0x210 becomes 0x20.
            bits = (bits & ~(kEndBit4 | kEndBit9 | kEndBit10)) | kEndBit5;
            changed = true;
        }
        if ((bits & kEndBit12) != 0)
        {
            bits = (bits & ~(kEndBit4 | kEndBit12)) | kEndBit5;
            changed = true;
        }
    }
    else
    {
        if ((bits & (kEndBit9 | kEndBit10)) != 0)
        {
            // The user is not keeping the penalty open, so the postponed failure falls due now,
            // with permadeath if bit 10 recorded it.
            ApplyMissionFailure(*profile, (bits & kEndBit10) != 0, std::vector<KyUuid>());
            bits &= ~(kEndBit8 | kEndBit9 | kEndBit10);
            changed = true;
        }
        if ((bits & kEndBit12) != 0)
        {
            bits &= ~kEndBit12;
            changed = true;
        }
        if ((bits & (kEndBit3 | kEndBit4 | kEndBit5)) != 0)
        {
            RestoreLevelStartKeepingMission(*profile);
            bits &= ~(kEndBit3 | kEndBit4 | kEndBit5);
            changed = true;
        }
    }
    // A join is agreed by every machine: its changes are not sent on as changes.
    if (changed)
        profile->SetDirty(false);
}

bool GetPermadeathAndDifficulty(const KyGameUserBase* user, int32_t& mode, int32_t& category)
{
    const KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(const_cast<KyGameUserBase*>(user));
    if (profile == nullptr)
        return false;
    mode = int32_t(profile->m_permadeathMode);
    category = int32_t(profile->GetDifficultyCategory());
    return true;
}

// Refuses a mode other than 0 or 1, a category outside 0 to 2, and a pair equal to the present
// one; false therefore also means that nothing changed.
bool ChangePermadeathAndDifficulty(KyGameUserBase* user, int32_t mode, int32_t category)
{
    KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user);
    if (profile == nullptr || (mode != 0 && mode != 1) || category < 0 || category > 2 ||
        (uint32_t(mode) == profile->m_permadeathMode && uint32_t(category) == profile->GetDifficultyCategory()))
        return false;
    // Read before the category changes, for the comparison below. If no figures are found, the old
    // initial count stays 0.
    int32_t oldCap = 0;
    int32_t oldInitial = 0;
    GetDifficultyHearts(*profile, oldCap, oldInitial);
    profile->m_permadeathMode = uint32_t(mode);
    profile->SetDifficultyCategory(uint32_t(category));
    profile->SetDirty(true);
    // Comes after the new category is set, so the hearts are cut to the new cap.
    TrimHeartItemsToCap(*profile);
    int32_t cap = 0;
    int32_t initial = 0;
    // A profile that has not been played yet is dealt its hearts again if the new difficulty
    // starts with more, such as 5 instead of 3. Once there is play time, a change can take hearts
    // away but not add them.
    if (profile->GetTotalPlayTime() == 0 && GetDifficultyHearts(*profile, cap, initial) && initial > oldInitial)
        ResetHeartsForMission(*profile);
    return true;
}

// Compares the caps, not the initial counts, and answers false if either category is unknown. The
// sign tests come first because the cast would turn -1 into 4294967295.
bool HoldsFewerHearts(int32_t category, int32_t than)
{
    int32_t cap = 0;
    int32_t otherCap = 0;
    int32_t initial = 0;
    return category >= 0 && than >= 0 && GetCategoryHearts(uint32_t(category), cap, initial) &&
           GetCategoryHearts(uint32_t(than), otherCap, initial) && cap < otherCap;
}
}  // namespace KyGameUserProfileUtils
