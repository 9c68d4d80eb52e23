// The game manager's answers to its users and the session's players: the
// controller-removed and signed-out prompts, the joined and left notices and
// a new profile for a user. The events come through the user manager's and
// the session manager's own lists, as in the game.
#include <gtest/gtest.h>

#include <vector>

#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyGameDesignData.h"
#include "game/flow/KyGameErrorHandler.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyNotificationMenu.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/level/KyLevelUtils.h"
#include "game/data/KyStoryLibrary.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
class GameManagerUsersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = m_start.StartShippedGame();
        m_users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    }
    void TearDown() override { m_start.StopGame(); }
    KyGameErrorHandler* Errors() const { return m_game->GetErrorHandler(); }
    // Offline the host is the primary local user: one with a platform user
    // (seat 0 gets the given one when it has none).
    KyGameUser* SeatHost(PlatformUser& platform)
    {
        KyGameUser* seat = m_users->GetLocalGameUser(0);
        if (seat == nullptr)
            return nullptr;
        if (seat->GetPlatformUser() == nullptr)
            seat->SetPlatformUser(&platform);
        return m_users->GetLocalGameUser(m_users->GetPrimaryLocalGameUserIndex());
    }
    void UnseatHost(PlatformUser& platform)
    {
        if (KyGameUser* seat = m_users->GetLocalGameUser(0); seat != nullptr && seat->GetPlatformUser() == &platform)
            seat->DetachPlatformUser();
    }
    bool NoError() const { return !Errors()->IsErrorActive(); }

    KyGameStartResources m_start;
    KyFakeNet m_net;  // outlives the session manager that ends with the game
    KyGameManager* m_game = nullptr;
    KyGameUserManager* m_users = nullptr;
};

TEST_F(GameManagerUsersTest, AControllerRemovedPromptNeedsASecondArmedErrorsAndAnIdleHandler)
{
    ASSERT_NE(m_users, nullptr);
    ASSERT_NE(m_game->GetErrorHandler(), nullptr);
    KyGameUser* user = m_users->GetGameUser(0);
    m_users->GetDeviceLostListeners().Invoke(user, 5.0f);
    EXPECT_TRUE(NoError()) << "user errors are not armed before the front end's menus";
    m_game->ArmUserErrors();
    m_users->GetPadLostListeners().Invoke(user, 0.9f);
    EXPECT_TRUE(NoError()) << "under a second";
    m_users->GetPadLostListeners().Invoke(user, 1.0f);
    // The error started at once; without its menu (none is registered here)
    // it ends at once and the handler is idle again.
    EXPECT_EQ(Errors()->GetControllerRemovedRecord().m_user, user);
    EXPECT_EQ(Errors()->GetControllerRemovedRecord().m_flag, 1) << "the pad";
    EXPECT_STREQ(Errors()->GetErrorStateName(), "Idle");
    EXPECT_TRUE(NoError());
    EXPECT_EQ(m_game->GetPauseReasons() & KyGameErrorHandler::kPauseFlag, 0u);
    // A return to the front end disarms the errors.
    m_game->ReturnToFrontEnd(1);
    EXPECT_FALSE(m_game->AreUserErrorsArmed());
}

TEST_F(GameManagerUsersTest, ASignedOutUserGetsAPromptOnlyOutsideASession)
{
    KyGameUser* user = m_users->GetGameUser(1);
    m_game->OnGameUserSignedOut(user);
    EXPECT_TRUE(NoError()) << "not armed";
    m_game->ArmUserErrors();

    m_net.m_inSession = 1;
    ASSERT_TRUE(KyGameStartResources::UseNetwork(&m_net));
    ASSERT_TRUE(m_game->IsNetworkSessionActive());
    m_game->OnGameUserSignedOut(user);
    EXPECT_TRUE(NoError()) << "in a session the user only loses its platform user";
    EXPECT_EQ(user->GetPlatformUser(), nullptr);
    m_net.m_inSession = 0;

    m_game->OnGameUserSignedOut(user);
    EXPECT_EQ(Errors()->GetSignedOutRecord().m_user, user);
    EXPECT_EQ(Errors()->GetSignedOutRecord().m_signInAtOnce, 0);
}

TEST_F(GameManagerUsersTest, RemotePlayersWhoJoinOrLeaveAreNoticed)
{
    ASSERT_TRUE(KyGameStartResources::UseNetwork(&m_net));
    KyNotificationQueue* notices = m_game->GetNotificationQueue();
    ASSERT_NE(notices, nullptr);
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer remote(&sent, 2, false, false, "Bob");
    KyFakeNetPlayer local(&sent, 1, true, true, "Me");
    KyGameUser* remoteUser = dynamic_cast<KyGameUser*>(m_users->GetRemoteUser(0));
    KyGameUser* localUser = m_users->GetGameUser(0);
    ASSERT_NE(remoteUser, nullptr);
    remoteUser->SetNetworkPlayer(&remote);
    localUser->SetNetworkPlayer(&local);

    KyGameStartResources::RaisePlayerJoined(remoteUser);
    EXPECT_EQ(notices->GetCount(), 0u) << "session state 0";
    m_net.m_inSession = 1;  // state 7
    KyGameStartResources::RaisePlayerJoined(localUser);
    EXPECT_EQ(notices->GetCount(), 0u) << "the local player is not noticed";
    KyGameStartResources::RaisePlayerJoined(remoteUser);
    KyGameStartResources::RaisePlayerLeft(remoteUser);
    ASSERT_EQ(notices->GetCount(), 2u);
    const KyNotificationRecord& joined = notices->GetBanners().front()->GetRecord();
    const KyNotificationRecord& left = notices->GetBanners().back()->GetRecord();
    EXPECT_STREQ(joined.m_playerName.CStr(), "Bob");
    EXPECT_TRUE(joined.m_sound.IsEmpty());
    EXPECT_STRNE(joined.m_message.CStr(), left.m_message.CStr()) << "joined and left say different things";
    m_net.m_inSession = 0;
    remoteUser->SetNetworkPlayer(&remote);
    KyGameStartResources::RaisePlayerLeft(remoteUser);
    EXPECT_EQ(notices->GetCount(), 2u) << "a session in state 0 has no one to leave";

    // A return to the front end throws the queued notices away.
    ASSERT_TRUE(m_start.RunToFrontEnd());
    m_game->ReturnToFrontEnd(1);
    EXPECT_EQ(notices->GetCount(), 0u);
    remoteUser->SetNetworkPlayer(nullptr);
    localUser->SetNetworkPlayer(nullptr);
}

TEST_F(GameManagerUsersTest, AnAssignedProfileIsNewAndReplacesTheOldOne)
{
    KyGameUser* user = m_users->GetGameUser(2);
    struct Heard
    {
        std::vector<KyGameUser*> users;
    } heard;
    void (*const listen)(void*, KyGameUser*) = [](void* self, KyGameUser* who) {
        static_cast<Heard*>(self)->users.push_back(who);
    };
    m_users->GetProfileAvailableListeners().Add(listen, &heard);
    m_game->AssignProfileToGameUser(user, -1);
    ASSERT_NE(user->m_profile, nullptr);
    EXPECT_TRUE(heard.users.empty()) << "without a save slot nobody hears of it";
    m_game->AssignProfileToGameUser(user, 2);
    ASSERT_NE(user->m_profile, nullptr);
    // The first profile was released (a leak would show).
    ASSERT_EQ(heard.users.size(), 1u);
    EXPECT_EQ(heard.users[0], user);
    m_users->GetProfileAvailableListeners().Remove(listen, &heard);
    // Shutdown releases the profile the user holds (a leak would show).
}
}  // namespace

namespace
{
TEST_F(GameManagerUsersTest, TheUserManagerReportsSignOutsNetworkPlayersAndAsksForProfiles)
{
    // A platform user that goes away under its seat is a sign-out.
    m_game->ArmUserErrors();
    KyGameUser* user = m_users->GetGameUser(3);
    ASSERT_NE(user, nullptr);
    auto* platform = new PlatformUser();
    user->SetPlatformUser(platform);
    delete platform;
    EXPECT_EQ(user->GetPlatformUser(), nullptr);
    EXPECT_EQ(Errors()->GetSignedOutRecord().m_user, user);

    // A new network player is heard once, through the user manager.
    struct Heard
    {
        std::vector<KyGameUser*> users;
    } heard;
    void (*const listen)(void*, KyGameUser*) = [](void* self, KyGameUser* who) {
        static_cast<Heard*>(self)->users.push_back(who);
    };
    m_users->GetNetworkPlayerSetListeners().Add(listen, &heard);
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer local(&sent, 1, true, true, "Me");
    m_game->AssignProfileToGameUser(user, -1);
    user->SetNetworkPlayer(&local);
    user->SetNetworkPlayer(&local);
    user->SetNetworkPlayer(nullptr);
    EXPECT_EQ(heard.users, std::vector<KyGameUser*>{user});
    m_users->GetNetworkPlayerSetListeners().Remove(listen, &heard);

    // The game manager gives out the profiles the user manager asks for.
    KyGameUser* other = m_users->GetGameUser(2);
    EXPECT_EQ(other->m_profile, nullptr);
    EXPECT_TRUE(m_users->AssignProfile(other, -1));
    EXPECT_NE(other->m_profile, nullptr);
    EXPECT_FALSE(m_users->AssignProfile(nullptr, -1));
}

TEST_F(GameManagerUsersTest, TradeshowFirstAndLastLevelsCountTheHostsPlayedLevels)
{
    PlatformUser platform;
    KyGameUser* host = SeatHost(platform);
    ASSERT_NE(host, nullptr);
    KyGameManager::SetBuildMode(1);
    EXPECT_FALSE(m_game->IsTradeshowFirstLevel()) << "no profile";
    m_game->AssignProfileToGameUser(host, -1);
    ASSERT_NE(host->m_profile, nullptr);
    struct Case
    {
        uint32_t completed;
        uint32_t failed;
        uint8_t tutorial;
        bool first;
        bool last;
    };
    // Three show levels by default: the last is the one after two played.
    const Case cases[] = {{0, 0, 0, true, false}, {0, 0, 1, true, false}, {1, 0, 1, true, false},
                          {1, 1, 0, false, true}, {2, 1, 1, false, true},  {2, 1, 0, false, false}};
    for (const Case& c : cases)
    {
        host->m_profile->m_levelsCompleted = c.completed;
        host->m_profile->m_levelsFailed = c.failed;
        host->m_profile->m_tutorialLevelCompleted = c.tutorial;
        EXPECT_EQ(m_game->IsTradeshowFirstLevel(), c.first) << c.completed << c.failed << int(c.tutorial);
        EXPECT_EQ(m_game->IsTradeshowLastLevel(), c.last) << c.completed << c.failed << int(c.tutorial);
    }
    host->m_profile->m_levelsCompleted = 0;
    KyGameManager::SetBuildMode(0);
    EXPECT_FALSE(m_game->IsTradeshowFirstLevel());
    EXPECT_FALSE(m_game->IsTradeshowLastLevel());
    UnseatHost(platform);
}

TEST_F(GameManagerUsersTest, TheLevelUtilitiesReadTheHostUsersPlaylistAndTheStoryPlaylist)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    KyGameDesignData* design = m_game->GetDesignData();
    ASSERT_NE(design, nullptr);
    const KyLevelPlaylist* shipped = design->GetLevelPlaylistLibrary()->GetDefaultPlaylist();
    ASSERT_NE(shipped, nullptr);
    // The game ships one playlist, which is also the current one.
    EXPECT_EQ(m_game->GetCurrentLevelPlaylist(), shipped);
    PlatformUser platform;
    KyGameUser* host = SeatHost(platform);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(KyLevelUtils::GetHostLevelPlaylist(), nullptr) << "no profile";
    m_game->AssignProfileToGameUser(host, -1);
    ASSERT_NE(host->m_profile, nullptr);
    // The playlist is the one the host's node map was made from.
    host->m_profile->GetNodeMapInfo().m_versionHashId = shipped->GetId();
    EXPECT_EQ(m_game->GetHostUserLevelPlaylist(), shipped);
    EXPECT_EQ(KyLevelUtils::GetHostLevelPlaylist(), shipped);
    host->m_profile->GetNodeMapInfo().m_versionHashId = shipped->GetId() + 1;
    EXPECT_EQ(KyLevelUtils::GetHostLevelPlaylist(), nullptr);
    // The story playlist's HQ door levels as the shipped story lists them.
    const auto& doors = design->GetStoryLibrary()->GetHqDoorPlaylistEntries();
    ASSERT_FALSE(doors.empty()) << "the shipped story lists its HQ door levels";
    for (size_t i = 0; i < doors.size(); ++i)
        EXPECT_STREQ(KyLevelUtils::GetStoryPlaylistEntry(int32_t(i)), doors[i].CStr());
    EXPECT_EQ(KyLevelUtils::GetStoryPlaylistEntry(int32_t(doors.size())), nullptr);
    UnseatHost(platform);
    m_start.StopGame();
    EXPECT_EQ(KyLevelUtils::GetHostLevelPlaylist(), nullptr) << "cleared with the design data";
    EXPECT_EQ(KyLevelUtils::GetStoryPlaylistEntry(0), nullptr);
}
}  // namespace
