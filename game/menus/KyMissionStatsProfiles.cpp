/*
 * Connects the mission statistics handler to the user profiles through a table of three functions.
 * Install hands the table over; through it the handler gets pointers into a profile's statistics,
 * the user behind a committed lockbox and the AI director's aggression values. The handler then
 * works on the profile's own fields, not on copies.
 */
#include "game/menus/KyMissionStatsProfiles.h"

#include "engine/entity/KyEntityMessage.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameUserMissionStatsMessageHandler.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyProfileStatistics.h"

namespace
{
// The result points into the given statistics, so it must not outlive them.
KyMissionStatsFields StatsLinkFields(KyMissionStats& stats)
{
    KyMissionStatsFields fields;
    fields.lootSecured = &stats.lootSecured;
    fields.specialLootSecured = &stats.specialLootSecured;
    fields.objectivesCompleted = &stats.objectivesCompleted;
    fields.objectivesFailed = &stats.objectivesFailed;
    fields.totalLevelTime = &stats.totalLevelTime;
    fields.standardLevelTime = &stats.standardLevelTime;
    fields.levelsCompleted = &stats.levelsCompleted;
    fields.hqLevelsCompleted = &stats.hqLevelsCompleted;
    fields.levelsFailed = &stats.levelsFailed;
    fields.failStreak = &stats.failStreak;
    fields.baseAggressionTime = &stats.baseAggressionTime;
    return fields;
}

bool StatsLinkGetFields(KyGameUserProfile& profile, KyMissionStatsProfileFields& fields)
{
    // Record 0 is the running mission and record 1 the state at level start; users of the array
    // depend on this order.
    fields.records[0] = StatsLinkFields(profile.m_currentMissionStats);
    fields.records[1] = StatsLinkFields(profile.m_levelStartMissionStats);
    fields.lifetimeLoot[0] = &profile.m_lifetimeStats.lootSecured;
    fields.lifetimeLoot[1] = &profile.m_lifetimeStats.specialLootSecured;
    fields.lifetimeObjectives[0] = &profile.m_lifetimeStats.objectivesCompleted;
    fields.lifetimeObjectives[1] = &profile.m_lifetimeStats.objectivesFailed;
    fields.baseAggressionTime = &profile.m_baseAggressionTime;
    fields.levelTime = profile.GetLevelTime();
    // The profile cannot notice writes made through these pointers, so it is marked as changed up
    // front, even if the caller then only reads.
    profile.SetDirty(true);
    return true;
}

// The committed lockbox names its user in the commit request it carries.
int32_t StatsLinkCommittedUser(const KyEntityMessage& message)
{
    const auto* request = message.GetPointerArgument<KyGameUserProfileUtils::tCommitRequest>();
    // A message without a commit request gives -1, which is no user.
    return request != nullptr ? request->gameUserId : -1;
}

// The AI director's mission aggression values: added per mission victory,
// the percentage decayed per failure, and the cap a mission starts under.
bool StatsLinkAggression(KyMissionStatsAggression& aggression)
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyGameDesignData* design = game != nullptr ? game->GetDesignData() : nullptr;
    // Every link of this chain may be absent. The function then returns false and leaves the
    // output as it was.
    const KyAiDirectorSettings* settings = design != nullptr ? design->GetAiDirectorSettings() : nullptr;
    if (settings == nullptr)
        return false;
    aggression.increase = settings->addedtimepermissionvictory;
    aggression.lossPercent = settings->decaytimepermissionfailure;
    aggression.maximum = settings->missionstartcap;
    return true;
}

// The table has static storage, so the address given to the handler stays valid for the whole run.
const KyMissionStatsProfileLink kStatsLink{&StatsLinkGetFields, &StatsLinkCommittedUser, &StatsLinkAggression};
}  // namespace

namespace KyMissionStatsProfiles
{
void Install() { KyGameUserMissionStatsMessageHandler::InstallProfileLink(&kStatsLink); }
}  // namespace KyMissionStatsProfiles
