// The online platform's text filter, avatars, friends list and language.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace
{
class PlatformOnlineServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ky_online_services_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        PlatformOnline::Shutdown();
        PlatformOnlineFriends::Clear();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string m_folder;
};
}  // namespace

TEST_F(PlatformOnlineServicesTest, TheFilterPassesTextUnchangedWithinItsCapacity)
{
    ASSERT_TRUE(PlatformOnline::Init(m_folder.c_str()));
    ISteamUtils* utils = SteamUtils();
    ASSERT_NE(utils, nullptr);
    char out[11];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(utils->FilterText(3, 1, "tenletters", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "tenletters");
    char small[5];
    utils->FilterText(2, 1, "tenletters", small, sizeof(small));
    EXPECT_STREQ(small, "tenl") << "cut at the capacity, still terminated";
    utils->FilterText(2, 1, nullptr, small, sizeof(small));
    EXPECT_STREQ(small, "");
}

TEST_F(PlatformOnlineServicesTest, ThereAreNoAvatarsNorAnOverlay)
{
    ASSERT_TRUE(PlatformOnline::Init(m_folder.c_str()));
    ISteamFriends* friends = SteamFriends();
    ASSERT_NE(friends, nullptr);
    const int32_t image = friends->GetMediumFriendAvatar(PlatformOnline::GetLocalUserId());
    EXPECT_EQ(image, 0);
    uint32_t width = 9, height = 9;
    EXPECT_FALSE(SteamUtils()->GetImageSize(image, &width, &height));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    uint8_t pixel[4];
    EXPECT_FALSE(SteamUtils()->GetImageRGBA(image, pixel, 4));
    friends->ActivateGameOverlayToUser("steamid", 5);
}

TEST_F(PlatformOnlineServicesTest, FriendsComeFromTheSettings)
{
    std::ofstream(m_folder + "/online_settings.txt") << "persona_name=Me\n"
                                                        "friend=5 Ada Lovelace\n"
                                                        "friend=7 Bob\r\n"
                                                        "friend=0 Nobody\n"
                                                        "friend=x Broken\n"
                                                        "friend=9\n"
                                                        "friend=5 Ada\n";
    ASSERT_TRUE(PlatformOnline::Init(m_folder.c_str()));
    ISteamFriends* friends = SteamFriends();
    ASSERT_NE(friends, nullptr);
    ASSERT_EQ(friends->GetFriendCount(0), 3);
    EXPECT_EQ(friends->GetFriendByIndex(0, 0), 5u);
    EXPECT_EQ(friends->GetFriendByIndex(1, 0), 7u);
    EXPECT_EQ(friends->GetFriendByIndex(2, 0), 9u);
    EXPECT_EQ(friends->GetFriendByIndex(3, 0), 0u);
    EXPECT_STREQ(friends->GetFriendPersonaName(5), "Ada") << "a later line renames";
    EXPECT_STREQ(friends->GetFriendPersonaName(7), "Bob");
    EXPECT_STREQ(friends->GetFriendPersonaName(8), "");
    EXPECT_STREQ(friends->GetFriendPersonaName(PlatformOnline::GetLocalUserId()), "Me");

    PlatformOnline::SetCurrentGameLanguage("french");
    ASSERT_NE(SteamApps(), nullptr);
    EXPECT_STREQ(SteamApps()->GetCurrentGameLanguage(), "french");
    PlatformOnline::SetCurrentGameLanguage(nullptr);
}
