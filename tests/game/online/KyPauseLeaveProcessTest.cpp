// The pause menu between two games running as separate processes on
// 127.0.0.1, both in the shipped city: the joiner pauses, and the host's
// level runs on unpaused while the host hears of that pause; then the joiner
// leaves from the pause menu's leave item (quit to the main menu, yes) and
// the host shows the joiner leaving in a banner. The test program runs
// itself as each machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/menus/KyLeaveMenuItem.h"
#include "game/menus/KyNotificationMenu.h"
#include "game/menus/KyPauseMenu.h"
#include "game/online/KyNetworkPauseSync.h"
#include "tests/game/online/KyEnemyProcessSupport.h"

namespace
{
constexpr int kPauseLeaveMaxFrames = 8000;
constexpr int kPauseLeaveMostFrames = 5000;
constexpr int kPauseLeavePauseAfter = 60;   // frames in the level before the joiner pauses
constexpr int kPauseLeaveLeaveAfter = 150;  // frames the joiner stays paused before it leaves
constexpr int32_t kNavigateUp = 0;
constexpr int32_t kNavigateDown = 1;

// One machine's part, frame by frame.
struct PauseLeaveScript
{
    bool host = false;
    std::ofstream* result = nullptr;
    KyGameManager* game = nullptr;
    KyEnemyProcessGame* machine = nullptr;
    int phase = 0;
    int pausedAt = -1;
    // Host: the joiner's reported pause and the level's frames meanwhile.
    bool heardPause = false;
    uint32_t framesAtPause = 0;
    bool everPaused = false;

    int32_t LocalIndex() const
    {
        KyGameUserManagerBase* users = game->GetGameUserManager();
        for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
            if (const KyGameUserBase* user = users->GetActiveGameUser(i); user != nullptr && user->m_local)
                return i;
        return 0;
    }
    static KyPauseMenu* Pause()
    {
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        return menus != nullptr && menus->IsMenuActive("PauseMenu")
                   ? dynamic_cast<KyPauseMenu*>(menus->FindRegisteredMenu("PauseMenu"))
                   : nullptr;
    }

    bool Host(int frame)
    {
        everPaused = everPaused || game->IsGamePaused();
        bool peerPaused = false;
        if (const KyNetworkPauseSync* sync = game->GetNetworkPauseSync())
            for (const KyNetworkPauseSync::PeerEntry& peer : sync->GetPeers())
                peerPaused = peerPaused || peer.m_paused;
        if (peerPaused && !heardPause)
        {
            heardPause = true;
            framesAtPause = game->GetLevelFramesPlayed();
            *result << "heard the joiner's pause at " << frame << "\n";
        }
        if (heardPause && phase == 0 && !peerPaused)
        {
            phase = 1;
            *result << "level ran " << game->GetLevelFramesPlayed() - framesAtPause
                    << " frames while the joiner was paused\n";
        }
        // The banner of the joiner's leaving.
        KyNotificationRecord left;
        left.SetPlayerLeft("");
        if (KyNotificationQueue* queue = game->GetNotificationQueue())
            for (const KyNotificationMenu* banner : queue->GetBanners())
                if (std::strcmp(banner->GetRecord().m_message.CStr(), left.m_message.CStr()) == 0)
                {
                    *result << "left banner " << banner->GetRecord().m_playerName.CStr() << " at " << frame << "\n";
                    *result << "host paused " << (everPaused ? "yes" : "no") << "\n";
                    return true;
                }
        if (frame > kPauseLeaveMostFrames)
        {
            *result << "GAVE UP in phase " << phase << "\n";
            return true;
        }
        return false;
    }

    bool Joiner(int frame)
    {
        if (frame > kPauseLeaveMostFrames)
        {
            *result << "GAVE UP in phase " << phase << "\n";
            return true;
        }
        const int32_t user = LocalIndex();
        switch (phase)
        {
        case 0:
            if (frame < kPauseLeavePauseAfter)
                return false;
            game->PushGameState(KyGameStateNames::kPause);
            pausedAt = frame;
            phase = 1;
            return false;
        case 1:
            if (KyPauseMenu* pause = Pause(); pause != nullptr && frame - pausedAt >= kPauseLeaveLeaveAfter)
            {
                *result << "paused menu shown, game paused " << (game->IsGamePaused() ? "yes" : "no") << "\n";
                for (int i = 0; i < 6 && pause->GetFocusedButton(user) != KyPauseMenu::kButtonLeave; ++i)
                    pause->OnNavigate(user, kNavigateDown);
                if (pause->GetFocusedButton(user) != KyPauseMenu::kButtonLeave)
                {
                    *result << "FAIL no leave button\n";
                    return true;
                }
                pause->OnAcceptSelection(user);
                phase = 2;
            }
            return false;
        case 2:
            if (KyPauseMenu* pause = Pause(); pause != nullptr && pause->IsLeaveItemVisible())
            {
                KyLeaveMenuItem* leave = pause->GetLeaveItem();
                for (int i = 0; i < 4 && leave->GetFocusedButton(user) != KyLeaveMenuItem::kButtonQuitToMainMenu; ++i)
                    pause->OnNavigate(user, kNavigateUp);
                if (leave->GetFocusedButton(user) != KyLeaveMenuItem::kButtonQuitToMainMenu)
                    return false;
                *result << "leave item: quit to the main menu\n";
                pause->OnAcceptSelection(user);
                machine->LeaveOnItsOwn();
                phase = 3;
            }
            return false;
        default:
        {
            // The question is answered yes: the joiner comes back to the
            // front end and its game leaves the host's session by itself.
            if (!game->IsTopGameState(KyGameStateNames::kFrontEnd))
                return false;
            KyGameSessionManagerBase* session = game->GetSessionManager();
            IKyNet* net = session != nullptr ? session->GetNetworkSystem() : nullptr;
            if (net != nullptr && net->GetPlayerCount() != 0)
                return false;
            *result << "front end, out of the session\n";
            return true;
        }
        }
    }
};

int PauseLeaveChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 3;
    {
        KyEnemyProcessGame game(host, result, {"city_01.xml", "standard.xml", 20261219u});
        PauseLeaveScript script;
        script.host = host;
        script.result = &result;
        script.machine = &game;
        game.SetBothScript([&](int frame, KyRunMissionGameState*) {
            script.game = game.Game();
            return host ? script.Host(frame) : script.Joiner(frame);
        });
        exitCode = game.Run(kPauseLeaveMaxFrames, [](int) { return false; });
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// The number after label up to the next space; -1 when absent.
long PauseLeaveNumberAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyPauseLeaveProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&PauseLeaveChild))
        GTEST_SKIP() << "runs only as a child of KyPauseLeaveProcess";
}

TEST(KyPauseLeaveProcess, TheClientsPauseDoesNotStopTheHostAndItsLeavingFromThePauseMenuShowsOnTheHost)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyPauseLeaveProcessChild.Run", codes, results, 240);
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    ASSERT_EQ(codes[0], 0) << "host:\n" << host << "joiner:\n" << joiner;
    ASSERT_EQ(codes[1], 0) << "joiner:\n" << joiner << "host:\n" << host;
    // The joiner's pause opened its menu without pausing the session.
    EXPECT_NE(joiner.find("paused menu shown, game paused no\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("leave item: quit to the main menu\n"), std::string::npos) << joiner;
    EXPECT_NE(joiner.find("front end, out of the session\n"), std::string::npos) << joiner;
    // The host heard of the pause and its level ran on meanwhile, never paused.
    ASSERT_NE(host.find("heard the joiner's pause at "), std::string::npos) << host;
    EXPECT_GT(PauseLeaveNumberAfter(host, "level ran "), 30) << host;
    EXPECT_NE(host.find("host paused no\n"), std::string::npos) << host;
    // The joiner's leaving shows on the host as a banner with the joiner's name.
    const size_t banner = host.find("left banner ");
    ASSERT_NE(banner, std::string::npos) << host;
    EXPECT_NE(host.substr(banner, host.find(" at ", banner) - banner), "left banner ") << "named:\n" << host;
}
