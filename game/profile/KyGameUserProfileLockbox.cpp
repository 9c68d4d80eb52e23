// The lockbox commit of one game user, the relic choices still open and the
// personal bests a finished mission raises.
#include "game/profile/KyGameUserProfileEconomy_local.h"

#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyProfileStatistics.h"

using namespace KyProfileEconomy;

namespace KyGameUserProfileUtils
{
// A user without a profile, or one who isn't among the active users, commits nothing, and the
// caller gets no sign of it.
void CommitLockbox(KyGameUserBase* user, bool inform)
{
    KyGameUserManagerBase* users = Users();
    if (users == nullptr || user == nullptr || ProfileOf(user) == nullptr)
        return;
    // The commit finds the profile by the user's index among the active users.
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
        if (users->GetActiveGameUser(i) == user)
        {
            // The request carries the index instead of the pointer, so it holds only while the
            // active users keep their order. The return after the first match keeps the commit to
            // one per call.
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
    // The visitor can't stop the walk, so the || keeps a hit from being overwritten by a later
    // user without a choice.
    ForEachCurrentUser(users, [&pending](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        pending = pending || profile.m_pendingRelicChoice != 0;
    });
    return pending;
}

// Only the step from 0 to 1 marks the profile dirty; a repeated call leaves the dirty state alone.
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

void UpdateBestMissionStats(KyGameUserProfile& profile, const KyMissionStats& mission,
                            uint8_t (&flags)[kMissionBestCount])
{
    // Flags from an earlier mission are wiped first, since the code below only ever sets them.
    for (uint8_t& flag : flags)
        flag = 0;
    KyLifetimeStats::tBestMissionStats& best = profile.m_lifetimeStats.bestMission;
    bool stored = false;
    // Stores the value when it is better and raises the flag (none for -1).
    auto raise = [&](auto& bestValue, auto value, bool better, int32_t flag) {
        // The comparison was already evaluated at the call, before the best value is overwritten.
        // It is strict, so equalling a record neither stores nor flags anything.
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
    // With a best of 100 + 50, a mission of 160 + 0 wins by 160 to 150, and the special part drops
    // from 50 to 0. The cast makes the addition 64-bit.
    if (loot > uint64_t(best.lootSecured) + best.specialLootSecured)
    {
        best.lootSecured = mission.lootSecured;
        best.specialLootSecured = mission.specialLootSecured;
        flags[kBestLoot] = 1;
        stored = true;
    }
    raise(best.currency, mission.currency, mission.currency > best.currency, kBestCurrency);
    raise(best.kills, mission.kills, mission.kills > best.kills, kBestKills);
    // For lockboxes and deaths the lower value wins: against a stored 3, a 2 replaces it and
    // another 3 doesn't. The -1 suppresses only the flag; the profile still becomes dirty.
    raise(best.minLockboxes, mission.lockboxes, mission.lockboxes < best.minLockboxes, -1);
    raise(best.minDeaths, mission.deaths, mission.deaths < best.minDeaths, -1);
    raise(best.mostLevels, mission.levelsCompleted, mission.levelsCompleted > best.mostLevels, -1);
    raise(best.damageDealt, mission.damageDealt, mission.damageDealt > best.damageDealt, kBestDamage);
    if (stored)
        profile.SetDirty(true);
}
}  // namespace KyGameUserProfileUtils
