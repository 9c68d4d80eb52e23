// The run-mission state between two games running as separate processes on
// 127.0.0.1 through the UDP transport. The joiner enters the level it joins,
// asks the host for the mission's mini-map (game message 170) and takes the
// host's answer (171) as its own. And two whole games, started on the shipped
// data, load the host's level together, run it, and end it on both when the
// host extracts. The test program runs itself as each machine.
#include <memory>
#include <string>

#include "game/flow/KyGameManager.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyPostLevelStates.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/flow/KyRunMission_local.h"  // the session message dispatcher
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/PlatformUserManager.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kMissionProcessMaxFrames = 4000;  // about 40 s of 10 ms frames

// The host's map: a 3 x 2 grid and the HQ's cell, two levels on it and one mini-boss icon.
void FillHostMiniMap(KyNodeMapSummary& map)
{
    map.Clear();
    map.Resize(3, 2);
    map.cells[1] = 0x1FE;
    map.cells[4] = 0x102;
    map.miniBossIcons.push_back({4, 7});
    map.bossIndex = 2;
    map.bossCounter = 5;
    map.missionsGenerated = 9;
}

void WriteMiniMap(std::ofstream& result, const KyNodeMapSummary& map)
{
    result << "minimap " << map.width << "x" << map.height << " boss " << int(map.bossIndex) << " " << map.bossCounter
           << " " << map.missionsGenerated << " cells";
    for (uint16_t cell : map.cells)
        result << " " << std::hex << cell << std::dec;
    result << " icons";
    for (const KyNodeMapSummary::Icon& icon : map.miniBossIcons)
        result << " " << int(icon.cell) << ":" << int(icon.icon);
    result << "\n";
}

bool IsSeatedInSession(KyGameUser* user)
{
    return user != nullptr && user->GetNetworkPlayer() != nullptr && user->GetNetworkPlayer()->IsLocal() &&
           !user->IsOnHold();
}

int RunMissionProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KySessionProcessGame machine(host, result);
        // The game comes after the session has started, as in the running game.
        std::unique_ptr<KyGameManager> game;
        std::unique_ptr<KyRunMissionGameState> mission;
        exitCode = machine.Run(kMissionProcessMaxFrames, [&](int, KyGameUser& local) {
            if (game == nullptr)
            {
                game = std::make_unique<KyGameManager>();
                if (host)
                    FillHostMiniMap(game->GetNodeMapSummary());
            }
            if (mission == nullptr)
            {
                // The host runs its mission between levels, on the node map;
                // the joiner enters the level in progress it joined.
                if (!host)
                {
                    if (!IsSeatedInSession(&local))
                        return false;
                    KyPendingMission pending;
                    pending.kind = kPendingMissionJoinLevel;
                    pending.mission.levelFile = "city_01.xml";
                    SetPendingMission(pending);
                }
                mission = std::make_unique<KyRunMissionGameState>(game.get(), &machine.Users(), &machine.Session(), nullptr);
                mission->OnEnter(nullptr);
                result << "entered\n";
                return false;
            }
            if (host || game->GetNodeMapSummary().width == 0)
                return false;
            WriteMiniMap(result, game->GetNodeMapSummary());
            machine.Session().LeaveSession(0);
            return true;
        });
        mission.reset();
        game.reset();
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// --- Two whole games in one level ----------------------------------------------------

constexpr int kLevelProcessMaxFrames = 6000;
constexpr int kLevelProcessRunFrames = 30;    // the level runs this long on the host before it extracts
// The joiner stays this long after the level ended once it holds both players'
// records and the host's profile (the host's come over with them), and at most
// the longer count when they do not come (a loaded machine sends them late).
constexpr int kLevelProcessAfterFrames = 20;
constexpr int kLevelProcessMostAfterFrames = 600;
constexpr int kLevelProcessJoinerLateFrames = 150;  // the joiner reaches its node map this much later
constexpr float kLevelProcessDt = 1.0f / 60.0f;

// One machine's whole game: the shipped game started to its front end, its
// session manager on this machine's UDP transport, and what it saw of the
// level, written to the result file.
class LevelProcessGame
{
public:
    LevelProcessGame(bool host, std::ofstream& result) : m_host(host), m_result(result), m_machine(host, result) {}
    ~LevelProcessGame()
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
        // The game's start-up finds the platform open: its session manager
        // plays over this machine's transport.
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
        // The person at the keyboard takes the first seat, as at the join prompt.
        PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(m_platformUsers.GetKeyboard());
        if (person == nullptr || m_game->GetJoinMonitor()->AssignPlatformUserToAvailableGameUser(person) != 0)
        {
            m_result << "FAIL seat\n";
            return 3;
        }
        for (int frame = 0; frame < kLevelProcessMaxFrames; ++frame)
        {
            // The engine's frame: the game, the finished loads and the online
            // layer's answers. The loads finish in their own time, as in the
            // running game: a frame that waited for the resource thread would
            // stall for as long as a web request there waits for its ticket,
            // whose answer only this thread's frame delivers.
            m_start.AnswerPromptsAtOnce();  // nobody sits at the controls
            KyGameManager::OnTick(kLevelProcessDt);
            m_start.m_creator->Update(kLevelProcessDt);
            PlatformSteamManager::RunCallbacks();
            usleep(10000);
            // The seat is taken over a few ticks; then the host opens its
            // room and the joiner looks for it.
            KyGameUser* local = Local();
            if (!m_left && (local == nullptr || local->GetPlatformUser() == nullptr))
                continue;
            if (!m_profiled)
            {
                // A player seated directly plays a new profile, as the running
                // game gives one until the save-slot screens exist.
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
            m_machine.FollowRoom(*m_session, frame, m_left);
            const bool over = Step();
            m_result.flush();  // seen by the parent even when this machine is stopped
            if (over)
                return 0;
        }
        m_result << "OUT OF FRAMES\n";
        return 4;
    }

private:
    KyRunMissionGameState* Mission() const
    {
        return m_game->IsTopGameState(KyGameStateNames::kRunMission)
                   ? static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission))
                   : nullptr;
    }
    KyGameUserManager& Users() const { return *dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager()); }
    KyGameUser* Local() const { return Users().GetLocalGameUserIncludingOnHold(0); }
    // The game-user index of a user; -1 when it has none.
    int32_t IndexOf(const KyGameUserBase* user) const
    {
        for (int32_t i = 0; user != nullptr && i < Users().GetUserCount(); ++i)
            if (Users().GetActiveGameUser(i) == user)
                return i;
        return -1;
    }

    // On the world map each player votes for the block its cursor starts on,
    // as a player pressing accept would; the host notes when the joiner's
    // vote has reached it (its cursor and its ready vote).
    void VoteOnTheMap(KyGameUser* remote)
    {
        auto* menu = dynamic_cast<KyNodeMapMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("NodeMapMenu"));
        if (menu == nullptr || !menu->IsShowing())
            return;
        const int32_t own = IndexOf(Local());
        const KyNodeMapMenu::Cursor* cursor = menu->GetCursor(own);
        if (cursor != nullptr && !cursor->ready && menu->CanUserAct(own) && menu->OnAcceptSelection(own))
            m_result << "voted\n";
        const KyNodeMapMenu::Cursor* other = m_host ? menu->GetCursor(IndexOf(remote)) : nullptr;
        if (other != nullptr && !m_heardVote && menu->IsUserVoting(*other))
        {
            m_heardVote = true;
            m_result << "heard the joiner's vote for " << other->x << "," << other->y << "\n";
        }
    }

    // One frame's look at the game; true once this machine's part is over.
    bool Step()
    {
        IKyNet* net = m_session->GetNetworkSystem();
        KyGameUser* local = Local();
        if (m_host && m_sawJoiner && net->GetPlayerCount() < 2)
        {
            if (KyRunMissionGameState* mission = Mission())
                m_result << "records " << mission->GetStatsMask() << " " << mission->GetQuirkMask() << "\n";
            m_result << "other profile " << m_otherProfile << "\n";
            m_result << "JOINER LEFT\n";
            return true;
        }
        if (!m_host && m_left && net->GetPlayerCount() == 0)
        {
            m_result << "LEFT\n";
            return true;
        }
        if (local == nullptr || local->GetNetworkPlayer() == nullptr)
            return false;
        if (!m_seated)
        {
            m_seated = true;
            m_result << "seated profile " << (local->m_profile != nullptr) << "\n";
        }
        // The profiles were given, not loaded: each machine tells its own as
        // ready. The host lets a joiner in once every machine holds its
        // profile, as the staging screens do (the profile travels by itself).
        local->SetProfileReady(true);
        if (m_host)
            KySessionProcessReleaseJoiners(Users(), *m_session, [](KyGameUser*) { return false; });
        KyGameUser* remote = Users().GetRemoteGameUser(0);
        const bool joinerIn = remote != nullptr && remote->GetNetworkPlayer() != nullptr;
        // The other machine's player as its profile arrived here.
        if (joinerIn && remote->IsProfileReady() && remote->m_profile != nullptr && remote->m_profile->IsValid())
            m_otherProfile = 1;
        m_sawJoiner = m_sawJoiner || (m_host && joinerIn);
        // Both go on to the mission's node map once the joiner is in on both
        // sides, as the staging screens would send them. Both players vote
        // there; the host's map chooses the level from the votes and tells
        // the other machine; the joiner's map follows that choice. The
        // joiner comes a while later, after the host's vote began its count.
        const bool in = m_host ? joinerIn && !remote->IsOnHold() : !local->IsOnHold();
        m_framesIn = in ? m_framesIn + 1 : 0;
        if (!m_entered && m_seated && m_framesIn > (m_host ? 0 : kLevelProcessJoinerLateFrames))
        {
            KyPendingMission pending;
            pending.kind = kPendingMissionNodeMap;
            SetPendingMission(pending);
            m_game->ChangeGameState(KyGameStateNames::kRunMission);
            m_entered = true;
        }
        KyRunMissionGameState* mission = Mission();
        if (mission == nullptr)
            return false;
        const char* sub = mission->GetSubStateName();
        const std::string state = sub != nullptr ? sub : "";
        if (state == KyRunMissionStateNames::kNodeMap)
            VoteOnTheMap(remote);
        if (state != m_lastState)
        {
            m_result << "state " << state << "\n";
            m_lastState = state;
            if (state == KyRunMissionStateNames::kLoadLevel)
            {
                // The level this machine builds: the host's choice on both.
                const KyMissionData& level = mission->GetLoadLevelState()->GetLevelCreationData();
                m_result << (m_host ? "chose level " : "told level ") << level.levelFile.CStr() << " " << level.seed
                         << "\n";
            }
        }
        if (state == KyRunMissionStateNames::kRunLevel)
        {
            ++m_runFrames;
            const uint8_t inLevel = mission->GetRunLevelState()->GetUsersInLevelMask();
            if (inLevel != m_inLevel)
            {
                m_result << "in level " << int(inLevel) << "\n";
                m_inLevel = inLevel;
            }
            // The host extracts once both machines are in and the level ran a while.
            if (m_host && !m_extracted && m_runFrames > kLevelProcessRunFrames && inLevel == 3)
            {
                m_result << "extract " << mission->GetLevelManager()->RequestExitMode(3) << "\n";
                m_extracted = true;
            }
        }
        if (state == KyRunMissionStateNames::kPostLevel && !m_ended)
        {
            m_ended = true;
            const KyLevelResultsData& results = mission->GetLevelResults();
            m_result << "ended succeeded " << int(mission->GetPostLevelStats().levelSucceeded) << " failed "
                     << int(results.levelFailed) << " active " << results.activeUsers << " seed " << results.seed
                     << "\n";
        }
        // The screens after the level begin with the players' profiles.
        const char* nested = m_ended && mission->GetPostLevelState() != nullptr
                                 ? mission->GetPostLevelState()->GetNestedStateName()
                                 : nullptr;
        if (nested != nullptr && m_lastNested != nested)
        {
            m_lastNested = nested;
            m_result << "post level " << nested << "\n";
        }
        if (!m_host && m_ended && !m_left)
        {
            ++m_waitFrames;
            if (m_otherProfile != 0 && mission->GetStatsMask() == 3 && mission->GetQuirkMask() == 3)
                ++m_afterFrames;
        }
        if (!m_host && m_ended && !m_left &&
            (m_afterFrames > kLevelProcessAfterFrames || m_waitFrames > kLevelProcessMostAfterFrames))
        {
            // The records this machine holds for the screens after the level.
            m_result << "records " << mission->GetStatsMask() << " " << mission->GetQuirkMask() << "\n";
            m_result << "other profile " << m_otherProfile << "\n";
            m_result << "LEAVING\n";
            m_session->LeaveSession(0);
            m_left = true;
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
    std::string m_lastState;
    std::string m_lastNested;
    bool m_hosting = false, m_profiled = false, m_seated = false, m_entered = false;
    bool m_sawJoiner = false, m_extracted = false, m_ended = false, m_left = false, m_heardVote = false;
    uint8_t m_inLevel = 0;
    int m_runFrames = 0, m_afterFrames = 0, m_waitFrames = 0;
    int m_otherProfile = 0;
    int m_framesIn = 0;
};

int LevelProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        LevelProcessGame game(host, result);
        exitCode = game.Run();
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyRunMissionProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RunMissionProcessChild))
        GTEST_SKIP() << "runs only as a child of KyRunMissionProcess.AJoinerTakesTheHostsMiniMap";
}

TEST(KyRunMissionProcess, AJoinerTakesTheHostsMiniMap)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyRunMissionProcessChild.Run", codes, results);
    EXPECT_EQ(codes[0], 0) << "host:\n" << results[0];
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    EXPECT_NE(results[1].find("entered\n"), std::string::npos) << results[1];
    EXPECT_NE(results[1].find("minimap 3x2 boss 2 5 9 cells ff 1fe ff ff 102 ff ff icons 4:7\n"), std::string::npos)
        << results[1];
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
}

// Runs one machine when the parent test starts this program as a child.
TEST(KyRunMissionLevelProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&LevelProcessChild))
        GTEST_SKIP() << "runs only as a child of KyRunMissionProcess.BothMachinesLoadRunAndExtractTheHostsLevel";
}

// The value after label up to the end of its line; "" when absent.
std::string LevelProcessValueAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return "";
    const size_t start = at + label.size();
    return text.substr(start, text.find('\n', start) - start);
}

// Each machine runs at its own pace: a joiner slow to finish its join (a
// loaded machine, two of these at once) is still let in once its profile is
// here, and the host's level choice reaches it.
TEST(KyRunMissionProcess, BothMachinesLoadRunAndExtractTheHostsLevel)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyRunMissionLevelProcessChild.Run", codes, results, 110);
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    EXPECT_EQ(codes[0], 0) << "host:\n" << host;
    EXPECT_EQ(codes[1], 0) << "joiner:\n" << joiner;
    // The host's node map chose a level of the playlist; the joiner's node
    // map took that choice and builds the same level from the same seed.
    const std::string levelAndSeed = LevelProcessValueAfter(host, "chose level ");
    ASSERT_NE(levelAndSeed.find(".xml "), std::string::npos) << host;
    EXPECT_EQ(LevelProcessValueAfter(joiner, "told level "), levelAndSeed) << joiner;
    // Both players voted on the world map, and the joiner's vote reached the host.
    EXPECT_NE(host.find("voted\n"), std::string::npos) << host;
    EXPECT_NE(joiner.find("voted\n"), std::string::npos) << joiner;
    EXPECT_NE(host.find("heard the joiner's vote for "), std::string::npos) << host;
    const std::string seed = levelAndSeed.substr(levelAndSeed.find(' ') + 1);
    for (const std::string* text : {&host, &joiner})
    {
        // Both load and run it, and each hears the other is in the level.
        const size_t load = text->find("state RunMissionGameState.LoadLevelState\n");
        const size_t start = text->find("state RunMissionGameState.StartLevelState\n");
        const size_t run = text->find("state RunMissionGameState.RunLevelState\n");
        const size_t both = text->find("in level 3\n");
        const size_t post = text->find("state RunMissionGameState.PostLevelState\n");
        ASSERT_NE(load, std::string::npos) << *text;
        ASSERT_NE(start, std::string::npos) << *text;
        ASSERT_NE(run, std::string::npos) << *text;
        ASSERT_NE(both, std::string::npos) << *text;
        ASSERT_NE(post, std::string::npos) << *text;
        EXPECT_LT(load, start);
        EXPECT_LT(start, run);
        EXPECT_LT(run, both);
        EXPECT_LT(both, post);
        // The host's extraction ended the level on both as a won level of
        // both players, with the screens after it starting.
        EXPECT_EQ(LevelProcessValueAfter(*text, "ended "), "succeeded 1 failed 0 active 3 seed " + seed) << *text;
        EXPECT_NE(text->find("post level ExchangeProfileState\n"), std::string::npos) << *text;
        // Each machine asked for the records of the screens after the level,
        // starting with those of its own player.
        const std::string records = LevelProcessValueAfter(*text, "records ");
        ASSERT_NE(records.find(' '), std::string::npos) << *text;
        const unsigned own = text == &host ? 1u : 2u;
        EXPECT_EQ(std::stoul(records) & own, own) << *text;
        EXPECT_EQ(std::stoul(records.substr(records.find(' ') + 1)) & own, own) << *text;
        // And each holds the other player's statistics and quirk metrics,
        // and the other player's profile, which went over by itself.
        EXPECT_EQ(records, "3 3") << *text;
        EXPECT_EQ(LevelProcessValueAfter(*text, "other profile "), "1") << *text;
    }
    // Only the host asked for the extraction.
    EXPECT_NE(host.find("extract 1\n"), std::string::npos) << host;
    EXPECT_EQ(joiner.find("extract "), std::string::npos) << joiner;
    EXPECT_NE(host.find("JOINER LEFT"), std::string::npos) << host;
}
