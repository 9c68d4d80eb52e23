#include "game/menus/KyNodeMapMenuUtils.h"

#include <algorithm>

#include "engine/input/KyGameUserBase.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/profile/KyGameUserProfile.h"

namespace KyNodeMapMenuUtils
{
StartingAggression ComputeStartingAggression(const KyAiDirectorSettings& settings, float profileBonus, int32_t nodes)
{
    StartingAggression result;
    result.time = settings.initialaggressiontime + profileBonus +
                  std::max(0.0f, static_cast<float>(nodes) * settings.addedtimepernode);
    for (size_t i = 0; i < settings.aggressionlevels.size(); ++i)
    {
        const int32_t threshold = settings.aggressionlevels[i].GetTimeThreshold();
        if (threshold != -1 && static_cast<float>(threshold) <= result.time)
            result.level = static_cast<uint32_t>(i);
    }
    return result;
}

StartingAggression ComputeStartingAggression(const KyGameUserManagerBase* users, const KyAiDirectorSettings* settings,
                                             int32_t extraNodes)
{
    if (settings == nullptr)
        return {};
    float bonus = 0.0f;
    if (users != nullptr)
        for (int32_t slot = 0; slot < users->GetUserCount(); ++slot)
        {
            const KyGameUserBase* user = users->GetActiveGameUser(slot);
            const KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
            if (profile != nullptr && profile->IsValid())
                bonus = std::max(bonus, profile->m_baseAggressionTime);
        }
    return ComputeStartingAggression(*settings, bonus, extraNodes);
}

float GetAggressionFraction(const KyAiDirectorSettings* settings, float value)
{
    if (settings == nullptr || settings->aggressionlevels.empty())
        return std::clamp(value, 0.0f, 1.0f);
    const size_t count = settings->aggressionlevels.size();
    const KyAiAggressionLevel& level = settings->aggressionlevels[count <= 2 ? 0 : count - 2];
    float threshold = static_cast<float>(level.GetTimeThreshold());
    if (threshold <= 0.0f)
        threshold = 1.0f;
    return std::clamp(value / threshold, 0.0f, 1.0f);
}
}  // namespace KyNodeMapMenuUtils
