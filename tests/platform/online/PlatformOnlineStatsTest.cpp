// The account's achievement states as the online platform keeps them: one
// file per account, answers delivered at the pump.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineStats.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace
{
// Records the broadcast answers it hears.
class StatsAnswers : public PlatformCallResultHandler
{
public:
    StatsAnswers()
    {
        SteamAPI_RegisterCallback(this, kUserStatsReceivedCallbackId);
        SteamAPI_RegisterCallback(this, kUserStatsStoredCallbackId);
        SteamAPI_RegisterCallback(this, kUserAchievementStoredCallbackId);
    }
    ~StatsAnswers() override { SteamAPI_UnregisterCallback(this); }
    void OnCallResult(int32_t callbackId, const void* data, uint32_t size) override
    {
        int32_t result = 0;
        if (callbackId == kUserStatsReceivedCallbackId && size >= sizeof(UserStatsReceived_t))
            result = static_cast<const UserStatsReceived_t*>(data)->m_eResult;
        if (callbackId == kUserStatsStoredCallbackId && size >= sizeof(UserStatsStored_t))
            result = static_cast<const UserStatsStored_t*>(data)->m_eResult;
        m_heard.emplace_back(callbackId, result);
    }
    std::vector<std::pair<int32_t, int32_t>> m_heard;
};

class PlatformOnlineStatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ky_online_stats_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ASSERT_TRUE(PlatformOnline::Init(m_folder.c_str()));
        PlatformOnlineStats::Reset();
    }
    void TearDown() override
    {
        PlatformOnlineStats::Reset();
        PlatformOnline::Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string FilePath() const
    {
        char name[64];
        std::snprintf(name, sizeof(name), "/stats/achievements_%" PRIu64 ".txt", PlatformOnline::GetLocalUserId());
        return m_folder + name;
    }
    static bool Achieved(const char* name)
    {
        bool achieved = false;
        EXPECT_TRUE(SteamUserStats()->GetAchievement(name, &achieved)) << name;
        return achieved;
    }
    std::string m_folder;
};
}  // namespace

TEST_F(PlatformOnlineStatsTest, StatesAreReceivedAndStoredThroughThePump)
{
    StatsAnswers answers;
    ISteamUserStats* stats = SteamUserStats();
    ASSERT_NE(stats, nullptr);
    bool achieved = true;
    EXPECT_FALSE(stats->GetAchievement("ACH0", &achieved)) << "not received";
    EXPECT_FALSE(stats->SetAchievement("ACH0"));
    ASSERT_TRUE(stats->RequestCurrentStats());
    EXPECT_TRUE(answers.m_heard.empty()) << "answers wait for the pump";
    PlatformOnline::RunCallbacks();
    ASSERT_EQ(answers.m_heard.size(), 1u);
    EXPECT_EQ(answers.m_heard[0], std::make_pair(kUserStatsReceivedCallbackId, kPlatformResultOK));
    EXPECT_FALSE(Achieved("ACH0"));

    EXPECT_TRUE(stats->SetAchievement("ACH0"));
    EXPECT_FALSE(Achieved("ACH0")) << "unchanged until stored";
    EXPECT_FALSE(stats->SetAchievement("")) << "no name";
    EXPECT_FALSE(stats->SetAchievement(std::string(200, 'A').c_str())) << "overlong name";
    ASSERT_TRUE(stats->StoreStats());
    EXPECT_TRUE(Achieved("ACH0"));
    PlatformOnline::RunCallbacks();
    ASSERT_EQ(answers.m_heard.size(), 3u);
    EXPECT_EQ(answers.m_heard[1].first, kUserAchievementStoredCallbackId);
    EXPECT_EQ(answers.m_heard[2], std::make_pair(kUserStatsStoredCallbackId, kPlatformResultOK));

    // A failed store changes nothing and says so.
    PlatformOnlineStats::SetStoreFailure(true);
    EXPECT_TRUE(stats->ClearAchievement("ACH0"));
    ASSERT_TRUE(stats->StoreStats());
    PlatformOnline::RunCallbacks();
    EXPECT_EQ(answers.m_heard.back(), std::make_pair(kUserStatsStoredCallbackId, kPlatformResultFail));
    EXPECT_TRUE(Achieved("ACH0"));

    // Kept for the account: read again later.
    PlatformOnlineStats::Reset();
    ASSERT_TRUE(stats->RequestCurrentStats());
    EXPECT_TRUE(Achieved("ACH0"));
}

TEST_F(PlatformOnlineStatsTest, AFileOfTheAccountLoadsWhatIsValid)
{
    std::filesystem::create_directories(m_folder + "/stats");
    {
        std::ofstream file(FilePath());
        file << "ACH1 1\n"
             << "ACH1 0\n"                       // repeated: the first line wins
             << "ACH2 7\n"                       // not a state
             << "ACH3\n"                         // cut
             << std::string(600, 'X') << " 1\n"  // longer than any name
             << "ACH4 1 extra\n"
             << "\x01\x02 1\n"
             << "ACH5 1";  // the last line without its end
    }
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    EXPECT_TRUE(Achieved("ACH1"));
    EXPECT_FALSE(Achieved("ACH2"));
    EXPECT_FALSE(Achieved("ACH3"));
    EXPECT_FALSE(Achieved("ACH4"));
    EXPECT_TRUE(Achieved("ACH5"));

    // No count is trusted: names past the bound are not read.
    {
        std::ofstream file(FilePath());
        for (uint32_t i = 0; i < PlatformOnlineStats::kMaxAchievements + 5; ++i)
            file << "N" << i << " 1\n";
    }
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    EXPECT_TRUE(Achieved("N0"));
    EXPECT_FALSE(Achieved(("N" + std::to_string(PlatformOnlineStats::kMaxAchievements + 2)).c_str()));
}
