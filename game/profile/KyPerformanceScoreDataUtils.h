#pragma once

#include <cstdint>

struct KyGameUserProfile;
struct KyPerformanceRewardItem;
struct KyPerformanceCurrencyReward;

// Performance levels and the rewards they give, from the performance score
// data of the installed design data. Without that data there are no levels
// (level 0) and no rewards. Game thread only.
namespace KyPerformanceScoreDataUtils
{
// How far a score has come: its level (from 1), the score gathered inside
// the level and the score the level needs.
struct tLevelProgress
{
    uint32_t level = 0;
    double progress = 0.0;
    double step = 0.0;
};

// The profile looks at no more than this many levels for its next reward.
constexpr uint32_t kMaxLevelsScanned = 10;

// Levels past the caps come every last-cap points.
uint32_t GetPerformanceLevelForScore(double score);
void GetPerformanceLevelProgress(tLevelProgress& out, double score);
// The fixed reward of the level, or null (below 1, past the list, no data).
const KyPerformanceRewardItem* GetStandardReward(uint32_t level);
// The order in which the profile meets the items of a reward set: a
// permutation of 0 .. count-1 (at most 16 entries) seeded by the profile's
// UUID text and the set, the same on every machine and after every load.
bool GetRewardSetOrder(const KyGameUserProfile& profile, uint32_t setHash, uint32_t count, uint32_t* order);
// False for a reward set, for an item the profile was given from the same
// set, and for a palette the inventory holds.
bool IsRewardAvailable(const KyGameUserProfile& profile, const KyPerformanceRewardItem& reward, uint32_t setHash);
// The reward of the profile's next level, looking at most kMaxLevelsScanned
// levels ahead, and advances the profile's reward level to it. A fixed or
// set reward comes in reward (set hash in setHash), a reward past the fixed
// ones in maxReward.
bool GetNextPerformanceScoreLevelReward(KyGameUserProfile* profile, KyPerformanceRewardItem& reward,
                                        uint32_t& setHash, KyPerformanceCurrencyReward& maxReward);
// Adds the unlocks the profile's reward level entitles it to that it lacks:
// boost slots by count, then the standard rewards, then the first items (in
// the profile's order) of the reward sets the levels name.
void CheckAndAddMissingUnlocks(KyGameUserProfile& profile);
}  // namespace KyPerformanceScoreDataUtils
