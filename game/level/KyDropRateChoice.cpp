/*
 * Settles one drop event in three stages: a percentage roll, a weighted choice among the drop
 * types, and a count for the chosen type. The event's table supplies the numbers, and the caller's
 * overrides replace them one by one. The generator and the counter belong to the caller and carry
 * the state between calls, so the order of the draws is part of the result.
 */
#include "game/level/KyDropRateChoice.h"

#include <algorithm>

#include "game/data/KyGameDesignData.h"
#include "game/level/KyLevelUtils.h"
#include "game/data/KyDropRateDataManager.h"

namespace
{
constexpr std::pair<int32_t, int32_t> kNoDrop{KyDropRateUtils::kDropNothing, 0};

// Zero is a valid override: a weight of 0 switches a type off, while a negative one falls back to
// the table.
float Pick(float overrideValue, float tableValue) { return overrideValue >= 0.0f ? overrideValue : tableValue; }
int32_t Pick(int32_t overrideValue, int32_t tableValue) { return overrideValue >= 0 ? overrideValue : tableValue; }

// The chance of the counter's drop; a table without chances gives none.
float TableChance(const KyDropRateData& table, int32_t counter)
{
    // Has to come before the clamp below, where size() - 1 would wrap around for an empty table.
    if (table.chances.empty())
        return 0.0f;
    // With three chances, a counter of -1 reads index 0 and a counter of 7 reads index 2.
    const size_t index = std::min(static_cast<size_t>(std::max(counter, 0)), table.chances.size() - 1);
    return table.chances[index];
}
}  // namespace

namespace KyDropRateUtils
{
std::pair<int32_t, int32_t> ChooseDropType(int32_t dropEvent, int32_t& dropCounter, float chanceScale,
                                           const tDropRateOverrides& overrides,
                                           KyRandNumGenerator<KyRandomSeed>& random)
{
    if (dropEvent == -1)
        return kNoDrop;
    // A missing manager or table ends the call before any draw, leaving generator and counter
    // untouched.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyDropRateDataManager* rates = design != nullptr ? design->GetDropRateDataManager() : nullptr;
    const KyDropRateData* table = rates != nullptr ? rates->FindDropRateData(dropEvent) : nullptr;
    if (table == nullptr)
        return kNoDrop;

    const float roll = random.RandUnit() * 100.0f;
    // An override chance bypasses chanceScale as well as the table.
    const float chance = overrides.chance >= 0.0f ? overrides.chance : chanceScale * TableChance(*table, dropCounter);
    if (chance < roll)
        return kNoDrop;

    struct Row
    {
        int32_t type;
        float weight;
    };
    // The row order differs from the enum's. It decides which draw lands on which type, and the
    // heart row is addressed below by its index, so keep the two in step.
    Row rows[] = {
        {kDropLoot, Pick(overrides.lootWeight, table->lootWeight)},
        {kDropPowerup, Pick(overrides.powerupWeight, table->powerupWeight)},
        {kDropHeart, Pick(overrides.heartWeight, table->heartWeight)},
        {kDropCoins, Pick(overrides.coinWeight, table->coinWeight)},
        {kDropCoinGenerator, Pick(overrides.coinGeneratorWeight, table->coinGeneratorWeight)},
        {kDropSpecialLoot, Pick(overrides.specialLootWeight, table->specialLootWeight)},
    };
    if (KyLevelUtils::GetLevelType() == 1)
        rows[2].weight = 0.0f;

    float sum = 0.0f;
    for (const Row& row : rows)
        sum += row.weight;
    // When all weights are zero, this avoids a division by zero and leaves every share at 0.
    if (sum <= 0.0f)
        sum = 1.0f;

    const float t = random.RandUnit();
    float total = 0.0f;
    const Row* chosen = nullptr;
    // Walks the running share until it reaches t. Weights 50, 0, 0, 30, 0, 20 give 0.5, 0.5, 0.5,
    // 0.8, 0.8, 1.0, so t = 0.6 picks coins.
    for (const Row& row : rows)
    {
        total += row.weight / sum;
        if (total >= t)
        {
            chosen = &row;
            break;
        }
    }
    // Also covers rounding that leaves the running total just under t.
    if (chosen == nullptr)
        return kNoDrop;

    int32_t count = 1;
    if (chosen->type == kDropCoinGenerator)
        count = kCoinGeneratorCount;
    else if (chosen->type == kDropCoins)
    {
        const int32_t minimum = Pick(overrides.coinCountMin, table->coinGenerator.countMin);
        // A maximum below the minimum is raised to it: 5 and 3 give 5 without a draw, while 2 and
        // 4 give 2 to 4.
        const int32_t upper = std::max(minimum, Pick(overrides.coinCountMax, table->coinGenerator.countMax));
        count = upper > minimum ? minimum + random.RandIndex(upper - minimum + 1) : minimum;
    }

    // Widened to 64 bits so that the + 1 cannot overflow. The earlier returns skip this, so a call
    // without a drop keeps its counter.
    if (static_cast<int64_t>(dropCounter) + 1 < static_cast<int64_t>(table->chances.size()))
        ++dropCounter;
    return {chosen->type, count};
}
}  // namespace KyDropRateUtils
