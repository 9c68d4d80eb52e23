/*
 * Turns the hearts that local players have pending into performance score and adds them to the
 * mission and run totals. CommitPerformancePoints reads the heart factor once, then walks the
 * active users and skips those without a loaded profile. Pending hearts are zeroed for each
 * profile it reaches, so a second call does not score them again.
 */
#include "game/level/KyLevel.h"

#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyGameServices.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyPerformanceScoreDataManager.h"

namespace
{
// The performance data's value of one heart picked up; 0 without the data.
float HeartPointFactor()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyPerformanceScoreDataManager* data = design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
    return data != nullptr ? data->GetData().heartPickups : 0.0f;
}
}  // namespace

void KyLevel::CommitPerformancePoints()
{
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    if (users == nullptr)
        return;
    const float factor = HeartPointFactor();
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // A user needs a platform user or a session player index, and has to be local as well.
        if (user == nullptr || (!user->HasPlatformUser() && user->GetSessionPlayerIndex() == -1) ||
            !user->IsNetPlayerLocal())
            continue;
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
        if (profile == nullptr)
            continue;
        KyMissionStats& current = profile->m_currentMissionStats;
        const uint32_t pending = current.heartsPending;
        current.heartsPending = 0;
        if (m_levelType == 1)  // bonus level
        {
            // A bonus level's hearts are thrown away with their pickups, not scored.
            profile->GetInventory().ClearHeartPickups();
            continue;
        }
        // With a multiplier of 1.5, a factor of 10 and 4 pending hearts this adds 60. Without the
        // design data the factor is 0, yet the hearts still enter both totals below.
        profile->AddPerformanceScore(double(m_performancePointMultiplier * factor * float(pending)));
        current.heartsCounted += pending;
        profile->m_runMissionStats.heartsCounted += pending;
    }
}
