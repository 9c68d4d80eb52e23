/*
 * Carries loot and currency through a mission, from pickup to commit or loss. Pickups and coins
 * gather in the collected inventory and generated special loot in the special one; each has a
 * "prev" counterpart, and CommitCollectedItems empties these four into the main inventory and the
 * coin balance. CreateLevelStartSnapshot has to run before a level changes anything, because
 * MissionLootRestore and ApplyLevelFailure measure against the values it stores. On failure
 * ApplyMissionLootLoss thins the four inventories, and the currency functions settle
 * m_levelPickupCurrency against the final amount. Functions named for current users repeat the
 * work per profile through ForEachCurrentUser, and SetDirty marks a profile whose stored state has
 * changed.
 */
#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyPickupItemData.h"
#include "game/profile/KyProfileRewards.h"
#include "game/profile/KyStagingExitInfo.h"

// The mission loot cycle of the profiles: picked-up items, hearts and special
// loot, currencies, the commit into the main inventory, the level-start
// snapshot and its restore, and the losses of a failed mission.

namespace
{
using namespace KyProfileEconomy;

// Tells subscribers about an item that already lies in an inventory. A null item or an absent
// entity manager ends the call silently, so callers may pass on a failed lookup without testing
// it.
void MissionLootInformCollected(KyInventoryItem* item, int32_t userIndex)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || item == nullptr)
        return;
    KyEntityMessage message(KyHash::Compute("InformCollectedItem"));
    message.SetArgument(item);
    // The result slot carries the user index to the subscribers here; nothing is read back from it
    // after the send.
    message.SetResult(userIndex);
    manager->SendMsgToSubscribers(message);
}

// The item as stored in the list of its kind (the last of that list).
KyInventoryItem* MissionLootStored(KyInventory& inventory, const KyInventoryItem& item)
{
    // The lookup goes by unique id, so the id must have been assigned before the item was added.
    KyInventoryItem* stored = inventory.FindItem(item.GetUniqueId());
    return stored != nullptr ? stored : nullptr;
}

// Takes the item by value, so the new id lands on the local copy and the caller's item keeps its
// old one. Returns false, without informing anyone, when the inventory refuses the item.
bool MissionLootAddWithId(KyInventoryItem item, KyInventory& inventory, int32_t userIndex)
{
    item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
    if (!KyInventoryUtils::AddItemToInventory(item, inventory))
        return false;
    // Subscribers receive a pointer to the stored item, not to the local copy that dies on return.
    // A heart is taken from the end of the heart list, which relies on the add having appended it
    // there; other kinds are found by their id.
    KyInventoryItem* stored = item.GetKind() == KyInventoryItem::kHeartItem
                                  ? inventory.GetHeartPickupItem(inventory.GetHeartPickupCount() - 1)
                                  : MissionLootStored(inventory, item);
    MissionLootInformCollected(stored, userIndex);
    return true;
}

KyLootPickupItemData MissionLootItemData(const KyPickupItemData& pickup)
{
    KyLootPickupItemData data;
    data.perfLevel = pickup.m_perfLevel;
    data.tierDelta = pickup.m_deltaTier;
    data.boostDelta = pickup.m_deltaBoost;
    data.uuid = pickup.m_uuid;
    data.dropEvent = pickup.m_event;
    return data;
}

// The six lists of the special loss: hats, guns, palettes, boosts, relics,
// pickup items; coins and hearts stay out of both the count and the removal.
int32_t MissionLootSixListCount(const KyInventory& inventory)
{
    return inventory.GetHatCount() + inventory.GetGunCount() + inventory.GetPaletteCount() +
           inventory.GetBoostCount() + inventory.GetRelicCount() + inventory.GetPickupItemCount();
}

// Adds up the quantities held by the coin items, not the number of items: two items of 5 and 7
// give 12. The sum stops at the maximum instead of wrapping.
uint64_t MissionLootCoinSum(KyInventory& inventory)
{
    uint64_t sum = 0;
    for (int32_t i = 0; i < inventory.GetMothershipCoinCount(); ++i)
        sum = SaturatingAdd(sum, inventory.GetMothershipCoinItem(i)->AsMothershipCoin()->quantity);
    return sum;
}

// Puts a profile back to its level-start state in steps: stats, hearts, items received in the
// level, equipment, currency. Apart from the stats and the pickup counter, a step marks the
// profile dirty only when it changed something. The level-start fields themselves are left as they
// are, so the same snapshot can be restored again.
void MissionLootRestore(KyGameUserProfile& profile)
{
    bool changed = false;
    profile.m_currentMissionStats = profile.m_levelStartMissionStats;
    profile.m_lifetimeStats = profile.m_levelStartLifetimeStats;
    // The order main, prev, collected must match the one in which RecordLevelStartHearts fills
    // m_levelStartHearts; swapping entries in one place alone would restore counts into the wrong
    // inventory.
    KyInventory* hearts[3] = {&profile.GetInventory(), &profile.GetPrevCollectedItemInventory(),
                              &profile.GetCollectedItemInventory()};
    for (int32_t i = 0; i < 3; ++i)
    {
        // The limit is applied while the count is still unsigned, so an oversized stored value
        // cannot turn negative in the cast.
        const int32_t wanted = static_cast<int32_t>(
            std::min<uint32_t>(profile.m_levelStartHearts[i], KyInventory::kMaxHeartPickups));
        if (hearts[i]->GetHeartPickupCount() == wanted)
            continue;
        // The call stands to the left of the || so that it runs even when an earlier inventory has
        // already set the flag. The other way round, short-circuiting would skip the remaining
        // inventories.
        changed = KyInventoryUtils::SetHeartItemCount(*hearts[i], wanted) || changed;
        changed = KyInventoryUtils::ClearHeartReserveCache(*hearts[i]) || changed;
    }
    if (changed)
        profile.SetDirty(true);
    KyInventory* all[5];
    AllInventories(profile, all);
    bool removed = false;
    for (KyInventory* inventory : all)
        removed = KyInventoryUtils::RemoveItemsReceivedInLevel(*inventory) || removed;
    if (removed)
        profile.SetDirty(true);
    const KyEquippedItems& start = profile.GetLevelStartEquippedItems();
    // A snapshot whose six slots all hold -1 counts as no snapshot, and the current equipment then
    // stays on.
    const bool anySlot = start.GetHatId() != -1 || start.GetGunId() != -1 || start.GetPaletteId() != -1 ||
                         start.GetRelicId() != -1 || start.GetBoostId(0) != -1 || start.GetBoostId(1) != -1;
    if (!(profile.GetEquippedItems() == start) && anySlot)
    {
        profile.GetEquippedItems() = start;
        profile.SetDirty(true);
    }
    profile.m_levelPickupCurrency = 0;
    // A snapshot never taken leaves the currency alone rather than filling it.
    if (profile.m_levelStartCurrency != KyGameUserProfile::kUnsetCurrency &&
        profile.m_currency != profile.m_levelStartCurrency)
    {
        // Currency is set back in both directions: a profile that started at 100 returns to 100
        // from 130 as well as from 70.
        profile.m_currency = std::min(profile.m_levelStartCurrency, KyGameUserProfile::kMaxCurrency);
        profile.SetDirty(true);
    }
}
}  // namespace

namespace KyGameUserProfileUtils
{
bool AddCollectedPickupItem(const KyPickupItemData& pickup, int32_t userIndex, KyGameUserProfile& profile)
{
    KyInventoryItem item;
    item.InitPickupItem(MissionLootItemData(pickup), 0);
    return MissionLootAddWithId(item, profile.GetCollectedItemInventory(), userIndex);
}

// Writes the picked-up mark of one user. An invalid uuid is ignored, and a mark that already has
// the wanted value leaves the profile untouched and not dirty.
void SetPickedUpItemOfUser(int32_t userIndex, const KyUuid& uuid, bool pickedUp)
{
    if (!uuid.IsValid())
        return;
    ForEachCurrentUser([&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
        if (index != userIndex || profile.HasPickedUpItem(uuid) == pickedUp)
            return;
        profile.SetPickedUpItem(uuid, pickedUp);
        profile.SetDirty(true);
    });
}

// Turns the hearts counted as pending during the level into score. With 3 pending hearts at 50
// points each, the score grows by 150 and heartsCounted by 3 in both the mission and the run
// stats. On a bonus level there is no score; the heart pickups of the main inventory are cleared
// instead.
void SettleLevelHeartsForLocalUsers(bool bonusLevel, float pointsPerHeart)
{
    KyGameUserManagerBase* users = Users();
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // Skips empty slots, users with neither a platform user nor a session player index, and
        // players who are not local.
        if (user == nullptr || (!user->HasPlatformUser() && user->GetSessionPlayerIndex() == -1) ||
            !user->IsNetPlayerLocal())
            continue;
        KyGameUserProfile* profile = ProfileOf(user);
        if (profile == nullptr)
            continue;
        KyMissionStats& current = profile->m_currentMissionStats;
        const uint32_t pending = current.heartsPending;
        // Zeroed before the bonus-level branch, so the pending hearts are used up on either path
        // and a second call finds none to pay.
        current.heartsPending = 0;
        if (bonusLevel)
        {
            profile->GetInventory().ClearHeartPickups();
            continue;
        }
        profile->AddPerformanceScore(double(pointsPerHeart * float(pending)));
        current.heartsCounted += pending;
        profile->m_runMissionStats.heartsCounted += pending;
    }
}

// Offers the heart to each current user separately: one user may be at the cap while another still
// has room. A heart over the cap is not stored, and the player entity gets a message instead.
void AddCollectedHeartToCurrentUsers(const KyPickupItemData& pickup)
{
    const KyLootPickupItemData data = MissionLootItemData(pickup);
    ForEachCurrentUser([&](int32_t index, KyGameUserBase& user, KyGameUserProfile& profile) {
        // Counted before the cap is checked, so a heart turned away for lack of room still reaches
        // the score in SettleLevelHeartsForLocalUsers.
        if (user.IsNetPlayerLocal())
            ++profile.m_currentMissionStats.heartsPending;
        int32_t cap = 1;
        int32_t initial = 0;
        if (GetDifficultyHearts(profile, cap, initial))
        {
            KyEntityHandle entity;
            GetPlayerEntityOfProfile(entity, profile);
            int32_t delta = 0;
            bool noLives = false;
            // With a live entity the modifiers are asked of it; without one they are worked out
            // from the equipment stored in the profile.
            if (entity.IsValid())
            {
                noLives = KyGameEntityUtils::HasNoLivesModifier(entity);
                delta = noLives ? 0 : QueryDeltaHeartCap(entity);
            }
            else
            {
                noLives = HasEquippedNoLivesRelic(profile);
                delta = noLives ? 0 : GetEquippedHeartCapDelta(profile);
            }
            // Only a negative delta changes the cap here, and not below 0: cap 3 with delta -1
            // gives 2, with delta -5 gives 0, and with delta +1 stays 3. The no-lives modifier
            // forces 0, which turns every heart away.
            cap = noLives ? 0 : (delta < 0 ? std::max(cap + delta, 0) : cap);
        }
        // True when the heart would be one too many: with a cap of 2 and 2 hearts held, 2 < 3
        // holds and the heart is refused.
        if (cap < GetNumHeartItems(profile) + 1)
        {
            const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(index);
            KyEntityMgr* manager = KyEntityMgr::PeekInstance();
            if (manager != nullptr && player.IsValid())
            {
                KyEntityMessage message(KyHash::Compute("EntityPickedUpHeartPastCap"));
                manager->SendMsg(player, message);
            }
            return;
        }
        KyInventoryItem heart;
        heart.InitPickupItem(data, 1);
        MissionLootAddWithId(heart, profile.GetCollectedItemInventory(), index);
    });
}

// Reports whether at least one current user could use a heart. Once one is found, the lambda
// returns at once for the users after it. Users without a valid player entity do not count.
bool AnyCurrentUserCanTakeHeart()
{
    if (Users() == nullptr || Settings() == nullptr)
        return false;
    bool any = false;
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        if (any)
            return;
        KyEntityHandle entity;
        GetPlayerEntityOfProfile(entity, profile);
        if (!entity.IsValid())
            return;
        // A player who is not alive counts as able to take a heart whatever the cap, unless the
        // entity answers 1 to say that it is already reviving. With no entity manager to ask, the
        // answer is yes.
        if (!KyHealthUtils::IsAlive(entity))
        {
            KyEntityMessage message(KyHash::Compute("PlayerIsReviving"));
            KyEntityMgr* manager = KyEntityMgr::PeekInstance();
            if (manager == nullptr || manager->SendMsg(entity, message) != 1)
                any = true;
            return;
        }
        if (KyGameEntityUtils::HasNoLivesModifier(entity))
            return;
        int32_t cap = 0;
        int32_t initial = 0;
        GetDifficultyHearts(profile, cap, initial);
        const int32_t delta = QueryDeltaHeartCap(entity);
        if (delta < 0)
            cap += delta;
        // The cap may have gone below 0 through the delta; no clamp is needed, since a heart count
        // is not less than a negative cap.
        any = GetNumHeartItems(profile) < cap;
    });
    return any;
}

// Rebuilds pickup data from a collected item: itemId serves as the performance level and value as
// the drop event. The tier and boost deltas keep the values the new pickup data starts with.
void GiveHeartItemToAllPlayers(const KyCollectedItem& item)
{
    KyPickupItemData pickup;
    pickup.m_perfLevel = item.itemId;
    pickup.m_uuid = item.uuid;
    pickup.m_event = item.value;
    AddCollectedHeartToCurrentUsers(pickup);
}

void GiveRewardToAllPlayers(const KyProfileReward& reward)
{
    KySpecialLootInfoDataType loot;
    loot.minTierDelta = static_cast<int32_t>(reward.words[0]);
    loot.maxTierDelta = static_cast<int32_t>(reward.words[1]);
    loot.itemKind = reward.value;
    loot.uuid = reward.uuid;
    AddSpecialLootToCurrentUsers(loot);
}

// Generates the items into a temporary list and then stores them one by one in the special
// inventory. The seed is drawn on every call, so users served in turn by
// AddSpecialLootToCurrentUsers get their own rolls from the same loot description.
void AddSpecialLootItems(const KySpecialLootInfoDataType& loot, int32_t userIndex, KyGameUserProfile& profile)
{
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const uint32_t seed = random->Draw();
    std::vector<KyInventoryItem> items;
    KyLootUtils::GenerateSpecialLootItemsForProfile(loot, &profile, seed, 1, items);
    for (KyInventoryItem& item : items)
    {
        // The flag has to be set before the add, because MissionLootAddWithId works on a copy; set
        // afterwards, it would miss the stored item.
        item.SetFlag(KyInventoryItem::kFlagNew, true);
        MissionLootAddWithId(item, profile.GetSpecialItemInventory(), userIndex);
    }
}

void AddSpecialLootToCurrentUsers(const KySpecialLootInfoDataType& loot)
{
    ForEachCurrentUser([&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
        AddSpecialLootItems(loot, index, profile);
    });
}

void AwardLootDirectlyToCurrentUsers(const KyPickupItemData& pickup)
{
    ForEachCurrentUser([&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
        AddCollectedPickupItem(pickup, index, profile);
    });
}

// Kind and uuid are fixed once, before the users are visited, so everyone gets loot of the same
// kind under the same uuid, while the items themselves are generated per user. A draw of 7 gives 7
// % 3 = 1, a hat.
void AwardSpecialLootDirectlyToCurrentUsers(int32_t minTierDelta, int32_t maxTierDelta)
{
    // Without a pickup to say it, the kind is a boost, a hat or a gun by thirds.
    static constexpr int32_t kKinds[3] = {KyInventoryItem::kBoost, KyInventoryItem::kHat, KyInventoryItem::kGun};
    KySpecialLootInfoDataType loot;
    loot.minTierDelta = minTierDelta;
    loot.maxTierDelta = maxTierDelta;
    loot.itemKind = kKinds[KyRandNumManager::GetInstance()->Draw() % 3u];
    loot.uuid.Create();
    AddSpecialLootToCurrentUsers(loot);
}

// The balance stops at kMaxCurrency, but the lifetime total takes the full amount. A profile 10
// below the cap that gains 25 rises by 10, while its total rises by 25.
void AddCurrency(KyGameUserProfile& profile, uint64_t amount)
{
    if (amount == 0)
        return;
    profile.m_currency = ClampedSum(profile.m_currency, amount, KyGameUserProfile::kMaxCurrency);
    profile.m_lifetimeStats.totalCurrency = SaturatingAdd(profile.m_lifetimeStats.totalCurrency, amount);
    profile.SetDirty(true);
}

void AddCurrencyToCurrentUsers(uint64_t amount)
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { AddCurrency(profile, amount); });
}

void AddPickupCurrencyToCurrentUsers(uint64_t amount)
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        AddCurrency(profile, amount);
        // Remembers how much of the balance came from this level's pickups, so that
        // SettleLevelCurrency can later pay or take just the difference. The full amount is noted
        // even when the balance was capped.
        profile.m_levelPickupCurrency = SaturatingAdd(profile.m_levelPickupCurrency, amount);
    });
}

// Works like AddCurrency with its own cap, except that the profile is marked dirty even for an
// amount of 0.
void AddMothershipCoins(KyGameUserProfile& profile, uint64_t amount)
{
    if (amount != 0)
    {
        profile.m_mothershipCoins =
            ClampedSum(profile.m_mothershipCoins, amount, KyGameUserProfile::kMaxMothershipCoins);
        profile.m_lifetimeStats.totalMothershipCoins =
            SaturatingAdd(profile.m_lifetimeStats.totalMothershipCoins, amount);
    }
    profile.SetDirty(true);
}

void AddMothershipCoinsToCurrentUsers(uint64_t amount)
{
    ForEachCurrentUser(
        [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { AddMothershipCoins(profile, amount); });
}

// Coins found in a level wait in the collected inventory and do not reach m_mothershipCoins until
// CommitCollectedItems sums them up.
void AddCollectedMothershipCoinsToCurrentUsers(uint32_t amount)
{
    if (amount == 0)
        return;
    ForEachCurrentUser([&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
        // The level's coins gather in one item, so the list's capacity never
        // turns a coin away.
        KyInventory& collected = profile.GetCollectedItemInventory();
        if (collected.GetMothershipCoinCount() > 0)
        {
            KyInventoryItem* held = collected.GetMothershipCoinItem(collected.GetMothershipCoinCount() - 1);
            uint32_t& quantity = held->AsMothershipCoin()->quantity;
            // Compares against the room left rather than the sum, which could wrap. At 4294967290
            // there is room for 5, so adding 10 stores the maximum 4294967295.
            quantity = amount > ~uint32_t(0) - quantity ? ~uint32_t(0) : quantity + amount;
            MissionLootInformCollected(held, index);
            profile.SetDirty(true);
            return;
        }
        KyInventoryItem coin;
        coin.InitKind(KyInventoryItem::kMothershipCoin);
        coin.AsMothershipCoin()->quantity = amount;
        if (MissionLootAddWithId(coin, collected, index))
            profile.SetDirty(true);
    });
}

// Moves what a user has gathered into the main inventory for good. The steps are ordered: inform,
// take out the coins, move the items, then refresh what depends on the main inventory. An unknown
// user id does nothing.
void CommitCollectedItems(const tCommitRequest& request)
{
    KyGameUserProfile* profile = GetProfile(Users(), request.gameUserId);
    if (profile == nullptr)
        return;
    KyInventory& prev = profile->GetPrevCollectedItemInventory();
    KyInventory& collected = profile->GetCollectedItemInventory();
    KyInventory& prevSpecial = profile->GetPrevSpecialItemInventory();
    KyInventory& special = profile->GetSpecialItemInventory();
    // Sent before anything moves, since the counts describe what is about to be committed. The
    // pair holds the standard total first and the special total second, each with its prev
    // inventory included.
    if (request.inform)
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage message(KyHash::Compute("InformCommitLockbox"));
            message.SetArgument(&request);
            const int32_t counts[2] = {prev.GetTotalItemCount() + collected.GetTotalItemCount(),
                                       prevSpecial.GetTotalItemCount() + special.GetTotalItemCount()};
            message.SetResult(std::pair<int32_t, int32_t>(counts[0], counts[1]));
            manager->SendMsgToSubscribers(message);
        }
    bool changed = false;
    uint64_t coins = 0;
    // Coin items are emptied into one sum before the move below, so coins end up in the balance
    // and not as items in the main inventory.
    for (KyInventory* inventory : {&collected, &prev, &special, &prevSpecial})
    {
        coins = SaturatingAdd(coins, MissionLootCoinSum(*inventory));
        inventory->ClearMothershipCoins();
    }
    if (coins != 0)
    {
        AddMothershipCoins(*profile, coins);
        changed = true;
    }
    KyInventory& main = profile->GetInventory();
    int32_t moved = 0;
    for (KyInventory* source : {&prev, &collected, &prevSpecial, &special})
    {
        moved += MoveInventoryItemsWithCallback(profile, *source, main, request.moveValue, request.moveCallback);
        // Whatever the move did not take over is dropped here, so the four source inventories are
        // empty after a commit.
        source->Clear();
    }
    if (!profile->GetAwardedItemIds().empty())
    {
        profile->ClearAwardedItemIds();
        changed = true;
    }
    // Both calls read the main inventory as it stands after the move, so they have to come after
    // the loop.
    main.RecountNewItems();
    RecordGuideBoosts(*profile);
    if (changed || moved > 0)
        profile->SetDirty(true);
}

// Stores the heart counts of the main, prev and collected inventories in that order, which
// MissionLootRestore relies on. The special inventories are not counted.
void RecordLevelStartHearts(KyGameUserProfile* profile)
{
    if (profile == nullptr)
        return;
    const uint32_t counts[3] = {static_cast<uint32_t>(profile->GetInventory().GetHeartPickupCount()),
                                static_cast<uint32_t>(profile->GetPrevCollectedItemInventory().GetHeartPickupCount()),
                                static_cast<uint32_t>(profile->GetCollectedItemInventory().GetHeartPickupCount())};
    bool changed = false;
    for (int32_t i = 0; i < 3; ++i)
    {
        changed = changed || profile->m_levelStartHearts[i] != counts[i];
        profile->m_levelStartHearts[i] = counts[i];
    }
    if (changed)
        profile->SetDirty(true);
}

// Saves the state a failed or restarted level returns to. Taking it again overwrites the previous
// one, so it must run before the level hands out currency, hearts or equipment; later gains would
// otherwise become part of the start state.
void CreateLevelStartSnapshot(KyGameUserBase& user)
{
    KyGameUserProfile* profile = ProfileOf(&user);
    if (profile == nullptr)
        return;
    profile->m_levelStartMissionStats = profile->m_currentMissionStats;
    profile->m_levelStartLifetimeStats = profile->m_lifetimeStats;
    if ((profile->m_miscFlags & KyGameUserProfileUtils::kWasInLevelFlag) == 0)
    {
        profile->m_miscFlags |= KyGameUserProfileUtils::kWasInLevelFlag;
        profile->SetDirty(true);
    }
    RecordLevelStartHearts(profile);
    // Pickup currency is counted from the snapshot on, so the counter restarts with it.
    profile->m_levelPickupCurrency = 0;
    if (profile->m_levelStartCurrency != profile->m_currency)
    {
        profile->m_levelStartCurrency = std::min(profile->m_currency, KyGameUserProfile::kMaxCurrency);
        profile->SetDirty(true);
    }
    if (!(profile->GetEquippedItems() == profile->GetLevelStartEquippedItems()))
    {
        profile->GetLevelStartEquippedItems() = profile->GetEquippedItems();
        profile->SetDirty(true);
    }
}

void CreateLevelStartSnapshotForCurrentUsers()
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase& user, KyGameUserProfile&) {
        // Users without a peer id get no snapshot; the restore for current users applies the same
        // test.
        if (user.GetPeerId() != nullptr)
            CreateLevelStartSnapshot(user);
    });
}

void RestoreLevelStartSnapshot(KyGameUserProfile& profile) { MissionLootRestore(profile); }

void RestoreLevelStartSnapshotForCurrentUsers()
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase& user, KyGameUserProfile& profile) {
        if (user.GetPeerId() != nullptr)
            MissionLootRestore(profile);
    });
}

// Restores the level start but stays on the present mission and objective. The items of the
// current collected and special inventories go entirely, while the prev ones lose only what the
// restore removes.
void RestoreLevelStartKeepingMission(KyGameUserProfile& profile)
{
    // Both values are read first, because the restore overwrites m_currentMissionStats as a whole.
    const KyUuid mission = profile.m_currentMissionStats.missionUuid;
    const uint32_t objective = profile.m_currentMissionStats.missionObjectiveId;
    MissionLootRestore(profile);
    profile.m_currentMissionStats.missionUuid = mission;
    profile.m_currentMissionStats.missionObjectiveId = objective;
    profile.GetCollectedItemInventory().Clear();
    profile.GetSpecialItemInventory().Clear();
}

void ClearCollectedItemsForCurrentUsers()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        profile.GetPrevCollectedItemInventory().Clear();
        profile.GetCollectedItemInventory().Clear();
        profile.GetPrevSpecialItemInventory().Clear();
        profile.GetSpecialItemInventory().Clear();
    });
}

// Leaves the two prev inventories alone, unlike ClearCollectedItemsForCurrentUsers, which empties
// all four.
void ClearCurrentCollectedItemsForCurrentUsers()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        profile.GetCollectedItemInventory().Clear();
        profile.GetSpecialItemInventory().Clear();
    });
}

// Takes the hearts and their reserve from the collected and prev collected inventories; hearts in
// the main inventory stay.
void ClearCollectedHeartsForCurrentUsers()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        for (KyInventory* inventory : {&profile.GetCollectedItemInventory(), &profile.GetPrevCollectedItemInventory()})
        {
            inventory->ClearHeartPickups();
            inventory->ClearHeartReserve();
        }
    });
}

void ClearHeartReserveCaches(KyGameUserProfile& profile)
{
    profile.GetCollectedItemInventory().ClearHeartReserve();
    profile.GetPrevCollectedItemInventory().ClearHeartReserve();
    profile.GetInventory().ClearHeartReserve();
}

void ClearHeartReserveCachesForCurrentUsers()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { ClearHeartReserveCaches(profile); });
}

// Resets the current mission stats; the two flags independently decide whether the mission uuid
// and the objective id outlive the reset. Run and lifetime stats are untouched.
void ResetMissionStats(KyGameUserProfile& profile, bool keepUuid, bool keepObjective)
{
    const KyUuid mission = profile.m_currentMissionStats.missionUuid;
    const uint32_t objective = profile.m_currentMissionStats.missionObjectiveId;
    profile.m_currentMissionStats.Reset();
    if (keepUuid)
        profile.m_currentMissionStats.missionUuid = mission;
    if (keepObjective)
        profile.m_currentMissionStats.missionObjectiveId = objective;
    profile.SetDirty(true);
}

void ResetMissionStatsForCurrentUsers(bool keepUuid, bool keepObjective)
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase& user, KyGameUserProfile& profile) {
        if (user.GetPeerId() != nullptr)
            ResetMissionStats(profile, keepUuid, keepObjective);
    });
}

// Fills lost from the mission loot seed and the present size of the four lists. The output order
// differs from the argument order: lost[0] belongs to collected, lost[1] to special, lost[2] to
// prev and lost[3] to prev special. Standard inventories count pickup items alone, special ones
// their six lists.
void ChooseMissionLootLoss(KyGameUserProfile& profile, uint32_t (&lost)[4])
{
    ChooseLostLootCounts(lost, GetMissionLootSeed(profile),
                         static_cast<uint32_t>(profile.GetPrevCollectedItemInventory().GetPickupItemCount()),
                         static_cast<uint32_t>(profile.GetCollectedItemInventory().GetPickupItemCount()),
                         static_cast<uint32_t>(MissionLootSixListCount(profile.GetPrevSpecialItemInventory())),
                         static_cast<uint32_t>(MissionLootSixListCount(profile.GetSpecialItemInventory())));
}

// Works out the losses without removing anything. With lost = {1, 0, 2, 4}, standard is 2 + 1 = 3
// and special is 4 + 0 = 4.
void ComputeFailItemLosses(KyGameUserProfile& profile, uint32_t& standard, uint32_t& special)
{
    uint32_t lost[4] = {};
    ChooseMissionLootLoss(profile, lost);
    standard = lost[2] + lost[0];
    special = lost[3] + lost[1];
}

// Carries out the loss of a failed mission. Boosts, hearts, palettes and relics in the two
// standard inventories go entirely; pickup items and special loot go by the counts from
// ChooseMissionLootLoss, taken from the end of the lists.
void ApplyMissionLootLoss(KyGameUserProfile& profile)
{
    if (profile.m_permadeathMode == 1)
    {
        profile.m_miscFlags |= 0x100u;
        profile.SetDirty(true);
    }
    KyInventory& prev = profile.GetPrevCollectedItemInventory();
    KyInventory& collected = profile.GetCollectedItemInventory();
    KyInventory& prevSpecial = profile.GetPrevSpecialItemInventory();
    KyInventory& special = profile.GetSpecialItemInventory();
    // Taken before any removal, so the difference at the end gives what really went.
    const uint32_t standardBefore = static_cast<uint32_t>(prev.GetPickupItemCount() + collected.GetPickupItemCount());
    const uint32_t specialBefore =
        static_cast<uint32_t>(MissionLootSixListCount(prevSpecial) + MissionLootSixListCount(special));
    for (KyInventory* inventory : {&prev, &collected})
    {
        inventory->ClearBoosts();
        inventory->ClearHeartPickups();
        inventory->ClearHeartReserve();
        inventory->ClearPalettes();
        inventory->ClearRelics();
    }
    uint32_t lost[4] = {};
    ChooseMissionLootLoss(profile, lost);
    // lost: (S2, P2, S1, P1)
    for (uint32_t n = 0; n < lost[2]; ++n)
        prev.PopPickupItem();
    for (uint32_t n = 0; n < lost[0]; ++n)
        collected.PopPickupItem();
    // The index is worked out anew on each pass because the lists shrink: with 5 items and 2 to
    // lose, positions 4 and then 3 are removed.
    for (uint32_t n = 0; n < lost[3]; ++n)
        prevSpecial.RemoveListedItemAt(MissionLootSixListCount(prevSpecial) - 1);
    for (uint32_t n = 0; n < lost[1]; ++n)
        special.RemoveListedItemAt(MissionLootSixListCount(special) - 1);
    // The stats get the measured difference, not the requested counts, so a removal that took
    // nothing is not counted as a loss.
    const uint32_t standardLost =
        standardBefore - static_cast<uint32_t>(prev.GetPickupItemCount() + collected.GetPickupItemCount());
    const uint32_t specialLost =
        specialBefore - static_cast<uint32_t>(MissionLootSixListCount(prevSpecial) + MissionLootSixListCount(special));
    for (KyMissionStats* stats : {&profile.m_currentMissionStats, &profile.m_runMissionStats})
    {
        stats->lootLost += standardLost;
        stats->specialLootLost += specialLost;
    }
    profile.SetDirty(true);
}

// The loot loss comes first, so the optional permadeath reset and the mission record both work on
// a profile that has already lost its items.
void ApplyMissionFailure(KyGameUserProfile& profile, bool resetNow, const std::vector<KyUuid>& lostItems)
{
    ApplyMissionLootLoss(profile);
    if (resetNow)
        ResetProfileAfterPermadeath(profile);
    RecordMissionEnd(profile, false, true, lostItems, "", 0);
}

// Returns what is left of the amount, not what is lost: 200 with a drawn 25 percent gives 150. No
// profile is changed. The local generator is seeded afresh, so the draw depends on the seed and
// the configured range alone. Without settings the result is 0.
uint64_t ApplyFailMissionCurrencyLoss(uint64_t amount, uint32_t seed)
{
    const KyGlobalSettings* settings = Settings();
    if (settings == nullptr)
        return 0;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);
    const KyFromToRange<float>& range = settings->m_deathPenalty.m_failMissionLoseCurrencyPercent;
    return amount - PercentOf(amount, DrawPercent(generator, range.m_from, range.m_to));
}

// Takes currency away, but never below the level-start balance; a start never recorded counts as
// 0. With a start of 100, a balance of 130 and a loss of 50, only 30 is taken. The return value is
// that real amount.
uint64_t ApplyLevelFailure(KyGameUserProfile& profile, uint64_t lostCurrency)
{
    const uint64_t floor =
        profile.m_levelStartCurrency != KyGameUserProfile::kUnsetCurrency ? profile.m_levelStartCurrency : 0u;
    const uint64_t above = profile.m_currency > floor ? profile.m_currency - floor : 0u;
    const uint64_t taken = std::min(lostCurrency, above);
    if (taken != 0)
    {
        profile.m_currency -= taken;
        profile.SetDirty(true);
    }
    return taken;
}

// Brings what the level paid in line with the settled amount and returns the change in the
// balance. With 80 already paid, a settlement of 50 takes back up to 30, and one of 120 adds 40.
int64_t SettleLevelCurrency(KyGameUserProfile& profile, uint64_t settled)
{
    // The level's coins are settled: nothing of them stays counted.
    const uint64_t paid = profile.m_levelPickupCurrency;
    // Cleared before either branch, so settling again does not count the same pickups twice.
    profile.m_levelPickupCurrency = 0;
    if (paid > settled)
        return -int64_t(ApplyLevelFailure(profile, paid - settled));
    // Coins picked up before the player came into the level are its share too.
    const uint64_t before = profile.m_currency;
    AddCurrency(profile, settled - paid);
    // Measured from the balance, so a gain cut short by the currency cap is reported at its real
    // size.
    return int64_t(profile.m_currency - before);
}

void SettleLevelCurrencyForCurrentUsers(uint64_t settled)
{
    ForEachCurrentUser(
        [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { SettleLevelCurrency(profile, settled); });
}

// Makes the inventories fit into the room the main one leaves, in list order, so earlier
// inventories keep their items first. With a capacity of 100, 90 items in main and lists of 8 and
// 5, the first fits at 98 and the second loses 3. The main inventory itself is never trimmed.
// Returns the number removed.
int32_t TrimInventoriesToCapacity(const KyInventory& mainInventory, const std::vector<KyInventory*>& inventories)
{
    int32_t running = mainInventory.GetItemCount();
    int32_t removed = 0;
    const int32_t capacity = KyInventory::GetMaxItemCapacity();
    for (KyInventory* inventory : inventories)
    {
        if (inventory == nullptr)
            continue;
        int32_t excess = running + inventory->GetItemCount() - capacity;
        while (excess > 0)
        {
            bool took = false;
            // Searches from the front for the first hat, gun or boost. The loop ends right after a
            // removal, so positions that have shifted are not used; the next pass starts again at
            // 0.
            for (int32_t i = 0; i < inventory->GetAllItemCount() && !took; ++i)
            {
                const int32_t kind = inventory->GetItemAt(i)->GetKind();
                if (kind == KyInventoryItem::kHat || kind == KyInventoryItem::kGun || kind == KyInventoryItem::kBoost)
                    took = inventory->RemoveItemAt(i);
            }
            // Nothing removable is left, so the inventory stays over capacity; without this exit
            // the outer loop would not end.
            if (!took)
                break;
            ++removed;
            --excess;
        }
        running += inventory->GetItemCount();
    }
    return removed;
}

// Gives every removed item a random currency value, appends the entries to out without clearing
// it, and returns their sum. Standard items draw before special ones from the same generator, so
// changing that order would change the values for a given seed.
uint64_t ConvertRemovedItemsToCurrency(uint32_t seed, uint32_t standardCount, uint32_t specialCount,
                                       std::vector<tRemovedItemCurrency>& out)
{
    const KyGlobalSettings* settings = Settings();
    if ((standardCount == 0 && specialCount == 0) || settings == nullptr)
        return 0;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);
    out.reserve(out.size() + standardCount + specialCount);
    uint64_t total = 0;
    auto draw = [&](uint32_t count, uint32_t low, uint32_t high) {
        high = std::max(high, low);
        // Computed in 64 bits, since the full 32-bit range has 4294967296 values and would wrap to
        // 0, making the modulo below a division by zero. Raising high to at least low keeps the
        // subtraction from going negative.
        const uint64_t span = uint64_t(high) - low + 1;
        for (uint32_t n = 0; n < count; ++n)
        {
            // With low 10 and high 20 the span is 11, so a draw of 25 gives 10 + 25 % 11 = 13. A
            // single possible value is used without drawing.
            const uint32_t value = span == 1 ? low : static_cast<uint32_t>(low + generator.Draw() % span);
            out.push_back({value, 0});
            total += value;
        }
    };
    draw(standardCount, settings->m_removedItemCurrencyStandardMin, settings->m_removedItemCurrencyStandardMax);
    draw(specialCount, settings->m_removedItemCurrencySpecialMin, settings->m_removedItemCurrencySpecialMax);
    return total;
}

// Replaces the pickup items of an inventory with real items generated from them. If a loot manager
// is not available it returns early and the pickups stay. A pickup for which generation fails is
// logged and still removed at the end.
void ConvertStandardLootPickupItems(KyGameUserProfile& profile, KyInventory& inventory)
{
    KyGameDesignData* design = Design();
    KyLootManager* loot = design != nullptr ? design->GetLootManager() : nullptr;
    if (loot == nullptr || design->GetLootDataManager() == nullptr)
        return;
    // The count is fixed before the loop, which adds generated items to the same inventory.
    const int32_t count = inventory.GetPickupItemCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // Copied rather than referenced, because the inventory changes while the data is still in
        // use.
        const KyLootPickupItemData pickup = *inventory.GetPickupItem(i)->AsPickupItem();
        int32_t tiers[KyLootManager::kTierSlots];
        loot->ChooseStandardLootTierIndices(tiers, pickup.perfLevel, static_cast<uint32_t>(profile.m_levelScoreLevel),
                                            true, pickup.tierDelta);
        KyInventoryItem item;
        if (loot->GenerateItemForPickup(&profile, &inventory, pickup.dropEvent, tiers, pickup.boostDelta, item))
        {
            // The id comes from the inventory just before the add, as in MissionLootAddWithId, but
            // no subscriber is informed here.
            item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
            KyInventoryUtils::AddItemToInventory(item, inventory);
        }
        else
            KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileUtils::ConvertStandardLootPickupItems",
                  "Item could not be generated for pickup (event=%d)", pickup.dropEvent);
    }
    inventory.ClearPickupItems();
}

// Counts the hats, guns, boosts and pickup items whose loot uuid is in the list; other kinds are
// passed over even if their uuid would match. Several items sharing one uuid count separately.
int32_t CountItemsInUuidSet(const std::vector<KyUuid>& uuids, KyInventory& inventory)
{
    int32_t count = 0;
    for (int32_t i = 0; i < inventory.GetAllItemCount(); ++i)
    {
        const KyInventoryItem* item = inventory.GetItemAt(i);
        const int32_t kind = item->GetKind();
        if (kind != KyInventoryItem::kHat && kind != KyInventoryItem::kGun && kind != KyInventoryItem::kBoost &&
            kind != KyInventoryItem::kPickupItem)
            continue;
        if (KyInventoryUtils::IsItemLootUuidInList(*item, uuids))
            ++count;
    }
    return count;
}

int32_t CountCollectedItemsInUuidSet(const std::vector<KyUuid>& uuids, KyGameUserProfile& profile)
{
    return CountItemsInUuidSet(uuids, profile.GetPrevCollectedItemInventory()) +
           CountItemsInUuidSet(uuids, profile.GetCollectedItemInventory());
}

int32_t CountSpecialItemsInUuidSet(const std::vector<KyUuid>& uuids, KyGameUserProfile& profile)
{
    return CountItemsInUuidSet(uuids, profile.GetPrevSpecialItemInventory()) +
           CountItemsInUuidSet(uuids, profile.GetSpecialItemInventory());
}

// --- Lockbox commits, relic choices and personal bests ---

void CommitLockbox(KyGameUserBase* user, bool inform)
{
    KyGameUserManagerBase* users = Users();
    if (users == nullptr || user == nullptr || ProfileOf(user) == nullptr)
        return;
    // The commit finds the profile by the user's index among the active users.
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
        if (users->GetActiveGameUser(i) == user)
        {
            // The move value and callback keep the request's initial values. A user who is not
            // among the active ones never gets this far, and nothing is committed.
            tCommitRequest request;
            request.gameUserId = i;
            request.inform = inform;
            CommitCollectedItems(request);
            return;
        }
}

bool AnyUserHasPendingRelicChoice(KyGameUserManagerBase* users)
{
    bool pending = false;
    ForEachCurrentUser(users, [&pending](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        pending = pending || profile.m_pendingRelicChoice != 0;
    });
    return pending;
}

// Does nothing if a choice is already pending, so repeated calls neither overwrite the stored
// value nor mark the profile dirty again.
void SetRelicChoicePending(KyGameUserProfile& profile)
{
    if (profile.m_pendingRelicChoice != 0)
        return;
    profile.m_pendingRelicChoice = 1;
    profile.SetDirty(true);
}

void ClearRelicChoicePending(KyGameUserProfile& profile)
{
    if (profile.m_pendingRelicChoice == 0)
        return;
    profile.m_pendingRelicChoice = 0;
    profile.SetDirty(true);
}

// Compares a mission with the stored bests, field by field, and reports new bests in flags. The
// flags are cleared first, so they describe this call alone. Comparisons are strict: equalling a
// best neither stores it nor raises a flag.
void UpdateBestMissionStats(KyGameUserProfile& profile, const KyMissionStats& mission,
                            uint8_t (&flags)[kMissionBestCount])
{
    for (uint8_t& flag : flags)
        flag = 0;
    KyLifetimeStats::tBestMissionStats& best = profile.m_lifetimeStats.bestMission;
    bool stored = false;
    // Stores the value when it is better and raises the flag (none for -1).
    auto raise = [&](auto& bestValue, auto value, bool better, int32_t flag) {
        if (!better)
            return;
        bestValue = value;
        stored = true;
        if (flag >= 0)
            flags[flag] = 1;
    };
    raise(best.score, mission.score, mission.score > best.score, kBestScore);
    raise(best.performanceScore, mission.performanceScore, mission.performanceScore > best.performanceScore,
          kBestPerformance);
    raise(best.objectivesCompleted, mission.objectivesCompleted,
          mission.objectivesCompleted > best.objectivesCompleted, kBestObjectives);
    // The loot counts as the sum of both kinds; a better sum keeps both values.
    const uint64_t loot = uint64_t(mission.lootSecured) + mission.specialLootSecured;
    // With a best of 4 + 1 and a mission of 2 + 4, the sum 6 beats 5 and both values are replaced,
    // so the stored lootSecured falls from 4 to 2. The pair thus always comes from a single
    // mission.
    if (loot > uint64_t(best.lootSecured) + best.specialLootSecured)
    {
        best.lootSecured = mission.lootSecured;
        best.specialLootSecured = mission.specialLootSecured;
        flags[kBestLoot] = 1;
        stored = true;
    }
    raise(best.currency, mission.currency, mission.currency > best.currency, kBestCurrency);
    raise(best.kills, mission.kills, mission.kills > best.kills, kBestKills);
    // For lockboxes and deaths the lower value wins, so these two need a starting value above real
    // counts for a first mission to register. The -1 means the best is stored without telling the
    // caller through flags.
    raise(best.minLockboxes, mission.lockboxes, mission.lockboxes < best.minLockboxes, -1);
    raise(best.minDeaths, mission.deaths, mission.deaths < best.minDeaths, -1);
    raise(best.mostLevels, mission.levelsCompleted, mission.levelsCompleted > best.mostLevels, -1);
    raise(best.damageDealt, mission.damageDealt, mission.damageDealt > best.damageDealt, kBestDamage);
    if (stored)
        profile.SetDirty(true);
}
}  // namespace KyGameUserProfileUtils
