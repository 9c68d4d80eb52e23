#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/profile/KyGameUserNodeMapInfo.h"

class IKyNetPlayer;
class KyGameSessionManagerBase;
class KyGamePreferencesManager;
class KyGameUser;
class KyGameUserBase;
class KyGameUserManager;
class KyGameUserManagerBase;
class KyInventory;
class KyLootDataManager;
class KyLootManager;
struct KyGameUserProfile;

// The profile operations over the session's users: flags and counters set
// for every player at once, simple queries, the node-map information that all
// players share, the mission identity and play time, and the profile message
// that carries a profile between the machines. Game thread only; missing
// managers, users or profiles make an operation do nothing and answer false,
// 0 or null. Every change of a stored field sets the profile's changed flag
// unless the operation says the caller does it.
namespace KyGameUserProfileUtils
{
// ---- Per-user setters and queries ----
void SetTutorialCompletedForAllUsers(uint8_t value);
void SetTutorialLevelCompletedForAllUsers(uint8_t value);
void SetViewNodeMapForAllUsers(uint8_t value);
void SetViewedBonusForUsers(uint8_t value, bool localOnly);
void SetViewObjectiveForUsers(uint8_t value, bool localOnly);
// 1 sets the flag where clear, 0 clears it where set; other values do nothing.
void SetViewedFirstLevelVideoForAllUsers(uint8_t value);
void SetViewedLockboxLevelVideoForAllUsers(uint8_t value);
void EnableMothershipCoinsForAllUsers();
void RaiseMaxCompletedBonusWaves(uint8_t waves);
void SetReminderShownForAllUsers(uint8_t value);
void SetStoryProgressItemForAllUsers(const char* name, const char* value);
// The host user's value of the story progression entry; null without a host,
// a loaded profile or the entry.
const char* FindHostStoryProgressValue(const char* name);
void AddInsaneBossCompletionForUsers(uint32_t bossNameHash);
void AddLockboxCounts(bool lifetime, bool current, bool third);
void SetAllPlayerProfilesChanged();
// Rows of 28 values per user index; values 1, 2 and 3 of a row are pushed.
void PushCompetitiveStatsHistory(const int32_t* table, int32_t count);
// Takes the amount from "currency" (0 when it does not cover it, the rest
// kept at most 99,999) and, when asked, counts what left the balance as spent.
void SpendCurrency(KyGameUserProfile& profile, uint64_t amount, bool countAsSpent);

KyGameUserProfile* GetHostGameUserProfile();
// Gives every current user the mothership coins a taken pickup held.
void AddCollectedMothershipCoinsToCurrentUsers(uint32_t amount);
// Whether the host's profile has mothership coins on (false without a host).
bool IsHostMothershipCoinsEnabled();
KyGameUserProfile* GetFirstSessionLocalUserProfile();
uint32_t GetMaxNumLocalUserKills();
float GetMaxAggressionTime();
int32_t GetMissionItemCount(int32_t userIndex);
int32_t GetTotalMissionItemCount();
int32_t CountPickedUpItems(const KyGameUserProfile& profile, KyInventory& inventory);
int32_t GetPermutedUserSlot(int32_t slot);
void ListLocalUserProfiles(std::vector<KyGameUserProfile*>& out);
void ListAllUserProfiles(std::vector<KyGameUserProfile*>& out);
KyInventory* GetInventoryOfUser(int32_t userKey);
bool IsMissionMetricsAllowed();
// The eight counters of a level statistics record of the run-mission state.
uint32_t SumLevelStatCounters(const uint32_t (&counters)[8]);
void TogglePickedUpItemOfUser(int32_t userKey, const char* uuidText, int32_t length);
void ClearAllHeartItems(KyGameUserProfile& profile);

// ---- Node-map information of the session's users ----
bool GetLocalUserNodeMapInfo(KyGameUserNodeMapInfo& out);
bool CommitPendingNodeForLocalUsers();
void SetNodeMapInfoForLocalUsers(const KyGameUserNodeMapInfo& info);
void SetNodeMapInfoForPlayerUsers(const KyGameUserNodeMapInfo& info);
// Where the mission is left between levels (see KyGameUserProfile::GetNodeMapMode),
// on the profile of every user of this machine; a profile whose mode changes is
// set changed.
void SetNodeMapModeForLocalUsers(uint8_t mode);
void SetPrevCompletedObjectivesForAllUsers(const std::vector<uint32_t>& hashes);
bool AddPurchasedHeartAtNode(int32_t x, int32_t y);
// Kind 0 one step, 1 on to the next flagged state, 2 on to the next
// unflagged one; an empty slot (0xFF) stays empty.
bool AdvanceShopItemState(int32_t x, int32_t y, int32_t slot, int32_t kind, uint8_t& outState);
bool AdvanceShopItemStateOfPurchase(int32_t x, int32_t y, int32_t slot, uint8_t& outState);
bool SetShopItemStateForAllUsers(KyGameUserManagerBase* users, int32_t x, int32_t y, int32_t slot, uint8_t state);
bool IsHostOccupyingLockbox();
// 0xABCDABCD without a host profile.
uint32_t GetHostNodeMapSeed();
bool AreUsersOnSameMissionNode(KyGameUserBase* user, KyGameUserBase* other);
void CopyRuleStatesToProgressStates(KyGameUserProfile& profile);
void CopyRuleStatesToProgressStatesForPlayerUsers();
using GuideEntryList = std::vector<std::pair<uint32_t, uint32_t>>;
void ListGuideEntriesInState1(const KyGameUserProfile& profile, GuideEntryList& out);

// ---- Node map, mission identity and play time for current users ----
using RuleStateList = std::vector<KyGameUserNodeMapInfo::tPersistentRuleState>;
void GenerateNodeMapForCurrentUsers(uint16_t algorithm, uint32_t performanceLevel, int32_t missionCount,
                                    uint32_t missionsInRun, bool coinsEnabled, uint32_t bossSequenceSeed,
                                    const std::vector<KyGameUserNodeMapInfo::tNodeMapModifier>& modifiers,
                                    const RuleStateList& previousStates, bool extraFlag);
void CarryProgressiveRuleStates(uint32_t performanceLevel, const RuleStateList& previousStates,
                                KyGameUserNodeMapInfo& nodeMap);
void CopyHostNodeMapToCurrentUsers();
void CopyHostNodeMapToLocalUsers();
void ResetNodeMapForCurrentUsers(bool countMission);
// The position, among the boss settings of the information's level playlist
// (the default playlist when it names none), of the setting whose mini-boss
// objective has this name; -1 when none has.
int32_t FindMiniBossSettingIndex(const KyGameUserNodeMapInfo& info, const char* miniBossObjective);
void ClearNodeMapCinematicForLocalUsers();
void AddNodeMapModifierToCurrentUsers(const KyGameUserNodeMapInfo::tNodeMapModifier& modifier);
void AddActiveMissionBoostsToCurrentUsers(const char* const* names, int32_t count);
bool AddPurchasedPaletteToCurrentUsers(int8_t x, int8_t y, const char* paletteName);
bool SetShopStateForCurrentUsers(int8_t x, int8_t y, const KyGameUserNodeMapInfo::tShopState& state);
bool NextUnflaggedShopItemState(uint8_t state, uint8_t& out);
bool AdvanceShopItemStateToUnflagged(int32_t x, int32_t y, int32_t slot, uint8_t& outState);
bool BeginMissionForCurrentUsers();
// What a new mission's node map is drawn from: the host's mission count, its
// run, its coin setting, its boss sequence, the node-map modifiers it holds
// and its persistent rule states.
struct tHostMissionInfo
{
    int32_t missionCount = 0;
    uint32_t missionsInRun = 0;
    bool coinsEnabled = false;
    uint32_t bossSequenceSeed = 0;
    std::vector<KyGameUserNodeMapInfo::tNodeMapModifier> modifiers;
    RuleStateList previousStates;
};
// False without a host profile (the record is left as it was).
bool GetHostMissionInfo(tHostMissionInfo& out);
// A new mission identifier for every session profile; false without a host
// profile or when no identifier could be made.
bool AssignNewMissionId();
uint32_t ChooseMissionObjectiveId(uint32_t& out, const KyGameUserProfile& profile);
void CopyHostMissionIdToCurrentUsers();
struct tEnemyGuideGroupKills
{
    std::vector<uint32_t> groups;
    bool enabled = false;
};
void AddEnemyGuideGroupKillsToCurrentUsers(const tEnemyGuideGroupKills& kills);
void AddLevelTimeToCurrentUsers(float seconds);
void CommitLevelTimeForCurrentUsers(bool a, bool b);
void ResetLevelTimersForCurrentUsers(bool resetLevelTime, bool resetStandardLevelTime);
void AddPerformanceScoreToCurrentUsers(double score);
void AddPendingPerformanceScore(KyGameUserProfile& profile, double score);

// ---- Profile message between peers (type 41), request (42), notices (48, 49) ----
// The profile text (root "user"), its zero, the save-slot preferences text,
// its zero, and the profile text's length in decimal with its zero.
bool BuildProfileMessageText(KyGameUserProfile& profile, int32_t saveSlot, KyGamePreferencesManager* preferences,
                             std::vector<char>& out);
// Where the preferences text lies in a received text of length bytes (the
// last one its terminator): false when the text carries no valid trailer, so
// that the whole text is the profile. A valid trailer names a profile length
// P below the trailer's own zero with byte P zero.
bool FindProfileMessageSplit(const char* text, uint32_t length, uint32_t& profileLength, uint32_t& preferencesEnd);
// Sends the profile of a local user to one user's machine, or to every peer
// without a target. The caller clears the profile's changed flag once this
// answers true.
bool SendProfile(KyGameSessionManagerBase* session, KyGamePreferencesManager* preferences, KyGameUser* user,
                 KyGameUser* target);
// A profile arrived from the sending user's machine (message of size bytes).
void HandleProfileMessage(KyGameUserManager* users, KyGameUser* sender, const uint8_t* message, uint32_t size);
// Every local profile, changed or not, to the requesting user's machine.
void SendLocalProfilesToUser(KyGameUserManager* users, KyGameUser* requester);
// The owners of remote players whose copy changed here (or all, forced) are
// asked for a fresh one; one request per user is outstanding at a time.
void RequestChangedRemoteProfiles(bool force);
// The local profiles that changed (or all, forced) go to one remote user's
// machine, or to every peer without one.
void BroadcastChangedLocalProfiles(KyGameUser* target, bool force);
void RememberReceivedPalettes(const KyGameUserProfile& profile);

// ---- Services over the current users ----
// Clears the valid flag of the user's profile (the profile object stays).
void UnloadUserProfile(KyGameUserBase* user);
void UnloadLocalUserProfile(int32_t slot);
void UnloadAllUserProfiles();
void ClearNewItemSincePlayerSetup(int32_t userIndex);
void ClearNewItemSincePlayerSetupForLocalUsers();
// A local profile flagged as having new items since the player setup that
// counts a new hat, gun, boost, palette or relic.
bool AnyLocalUserHasNewItems();
struct tMissionProgressFlags
{
    bool hasStart = false;
    bool missionEndPending = false;
    bool rewardsPending = false;
    bool lastCompleted = false;
    bool mayContinue = false;
};
void GetMissionProgressFlags(KyGameUserManagerBase* users, int32_t userIndex, tMissionProgressFlags& out);
// What the host's mission shares with a joining machine; cleared without a host.
struct tHostMissionSummary
{
    uint32_t missionsCompleted = 0;
    uint32_t currentRun = 0;
    uint8_t mothershipCoinsEnabled = 0;
    uint32_t uuidKey = 0;
    std::vector<KyGameUserNodeMapInfo::tNodeMapModifier> nodeMapModifiers;
    std::vector<KyGameUserNodeMapInfo::tPersistentRuleState> persistentStates;
};
void GetHostMissionSummary(tHostMissionSummary& out);
// The owner of a local user sends its profile to every peer; for a remote
// user whose copy changed here the owner is asked for a fresh one. True when
// the session has no remote users or the profile went out.
bool SyncProfileWithUser(KyGameUser* user);
// Clears the join-pending bit (0x40) of the local users' profiles.
void ClearJoinPendingForCurrentUsers();
// Recounts the new items of the main and the two collected inventories.
void RefreshInventories(KyGameUserProfile& profile);
// A user finished joining the running level: its profile as it came in is
// what a restart of the level returns to.
void OnUserJoinedLevel(KyGameUserBase* user);
// A local user leaves the running level: the leave outcome is written into
// its profile and saved, deferred to the next join while others play on.
bool OnLocalUserLeaving(KyGameUserBase* user, bool moreThanOneSessionUser);

// ---- Trade-show profile ----
// Four passes: the first "duvev" gun of a shuffled list that the profile has
// not unlocked is unlocked and given, generated at the levels; nothing
// without the loot manager, its data or the armory.
void AddTradeshowGuns(KyLootManager* loot, const KyLootDataManager* lootData, uint32_t minLevel, uint32_t maxLevel,
                      bool adjust, int32_t extra, KyGameUserProfile& profile);
void GenerateTradeshowProfile(KyGameUserProfile& profile);
void SetUpTradeshowProfileForLocalUser(int32_t localUserKey);
void ListUnusedDuvevPalettes(KyGameUserManagerBase* users, std::vector<KyStringFixed<64>>& out);
}  // namespace KyGameUserProfileUtils
