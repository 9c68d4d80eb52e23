#include "game/menus/KyGameMenuUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "game/online/KyMetricsRecords.h"

namespace KyGameMenuUtils
{
namespace
{
// How many deciles the value reaches (higher is better).
uint32_t DecilesReached(float value, const std::vector<float>& deciles)
{
    uint32_t grade = 0;
    for (float decile : deciles)
        if (value >= decile)
            ++grade;
    return std::min(grade, kMaxLevelGrade);
}

// How many deciles the value stays at or below (less is better).
uint32_t DecilesStayedUnder(float value, const std::vector<float>& deciles)
{
    uint32_t grade = 0;
    for (float decile : deciles)
        if (value <= decile)
            ++grade;
    return std::min(grade, kMaxLevelGrade);
}

uint32_t WholeUnits(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(std::lround(double(value)));
}
}  // namespace

void ComputeLevelGrades(const KyPlayerMetrics* player, const KyAveragePlayerMetrics* party, bool hqLevel,
                        bool bonusLevel, bool checkpointLevel, uint32_t (&grades)[kLevelGradeWords])
{
    std::fill(std::begin(grades), std::end(grades), 0u);
    if (player == nullptr || !player->uuid.IsValid())
        return;
    const float gunDamage = player->damageSource126 + player->damageSource5CurrentGun + player->damageSource5OtherGun +
                            player->damageSource9 + player->damageSource4 + player->damageSource3 +
                            player->damageOtherSources;
    const float damage = hqLevel ? player->damageToBosses : gunDamage;
    const uint64_t kills = uint64_t(player->killsSource126) + player->killsSource5OtherGun +
                           player->killsSource5CurrentGun + player->killsSource47 + player->killsSource3 +
                           player->killsSource9;
    grades[3] = WholeUnits(damage);
    grades[4] = uint32_t(std::min<uint64_t>(kills, 0xFFFFFFFFu));
    grades[5] = WholeUnits(player->damageTaken);
    if (party == nullptr)
        return;
    const std::vector<float>& damageDeciles = hqLevel        ? party->DecileDmgToBoss
                                              : bonusLevel   ? party->DecileDmgInBonus
                                              : checkpointLevel ? party->DecileDmgInCheckpoint
                                                                : party->DecileDmg;
    const std::vector<float>& killDeciles = hqLevel        ? party->DecileKillsInHq
                                            : bonusLevel   ? party->DecileKillsInBonus
                                            : checkpointLevel ? party->DecileKillsInCheckpoint
                                                              : party->DecileKills;
    const std::vector<float>& takenDeciles = hqLevel        ? party->DecileDmgTakenInHq
                                             : bonusLevel   ? party->DecileDmgTakenInBonus
                                             : checkpointLevel ? party->DecileDmgTakenInCheckpoint
                                                               : party->DecileDmgTaken;
    grades[0] = DecilesReached(damage, damageDeciles);
    grades[1] = DecilesReached(float(kills), killDeciles);
    grades[2] = DecilesStayedUnder(player->damageTaken, takenDeciles);
}

bool ComputeQuirkMetrics(const KyPlayerMetrics* player, uint32_t (&words)[kQuirkMetricsWords])
{
    std::fill(std::begin(words), std::end(words), 0u);
    if (player == nullptr || !player->uuid.IsValid())
        return false;
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    words[0] = bits(player->extractionTime);
    words[1] = bits(player->intelAcquired);
    words[2] = bits(player->ridingPlayerTime + player->ridingOtherTime);
    words[3] = bits(player->riddenByPlayerTime + player->riddenByOtherTime);
    words[4] = player->robotDeaths;
    words[5] = player->flyerDeaths;
    words[6] = player->propDeaths;
    words[7] = player->armorBreaks;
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
