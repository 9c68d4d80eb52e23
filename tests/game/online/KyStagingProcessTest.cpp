// The staging screen between two whole games running as separate processes
// on 127.0.0.1 through the UDP transport: the joiner's player comes into the
// host's session, both machines open staging online, each player readies,
// and the host's decision (a new group is offered the tutorial, which the
// prompt answered at once plays) reaches the joiner as message 133: both go
// into the run-mission state with the same start type, level and seed. On
// the joiner, its player's online options offer only going offline and
// inviting. The test program runs itself as each machine.
#include <string>

#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/online/KyGameUserManager.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/menus/setup/KyOnlineOptionsMenuItem.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUserManager.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kStagingProcessMaxFrames = 6000;
constexpr float kStagingProcessDt = 1.0f / 60.0f;
// Frames after the end the machine stays, so that the other hears everything.
constexpr int kStagingProcessAfterFrames = 120;

class StagingProcessGame
{
public:
    StagingProcessGame(bool host, std::ofstream& result) : m_host(host), m_result(result), m_machine(host, result) {}
    ~StagingProcessGame()
    {
        m_start.StopGame();
        ResetPendingMission();
        PlatformUserManager::SetInstance(nullptr);
    }

    int Run()
    {
        if (!m_machine.Open())
            return 2;
        const KySessionProcessGameThread gameThread;
        PlatformUserManager::SetInstance(&m_platformUsers);
        m_game = m_start.StartShippedGame();
        if (!m_start.RunToFrontEnd())
        {
            m_result << "FAIL front end\n";
            return 3;
        }
        m_session = dynamic_cast<KyGameSessionManager*>(m_game->GetSessionManager());
        if (m_session == nullptr || m_session->GetNetworkSystem() == nullptr)
        {
            m_result << "FAIL network\n";
            return 3;
        }
        PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(m_platformUsers.GetKeyboard());
        if (person == nullptr || m_game->GetJoinMonitor()->AssignPlatformUserToAvailableGameUser(person) != 0)
        {
            m_result << "FAIL seat\n";
            return 3;
        }
        for (int frame = 0; frame < kStagingProcessMaxFrames; ++frame)
        {
            m_start.AnswerPromptsAtOnce();
            KyGameManager::OnTick(kStagingProcessDt);
            m_start.m_creator->Update(kStagingProcessDt);
            PlatformSteamManager::RunCallbacks();
            usleep(10000);
            KyGameUser* local = Local();
            if (local == nullptr || local->GetPlatformUser() == nullptr)
                continue;
            if (!m_profiled)
            {
                m_profiled = true;
                m_game->AssignProfileToGameUser(local, -1);
                if (local->m_profile != nullptr)
                    local->m_profile->SetValid(true);
            }
            if (m_host && !m_hosting)
            {
                m_hosting = true;
                if (m_session->CreateOnlineSession(0, 0) != 0)
                {
                    m_result << "FAIL host\n";
                    return 3;
                }
            }
            m_machine.FollowRoom(*m_session, frame, m_done);
            const bool over = Step();
            m_result.flush();
            if (over)
                return 0;
        }
        m_result << "OUT OF FRAMES\n";
        return 4;
    }

private:
    KyGameUserManager& Users() const { return *dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager()); }
    KyGameUser* Local() const { return Users().GetLocalGameUserIncludingOnHold(0); }
    int32_t IndexOf(const KyGameUserBase* user) const
    {
        for (int32_t i = 0; user != nullptr && i < Users().GetUserCount(); ++i)
            if (Users().GetActiveGameUser(i) == user)
                return i;
        return -1;
    }
    static KyPlayerStagingMenu* Staging()
    {
        return dynamic_cast<KyPlayerStagingMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("PlayerStagingMenu"));
    }

    // Online staging from the screen the front end shows, as the main menu's
    // online play opens it.
    void OpenStaging()
    {
        KyMenuManager* menus = KyMenuManager::GetInstance();
        KyContiguousMenu* host = KyContiguousMenu::Find(menus);
        KyPlayerStagingMenu* staging = Staging();
        if (host == nullptr || staging == nullptr || host->GetCurrentScreenName() == nullptr)
            return;
        staging->SetEnterMode(0);
        staging->SetEnterFlag(1);
        KyContiguousMenu::MoveToScreen(menus, host->GetCurrentScreenName(), KyPlayerStagingMenu::kMenuName);
        m_opened = true;
    }

    // The options of this machine's player: the keys of the buttons offered.
    void WriteOptions(KyPlayerStagingMenu& staging, int32_t own)
    {
        if (!staging.OnRPadLeft(own))
            return;
        const KyOnlineOptionsMenuItem* options = staging.GetOnlineOptions(own);
        if (options == nullptr || staging.GetUserPanelState(own) != KyPlayerStagingMenu::kPanelOnlineOptions)
        {
            m_result << "options none\n";
            return;
        }
        m_result << "options";
        for (int32_t slot = 0; slot < KyOnlineOptionsMenuItem::kButtonSlots; ++slot)
            if (const char* key = options->GetButtonTextKey(slot); key != nullptr && key[0] != '\0')
                m_result << " " << key;
        m_result << "\n";
        staging.OnBack(own);
    }

    // The host readies only after the joiner has: a player's ready starts
    // the screen's countdown, during which no player may open his online
    // options, and the joiner readies only once it has written its own.
    bool JoinerIsReady(KyPlayerStagingMenu& staging, const KyGameUser* remote) const
    {
        if (!m_host)
            return true;
        const int32_t index = IndexOf(remote);
        return index >= 0 && staging.GetReadyTimer()->GetReadyFlag(index) == 1;
    }

    bool Step()
    {
        KyGameUser* local = Local();
        if (m_done)
            return ++m_afterFrames > kStagingProcessAfterFrames;
        if (local == nullptr || local->GetNetworkPlayer() == nullptr)
            return false;
        local->SetProfileReady(true);
        if (m_host)
            KySessionProcessReleaseJoiners(Users(), *m_session, [](KyGameUser*) { return false; });
        KyGameUser* remote = Users().GetRemoteGameUser(0);
        const bool in = remote != nullptr && remote->GetNetworkPlayer() != nullptr && !remote->IsOnHold() &&
                        !local->IsOnHold() && remote->IsProfileReady();
        m_framesIn = in ? m_framesIn + 1 : 0;
        if (!m_opened && m_framesIn > 30)
            OpenStaging();
        KyPlayerStagingMenu* staging = Staging();
        const int32_t own = IndexOf(local);
        if (m_opened && staging != nullptr && staging->IsScreenActive() && staging->GetInputBlock() == 0.0f &&
            own >= 0 && staging->GetPanel(own) != nullptr && staging->GetPanel(own)->GetUserIndex() == own)
        {
            if (!m_optionsWritten)
            {
                m_optionsWritten = true;
                WriteOptions(*staging, own);
            }
            else if (staging->GetReadyTimer()->GetReadyFlag(own) != 1 && JoinerIsReady(*staging, remote) &&
                     staging->OnAcceptSelection(own))
                m_result << "ready\n";
        }
        if (m_game->IsGameStateInStack(KyGameStateNames::kRunMission) && GetPendingMission().set != 0)
        {
            const KyPendingMission& pending = GetPendingMission();
            m_result << "start " << pending.kind << " level " << pending.mission.levelFile.CStr() << " seed "
                     << pending.mission.seed << "\n";
            m_done = true;
        }
        return false;
    }

    bool m_host;
    std::ofstream& m_result;
    KySessionProcessMachine m_machine;
    KyOnlineTestMachine m_devices;
    PlatformUserManager m_platformUsers{m_devices.Source()};
    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
    KyGameSessionManager* m_session = nullptr;
    bool m_hosting = false, m_profiled = false, m_opened = false, m_optionsWritten = false, m_done = false;
    int m_framesIn = 0, m_afterFrames = 0;
};

int StagingProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        StagingProcessGame game(host, result);
        exitCode = game.Run();
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

std::string StagingProcessValueAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return "";
    const size_t start = at + label.size();
    return text.substr(start, text.find('\n', start) - start);
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyStagingProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&StagingProcessChild))
        GTEST_SKIP() << "runs only as a child of KyStagingProcess.TheJoinerFollowsTheHostsExitToTheSameStartAndSeed";
}

TEST(KyStagingProcess, TheJoinerFollowsTheHostsExitToTheSameStartAndSeed)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyStagingProcessChild.Run", codes, results, 110);
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    EXPECT_EQ(codes[0], 0) << "host:\n" << host;
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << joiner;
    EXPECT_NE(host.find("ready\n"), std::string::npos) << host;
    EXPECT_NE(joiner.find("ready\n"), std::string::npos) << joiner;
    // The tutorial level from the host's seed, on both.
    const std::string start = StagingProcessValueAfter(host, "start ");
    ASSERT_EQ(start.rfind("0 level ", 0), 0u) << host;
    EXPECT_EQ(start.find("seed 0\n"), std::string::npos) << host;
    EXPECT_EQ(StagingProcessValueAfter(joiner, "start "), start) << joiner;
    // A peer's player may only go offline or invite.
    EXPECT_EQ(StagingProcessValueAfter(joiner, "options "), "ksiGoOffline ksiInvite") << joiner;
    EXPECT_NE(StagingProcessValueAfter(host, "options "), "ksiGoOffline ksiInvite") << host;
}
