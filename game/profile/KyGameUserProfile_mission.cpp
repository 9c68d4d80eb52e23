// The profile steps of a level's end that the run-mission state takes for
// every current user.
#include <algorithm>

#include "engine/core/KyHash.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

namespace KyGameUserProfileUtils
{
namespace
{
// The guide's tab of enemy groups; an entry in state 1 is new to the player.
constexpr uint32_t kGuideEnemyTab = KyHash::Compute("enemies");
constexpr int32_t kGuideEntryNew = 1;
}  // namespace

void AddGuideEnemiesForCurrentUsers(const std::vector<uint32_t>& guideGroups)
{
    if (guideGroups.empty())
        return;
    KyProfileEconomy::ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        KyGameUserGuideProgress& guide = profile.GetGuideProgress();
        bool added = false;
        for (uint32_t group : guideGroups)
            if (guide.GetItemState(kGuideEnemyTab, group) == 0 && guide.SetItemState(kGuideEnemyTab, group, kGuideEntryNew))
                added = true;
        if (added)
            profile.SetDirty(true);
    });
}

void ApplyMissionBoostsForCurrentUsers(const std::vector<uint32_t>& boostHashes)
{
    if (boostHashes.empty())
        return;
    KyProfileEconomy::ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
        bool added = false;
        for (uint32_t boost : boostHashes)
        {
            const std::vector<uint32_t>& active = info.GetActiveMissionBoosts();
            if (boost != 0 && std::find(active.begin(), active.end(), boost) == active.end())
            {
                info.AddActiveMissionBoost(boost);
                added = true;
            }
        }
        if (added)
            profile.SetDirty(true);
    });
}
}  // namespace KyGameUserProfileUtils
