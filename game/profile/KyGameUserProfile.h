#pragma once

#include <cstdint>

#include "game/profile/KyInventory.h"

class KyGameUserManagerBase;

// The items a player wears, as unique item ids of the profile's inventory;
// -1 for none.
struct KyEquippedItems
{
    int32_t hat = -1;
    int32_t gun = -1;
    int32_t palette = -1;
    int32_t relic = -1;
    int32_t boosts[2] = {-1, -1};
};

// A player's profile. Placeholder: the fields the entity layer reads; saving,
// the mission inventories and statistics come with the profiles issue.
struct KyGameUserProfile
{
    int32_t difficulty = 1;  // 0 easy, 1 default, 2 insane
    uint8_t friendlyFire = 0;
    KyEquippedItems equipped;
    KyInventory inventory;

    // The two factors the performance score design data sets for every
    // profile (0: kept on perma-keep, 1: on perma-death); 1.0 until set.
    // Other indexes are ignored (and read as 1.0).
    static void SetPerformanceScoreFactor(int32_t index, float value);
    static double GetPerformanceScoreFactor(int32_t index);
};

namespace KyGameUserProfileUtils
{
// The profile of the game user of that player index, or null.
KyGameUserProfile* GetProfile(KyGameUserManagerBase* userManager, int32_t playerIndex);
}  // namespace KyGameUserProfileUtils
