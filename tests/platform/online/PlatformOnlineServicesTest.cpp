// The online platform's text filter, avatars, friends list and language, and
// its settings file read strictly: each value against its form and range, a
// bad one named with what is kept in its place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <string>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace
{
// Gives each test an empty folder of its own. Starting the platform is left to the test, because
// the settings file has to be written before Init reads it.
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
        // The platform and the friends list are static and would otherwise carry over into the
        // next test. The layer is stopped before its folder goes, and the error code keeps a
        // failed removal from throwing.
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
    // Ten letters and the terminator fit exactly. The '#' fill makes sure that a zero in the last
    // byte was put there by the call.
    char out[11];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(utils->FilterText(3, 1, "tenletters", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "tenletters");
    char small[5];
    utils->FilterText(2, 1, "tenletters", small, sizeof(small));
    EXPECT_STREQ(small, "tenl") << "cut at the capacity, still terminated";
    // A null text must still write a terminator: the buffer holds "tenl" from the call before.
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
    // Starting from 9 shows that the call sets both sizes to 0 even when it returns false.
    uint32_t width = 9, height = 9;
    EXPECT_FALSE(SteamUtils()->GetImageSize(image, &width, &height));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    uint8_t pixel[4];
    EXPECT_FALSE(SteamUtils()->GetImageRGBA(image, pixel, 4));
    // Nothing to compare here; the call only has to return without harm when there is no overlay.
    friends->ActivateGameOverlayToUser("steamid", 5);
}

TEST_F(PlatformOnlineServicesTest, FriendsComeFromTheSettings)
{
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Init opens it.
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
    // Users 5, 7 and 9 remain. Id 0 and "x" are refused, 9 counts although it has no name, and the
    // second line for 5 changes the name without adding an entry.
    ASSERT_EQ(friends->GetFriendCount(0), 3);
    EXPECT_EQ(friends->GetFriendByIndex(0, 0), 5u);
    EXPECT_EQ(friends->GetFriendByIndex(1, 0), 7u);
    EXPECT_EQ(friends->GetFriendByIndex(2, 0), 9u);
    // An index past the end gives id 0, which the list itself can't contain.
    EXPECT_EQ(friends->GetFriendByIndex(3, 0), 0u);
    EXPECT_STREQ(friends->GetFriendPersonaName(5), "Ada") << "a later line renames";
    // The line ended in "\r\n"; the carriage return must not become part of the name.
    EXPECT_STREQ(friends->GetFriendPersonaName(7), "Bob");
    EXPECT_STREQ(friends->GetFriendPersonaName(8), "");
    EXPECT_STREQ(friends->GetFriendPersonaName(PlatformOnline::GetLocalUserId()), "Me");

    PlatformOnline::SetCurrentGameLanguage("french");
    ASSERT_NE(SteamApps(), nullptr);
    EXPECT_STREQ(SteamApps()->GetCurrentGameLanguage(), "french");
    PlatformOnline::SetCurrentGameLanguage(nullptr);
}

namespace
{
using Settings = PlatformOnline::TransportSettings;

// Starts the layer on a settings file of the one line; its faults.
std::string ReadSettingsLine(const std::string& folder, const std::string& line)
{
    // One test calls this for case after case, so the layer of the previous case is stopped before
    // its file is overwritten.
    PlatformOnline::Shutdown();
    std::ofstream(folder + "/online_settings.txt") << line << "\n";
    // Init succeeds on a bad line too: faults are reported beside the start and do not prevent it.
    EXPECT_TRUE(PlatformOnline::Init(folder.c_str())) << line;
    return PlatformOnline::GetSettingsFaults();
}

// One settings line with the outcome it must have, both in the fault text and in the settings read
// back. The fault leaves out the file name, the line number and the final line break, which the
// loop adds.
struct SettingCase
{
    const char* line;
    // The whole fault line, or "" when the line reads.
    const char* fault;
    // Run on the transport settings after the start. For lines about other things, such as friends
    // or presence, it shows that they did not disturb these.
    std::function<bool(const Settings&)> holds;
};
}  // namespace

TEST_F(PlatformOnlineServicesTest, EachBadValueIsNamedAndTheDefaultKept)
{
    const Settings defaults;
    // Compares with a default-built Settings, so the values follow the code. The fault texts below
    // spell out the kept defaults, though, and have to change along with them. The addresses are C
    // strings and need strcmp, as == would compare pointers.
    const auto kept = [defaults](const Settings& s) {
        return s.m_enabled == defaults.m_enabled && std::strcmp(s.m_bindAddress, defaults.m_bindAddress) == 0 &&
               s.m_port == defaults.m_port && std::strcmp(s.m_groupAddress, defaults.m_groupAddress) == 0 &&
               s.m_groupPort == defaults.m_groupPort && s.m_delayMs == defaults.m_delayMs &&
               s.m_lossPercent == defaults.m_lossPercent;
    };
    const SettingCase kCases[] = {
        {"udp_loss_percent=-5", "'udp_loss_percent=-5' needs a whole number from 0 to 100; 0 is kept", kept},
        {"udp_loss_percent=101", "'udp_loss_percent=101' needs a whole number from 0 to 100; 0 is kept", kept},
        {"udp_loss_percent= 5", "'udp_loss_percent= 5' needs a whole number from 0 to 100; 0 is kept", kept},
        {"udp_loss_percent=25", "", [](const Settings& s) { return s.m_lossPercent == 25; }},
        {"udp_port=99999", "'udp_port=99999' needs a port from 0 (any free one) to 65535; 0 is kept", kept},
        {"udp_port=+80", "'udp_port=+80' needs a port from 0 (any free one) to 65535; 0 is kept", kept},
        {"udp_port=4294967376", "'udp_port=4294967376' needs a port from 0 (any free one) to 65535; 0 is kept", kept},
        {"udp_port=65535", "", [](const Settings& s) { return s.m_port == 65535; }},
        {"udp_delay_ms=60001", "'udp_delay_ms=60001' needs a whole number of milliseconds from 0 to 60000; 0 is kept",
         kept},
        {"udp_delay_ms=120", "", [](const Settings& s) { return s.m_delayMs == 120; }},
        {"lobby_group=nonsense",
         "'lobby_group=nonsense' needs a multicast group and a port, such as 239.255.76.90:27760; "
         "239.255.76.90:27760 is kept",
         kept},
        {"lobby_group=10.0.0.1:5000",
         "'lobby_group=10.0.0.1:5000' needs a multicast group and a port, such as 239.255.76.90:27760; "
         "239.255.76.90:27760 is kept",
         kept},
        {"lobby_group=239.1.2.3:0",
         "'lobby_group=239.1.2.3:0' needs a multicast group and a port, such as 239.255.76.90:27760; "
         "239.255.76.90:27760 is kept",
         kept},
        {"lobby_group=239.1.2.3:5000", "",
         [](const Settings& s) { return std::strcmp(s.m_groupAddress, "239.1.2.3") == 0 && s.m_groupPort == 5000; }},
        {"bind_address=localhost", "'bind_address=localhost' needs an IPv4 address such as 192.168.1.20; 0.0.0.0 is kept",
         kept},
        {"bind_address=127.0.0.1", "", [](const Settings& s) { return std::strcmp(s.m_bindAddress, "127.0.0.1") == 0; }},
        {"transport=yes", "'transport=yes' needs 0 or 1; 0 is kept", kept},
        {"transport=1", "", [](const Settings& s) { return s.m_enabled; }},
        {"presence_group=239.1.2.3",
         "'presence_group=239.1.2.3' needs a multicast group and a port, such as 239.255.76.90:27760; none is kept",
         kept},
        {"presence_bind=eth0", "'presence_bind=eth0' needs an IPv4 address such as 192.168.1.20; the system's choice is kept",
         kept},
        {"refuse_ticket=true", "'refuse_ticket=true' needs 0 or 1; 0 is kept", kept},
        {"friend=x Broken", "'friend=x Broken' needs a user id (a whole number) and a name; no friend is added", kept},
        {"friend=-5 Minus", "'friend=-5 Minus' needs a user id (a whole number) and a name; no friend is added", kept},
        {"colour=blue", "'colour=blue' names no setting and is passed over", kept},
        {"udp_port 5000", "'udp_port 5000' is not a 'name=value' line and is passed over", kept},
        {"# a comment", "", kept},
        {"", "", kept},
    };
    for (const SettingCase& c : kCases)
    {
        const std::string faults = ReadSettingsLine(m_folder, c.line);
        // The whole text is compared, so a second, unexpected fault fails the case as well. An
        // empty expected fault means the report must be empty.
        EXPECT_EQ(faults, *c.fault ? "online_settings.txt line 1: " + std::string(c.fault) + "\n" : std::string())
            << c.line;
        EXPECT_TRUE(c.holds(PlatformOnline::GetTransportSettings())) << c.line;
    }
}

// Each bad line is told with its number; the good lines around it still read.
TEST_F(PlatformOnlineServicesTest, ABadLineLeavesTheOthersRead)
{
    PlatformOnline::Shutdown();
    // Each bad line stands before a good one for the same setting, so a reader that stopped at the
    // first fault would miss port 7000 and the name Ada.
    std::ofstream(m_folder + "/online_settings.txt") << "transport=1\n"
                                                        "udp_port=99999\n"
                                                        "udp_port=7000\n"
                                                        "persona_name=\n"
                                                        "persona_name=Ada\n";
    ASSERT_TRUE(PlatformOnline::Init(m_folder.c_str()));
    const std::string faults = PlatformOnline::GetSettingsFaults();
    EXPECT_NE(faults.find("online_settings.txt line 2: 'udp_port=99999'"), std::string::npos) << faults;
    // The match stops at the opening quote, because the name that is kept follows it and is not
    // fixed by this test.
    EXPECT_NE(faults.find("online_settings.txt line 4: 'persona_name=' needs a name; '"), std::string::npos) << faults;
    EXPECT_EQ(std::count(faults.begin(), faults.end(), '\n'), 2) << faults;
    const Settings settings = PlatformOnline::GetTransportSettings();
    EXPECT_TRUE(settings.m_enabled);
    EXPECT_EQ(settings.m_port, 7000);
    // A later start without the file tells nothing.
    PlatformOnline::Shutdown();
    std::filesystem::remove(m_folder + "/online_settings.txt");
    ASSERT_TRUE(PlatformOnline::Init(m_folder.c_str()));
    // A missing file is no fault, and the two faults of the earlier start must not linger in the
    // report.
    EXPECT_EQ(PlatformOnline::GetSettingsFaults(), "");
}
