/*
 * Turns the players' level metrics into grades and carries them into the user profiles in two
 * passes. UpdateProfileBestGrades rebuilds a user's stat block and raises the profile's stored
 * bests. RecordLevelGradesForLocalUsers copies the first three grade values of those blocks into
 * the profile's last-level grades, so the blocks have to be filled before it runs.
 */
#include "game/flow/KyRunMissionLevelEnd.h"

#include <algorithm>

#include "game/flow/KyRunMissionMessages.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace KyRunMissionLevelEnd
{
namespace
{
constexpr int32_t kGradeValues = 3;
// Has to equal StatBlock::kBestFlagsAt, because WritePlayerStats and ReadPlayerStats find the same
// flags through that constant.
constexpr int32_t kBestGradeFlagsAt = 100;
}  // namespace

BestGradeKind ChooseBestGradeKind(bool hqLevel, bool bonusLevel, bool checkpointLevel)
{
    if (hqLevel)
        return kGradeHeadquarters;
    if (bonusLevel)
        return kGradeBonus;
    if (checkpointLevel)
        return kGradeCheckpoint;
    return kGradeStandard;
}

void UpdateProfileBestGrades(KyGameUserManagerBase* users, KyMetricsManager* metrics, bool hqLevel, bool bonusLevel,
                             bool checkpointLevel, const KyAveragePlayerMetrics* party, KyPostLevelStatsData& stats)
{
    if (users == nullptr)
        return;
    const BestGradeKind kind = ChooseBestGradeKind(hqLevel, bonusLevel, checkpointLevel);
    for (int32_t i = 0; i < users->GetUserCount() && i < KyPostLevelStatsData::kUsers; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        KyPostLevelStatsData::StatBlock& block = stats.statBlocks[i];
        // Starts from zeros so that best-grade flags of an earlier level do not linger; users
        // skipped above keep their old block.
        block = KyPostLevelStatsData::StatBlock();
        const KyPlayerMetrics* player = metrics != nullptr ? metrics->GetPlayerStats(i) : nullptr;
        uint32_t grades[KyGameMenuUtils::kLevelGradeWords];
        KyGameMenuUtils::ComputeLevelGrades(player, party, hqLevel, bonusLevel, checkpointLevel, grades);
        if (player != nullptr && player->uuid.IsValid())
            block.SetWord(0, uint32_t(std::min<size_t>(player->deathIds.size(), 0xFFFFFFFFu)));
        // Words 25-27 share bytes 100-111 with the best-grade flags, so the grade words go in
        // before any flag is raised.
        for (int32_t g = 0; g < KyGameMenuUtils::kLevelGradeWords; ++g)
            block.SetWord(1 + g, grades[g]);
        bool stored = false;
        for (int32_t g = 0; g < kGradeValues; ++g)
        {
            uint32_t& best = profile->m_bestLevelGrades[kind][g];
            // Only a better grade is a new best; an equal one is not.
            if (grades[g] > best)
            {
                best = grades[g];
                // For a bonus level (kind 2) and grade value 1 this is byte 100 + 2 * 3 + 1 = 107.
                block.bytes[kBestGradeFlagsAt + kind * kGradeValues + g] = 1;
                stored = true;
            }
        }
        if (stored)
            profile->SetDirty(true);
    }
}

void RecordLevelGradesForLocalUsers(KyGameUserManagerBase* users, const KyPostLevelStatsData& stats, int32_t count)
{
    if (users == nullptr)
        return;
    // The smallest of the three limits keeps the index inside both the user list and the four stat
    // blocks; a negative count runs no pass.
    const int32_t last = std::min({count, users->GetUserCount(), KyPostLevelStatsData::kUsers});
    for (int32_t i = 0; i < last; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user == nullptr || !user->m_local)
            continue;
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
        if (profile == nullptr)
            continue;
        for (int32_t g = 0; g < kGradeValues; ++g)
        {
            // The old value moves first, or it would be lost. A second call for the same level
            // would make previous and last equal.
            profile->m_previousLevelGrades[g] = profile->m_lastLevelGrades[g];
            profile->m_lastLevelGrades[g] = stats.statBlocks[i].GetWord(1 + g);
        }
        profile->SetDirty(true);
    }
}
}  // namespace KyRunMissionLevelEnd
