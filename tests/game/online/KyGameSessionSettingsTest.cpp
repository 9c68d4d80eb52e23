/*
 * Checks the fixed answers of the session settings: mode 0 is the one known mode, other modes
 * still get a usable fallback along with a logged error, and property kinds outside 0 to 3 have no
 * name.
 */
#include "game/online/KyGameSessionSettings.h"

#include <gtest/gtest.h>

#include "tests/game/online/KyOnlineTestLog.h"

namespace
{
TEST(KyGameSessionSettingsTest, OneModeWithFourSlotsAndUnknownModesAreLogged)
{
    KyOnlineLogCapture log;
    EXPECT_STREQ(KyGameSessionSettings::GetHopperNameForGameMode(0), "Default");
    EXPECT_EQ(KyGameSessionSettings::GetMaxPlayerSlotsForGameMode(0, false), 4u);
    EXPECT_EQ(KyGameSessionSettings::GetMaxPlayerSlotsForGameMode(0, true), 4u);
    // Checked before the unsupported modes are asked for, since those log errors into the same
    // capture.
    EXPECT_EQ(log.Errors(), 0);

    EXPECT_STREQ(KyGameSessionSettings::GetHopperNameForGameMode(1), "Invalid");
    EXPECT_TRUE(log.HasError("Default", "Unsupported game mode 1. Cannot determine the correct hopper to use"));
    // The fallback equals mode 0's slot count, so only the log tells them apart.
    EXPECT_EQ(KyGameSessionSettings::GetMaxPlayerSlotsForGameMode(-1, true), 4u);
    EXPECT_TRUE(log.HasError("Default", "Unknown Game Mode: -1. Can't figure out max players. Default is 4"));
}

TEST(KyGameSessionSettingsTest, PropertyNamesByKind)
{
    const char* const expected[] = {"gamemode", "versionid", "joincode", "private"};
    for (int32_t kind = 0; kind < 4; ++kind)
        EXPECT_STREQ(KyGameSessionSettings::GetPropertyName(kind), expected[kind]);
    EXPECT_EQ(KyGameSessionSettings::GetPropertyName(4), nullptr);
    EXPECT_EQ(KyGameSessionSettings::GetPropertyName(-1), nullptr);
}
}  // namespace
