/*
 * Checks that each ability name sets the type equal to its place in the list, and that other input
 * leaves the type alone.
 */
#include "game/data/KyRelicData.h"

#include <gtest/gtest.h>

TEST(RelicDataTest, AbilityNamesAreExactAndUnknownOnesChangeNothing)
{
    const char* const names[] = {"grenade", "fly", "pose", "leapkill", "weaponswap", "modapplication", "spawnassist"};
    KyRelicData relic;
    for (int32_t i = 6; i >= 0; --i)
    {
        relic.SetActiveAbilityTypeFromString(names[i]);
        EXPECT_EQ(relic.m_activeAbilityType, i);
    }
    relic.SetActiveAbilityTypeFromString("spawnassist");
    // Accepting the capital K would turn the type from 6 into 3.
    relic.SetActiveAbilityTypeFromString("leapKill");
    relic.SetActiveAbilityTypeFromString(nullptr);
    EXPECT_EQ(relic.m_activeAbilityType, KyRelicData::kAbilitySpawnAssist);
}
