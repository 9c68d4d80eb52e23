// The profile steps of the screens between levels as the running game takes
// them. Steps whose profile records are not built yet (the per-user node-map
// progress of the profile economy, relic choices, lockbox commits, the
// profile exchange) do nothing here yet; each says so where it stands.
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyBetweenLevels_local.h"

#include "engine/input/KyGameUserBase.h"
#include "game/menus/KyMissionMenus.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventory.h"

namespace
{
KyMissionProfileSteps g_missionProfileSteps;
IKyMissionProfileSteps* g_installedProfileSteps = nullptr;

template <class Visit>
void ForEachLoadedProfile(KyGameUserManagerBase* users, bool localOnly, Visit visit)
{
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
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

void KyMissionProfileSteps::Install(IKyMissionProfileSteps* steps) { g_installedProfileSteps = steps; }

// The node map's played nodes come with the per-user node-map progress.
void KyMissionProfileSteps::CompleteCurrentNodeMapNode(KyGameUserManagerBase*) {}

// The level records of the profiles come with the profile economy's results.
void KyMissionProfileSteps::RecordLevelResultForCurrentUsers(KyGameUserManagerBase*, bool, const KyLevelResultsData&)
{
}

// No relic is offered yet.
bool KyMissionProfileSteps::AnyUserHasPendingRelicChoice(KyGameUserManagerBase*) { return false; }

void KyMissionProfileSteps::ResetMissionStatsForCurrentUsers(bool keepUuid, bool keepObjective)
{
    KyGameUserProfileUtils::ResetMissionStatsForCurrentUsers(keepUuid, keepObjective);
}

// The node-map entries come with the per-user node-map progress.
void KyMissionProfileSteps::ApplyNodeMapEntriesForCurrentUsers(KyGameUserManagerBase*) {}

void KyMissionProfileSteps::ResetNodeMapForCurrentUsers(KyGameUserManagerBase* users, bool)
{
    ForEachLoadedProfile(users, false, [](KyGameUserProfile& profile) {
        profile.GetNodeMapInfo().Reset();
        profile.SetDirty(true);
    });
}

void KyMissionProfileSteps::ClearFirstCollectedItemListsForCurrentUsers(KyGameUserManagerBase* users)
{
    ForEachLoadedProfile(users, false, [](KyGameUserProfile& profile) {
        for (int32_t list = 0; list < 2; ++list)
            if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(&profile, list))
                items->Clear();
    });
}

// The mission items come with the profile economy's mission loot records.
void KyMissionProfileSteps::ResetMissionItems(KyGameUserManagerBase*) {}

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

// The lockbox commits come with the mothership shop.
void KyMissionProfileSteps::CommitLockbox(KyGameUserBase*, bool, int32_t, int32_t) {}

void KyMissionProfileSteps::SetSessionProfilesDirty(KyGameUserManagerBase* users)
{
    ForEachLoadedProfile(users, false, [](KyGameUserProfile& profile) { profile.SetDirty(true); });
}

// The gun unlocks come with the profile economy's shop unlocks.
void KyMissionProfileSteps::RefreshGunUnlocksForCurrentUsers(KyGameUserManagerBase*) {}

bool KyMissionProfileSteps::GetLocalUserNodeMapInfo(KyGameUserManagerBase* users, KyGameUserNodeMapInfo& out)
{
    bool found = false;
    ForEachLoadedProfile(users, true, [&](KyGameUserProfile& profile) {
        if (!found)
            out = profile.GetNodeMapInfo();
        found = true;
    });
    return found;
}

void KyMissionProfileSteps::SetLocalUsersNodeMapInfo(KyGameUserManagerBase* users, const KyGameUserNodeMapInfo& info)
{
    ForEachLoadedProfile(users, true, [&info](KyGameUserProfile& profile) {
        profile.GetNodeMapInfo() = info;
        profile.SetDirty(true);
    });
}

// Profiles travel with the profile exchange.
void KyMissionProfileSteps::SendLocalProfilesToUser(KyGameUserManagerBase*, IKyNetPlayer*) {}

// The personal bests come with the profile's mission records.
void KyMissionProfileSteps::UpdateMissionRecords(KyGameUserProfile&, const KySynopsisEntry&, KySynopsisRecordFlags& flags)
{
    flags = KySynopsisRecordFlags();
}
