/*
 * Drives the rich presence manager through its situations, video and bonus flags, and reads back
 * the presence keys that reached the platform layer. The fixture starts the platform in a
 * temporary folder, fills the user seats with fake network players, and gives the manager a text
 * lookup and mission count that the tests control. Setters mark a change and Update, fed with
 * elapsed seconds, does the writing, so a test must let enough time pass before it reads a key.
 * Some tests call the text builders directly and need no Update.
 */
#include "game/online/KyGameRichPresenceManager.h"

#include "engine/input/PlatformInputDeviceManager.h"
#include "game/online/KyGameRichPresenceUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformSteamManager.h"
#include "game/online/PlatformUserManager.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlinePresence.h"
#include "platform/online/PlatformSteamInterfaces.h"

#include "tests/engine/core/KyShippedDictionaries.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KyOnlineTestLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::map<std::string, std::string>& KyRichPresenceTestTexts()
{
    // Built on first use. The lookup hands out pointers into these strings, so an entry must not
    // be changed while a returned text is in use.
    static std::map<std::string, std::string> texts;
    return texts;
}

const char* KyRichPresenceTestLookup(const char* key)
{
    auto found = KyRichPresenceTestTexts().find(key);
    return found != KyRichPresenceTestTexts().end() ? found->second.c_str() : nullptr;
}

// A global, because the manager takes the count as a plain function without a user argument. -1
// stands for no count to report.
int32_t g_richPresenceTestMissions = -1;
int32_t KyRichPresenceTestMissions() { return g_richPresenceTestMissions; }

// The platform layer running for the local user, the game's four local and
// four remote seats, and a manager with the test's texts.
class KyGameRichPresenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembers whether the input manager existed before, so TearDown destroys just the one
        // made during this test.
        m_ownsInput = PlatformInputDeviceManager::PeekInstance() == nullptr;
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/ky_rich_presence_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
        PlatformOnlinePresence::Clear();
        // Made here: the platform users open the input devices, which later tests must not find.
        m_platformUsers = std::make_unique<PlatformUserManager>();
        PlatformUserManager::SetInstance(m_platformUsers.get());
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        // The whole map is replaced, which drops texts changed by an earlier test. There is no
        // text for desert, which one case relies on.
        KyRichPresenceTestTexts() = {
            {"ksiRichPresenceVideo", "%s Watching a video"},
            {"ksiRichPresencePlayerSetup", "%s Getting ready"},
            {"ksiRichPresenceNodeMap", "%s On the map"},
            {"ksiRichPresenceBonusLevel", "%s In a bonus level"},
            {"ksiRichPresenceLevel_city_01", "%s In the city (100%%)"},
            {"ksiRichPresenceBoss_golem", "%s Fighting the golem"},
        };
        g_richPresenceTestMissions = -1;
        m_manager = std::make_unique<KyGameRichPresenceManager>(&m_users, nullptr);
        m_manager->SetTextLookup(&KyRichPresenceTestLookup);
        m_manager->SetProfileMissionCount(&KyRichPresenceTestMissions);
    }

    void TearDown() override
    {
        // The manager holds the address of m_users, so it goes before the users are taken apart.
        m_manager.reset();
        for (int32_t i = 0; i < KyGameUserManager::kMaxUsers; ++i)
        {
            m_users.GetLocalGameUserIncludingOnHold(i)->SetNetworkPlayer(nullptr);
            m_users.GetRemoteGameUser(i)->SetNetworkPlayer(nullptr);
        }
        m_users.ReleaseUsers();
        PlatformUserManager::SetInstance(nullptr);
        m_platformUsers.reset();
        if (m_ownsInput)
            PlatformInputDeviceManager::DestroyInstance();
        PlatformOnlinePresence::Clear();
        PlatformSteamManager::Shutdown();
        std::filesystem::remove_all(m_folder);
    }

    std::string Key(const char* key) const
    {
        return SteamFriends()->GetFriendRichPresence(PlatformOnline::GetLocalUserId(), key);
    }

    // Seats count players in the session: locals first, then remotes.
    void SeatPlayers(int32_t count)
    {
        // Destroys the fakes from the last call, so the caller must first empty the seats that
        // point at them. With a count of 6, indexes 0 to 3 become local seats and 4 and 5 become
        // remote seats 0 and 1; index 0 is the host.
        m_players.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            const bool local = i < KyGameUserManager::kMaxUsers;
            m_players.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, local ? 1 : 2 + i, local, i == 0));
            KyGameUser* user = local ? m_users.GetLocalGameUserIncludingOnHold(i)
                                     : m_users.GetRemoteGameUser(i - KyGameUserManager::kMaxUsers);
            user->SetNetworkPlayer(m_players.back().get());
        }
        m_users.RecomputeHostFlag();
    }

    std::unique_ptr<PlatformUserManager> m_platformUsers;
    KyGameUserManager m_users;
    std::vector<KyFakeSend> m_sent;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> m_players;
    std::unique_ptr<KyGameRichPresenceManager> m_manager;
    std::string m_folder;
    bool m_ownsInput = false;
};

TEST_F(KyGameRichPresenceTest, TheMissionPrefixCountsFromOneAndStopsAtNinetyNinePlus)
{
    // The prefix shows the count plus one: 98 gives M99 and 99 gives M100. From 100 on the text
    // stays at M99+.
    const struct
    {
        int32_t missions;
        const char* prefix;
    } cases[] = {{0, "M01,"}, {4, "M05,"}, {98, "M99,"}, {99, "M100,"}, {100, "M99+,"}, {250, "M99+,"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.missions);
        g_richPresenceTestMissions = c.missions;
        m_manager->Update(5.0f);
        EXPECT_EQ(m_manager->BuildMissionPrefix(), c.prefix);
        EXPECT_EQ(Key("mission"), c.prefix);
    }
    // A host without a profile (-1) keeps the last count.
    g_richPresenceTestMissions = -1;
    m_manager->Update(5.0f);
    EXPECT_EQ(m_manager->GetMissionCount(), 250);
}

TEST_F(KyGameRichPresenceTest, ThePlayerCountIsShownFromOneToFour)
{
    // The shown number is held within 1 to 4, while GetPlayerCount keeps the real one: 0 seated
    // shows 1 and 6 seated shows 4.
    const struct
    {
        int32_t seated;
        const char* shown;
    } cases[] = {{0, "1"}, {3, "3"}, {6, "4"}, {1, "1"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seated);
        for (int32_t i = 0; i < KyGameUserManager::kMaxUsers; ++i)
        {
            m_users.GetLocalGameUserIncludingOnHold(i)->SetNetworkPlayer(nullptr);
            m_users.GetRemoteGameUser(i)->SetNetworkPlayer(nullptr);
        }
        SeatPlayers(c.seated);
        // The count doubles as the name, so each case is a change of situation and brings a
        // refresh that writes the key.
        m_manager->SetSituation(KyGameRichPresenceManager::kSituationNodeMap, std::to_string(c.seated).c_str());
        m_manager->Update(5.0f);
        EXPECT_EQ(m_manager->GetPlayerCount(), c.seated);
        EXPECT_EQ(Key("numplayers"), c.shown);
    }
}

TEST_F(KyGameRichPresenceTest, SituationsGiveTheirTokensAndStatusTexts)
{
    // Video wins over the bonus flag, and the bonus flag wins over the level's own name. The
    // mission count is never given here, so the prefix stays M01. An unknown situation, 7, gives
    // an empty token and status.
    const struct
    {
        int32_t situation;
        const char* name;
        bool bonus;
        bool video;
        const char* token;
        const char* status;
    } cases[] = {
        {0, "", false, false, "#Unknown", ""},
        {1, "", false, false, "#PlayerSetup", "M01, Getting ready"},
        {2, "", false, false, "#NodeMap", "M01, On the map"},
        {3, "city_01", false, false, "#Level_city_01", "M01, In the city (100%)"},
        {3, "city_01", true, false, "#BonusLevel", "M01, In a bonus level"},
        {4, "golem", false, false, "#Boss_golem", "M01, Fighting the golem"},
        {3, "city_01", false, true, "#Video", "M01, Watching a video"},
        {1, "", true, true, "#Video", "M01, Watching a video"},
        // A level without a text of its own: the token still names it.
        {3, "desert", false, false, "#Level_desert", ""},
        {7, "", false, false, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.token);
        m_manager->SetSituation(c.situation, c.name);
        m_manager->SetBonusLevel(c.bonus);
        m_manager->SetVideo(c.video);
        m_manager->Update(1.0f);
        EXPECT_EQ(Key("steam_display"), c.token);
        EXPECT_EQ(Key("status"), c.status);
    }
}

TEST_F(KyGameRichPresenceTest, RefreshesFollowChangesAtMostOnceASecond)
{
    // Dirty from the start: the first refresh comes once a second has passed.
    m_manager->Update(0.5f);
    EXPECT_EQ(m_manager->GetRefreshCount(), 0u);
    m_manager->Update(0.5f);
    EXPECT_EQ(m_manager->GetRefreshCount(), 1u);

    // The same situation and name twice: nothing to refresh.
    m_manager->SetSituation(3, "city_01");
    m_manager->Update(1.0f);
    EXPECT_EQ(m_manager->GetRefreshCount(), 2u);
    m_manager->SetSituation(3, "city_01");
    m_manager->Update(1.0f);
    EXPECT_EQ(m_manager->GetRefreshCount(), 2u);
    // Only the name changes: refreshed.
    m_manager->SetSituation(3, "city_02");
    // The second without a refresh above already counts, so 0.1 s is enough here.
    m_manager->Update(0.1f);
    EXPECT_EQ(m_manager->GetRefreshCount(), 3u);

    // Two changes within a second: one refresh, a second after the last one.
    m_manager->SetSituation(2, "");
    m_manager->Update(0.3f);
    m_manager->SetSituation(1, "");
    // 0.3 + 0.6 = 0.9 s since the last refresh, so the old level is still shown; the next 0.1 s
    // completes the second.
    m_manager->Update(0.6f);
    EXPECT_EQ(m_manager->GetRefreshCount(), 3u);
    EXPECT_EQ(Key("steam_display"), "#Level_city_02");
    m_manager->Update(0.1f);
    EXPECT_EQ(m_manager->GetRefreshCount(), 4u);
    EXPECT_EQ(Key("steam_display"), "#PlayerSetup");
}

TEST_F(KyGameRichPresenceTest, TextsThatAreNotAFormatOfOneTextAreNotUsed)
{
    // The text serves as a format for one argument, the prefix, so it may hold one %s at most and
    // otherwise just %%. A second %s or a %d would read an argument of the wrong kind or none, and
    // %n would write to memory; such texts give an empty status.
    const struct
    {
        const char* text;
        const char* status;
    } cases[] = {
        {"%s %s", ""},
        {"%d missions", ""},
        {"%n", ""},
        {"100%", ""},
        {"%s at 50%%", "M01, at 50%"},
        {"No prefix", "No prefix"},
    };
    m_manager->SetSituation(KyGameRichPresenceManager::kSituationNodeMap, "");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        KyRichPresenceTestTexts()["ksiRichPresenceNodeMap"] = c.text;
        EXPECT_EQ(m_manager->BuildStatusText(), c.status);
    }
}

TEST_F(KyGameRichPresenceTest, ARefusedStatusIsLogged)
{
    KyOnlineLogCapture log;
    // Longer than the 256 bytes Steam allows for a value: the prefix, a space and 300 characters
    // make 305.
    const std::string tooLong(300, 'x');
    KyRichPresenceTestTexts()["ksiRichPresenceNodeMap"] = "%s " + tooLong;
    m_manager->SetSituation(KyGameRichPresenceManager::kSituationNodeMap, "");
    m_manager->Update(1.0f);
    EXPECT_TRUE(log.HasError("Default", "Failed to set status string to M01, " + tooLong + "\n"));
    // The other keys are written all the same.
    EXPECT_EQ(Key("steam_display"), "#NodeMap");
    EXPECT_EQ(Key("numplayers"), "1");
}

TEST_F(KyGameRichPresenceTest, WithoutThePlatformNothingIsWritten)
{
    PlatformSteamManager::Shutdown();
    KyOnlineLogCapture log;
    // A full second would normally refresh. With the platform down the update neither counts one
    // nor logs an error.
    m_manager->Update(1.0f);
    EXPECT_EQ(m_manager->GetRefreshCount(), 0u);
    EXPECT_EQ(log.Errors(), 0);
    // Started again so that TearDown finds the layer running, as after SetUp.
    ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
}

// The shipped English dictionary holds the status formats the game uses.
TEST_F(KyGameRichPresenceTest, TheShippedTextsGiveTheStatus)
{
    // A manager without the test's lookup, so the texts come from the loaded dictionaries.
    // BuildStatusText reads them at each call, which is why the last check below changes once they
    // are gone.
    KyGameRichPresenceManager manager(&m_users, nullptr);
    auto dictionaries = std::make_unique<KyShippedDictionaries>();
    dictionaries->Load(0);
    manager.SetSituation(KyGameRichPresenceManager::kSituationNodeMap, "");
    EXPECT_EQ(manager.BuildStatusText(), "M01, On the world map");
    manager.SetSituation(KyGameRichPresenceManager::kSituationPlayerSetup, "");
    EXPECT_EQ(manager.BuildStatusText(), "M01, Getting ready");
    manager.SetVideo(true);
    EXPECT_EQ(manager.BuildStatusText(), "M01, Watching a video");
    manager.SetVideo(false);
    manager.SetSituation(KyGameRichPresenceManager::kSituationLevel, "city_01");
    manager.SetBonusLevel(true);
    EXPECT_EQ(manager.BuildStatusText(), "M01, In a bonus level");
    dictionaries.reset();
    // Without a dictionary there is no status.
    EXPECT_EQ(manager.BuildStatusText(), "");
}

TEST(KyGameRichPresenceUtilsTest, WithoutAGameManagerTheCallsDoNothing)
{
    KyGameRichPresenceUtils::SetSituation(3, "city_01");
    KyGameRichPresenceUtils::SetVideo(true);
    KyGameRichPresenceUtils::SetBonusLevel(true);
    KyGameRichPresenceUtils::SetSituationForScreen("NodeMapMenu");
    // Starting values that differ from the expected -1 and empty text show that a failed call
    // still writes both results.
    int32_t situation = 0;
    const char* name = nullptr;
    EXPECT_FALSE(KyGameRichPresenceUtils::GetSituation(situation, name));
    EXPECT_EQ(situation, -1);
    EXPECT_STREQ(name, "");
}
}  // namespace
