// The profile steps of the screens between levels as the running game takes them.
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyBetweenLevels_local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/KyUuid.h"
#include "engine/input/KyGameUserBase.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventory.h"

namespace
{
// KyMissionProfileSteps has no data members, so one shared object can serve every caller.
KyMissionProfileSteps g_missionProfileSteps;
// Null means that g_missionProfileSteps is in use. The pointer is borrowed: whoever installs
// another object keeps it alive until a later Install replaces it.
IKyMissionProfileSteps* g_installedProfileSteps = nullptr;

// Calls visit with the profile of each active user that has one, in slot order. With localOnly the
// users of other machines are passed over. Only the profile pointer is tested here, not IsValid,
// which LoadedProfileOf below does ask for. The loop has no early exit: a caller that wants just
// the first profile keeps its own flag and ignores the later visits.
template <class Visit>
void ForEachLoadedProfile(KyGameUserManagerBase* users, bool localOnly, Visit visit)
{
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        // A slot may have no active user, so a null here is an ordinary case and the loop goes on
        // to the next slot.
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && user->m_profile != nullptr && (!localOnly || user->m_local))
            visit(*user->m_profile);
    }
}
}  // namespace

IKyMissionProfileSteps* KyMissionProfileSteps::Get()
{
    return g_installedProfileSteps != nullptr ? g_installedProfileSteps : &g_missionProfileSteps;
}

void KyMissionProfileSteps::Install(IKyMissionProfileSteps* steps)
{
    g_installedProfileSteps = steps;
    InstallNodeMapSource();
}

void KyMissionProfileSteps::InstallNodeMapSource()
{
    // The lambda captures nothing and calls Get anew each time the menu asks, so steps installed
    // later are picked up without setting the source again.
    IKyNodeMapProfileSteps::SetSource([]() -> IKyNodeMapProfileSteps* { return Get(); });
}

// The node the players travelled to is the one they have now played.
void KyMissionProfileSteps::CompleteCurrentNodeMapNode(KyGameUserManagerBase*)
{
    // The commit finds the local users itself, so the manager passed in is not used.
    KyGameUserProfileUtils::CommitPendingNodeForLocalUsers();
}

// Turns the raw lost-item records of the results into KyUuid values and hands them on with the
// outcome. The caller passes completed separately from levelFailed: a level can be neither failed
// nor the end of the mission, in which case both values handed on are false.
void KyMissionProfileSteps::RecordLevelResultForCurrentUsers(KyGameUserManagerBase*, bool completed,
                                                             const KyLevelResultsData& results)
{
    std::vector<KyUuid> lost;
    lost.reserve(results.lostItems.size());
    for (const KyLevelLostItemRecord& record : results.lostItems)
    {
        KyUuid uuid;
        // A record holds the bytes of the id first and one validity byte directly behind them, so
        // the index sizeof(uuid.m_data) is that of the validity byte. Each nonzero value there
        // counts as valid.
        std::memcpy(uuid.m_data, record.data(), sizeof(uuid.m_data));
        uuid.m_valid = record[sizeof(uuid.m_data)] != 0;
        lost.push_back(uuid);
    }
    // The level index is raised to 0 before the cast. An index of -1 would otherwise become
    // 4294967295 as a uint32_t.
    KyGameUserProfileUtils::RecordMissionEndForAllUsers(completed, results.levelFailed != 0, lost,
                                                        results.minibossName.CStr(),
                                                        uint32_t(std::max(results.playlistLevelIndex, 0)));
}

bool KyMissionProfileSteps::AnyUserHasPendingRelicChoice(KyGameUserManagerBase* users)
{
    return KyGameUserProfileUtils::AnyUserHasPendingRelicChoice(users);
}

void KyMissionProfileSteps::ResolvePendingRelicChoices(KyGameUserManagerBase* users)
{
    // Users of other machines are included, so that the copies of their profiles held here have no
    // open choice left either.
    ForEachLoadedProfile(users, false,
                         [](KyGameUserProfile& profile) { KyGameUserProfileUtils::ClearRelicChoicePending(profile); });
}

void KyMissionProfileSteps::ResetMissionStatsForCurrentUsers(bool keepUuid, bool keepObjective)
{
    KyGameUserProfileUtils::ResetMissionStatsForCurrentUsers(keepUuid, keepObjective);
}

// Every profile notes the node-map modifiers of its node map as seen.
void KyMissionProfileSteps::ApplyNodeMapEntriesForCurrentUsers(KyGameUserManagerBase* users)
{
    ForEachLoadedProfile(users, false, [](KyGameUserProfile& profile) {
        // The modifiers are recorded first and the profile is then marked dirty, so the mark
        // covers the new record.
        profile.RecordNodeMapModifiersSeen();
        profile.SetDirty(true);
    });
}

void KyMissionProfileSteps::ResetNodeMapForCurrentUsers(KyGameUserManagerBase*, bool completed)
{
    KyGameUserProfileUtils::ResetNodeMapForCurrentUsers(completed);
}

void KyMissionProfileSteps::ClearFirstCollectedItemListsForCurrentUsers(KyGameUserManagerBase* users)
{
    ForEachLoadedProfile(users, false, [](KyGameUserProfile& profile) {
        // Only lists 0 and 1 are emptied. Lists 2 and 3, which CountMissionItemsOfCurrentUsers
        // also counts, keep their items.
        for (int32_t list = 0; list < 2; ++list)
            if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(&profile, list))
                items->Clear();
    });
}

// The collected lists empty and every profile starts with its difficulty's hearts.
void KyMissionProfileSteps::ResetMissionItems(KyGameUserManagerBase*)
{
    KyGameUserProfileUtils::ClearCollectedItemsForCurrentUsers();
    KyGameUserProfileUtils::ResetHeartsForMissionForAllUsers();
}

// Adds up the items in the four collected lists of every loaded profile, local or not. A list that
// a profile does not have adds nothing, and without users the count is 0.
int32_t KyMissionProfileSteps::CountMissionItemsOfCurrentUsers(KyGameUserManagerBase* users)
{
    int32_t count = 0;
    ForEachLoadedProfile(users, false, [&count](KyGameUserProfile& profile) {
        for (int32_t list = 0; list < 4; ++list)
            if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(&profile, list))
                count += items->GetTotalItemCount();
    });
    return count;
}

// The shop's two further values belong to its own item moves; the commit
// itself moves the user's collected items into the inventory.
void KyMissionProfileSteps::CommitLockbox(KyGameUserBase* user, bool inform, int32_t, int32_t)
{
    KyGameUserProfileUtils::CommitLockbox(user, inform);
}

void KyMissionProfileSteps::SetSessionProfilesDirty(KyGameUserManagerBase* users)
{
    // Local and remote profiles are both marked.
    ForEachLoadedProfile(users, false, [](KyGameUserProfile& profile) { profile.SetDirty(true); });
}

// The gun unlock flags are read again from the armory (guns bought in the
// lockbox level count at once).
void KyMissionProfileSteps::RefreshGunUnlocksForCurrentUsers(KyGameUserManagerBase* users)
{
    ForEachLoadedProfile(users, false, [](KyGameUserProfile& profile) { profile.RebuildUnlockSummary(); });
}

// Copies the node map of the first local user with a profile. If there is none it returns false
// and leaves out as the caller passed it.
bool KyMissionProfileSteps::GetLocalUserNodeMapInfo(KyGameUserManagerBase* users, KyGameUserNodeMapInfo& out)
{
    bool found = false;
    ForEachLoadedProfile(users, true, [&](KyGameUserProfile& profile) {
        // The flag is set on the first visit, so a second local user cannot overwrite the map
        // already copied.
        if (!found)
            out = profile.GetNodeMapInfo();
        found = true;
    });
    return found;
}

// Looks for the palette the owner has equipped, and falls back to the user slot when there is no
// owner or the lookup gives no palette. A paletteHash of 0 stands for no palette. Both outputs are
// written in every case, so a caller that gets false should not rely on the values it passed in.
bool KyMissionProfileSteps::GetFlagPalette(KyGameUserManagerBase* users, int32_t user, const KyUuid* owner,
                                           uint32_t& group, uint32_t& palette)
{
    KyPaletteHandle handle;
    if (owner != nullptr)
        KyGameUserProfileUtils::GetEquippedPaletteHandleByUuid(handle, users, *owner);
    // A negative slot means that there is no user to fall back on.
    if (handle.paletteHash == 0 && user >= 0)
        KyGameUserProfileUtils::GetEquippedPaletteHandleForUser(handle, users, user);
    group = handle.groupHash;
    palette = handle.paletteHash;
    return handle.paletteHash != 0;
}

namespace
{
// Gives the profile of one user slot, or null when the manager is missing, the slot is out of
// range or empty, or the profile is absent or not valid. The methods below that take a user index
// rely on this one test.
KyGameUserProfile* LoadedProfileOf(KyGameUserManagerBase* users, int32_t user)
{
    KyGameUserBase* player = users != nullptr && user >= 0 && user < users->GetUserCount()
                                 ? users->GetActiveGameUser(user)
                                 : nullptr;
    KyGameUserProfile* profile = player != nullptr ? player->m_profile : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}

// Maps a notice to its byte inside the profile. The pointer is into the profile itself, so
// MarkNoticeSeen can write through it. An unknown notice gives null, and a new notice needs a case
// here before it can be read or marked.
uint8_t* NoticeFlag(KyGameUserProfile& profile, int32_t notice)
{
    switch (notice)
    {
    case IKyNodeMapProfileSteps::kNoticeHowTo: return &profile.m_viewNodeMap;
    case IKyNodeMapProfileSteps::kNoticeLockbox: return &profile.m_viewedLootBoxPrompt;
    case IKyNodeMapProfileSteps::kNoticeMothershipCoins: return &profile.m_viewedMothershipCoinPrompt;
    case IKyNodeMapProfileSteps::kNoticeHideoutVideo: return &profile.m_viewedLockboxLevelVideo;
    default: return nullptr;
    }
}
}  // namespace

// Answers with three values: 1 for seen, 0 for not seen yet, and -1 when the profile is not loaded
// or the notice is unknown. A caller must not treat the result as a bool, since -1 would count as
// true.
int32_t KyMissionProfileSteps::GetNoticeSeen(KyGameUserManagerBase* users, int32_t user, int32_t notice)
{
    KyGameUserProfile* profile = LoadedProfileOf(users, user);
    const uint8_t* flag = profile != nullptr ? NoticeFlag(*profile, notice) : nullptr;
    return flag == nullptr ? -1 : (*flag != 0 ? 1 : 0);
}

// Tells whether the user has something the notice would be about. Without a loaded profile there
// is no cause for any notice.
bool KyMissionProfileSteps::HasNoticeCause(KyGameUserManagerBase* users, int32_t user, int32_t notice)
{
    KyGameUserProfile* profile = LoadedProfileOf(users, user);
    if (profile == nullptr)
        return false;
    // The loot of both inventories, or the coins.
    if (notice == kNoticeLockbox)
        return profile->GetCollectedItemInventory().GetTotalItemCount() +
                   profile->GetSpecialItemInventory().GetTotalItemCount() >
               0;
    if (notice == kNoticeMothershipCoins)
        return profile->m_mothershipCoins != 0;
    // The how-to notice needs no more than a loaded profile. Any other notice that gets this far,
    // the hideout video among them, has no cause here.
    return notice == kNoticeHowTo;
}

int32_t KyMissionProfileSteps::GetHostNodeMapMode(KyGameUserManagerBase*)
{
    const KyGameUserProfile* host = KyGameUserProfileUtils::GetHostGameUserProfile();
    // Mode 0 is also the answer when there is no host profile.
    return host != nullptr ? host->GetNodeMapMode() : 0;
}

// Sets the flag and marks the profile dirty only on the change from unseen to seen. Repeated calls
// therefore do not dirty the profile again.
void KyMissionProfileSteps::MarkNoticeSeen(KyGameUserManagerBase* users, int32_t user, int32_t notice)
{
    KyGameUserProfile* profile = LoadedProfileOf(users, user);
    uint8_t* flag = profile != nullptr ? NoticeFlag(*profile, notice) : nullptr;
    if (flag == nullptr || *flag != 0)
        return;
    *flag = 1;
    profile->SetDirty(true);
}

bool KyMissionProfileSteps::HasPermadeathNotice(KyGameUserManagerBase* users, int32_t user)
{
    const KyGameUserProfile* profile = LoadedProfileOf(users, user);
    return profile != nullptr && (KyGameUserProfileUtils::GetMiscFlags(profile) & kPermadeathNoticeBit) != 0;
}

void KyMissionProfileSteps::ClearPermadeathNotice(KyGameUserManagerBase* users, int32_t user)
{
    if (KyGameUserProfile* profile = LoadedProfileOf(users, user))
    {
        // Only this one bit is cleared, because m_miscFlags holds other flags as well.
        profile->m_miscFlags &= ~kPermadeathNoticeBit;
        profile->SetDirty(true);
    }
}

// Writes the user's name to out and returns true. On false, which covers a bad slot, a failed
// lookup and an empty name, out is left untouched.
bool KyMissionProfileSteps::GetUserName(KyGameUserManagerBase* users, int32_t user, char* out, uint32_t capacity)
{
    // The name lookup belongs to KyGameUserManager, not to its base. A null users gives a null
    // manager, so the test below covers both before users is read.
    auto* manager = dynamic_cast<KyGameUserManager*>(users);
    KyGameUserBase* player = manager != nullptr && user >= 0 && user < users->GetUserCount()
                                 ? users->GetActiveGameUser(user)
                                 : nullptr;
    char name[256] = {};
    if (player == nullptr || !manager->GetUserName(static_cast<KyGameUser*>(player), name, sizeof(name)) ||
        name[0] == '\0')
        return false;
    // A name longer than the buffer is cut to capacity - 1 characters plus the terminator, and the
    // method still returns true.
    std::snprintf(out, capacity, "%s", name);
    return true;
}

// Stores the count in the first local user's profile only. GetLocalUserNodeMapInfo reads that same
// profile, so the two agree as long as the order of the users stays the same.
void KyMissionProfileSteps::StoreNodeMapDrawCount(KyGameUserManagerBase* users, uint32_t draws)
{
    bool stored = false;
    ForEachLoadedProfile(users, true, [&](KyGameUserProfile& profile) {
        if (stored)
            return;
        stored = true;
        profile.GetNodeMapInfo().m_valRand = draws;
        profile.SetDirty(true);
    });
}

void KyMissionProfileSteps::StoreNodeMapPatrols(KyGameUserManagerBase* users, const KyGameUserNodeMapInfo& info)
{
    bool stored = false;
    ForEachLoadedProfile(users, true, [&](KyGameUserProfile& profile) {
        if (stored)
            return;
        stored = true;
        // Only the patrols are copied over. The rest of the stored map, its m_valRand included,
        // stays as it is.
        profile.GetNodeMapInfo().GetPatrols() = info.GetPatrols();
        profile.SetDirty(true);
    });
}

// Unlike the two Store methods above, this replaces the whole map in the profile of every local
// user.
void KyMissionProfileSteps::SetLocalUsersNodeMapInfo(KyGameUserManagerBase* users, const KyGameUserNodeMapInfo& info)
{
    ForEachLoadedProfile(users, true, [&info](KyGameUserProfile& profile) {
        profile.GetNodeMapInfo() = info;
        profile.SetDirty(true);
    });
}

void KyMissionProfileSteps::SendLocalProfilesToUser(KyGameUserManagerBase* users, IKyNetPlayer* to)
{
    auto* gameUsers = dynamic_cast<KyGameUserManager*>(users);
    if (gameUsers == nullptr || to == nullptr)
        return;
    // The network player is first turned into the game user that belongs to it, which is what the
    // helper takes.
    KyGameUserProfileUtils::SendLocalProfilesToUser(gameUsers, gameUsers->FindGameUserByNetworkPlayer(to));
}

void KyMissionProfileSteps::SendLocalProfilesToEveryMachine()
{
    KyGameUserProfileUtils::BroadcastChangedLocalProfiles(nullptr, true);
}

void KyMissionProfileSteps::UpdateMissionRecords(KyGameUserProfile& profile, const KySynopsisEntry& entry,
                                                 KySynopsisRecordFlags& flags)
{
    // sizeof counts bytes, so this holds only while best has one-byte flags. Changing their type
    // or the number of personal bests stops the build here rather than letting the helper write
    // past the array.
    static_assert(sizeof(flags.best) == KyGameUserProfileUtils::kMissionBestCount, "one flag per personal best");
    KyGameUserProfileUtils::UpdateBestMissionStats(profile, entry.stats, flags.best);
}
