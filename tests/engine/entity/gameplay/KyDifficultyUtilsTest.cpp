/*
 * Checks the lookups between difficulty or save-mode names and their numbers, then the parsing of
 * reward selection names. A number outside the table gives a null name, while a name that is not
 * found gives the caller's fallback or, for rewards, 0 plus a log entry.
 */
#include "engine/entity/gameplay/KyDifficultyUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyLogManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
TEST(DifficultyUtilsTest, NamesBothWays)
{
    const char* const names[] = {"easy", "default", "insane"};
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(KyDifficultyUtils::GetDifficultyName(i), names[i]);
        // The fallback -7 is no valid index, so a failed lookup can't pass for a match.
        EXPECT_EQ(KyDifficultyUtils::GetDifficultyFromName(names[i], -7), i);
    }
    EXPECT_EQ(KyDifficultyUtils::GetDifficultyName(3), nullptr);
    EXPECT_EQ(KyDifficultyUtils::GetDifficultyName(-1), nullptr);
    // Matching is case-sensitive: "Insane" misses index 2 and returns the fallback 1.
    EXPECT_EQ(KyDifficultyUtils::GetDifficultyFromName("Insane", 1), 1);
    EXPECT_EQ(KyDifficultyUtils::GetDifficultyFromName(nullptr, 2), 2);

    EXPECT_STREQ(KyDifficultyUtils::GetSaveModeName(0), "permakeep");
    EXPECT_STREQ(KyDifficultyUtils::GetSaveModeName(1), "permadeath");
    EXPECT_EQ(KyDifficultyUtils::GetSaveModeName(2), nullptr);
    EXPECT_EQ(KyDifficultyUtils::GetSaveModeFromName("permadeath", 0), 1);
    EXPECT_EQ(KyDifficultyUtils::GetSaveModeFromName("permadeat", 0), 0);
}

TEST(DifficultyUtilsTest, RewardSelectionReportsUnknownNames)
{
    // With all bits set, the channel mask cannot keep the entries from the listener.
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
    KyCapturingLogListener log;
    EXPECT_EQ(KyRewardUtils::GetRewardSelectionTypeFromString("cycleall"), 1);
    EXPECT_EQ(KyRewardUtils::GetRewardSelectionTypeFromString("randomone"), 0);
    EXPECT_EQ(log.Count("Unrecognized reward selection type"), 0);
    // An unknown name gives 0, the same as "randomone", so only the log tells them apart.
    EXPECT_EQ(KyRewardUtils::GetRewardSelectionTypeFromString(""), 0);
    EXPECT_EQ(KyRewardUtils::GetRewardSelectionTypeFromString("CycleAll"), 0);
    EXPECT_EQ(log.Count("Unrecognized reward selection type ''"), 1);
    EXPECT_EQ(log.Count("Unrecognized reward selection type 'CycleAll'"), 1);
}
}  // namespace
