#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/KyRandNumGenerator.h"

// Whether a drop event drops something, and what.
namespace KyDropRateUtils
{
enum eDropType : int32_t
{
    kDropNothing = -1,
    kDropLoot = 0,
    kDropSpecialLoot = 1,
    kDropPowerup = 2,
    kDropHeart = 3,
    kDropCoins = 4,
    kDropCoinGenerator = 5,
};

// Coins a coin generator drop is worth.
constexpr int32_t kCoinGeneratorCount = 10;

// Values that replace the event's table values; a negative value keeps the table's.
struct tDropRateOverrides
{
    float chance = -1.0f;  // percent
    float lootWeight = -1.0f;
    float specialLootWeight = -1.0f;
    float powerupWeight = -1.0f;
    float heartWeight = -1.0f;
    float coinWeight = -1.0f;
    float coinGeneratorWeight = -1.0f;
    int32_t coinCountMin = -1;
    int32_t coinCountMax = -1;
};

// (drop type, count). The counter is the index of the chance to use next; it
// advances after each drop until it names the table's last chance. Draws
// once for a failed roll, twice for a drop, three times for coins drawn from
// a real range. Hearts never drop in levels of type 1.
std::pair<int32_t, int32_t> ChooseDropType(int32_t dropEvent, int32_t& dropCounter, float chanceScale,
                                           const tDropRateOverrides& overrides,
                                           KyRandNumGenerator<KyRandomSeed>& random);
}  // namespace KyDropRateUtils
