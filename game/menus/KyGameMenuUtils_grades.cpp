/*
 * Rates a player's level statistics against the averages of all players and packs the results into
 * fixed arrays of 32-bit words. ComputeLevelGrades checks its input and calls
 * ComputePerformanceGrades, which picks deciles and times by level kind. For each statistic that
 * method uses GetPercentileOfValue to turn a value into a percentile and GetValueForGrade to go
 * the other way, from a grade to the value needed. ComputeQuirkMetrics stands apart and copies raw
 * statistics. No state is kept between calls, and the order of the words is a contract with their
 * readers.
 */
#include "game/menus/KyGameMenuUtils.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <vector>

#include "game/online/KyMetricsRecords.h"

namespace KyGameMenuUtils
{
namespace
{
// The deciles in rating order: as they stand when higher is better, else reversed.
std::vector<float> RatingOrder(const float* deciles, size_t count, bool higherIsBetter)
{
    // Works on a copy, so the shared averages are never reordered.
    std::vector<float> out(deciles, deciles + count);
    if (!higherIsBetter)
        std::reverse(out.begin(), out.end());
    return out;
}

float GunDamage(const KyPlayerMetrics& player)
{
    return player.damageSource126 + player.damageSource5CurrentGun + player.damageSource5OtherGun +
           player.damageSource9 + player.damageSource4 + player.damageSource3 + player.damageOtherSources;
}

// The cast on the first term makes the whole left-to-right sum 64 bits wide.
uint64_t Kills(const KyPlayerMetrics& player)
{
    return uint64_t(player.killsSource126) + player.killsSource5OtherGun + player.killsSource5CurrentGun +
           player.killsSource47 + player.killsSource3 + player.killsSource9;
}

// The objectives scale of a bonus level: objectives completed + 1 against 0-6.
constexpr float kBonusObjectiveDeciles[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
}  // namespace

// Finds the pair of neighbouring deciles around the player's rate and interpolates between their
// percentiles. With deciles 0, 8, 16, 24, 32, an average time of 32, a level time of 16 and a
// value of 10, the rate 0.625 lies midway between 0.5 and 0.75: 50 + 12.5, cut to 62. When lower
// is better the same input gives 37.
int32_t GetPercentileOfValue(float levelTime, float value, float averageTime, const float* deciles, size_t count,
                             bool higherIsBetter)
{
    // Fewer than two deciles form no interval, and count - 1 would be zero as a divisor or wrap
    // around.
    if (deciles == nullptr || count < 2)
        return 0;
    // One unusable time replaces both, so the value is then compared with the deciles directly
    // instead of as a rate. The negated tests also catch NaN.
    if (!(averageTime > 0.0f) || !(levelTime > 0.0f))
        averageTime = levelTime = 1.0f;
    const float rate = value / levelTime;
    const float step = 100.0f / float(count - 1);
    const std::vector<float> order = RatingOrder(deciles, count, higherIsBetter);
    // Walks from the best interval down, so a rate equal to several low deciles gets the highest
    // interval that holds it.
    for (size_t f = count - 1; f >= 1; --f)
    {
        const float lo = (higherIsBetter ? order[f - 1] : order[f]) / averageTime;
        const float hi = (higherIsBetter ? order[f] : order[f - 1]) / averageTime;
        if (lo <= rate && rate <= hi)
        {
            // Equal neighbouring deciles have no width; t stays 0 instead of dividing by zero.
            const float t = hi - lo > 0.0f ? (rate - lo) / (hi - lo) : 0.0f;
            if (!higherIsBetter)
                return int32_t(float(f) * step - step * t);
            const float p = float(f - 1) * step + step * t;
            return p <= 0.0f ? 1 : int32_t(p);
        }
        if (f == count - 1 && (higherIsBetter ? rate >= hi : rate <= lo))
            return int32_t(float(f) * step);
    }
    return 0;
}

// Inverts the interpolation and scales the result to the player's level time. With deciles 0, 10
// .. 100, grade 3 aims at 45, halfway from 40 to 50; for a level time of 50 against an average of
// 100 the answer is 22.5, or 27.5 when lower is better.
float GetValueForGrade(int32_t grade, float levelTime, float averageTime, const float* deciles, size_t count,
                       bool higherIsBetter)
{
    if (deciles == nullptr || count < 2 || grade < 0 || grade > 9)
        return 0.0f;
    if (!(averageTime > 0.0f) || !(levelTime > 0.0f))
        averageTime = levelTime = 1.0f;
    const float target = float(kGradePercentiles[grade]);
    const float step = 100.0f / float(count - 1);
    const std::vector<float> order = RatingOrder(deciles, count, higherIsBetter);
    // The lowest bound becomes 1, so grades 0 and 1 land exactly on the first entry in rating
    // order. Grade 9 aims at 0, which no interval holds, and ends at the final 0.
    const auto clampPercentile = [](int32_t p) { return p == 0 ? 1 : std::min(p, 100); };
    for (size_t k = count - 1; k >= 1; --k)
    {
        const int32_t top = clampPercentile(int32_t(float(k) * step));
        const int32_t bottom = clampPercentile(int32_t(float(k - 1) * step));
        if (float(bottom) <= target && target <= float(top))
            return levelTime * (order[k - 1] + (order[k] - order[k - 1]) / step * (target - float(bottom))) /
                   averageTime;
    }
    return 0.0f;
}

void ComputePerformanceGrades(const KyPlayerMetrics& player, const KyAveragePlayerMetrics& averages, bool hqLevel,
                              bool bonusLevel, bool checkpointLevel, int32_t (&percentiles)[kPerformancePercentiles],
                              float (&gradeValues)[kPerformanceGradeValues])
{
    // One statistic ready for rating. Its scale comes from deciles when set, else from fixed with
    // fixedCount.
    struct Rated
    {
        const std::vector<float>* deciles;
        const float* fixed;  // the bonus objectives' scale in place of deciles
        size_t fixedCount;
        float value;
        float averageTime;
        bool higherIsBetter;
    };
    const float levelTime = player.levelManagerTime;
    float kindTime = averages.AvgLevelTimeNormal;
    // The zero times of the first two rows are placeholders, replaced once the level kind is
    // known.
    Rated stats[kPerformancePercentiles] = {
        {&averages.DecileKills, nullptr, 0, float(Kills(player)), 0.0f, true},
        {&averages.DecileDmg, nullptr, 0, GunDamage(player), 0.0f, true},
        {&averages.DecileDmgTaken, nullptr, 0, player.damageTaken, averages.AvgLevelTimeNormal, false}};
    if (hqLevel)
    {
        kindTime = averages.AvgLevelTimeHQ;
        stats[0].deciles = &averages.DecileKillsInHq;
        stats[1] = {&averages.DecileDmgToBoss, nullptr, 0, player.damageToBosses, 0.0f, true};
        stats[2].deciles = &averages.DecileDmgTakenInHq;
    }
    else if (bonusLevel)
    {
        kindTime = averages.AvgLevelTimeBonus;
        stats[0].deciles = &averages.DecileKillsInBonus;
        stats[1].deciles = &averages.DecileDmgInBonus;
        // The average time of 0 is deliberate input for GetPercentileOfValue: it makes both times
        // 1, so the objectives are rated as a plain count. Three completed give 4 on the 0-6
        // scale, which is 66.
        stats[2] = {nullptr, kBonusObjectiveDeciles, std::size(kBonusObjectiveDeciles),
                    float(player.objectivesCompleted) + 1.0f, 0.0f, true};
    }
    else if (checkpointLevel)
    {
        kindTime = averages.AvgLevelTimeCheckpoint;
        stats[0].deciles = &averages.DecileKillsInCheckpoint;
        stats[1].deciles = &averages.DecileDmgInCheckpoint;
        stats[2].deciles = &averages.DecileDmgTakenInCheckpoint;
    }
    // Only the first two rows take the kind's time; the third keeps the one set in its row.
    stats[0].averageTime = kindTime;
    stats[1].averageTime = kindTime;
    for (int32_t s = 0; s < kPerformancePercentiles; ++s)
    {
        const Rated& r = stats[s];
        const float* deciles = r.deciles != nullptr ? r.deciles->data() : r.fixed;
        const size_t count = r.deciles != nullptr ? r.deciles->size() : r.fixedCount;
        percentiles[s] = GetPercentileOfValue(levelTime, r.value, r.averageTime, deciles, count, r.higherIsBetter);
        // The grade values all take the kind's average time; the third
        // statistic's always count lower as better.
        const bool higher = s < 2;
        // Grades run downwards from 8 to 2, seven per statistic: grade 5 for damage is s = 1, g =
        // 3, index 10.
        for (int32_t g = 0; g < kPerformanceGradesPerStat; ++g)
            gradeValues[s * kPerformanceGradesPerStat + g] =
                GetValueForGrade(8 - g, levelTime, kindTime, deciles, count, higher);
    }
    // The seven-entry scale has a step of 100/6, which a float cannot hold exactly, so five
    // objectives completed (6, the top entry) can truncate to 99. On an HQ level the third
    // statistic is damage taken, so it is left alone.
    if (bonusLevel && !hqLevel && percentiles[2] == 99)
        percentiles[2] = 100;
}

void ComputeLevelGrades(const KyPlayerMetrics* player, const KyAveragePlayerMetrics* party, bool hqLevel,
                        bool bonusLevel, bool checkpointLevel, uint32_t (&grades)[kLevelGradeWords])
{
    // Cleared before the checks, so an early return leaves zeros and the last three words stay
    // zero.
    std::fill(std::begin(grades), std::end(grades), 0u);
    if (player == nullptr || !player->uuid.IsValid() || party == nullptr)
        return;
    int32_t percentiles[kPerformancePercentiles];
    float values[kPerformanceGradeValues];
    ComputePerformanceGrades(*player, *party, hqLevel, bonusLevel, checkpointLevel, percentiles, values);
    for (int32_t i = 0; i < kPerformancePercentiles; ++i)
        grades[i] = uint32_t(percentiles[i]);
    // The float's bits are copied, not its value converted; readers must cast them back. Grade 5
    // for damage, index 10, lands in word 13.
    for (int32_t i = 0; i < kPerformanceGradeValues; ++i)
        grades[kPerformancePercentiles + i] = std::bit_cast<uint32_t>(values[i]);
}

bool ComputeQuirkMetrics(const KyPlayerMetrics* player, uint32_t (&words)[kQuirkMetricsWords])
{
    std::fill(std::begin(words), std::end(words), 0u);
    if (player == nullptr || !player->uuid.IsValid())
        return false;
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    // Times and amounts go in as float bits while the counters below are plain integers, so a
    // reader has to know each word's kind. Word 8 is not written and keeps its zero.
    words[0] = bits(player->extractionTime);
    words[1] = bits(player->intelAcquired);
    words[2] = bits(player->ridingPlayerTime + player->ridingOtherTime);
    words[3] = bits(player->riddenByPlayerTime + player->riddenByOtherTime);
    words[4] = player->robotDeaths;
    words[5] = player->flyerDeaths;
    words[6] = player->propDeaths;
    words[7] = player->armorBreaks;
    // The 64-bit coin total is split low word first: 4294967301 is stored as 5 and 1.
    words[9] = uint32_t(player->coinsCollected);
    words[10] = uint32_t(player->coinsCollected >> 32);
    words[11] = player->dives;
    words[12] = player->digs;
    words[13] = player->rolls;
    words[14] = player->abilitiesActivated;
    words[15] = player->bulletsDodged;
    words[16] = player->revived;
    words[17] = bits(player->aliveTime);
    words[18] = bits(player->lowHealthTime);
    return true;
}
}  // namespace KyGameMenuUtils
