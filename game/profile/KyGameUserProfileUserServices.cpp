/*
 * Gives menus and game states small operations on the session's profiles, working on the live
 * objects that the users hold. The query functions first reset their output structure and then
 * fill it from one profile, so a caller gets default values when there is no user, profile or
 * host. The flag functions change a profile and mark it dirty. Joining, leaving and the end of a
 * run are mostly thin steps over the shared economy functions, with the checks on who is affected
 * made here.
 */
#include <algorithm>

#include "engine/core/KyHash.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyStagingExitInfo.h"

// The current users' services that the menus and game states ask of the
// profiles: unloading, the new-item and join flags, the mission progress a
// save slot shows, reward records, the host's mission summary and the
// bookkeeping of users joining and leaving a running level.

namespace
{
using namespace KyProfileEconomy;

constexpr uint32_t kJoinPendingBit = 0x40u;

// Accepts null, so callers can pass the result of a lookup without testing it first.
bool UserServicesIsLocal(const KyGameUserBase* user) { return user != nullptr && user->IsNetPlayerLocal(); }

// Clears the bit of the profile's misc flags; true (and the profile changed)
// when it was set.
bool UserServicesClearMiscBit(KyGameUserProfile& profile, uint32_t bit)
{
    if ((profile.m_miscFlags & bit) == 0)
        return false;
    // Only the given bit is removed: flags of 0x43 with bit 0x40 become 0x03, and the other flags
    // keep their state.
    profile.m_miscFlags &= ~bit;
    profile.SetDirty(true);
    return true;
}
}  // namespace

namespace KyGameUserProfileUtils
{
// Unloading only marks the profile invalid. The user keeps its profile object, and nothing is
// written or erased here.
void UnloadUserProfile(KyGameUserBase* user)
{
    if (user == nullptr || user->m_profile == nullptr)
        return;
    user->m_profile->SetValid(false);
}

void UnloadLocalUserProfile(int32_t slot)
{
    // The lookup by local slot belongs to KyGameUserManager, so under any other kind of manager
    // the call does nothing.
    auto* users = dynamic_cast<KyGameUserManager*>(Users());
    if (users == nullptr || users->GetUserCount() < 1)
        return;
    UnloadUserProfile(users->GetLocalGameUser(slot));
}

void UnloadAllUserProfiles()
{
    KyGameUserManagerBase* users = Users();
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
        UnloadUserProfile(users->GetActiveGameUser(i));
}

void ClearNewItemSincePlayerSetup(int32_t userIndex)
{
    KyGameUserManagerBase* users = Users();
    KyGameUserProfile* profile = users != nullptr ? ProfileOf(users->GetActiveGameUser(userIndex)) : nullptr;
    // A profile without the flag is left untouched, which avoids marking it dirty for no change.
    if (profile == nullptr || !profile->GetInventory().HasNewItemSincePlayerSetup())
        return;
    profile->GetInventory().ClearNewItemSincePlayerSetup();
    profile->SetDirty(true);
}

void ClearNewItemSincePlayerSetupForLocalUsers()
{
    std::vector<KyGameUserProfile*> profiles;
    ListLocalUserProfiles(profiles);
    for (KyGameUserProfile* profile : profiles)
        if (profile->GetInventory().HasNewItemSincePlayerSetup())
        {
            profile->GetInventory().ClearNewItemSincePlayerSetup();
            profile->SetDirty(true);
        }
}

bool AnyLocalUserHasNewItems()
{
    std::vector<KyGameUserProfile*> profiles;
    ListLocalUserProfiles(profiles);
    static constexpr int32_t kLists[] = {KyInventory::kListHats, KyInventory::kListGuns, KyInventory::kListBoosts,
                                         KyInventory::kListPalettes, KyInventory::kListRelics};
    // Both conditions must hold for the same user. The flag alone is not enough: with it set but a
    // count of 0 in all five lists, that user does not count as having new items.
    return std::any_of(profiles.begin(), profiles.end(), [](const KyGameUserProfile* profile) {
        const KyInventory& inventory = const_cast<KyGameUserProfile*>(profile)->GetInventory();
        return inventory.HasNewItemSincePlayerSetup() &&
               std::any_of(std::begin(kLists), std::end(kLists),
                           [&](int32_t list) { return inventory.GetNewItemCount(list) != 0; });
    });
}

void GetMissionProgressFlags(KyGameUserManagerBase* users, int32_t userIndex, tMissionProgressFlags& out)
{
    // Cleared before the lookup, so that a missing user or profile leaves defaults and not the
    // flags of a slot asked about earlier.
    out = tMissionProgressFlags();
    KyGameUserProfile* profile = users != nullptr ? ProfileOf(users->GetActiveGameUser(userIndex)) : nullptr;
    if (profile == nullptr)
        return;
    out.hasStart = profile->GetNodeMapInfo().HasStart();
    out.missionEndPending = profile->m_pendingMissionEnd != 0;
    // Either kind of unfinished business is enough: rewards of a completed mission, or the
    // collection that follows a failed one.
    out.rewardsPending = profile->m_pendingMissionCompleteRewards != 0 || profile->m_pendingMissionFailCollect != 0;
    out.lastCompleted = profile->m_lastMissionCompleted != 0;
    // Play mode 1 never offers to carry on.
    const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
    // Missing gameplay queries count as not being in play mode 1.
    const bool playMode1 = queries != nullptr && queries->GetPlayMode() == 1;
    // True only for a profile that has completed neither a mission nor the tutorial. One completed
    // mission is enough to make it false.
    out.mayContinue = !playMode1 && profile->m_missionsCompleted == 0 && profile->m_tutorialCompleted == 0;
}

// Fills at most one of the two pointers, and the first match wins: ordinary rewards are searched
// first, then the maximum-level gains, then the recent ones. A level found in both gain lists
// therefore yields the older list's entry. The pointers lead into the profile's own records and
// are good only while those stay in place.
void FindRewardRecord(tRewardRecordMatch& out, const KyGameUserProfile* profile, int32_t value)
{
    out = tRewardRecordMatch();
    if (profile == nullptr)
        return;
    for (const KyGameUserProfile::tRewardRecord& record : profile->m_rewards)
        if (record.performanceLevel == value)
        {
            out.reward = &record;
            return;
        }
    for (const auto* gains : {&profile->GetPerformanceMaxRewardGains(), &profile->GetRecentPerformanceMaxRewardGains()})
        for (const KyGameUserProfile::tPerformanceMaxRewardGain& gain : *gains)
            if (gain.perflev == value)
            {
                out.gain = &gain;
                return;
            }
}

void GetHostMissionSummary(tHostMissionSummary& out)
{
    out = tHostMissionSummary();
    const KyGameUserProfile* host = HostProfile(Users());
    if (host == nullptr)
        return;
    out.missionsCompleted = host->m_missionsCompleted;
    out.currentRun = host->m_missionsInCurrentRun;
    out.mothershipCoinsEnabled = host->IsMothershipCoinsEnabled() ? 1 : 0;
    // The key is computed from the text form of the profile's UUID, so the same UUID gives the
    // same key each time.
    out.uuidKey = GetUuidSeed(host->m_uuid.ToString().CStr());
    out.nodeMapModifiers = host->GetNodeMapInfo().GetNodeMapModifiers();
    out.persistentStates = host->GetPersistentNodeMapStates();
}

void ClearJoinPendingForCurrentUsers()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase& user, KyGameUserProfile& profile) {
        // Bits of remote users' profiles stay set; only profiles of users local to this machine
        // are cleared.
        if (UserServicesIsLocal(&user))
            UserServicesClearMiscBit(profile, kJoinPendingBit);
    });
}

void RefreshInventories(KyGameUserProfile& profile)
{
    profile.GetInventory().RecountNewItems();
    profile.GetCollectedItemInventory().RecountNewItems();
    profile.GetPrevCollectedItemInventory().RecountNewItems();
}

void OnUserJoinedLevel(KyGameUserBase* user)
{
    // A restart of the level takes the joiner back to what it brought in.
    if (user != nullptr && ProfileOf(user) != nullptr)
        CreateLevelStartSnapshot(*user);
}

bool OnLocalUserLeaving(KyGameUserBase* user, bool moreThanOneSessionUser)
{
    // False here means that nothing was applied, because the user is null or remote. For a local
    // user the result is that of the leave step itself.
    if (!UserServicesIsLocal(user))
        return false;
    // With others left in the session the loss waits for the next join.
    return ApplyLeaveLevelForUserAndWait(user, moreThanOneSessionUser);
}

bool GetStagingExitInfo(tStagingExitInfo& out)
{
    out = tStagingExitInfo();
    const KyGameUserProfile* host = GetHostGameUserProfile();
    // On false the output holds only defaults, so a caller should check the result before acting
    // on the fields.
    if (host == nullptr || !host->IsValid())
        return false;
    out.hasNodeMapProgress = host->GetNodeMapInfo().HasStart();
    const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
    const bool tradeShow = queries != nullptr && queries->GetPlayMode() == 1;
    // All three conditions are needed: not in play mode 1, no story progress item on the host, and
    // a tutorial not yet completed. SetTutorialDeclined makes the last one false.
    out.tutorialWanted = !tradeShow && host->GetStoryProgressItemCount() == 0 && host->m_tutorialCompleted == 0;
    out.runEnded = host->m_pendingMissionEnd != 0;
    // The result of the last mission counts only while a run end is pending. If
    // m_lastMissionCompleted is 1 but no end is pending, runWon is false.
    out.runWon = out.runEnded && host->m_lastMissionCompleted != 0;
    out.relicOrLossPending = host->m_pendingRelicChoice != 0 || host->m_pendingMissionFailCollect != 0;
    return true;
}

void StartNewRunForSessionUsers(bool runWon)
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // A profile whose node map has no start is skipped, so its run count is not updated and it
        // is not marked dirty.
        if (!profile.GetNodeMapInfo().HasStart())
            return;
        profile.GetNodeMapInfo() = KyGameUserNodeMapInfo();
        profile.UpdateMissionsInCurrentRun(runWon);
        profile.SetDirty(true);
    });
}

void PrepareEndedRuns() { ProcessPendingMissionEndForAllUsers(false, true); }

void ClearRunLost() { ClearPendingMissionFailCollectForAllUsers(); }

void ResolvePendingRelics()
{
    ForEachCurrentUser([](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        // The pending rewards are applied before the choice flag is cleared, for every current
        // user and not just the local ones.
        ApplyPendingMissionCompleteRewards(profile);
        ClearRelicChoicePending(profile);
    });
}

// Declining is stored exactly like completing, so later checks of m_tutorialCompleted cannot tell
// the two apart.
void SetTutorialDeclined() { SetTutorialCompletedForAllUsers(1); }

bool BeginTutorialMission() { return AssignNewMissionId(); }
}  // namespace KyGameUserProfileUtils
