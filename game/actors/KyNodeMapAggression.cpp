#include "game/actors/KyNodeMapAggression.h"

#include <algorithm>

#include "game/profile/KyGameUserProfileQueries.h"
#include "game/actors/KyAiDirectorComponent_local.h"

namespace KyNodeMapAggression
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
    return ComputeStartingAggression(*settings, KyGameUserProfileUtils::GetLargestBaseAggressionTime(users),
                                     extraNodes);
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
}  // namespace KyNodeMapAggression
