#pragma once

#include <cstdint>

class KyGameUserManagerBase;
struct KyAiDirectorSettings;

// The node map's aggression rules: how much aggression a mission starts with
// and how far along the aggression scale a value lies. Pure arithmetic over
// the AI settings and the players' profiles; shared by the node map and the
// level's AI director.
namespace KyNodeMapAggression
{
struct StartingAggression
{
    float time = 0.0f;
    uint32_t level = 0;
};

// T = "initialaggressiontime" + the largest aggression time stored in the
// active users' loaded profiles + max(0, (host node count + extra nodes) x
// "addedtimepernode"), at most the time of the players' difficulty cap; the
// level is the highest index whose time threshold is not -1 and at most T (0
// when none). The profiles keep no node counters yet, so the host node count
// is 0.
StartingAggression ComputeStartingAggression(const KyGameUserManagerBase* users, const KyAiDirectorSettings* settings,
                                             int32_t extraNodes);
// The highest aggression position (a level index and the fraction on to the
// next) time may take the players to: the caps of their average difficulty
// mixed between friendly, normal and insane; 4 without a user with a profile.
float GetDifficultyCap(const KyGameUserManagerBase* users, const KyAiDirectorSettings& settings);
// The time at which the position reaches the cap: the last level's threshold
// for a cap beyond the levels, 0 past a level without a time.
float GetCapTime(const KyAiDirectorSettings& settings, float cap);
// The same from the values already gathered.
StartingAggression ComputeStartingAggression(const KyAiDirectorSettings& settings, float profileBonus,
                                             int32_t nodes);
// clamp(value / T, 0, 1) with T the time threshold of the second-to-last
// aggression level (the first with two or fewer); T <= 0 counts as 1.
float GetAggressionFraction(const KyAiDirectorSettings* settings, float value);
}  // namespace KyNodeMapAggression
