/*
 * Works out a mission's starting aggression from the AI director settings, the players' profiles
 * and a node count, and scales aggression values to a fraction. The overload taking the user
 * manager gathers the profile bonus, calls the arithmetic overload, then limits the result through
 * GetDifficultyCap and GetCapTime. No state is kept between calls.
 */
#include "game/actors/KyNodeMapAggression.h"

#include <algorithm>
#include <vector>

#include "game/profile/KyGameUserProfileQueries.h"
#include "game/actors/KyAiDirectorComponent_local.h"

namespace KyNodeMapAggression
{
StartingAggression ComputeStartingAggression(const KyAiDirectorSettings& settings, float profileBonus, int32_t nodes)
{
    StartingAggression result;
    result.time = settings.initialaggressiontime + profileBonus +
                  std::max(0.0f, static_cast<float>(nodes) * settings.addedtimepernode);
    // The loop runs to the end without a break, so the highest qualifying index wins even if an
    // earlier level has no time (-1).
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
    const StartingAggression start = ComputeStartingAggression(
        *settings, KyGameUserProfileUtils::GetLargestBaseAggressionTime(users), extraNodes);
    // The time the profiles bring in counts no further than the difficulty
    // lets time go within a level: friendly's agents stay as weak in the
    // later missions as its cap holds them in the first.
    if (settings->aggressionlevels.empty())
        return start;
    const float capTime = GetCapTime(*settings, GetDifficultyCap(users, *settings));
    // The bonus is chosen so that adding the initial time back gives the cap: with 10 initial and
    // a cap time of 60 it is 50, and the level is looked up again for 60.
    return start.time > capTime ? ComputeStartingAggression(*settings, capTime - settings->initialaggressiontime, 0)
                                : start;
}

float GetDifficultyCap(const KyGameUserManagerBase* users, const KyAiDirectorSettings& settings)
{
    float average = 0.0f;
    if (!KyGameUserProfileUtils::GetAverageDifficulty(users, average))
        return 4.0f;
    const KyAiAggressionCaps& caps = settings.aggressioncaps;
    // The whole part of the average picks the pair of caps, the fraction mixes them: 1.5 lands
    // halfway between normal and insane.
    const float fraction = average - static_cast<float>(static_cast<int32_t>(average));
    if (average < 1.0f)
        return caps.friendly + (caps.normal - caps.friendly) * fraction;
    if (average < 2.0f)
        return caps.normal + (caps.insane - caps.normal) * fraction;
    return caps.insane;
}

float GetCapTime(const KyAiDirectorSettings& settings, float cap)
{
    const std::vector<KyAiAggressionLevel>& levels = settings.aggressionlevels;
    const size_t count = levels.size();
    const size_t ci = static_cast<size_t>(static_cast<int32_t>(cap));
    const float cf = cap - static_cast<float>(ci);
    if (count >= 2 && ci + 1 < count)
    {
        const int32_t next = levels[ci + 1].GetTimeThreshold();
        // A current level without a time (-1) counts as starting at 0. With thresholds 0, 100, 200
        // and a cap of 1.5 the result is 100 + 100 * 0.5 = 150.
        const float cur = static_cast<float>(std::max(levels[ci].GetTimeThreshold(), 0));
        return next == -1 ? 0.0f : cur + (static_cast<float>(next) - cur) * cf;
    }
    return count > 0 ? static_cast<float>(levels[count - 1].GetTimeThreshold()) : 0.0f;
}

float GetAggressionFraction(const KyAiDirectorSettings* settings, float value)
{
    // Without levels there is no scale to divide by, so the value itself is taken as the fraction.
    if (settings == nullptr || settings->aggressionlevels.empty())
        return std::clamp(value, 0.0f, 1.0f);
    const size_t count = settings->aggressionlevels.size();
    // Five levels give index 3.
    const KyAiAggressionLevel& level = settings->aggressionlevels[count <= 2 ? 0 : count - 2];
    float threshold = static_cast<float>(level.GetTimeThreshold());
    if (threshold <= 0.0f)
        threshold = 1.0f;
    return std::clamp(value / threshold, 0.0f, 1.0f);
}
}  // namespace KyNodeMapAggression
