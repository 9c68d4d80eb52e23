#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"
#include "engine/entity/messages/KyStatModifier.h"

class KyBuffLibrary;
class KyEntityHandle;
class KyEquippedItems;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyGameUserNodeMapInfo;
class KyGameUserProfileMonitor;
class KyInventory;
class KyInventoryItem;
class KyLootManager;
class KyStatModifierDataManager;
struct KyCollectedItem;
struct KyGameUserProfile;
struct KyMissionStats;
struct KyPickupItemData;
struct KyPaletteHandle;
class KyMothershipCoinSettings;
struct KyProfileReward;
struct KySpecialLootInfoDataType;

// The profile economy: loadout modifiers and hearts, the mission loot cycle,
// the permanent-death reset, mothership coin rewards and licences, and the
// end of a mission, leaving and rejoining. Free functions over the profiles
// of the current users (active game users with a valid profile, visited in
// index order). Game thread only; missing managers make an operation do
// nothing or answer false, 0 or null.
namespace KyGameUserProfileUtils
{
using StatModifierList = std::vector<KyStatModifier>;

// Hat, gun, both boosts, palette and relic of one loadout; null when missing.
struct tResolvedLoadout
{
    const KyInventoryItem* hat = nullptr;
    const KyInventoryItem* gun = nullptr;
    const KyInventoryItem* boosts[2] = {nullptr, nullptr};
    const KyInventoryItem* palette = nullptr;
    const KyInventoryItem* relic = nullptr;
};

// ---- Loadout stat modifiers ----
void AddStatModifier(const KyStatModifier& pair, StatModifierList& list);
void AddScaledStatModifier(const KyStatModifier& pair, float scale, StatModifierList& list);
void SubtractStatModifier(const KyStatModifier& pair, StatModifierList& list);
void CollectItemStatModifiers(const KyLootManager* loot, const KyInventoryItem& item, bool includeRelic,
                              int32_t option, StatModifierList& out);
void CollectEquippedStatModifiers(const tResolvedLoadout& loadout, const KyGameUserNodeMapInfo* nodeMap,
                                  const KyLootManager* loot, const KyBuffLibrary* buffs, bool includeRelic,
                                  bool includeNodeMap, int32_t option, StatModifierList& out);
// Kind filter: -1 all, 0 hat, 1 gun, 2 palette, 3 boosts, 4 relic.
void CollectLoadoutStatModifiersOfKind(KyGameUserManagerBase* users, int32_t userIndex, const KyLootManager* loot,
                                       const KyBuffLibrary* buffs, int32_t kindFilter, bool includeRelic,
                                       bool includeNodeMap, int32_t option, bool useSpecialistGun,
                                       StatModifierList& out);
void CollectLoadoutStatModifiers(KyGameUserManagerBase* users, int32_t userIndex, const KyLootManager* loot,
                                 const KyBuffLibrary* buffs, bool includeRelic, bool includeNodeMap, int32_t option,
                                 bool useSpecialistGun, StatModifierList& out);
void MergeLoadoutStatModifiers(KyGameUserManagerBase* users, int32_t userIndex, const KyLootManager* loot,
                               const KyBuffLibrary* buffs, bool includeRelic, bool includeNodeMap, bool tenths,
                               int32_t option, bool useSpecialistGun, StatModifierList& list);
void CollectRelicStatModifiers(uint32_t relicId, uint32_t relicLevel, StatModifierList& out, bool skipHidden);
void CollectRelicBuffStatIds(uint32_t relicId, std::vector<uint32_t>& statIds);
void CollectBuffStatIds(const std::vector<std::vector<KyStringFixed<64>>>& groups, const KyBuffLibrary& buffs,
                        const KyStatModifierDataManager& statData, std::vector<uint32_t>& statIds, bool& found);

// ---- Loadout statistics, heart capacity and heart items ----
void FindEquippedItems(const KyEquippedItems& equipped, const KyInventory& inventory, tResolvedLoadout& out);
void SetResolvedEquippedItem(const KyInventoryItem* item, int32_t boostIndex, tResolvedLoadout& loadout);
int32_t GetEquippedHeartCapDelta(const KyGameUserProfile& profile);
int32_t GetHeartCapFromProfile(const KyGameUserProfile& profile);
int32_t GetHeartCap(const KyGameUserProfile& profile);
int32_t GetNumHeartItems(const KyGameUserProfile& profile);
// Heart items of the profile and the difficulty's heart cap (1 without settings).
void GetHeartItemsAndCap(const KyGameUserProfile& profile, int32_t& hearts, int32_t& cap);
void ApplyHeartCapChange(int32_t oldDelta, int32_t newDelta, KyGameUserProfile& profile);
bool HasEquippedNoLivesRelic(const KyGameUserProfile& profile);
void GetPlayerEntityOfProfile(KyEntityHandle& out, const KyGameUserProfile& profile);
// The difficulty's "heartcap" / "initialhearts" of the profile's category;
// 0 outside 0..2. False without global settings.
bool GetDifficultyHearts(const KyGameUserProfile& profile, int32_t& heartCap, int32_t& initialHearts);
// The same of a difficulty category (0 friendly, 1 normal, 2 insane).
bool GetCategoryHearts(uint32_t category, int32_t& heartCap, int32_t& initialHearts);
bool GetGunModifierStats(const KyEquippedItems& equipped, const KyInventory& inventory, bool lootFlag, int32_t gunId,
                         std::vector<uint32_t>& out);
bool GetEquippedGunModifierStats(const KyGameUserProfile& profile, std::vector<uint32_t>& out);
bool GetEquippedGunModifierStatsOfUser(KyGameUserManagerBase* users, int32_t userIndex, std::vector<uint32_t>& out);
// The statistics that a held gun item's modifiers may not change; false
// (and none) for another item kind or without the loot manager.
bool GetItemGunModifierStats(const KyInventoryItem* gun, bool lootFlag, std::vector<uint32_t>& out);
// The statistics the loadout (with the gun of that id, the equipped one for
// -1) gives no advantage in.
void GetLoadoutModifiedStats(const KyEquippedItems& equipped, const KyInventory& inventory, int32_t option,
                             int32_t gunId, std::vector<uint32_t>& out);
void GetResolvedLoadoutModifiedStats(const tResolvedLoadout& loadout, int32_t option, std::vector<uint32_t>& out);

// ---- Current-user services ----
const KyInventoryItem* FindEquippedHat(const KyGameUserProfile& profile);
const KyInventoryItem* FindEquippedGun(const KyGameUserProfile& profile);
const KyInventoryItem* FindEquippedBoost(const KyGameUserProfile& profile, int32_t slot);
const KyInventoryItem* FindEquippedPalette(const KyGameUserProfile& profile);
const KyInventoryItem* FindEquippedRelic(const KyGameUserProfile& profile);
const KyInventoryItem* FindEquippedHatForUser(KyGameUserManagerBase* users, int32_t userIndex);
const KyInventoryItem* FindEquippedGunForUser(KyGameUserManagerBase* users, int32_t userIndex);
const KyInventoryItem* FindEquippedBoostForUser(KyGameUserManagerBase* users, int32_t userIndex, int32_t slot);
const KyInventoryItem* FindEquippedPaletteForUser(KyGameUserManagerBase* users, int32_t userIndex);
const KyInventoryItem* FindEquippedRelicForUser(KyGameUserManagerBase* users, int32_t userIndex);
const KyInventoryItem* FindEquippedHatByUuid(KyGameUserManagerBase* users, const KyUuid& uuid);
// The equipped palette's render palette; {0, 0} without a palette or profile.
void GetEquippedPaletteHandle(KyPaletteHandle& out, const KyGameUserProfile* profile);
void GetEquippedPaletteHandleForUser(KyPaletteHandle& out, KyGameUserManagerBase* users, int32_t userIndex);
void GetEquippedPaletteHandleByUuid(KyPaletteHandle& out, KyGameUserManagerBase* users, const KyUuid& uuid);
KyGameUserProfile* FindProfileByUuid(KyGameUserManagerBase* users, const KyUuid& uuid);
void AddGunUnlock(KyGameUserProfile& profile, const char* gunName);
void AddGunUnlockToCurrentUsers(const char* gunName);
bool ClearReceivedInLevelFlags(KyGameUserProfile& profile);
void ClearMiscFlag6ForUsers(bool includeLeaving);
bool AnyCurrentUserHasPendingCompleteRewards();
bool AnyCurrentUserHasMiscFlag6(KyGameUserManagerBase* users);
// True when every local user's "inventory" holds as many relics as the relic
// library has (true without local users); false without the library.
bool AllLocalUsersOwnAllRelics();
// Pairs ordered by their first, then their second word.
using U32Pair = std::pair<uint32_t, uint32_t>;
bool AnyPairMissingFromSortedList(const std::vector<U32Pair>& sorted, const std::vector<U32Pair>& list);

// Collection figures of the end of the story: total, owned and owned x 100 /
// total (0 for no total, at most 100).
struct tCollectionFigures
{
    uint32_t total = 0;
    uint32_t owned = 0;
    float percent = 0.0f;
};
tCollectionFigures GetGunCollectionFigures(const KyGameUserProfile& profile);
tCollectionFigures GetHatCollectionFigures(const KyGameUserProfile& profile);
tCollectionFigures GetPaletteCollectionFigures(const KyGameUserProfile& profile);
tCollectionFigures GetRelicCollectionFigures(const KyGameUserProfile& profile);

// The save-slot list's mission summary: 19 counters, then 15 figures.
struct tMissionSummary
{
    static constexpr int32_t kCounterCount = 19;
    static constexpr int32_t kFigureCount = 15;
    uint32_t counters[kCounterCount] = {};
    float figures[kFigureCount] = {};
};
void FillMissionSummary(const KyGameUserProfile& profile, tMissionSummary& out);

// ---- Mission loot ----
bool AddCollectedPickupItem(const KyPickupItemData& pickup, int32_t userIndex, KyGameUserProfile& profile);
// The item id into (or out of) the list of items the current user at that
// index picked up itself; an id that was never set is left out.
void SetPickedUpItemOfUser(int32_t userIndex, const KyUuid& uuid, bool pickedUp);
void AddCollectedHeartToCurrentUsers(const KyPickupItemData& pickup);
// At a level's end, the hearts each local user picked up there: scored as
// pointsPerHeart each and counted in the current and run mission statistics,
// or, in a bonus level, thrown away with the heart pickups.
void SettleLevelHeartsForLocalUsers(bool bonusLevel, float pointsPerHeart);
bool AnyCurrentUserCanTakeHeart();
// What the entity layer hands out: a heart for every current user (the
// record's UUID and value become the heart's), and a reward that becomes
// special loot of its kind within its tier deltas for every current user.
void GiveHeartItemToAllPlayers(const KyCollectedItem& item);
void GiveRewardToAllPlayers(const KyProfileReward& reward);
void AddSpecialLootToCurrentUsers(const KySpecialLootInfoDataType& loot);
void AddSpecialLootItems(const KySpecialLootInfoDataType& loot, int32_t userIndex, KyGameUserProfile& profile);
// A drop that goes straight to the players' profiles: a standard loot
// pickup in every current user's collected items.
void AwardLootDirectlyToCurrentUsers(const KyPickupItemData& pickup);
// Special loot straight to every current user: one item of a kind drawn by
// thirds (boost, hat, gun) within the tier deltas, under one new UUID.
void AwardSpecialLootDirectlyToCurrentUsers(int32_t minTierDelta, int32_t maxTierDelta);
void AddCurrency(KyGameUserProfile& profile, uint64_t amount);
void AddCurrencyToCurrentUsers(uint64_t amount);
// A coin pickup: AddCurrency for every current user, counted as paid by the
// level's pickups (SettleLevelCurrency).
void AddPickupCurrencyToCurrentUsers(uint64_t amount);
void AddMothershipCoins(KyGameUserProfile& profile, uint64_t amount);
void AddMothershipCoinsToCurrentUsers(uint64_t amount);
// Mothership coins picked up in a level: every current user's collected
// items gain one coin item of that amount, which becomes the profile's
// mothership coins when the mission's collected items are committed.

// Item movement callback: (value, user data, source, item, destination, new id).
using MoveItemCallback = void (*)(void* value, void* userData, KyInventory& source, const KyInventoryItem& item,
                                  KyInventory& destination, int32_t newId);
struct tCommitRequest
{
    int32_t gameUserId = -1;  // the user index of the profile
    bool inform = false;
    void* moveValue = nullptr;
    MoveItemCallback moveCallback = nullptr;
};
void CommitCollectedItems(const tCommitRequest& request);
void RecordLevelStartHearts(KyGameUserProfile* profile);
void CreateLevelStartSnapshot(KyGameUserBase& user);
void CreateLevelStartSnapshotForCurrentUsers();
void RestoreLevelStartSnapshot(KyGameUserProfile& profile);
void RestoreLevelStartSnapshotForCurrentUsers();
void RestoreLevelStartKeepingMission(KyGameUserProfile& profile);
void ClearCollectedItemsForCurrentUsers();
void ClearCurrentCollectedItemsForCurrentUsers();
void ClearCollectedHeartsForCurrentUsers();
void ClearHeartReserveCaches(KyGameUserProfile& profile);
void ClearHeartReserveCachesForCurrentUsers();
void ResetMissionStats(KyGameUserProfile& profile, bool keepUuid, bool keepObjective);
void ResetMissionStatsForCurrentUsers(bool keepUuid, bool keepObjective);
// The loss of a failed mission as (S2, P2, S1, P1): standard items of the
// current and earlier levels, special items of both; the same draw as the loss.
void ChooseMissionLootLoss(KyGameUserProfile& profile, uint32_t (&lost)[4]);
// How many standard and special items the failed mission takes from the
// profile: what the spilled fail items show.
void ComputeFailItemLosses(KyGameUserProfile& profile, uint32_t& standard, uint32_t& special);
void ApplyMissionLootLoss(KyGameUserProfile& profile);
void ApplyMissionFailure(KyGameUserProfile& profile, bool resetNow, const std::vector<KyUuid>& lostItems);
uint64_t ApplyFailMissionCurrencyLoss(uint64_t amount, uint32_t seed);
// A failed level takes back the currency it lost from the balance the
// pickups raised, never below the balance the level started with (what the
// player held before the level is not at stake); the profile is marked
// changed when its balance moved. The amount taken back.
uint64_t ApplyLevelFailure(KyGameUserProfile& profile, uint64_t lostCurrency);
// A level's end leaves every player the same share of the level's coins,
// `settled` (what a failure keeps, what a won level still holds), over what
// it held apart from them: a profile the pickups paid more gives the rest back
// (ApplyLevelFailure), one that came after coins were picked up is paid what
// it missed. The change to the balance.
int64_t SettleLevelCurrency(KyGameUserProfile& profile, uint64_t settled);
void SettleLevelCurrencyForCurrentUsers(uint64_t settled);
int32_t TrimInventoriesToCapacity(const KyInventory& mainInventory, const std::vector<KyInventory*>& inventories);
struct tRemovedItemCurrency
{
    uint32_t value = 0;
    uint32_t extra = 0;
};
uint64_t ConvertRemovedItemsToCurrency(uint32_t seed, uint32_t standardCount, uint32_t specialCount,
                                       std::vector<tRemovedItemCurrency>& out);
void ConvertStandardLootPickupItems(KyGameUserProfile& profile, KyInventory& inventory);
int32_t CountItemsInUuidSet(const std::vector<KyUuid>& uuids, KyInventory& inventory);
int32_t CountCollectedItemsInUuidSet(const std::vector<KyUuid>& uuids, KyGameUserProfile& profile);
int32_t CountSpecialItemsInUuidSet(const std::vector<KyUuid>& uuids, KyGameUserProfile& profile);

// ---- Guide records, equipped-item checks, seeds, reward schedules ----
void RecordGuideBoostsOfItem(const KyInventoryItem& item, KyGameUserProfile& profile);
void ValidateEquippedItems(KyEquippedItems& equipped, KyInventory& inventory);
uint32_t GetUuidSeed(const char* uuidText);
uint32_t GetUuidSeedPlus(const char* uuidText, uint32_t offset);
uint32_t GetLevelLootSeed(const KyGameUserProfile& profile);
uint32_t GetMissionLootSeed(const KyGameUserProfile& profile);
// Out counts in the order (S2, P2, S1, P1).
void ChooseLostLootCounts(uint32_t (&out)[4], uint32_t seed, uint32_t s1, uint32_t s2, uint32_t p1, uint32_t p2);
struct tCoinRewardSchedule
{
    struct tEntry
    {
        uint32_t threshold = 0;
        int32_t rewardIndex = -1;
    };
    uint32_t interval = 0;
    std::vector<tEntry> entries;
};
bool GetNextMothershipCoinReward(const tCoinRewardSchedule* schedule, KyGameUserProfile& profile, uint64_t progress,
                                 uint64_t& rangeStart, uint64_t& rangeEnd, int32_t& rewardKind,
                                 KyInventoryItem& item);
bool ListMothershipCoinGunCandidates(const char* uuidText, std::vector<KyStringFixed<64>>& out);

// ---- Permanent-death reset ----
void ApplyPendingPermadeathResets();
// The pending post-run steps that "miscflags" record, on a profile read from
// local storage: bit 8 the permanent-death reset (bit cleared), then bits 14
// or 15 the outcome of a level left while its exit penalty was active.
void ApplyPendingPostRunSteps(KyGameUserProfile& profile);
void ResetProfileAfterPermadeath(KyGameUserProfile& profile);
bool EquipPostPermadeathGuns(KyGameUserProfile& profile, const char* gunName, const char* specialistName);
bool EquipSpecialistGun(KyGameUserProfile& profile, int32_t itemId, const char* gunName);
const KyInventoryItem* FindSpecialistGun(KyGameUserProfile& profile);
const KyInventoryItem* FindSpecialistGunForUser(KyGameUserManagerBase* users, int32_t userIndex);

// ---- Mothership coin rewards and licences ----
// What "InformMothershipCoinRewardGiven" carries: type 0 an item, 2 the
// second boost slot (no item).
struct tMothershipCoinRewardInfo
{
    int32_t userIndex = -1;
    int32_t type = 0;
    KyInventoryItem* item = nullptr;
};
bool UnlockBoostSlot(KyGameUserProfile& profile, int32_t slot);
bool ApplyMothershipCoinDefaultReward(int32_t userIndex, KyGameUserProfile& profile);
bool ApplyMothershipCoinCustomReward(const KyMothershipCoinSettings* settings, uint64_t count, int32_t userIndex,
                                     KyGameUserProfile& profile);
bool ApplyMothershipCoinCustomRewardForCurrentUsers(const KyMothershipCoinSettings* settings, uint64_t count);
struct tLockboxLevelData
{
    uint32_t seed = 0;
    std::vector<uint32_t> items;
    std::vector<uint32_t> itemsV3;
};
bool CollectMothershipLicenseV2ItemsCurrentUsers(uint32_t seed, bool missionCompleted,
                                                 const KyMothershipCoinSettings& settings,
                                                 const KyGameUserProfile& hostProfile, tLockboxLevelData& out);
bool CollectMothershipLicenseV3ItemsCurrentUsers(uint32_t seed, const KyMothershipCoinSettings& settings,
                                                 tLockboxLevelData& out);
bool CollectPostMissionLockboxLevelDataForCurrentUsers(bool missionCompleted, tLockboxLevelData& out);

// ---- Mission end, leaving and rejoining ----
void RecordMissionEnd(KyGameUserProfile& profile, bool completed, bool failed, const std::vector<KyUuid>& lostItems,
                      const char* levelName, uint32_t missionIndex);
void RecordMissionEndForAllUsers(bool completed, bool failed, const std::vector<KyUuid>& lostItems,
                                 const char* levelName, uint32_t missionIndex);
// Standard pickups of both collected inventories turned into items, then the
// mission inventories trimmed to the capacity of "inventory" with the removed
// items paid out ("convitemsremoved", "convspecitemsremoved", "convitemsseed",
// "miscflags" bit 2).
void ConvertAndTrimMissionLoot(KyGameUserProfile& profile);
void ProcessPendingMissionEnd(KyGameUserProfile& profile, bool convertAndMove, bool keepMissionId);
void ProcessPendingMissionEndForAllUsers(bool convertAndMove, bool keepMissionId);
// For every current user whose "pendingmissionend" is 0: sets it and carries
// the end out (the form without arguments: convert and move, new mission id).
void EndMissionForAllUsers();
void EndMissionForAllUsers(bool convertAndMove, bool keepMissionId);
void ApplyPendingMissionCompleteRewards(KyGameUserProfile& profile);
void ApplyPendingMissionCompleteRewardsForAllUsers();
void ClearPendingMissionFailCollectForAllUsers();
// The ended mission's results once the post-mission lockbox level starts the
// next one: its end carried out (items moved into the inventory, the mission
// kept), the failure's collection and the completion's reward settled, and
// the next mission's map (the host's) kept in every current profile. False
// when the host's profile has nothing pending.
bool SettlePendingMissionResultsForCurrentUsers();
void ApplyLeaveLevelOutcome(KyGameUserProfile& profile, bool levelType1, bool penaltyActive, bool noLives,
                            bool inDeathState, bool deferred);
bool ApplyLeaveLevelForUser(KyGameUserManagerBase* users, KyGameUserProfileMonitor* monitor, KyGameUserBase* user,
                            bool deferred);
bool ApplyLeaveLevelForUserAndWait(KyGameUserBase* user, bool deferred);
void ApplyLeaveLevelForAllUsers();
void UpdateProfileForRejoinLevel(KyGameUserBase* joining, KyGameUserBase* firstHost, bool keepPendingPenalty,
                                 bool inRunningMission);
void ResetHeartsForMissionForAllUsers();
// Users of this machine joining a level in play that are not on the host's mission get its starting hearts.
void SetJoinedLevelHeartsForLocalUsers(KyGameUserManagerBase* users, const KyUuid& hostMission);
bool RemoveItemsByUuid(const std::vector<KyUuid>& uuids, KyGameUserProfile& profile);
void MoveCollectedToPreviousCollected(KyGameUserProfile& profile);
int32_t MoveInventoryItems(KyInventory& source, KyInventory& destination);
int32_t MoveInventoryItemsWithCallback(void* userData, KyInventory& source, KyInventory& destination, void* value,
                                       MoveItemCallback callback);
void SetPostMissionLockboxLevelData(KyGameUserProfile& profile, const tLockboxLevelData& data);
void SetPostMissionLockboxLevelDataForAllUsers(const tLockboxLevelData& data);
void TransferCollectedItemsToInventories();
bool SpendHeartItem(KyGameUserProfile& profile, bool firstRestriction, bool secondRestriction);
bool TrimHeartItemsToCap(KyGameUserProfile& profile);

// --- Lockbox commits, relic choices and personal bests ---
// Commits the lockbox of the game user, one of the game's active users (the
// user's collected items move into the inventory, see CommitCollectedItems);
// with inform the counts go out first in "InformCommitLockbox". Nothing for
// a user without a valid profile.
void CommitLockbox(KyGameUserBase* user, bool inform);
// True when an active user's profile has a relic choice pending.
bool AnyUserHasPendingRelicChoice(KyGameUserManagerBase* users);
void SetRelicChoicePending(KyGameUserProfile& profile);
void ClearRelicChoicePending(KyGameUserProfile& profile);
// The seven new-best flags of a finished mission, in order: score,
// performance score, objectives, currency, loot secured, kills, damage dealt.
enum eMissionBest
{
    kBestScore,
    kBestPerformance,
    kBestObjectives,
    kBestCurrency,
    kBestLoot,
    kBestKills,
    kBestDamage,
    kMissionBestCount
};
// Raises every personal best of the profile that the finished mission beats
// (fewer lockboxes and deaths are better, and set no flag; neither do the
// levels) and sets the matching flags, all cleared first. The profile is
// marked changed when any best was stored.
void UpdateBestMissionStats(KyGameUserProfile& profile, const KyMissionStats& mission,
                            uint8_t (&flags)[kMissionBestCount]);
}  // namespace KyGameUserProfileUtils
