// Two games as separate processes on 127.0.0.1 through the UDP transport,
// each with the real results screen after a level and the session as its
// link. Both machines hold the same level figures (as the level's statistics
// reach every machine) but each its own players' profiles; the award titles
// are drawn from the host's node map, so both machines must show the same
// title for each player, although the joiner's own node map differs. Only
// the host ends the two phases and the screen (messages 51 and 46); the
// joiner follows them and leaves the screen exactly once, as the host does.
// The test program runs itself as each machine.
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/KyGameTimerManager.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/data/KyQuirksDataManager.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
// The profile through the setup panel's own header.
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/menus/KyMiniMapTestSupport.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kResultsMaxFrames = 9000;  // about 90 s of 10 ms frames
constexpr int kResultsStayAfterLeaving = 100;  // the joiner's last messages reach the host
constexpr int kResultsAcceptEvery = 20;         // frames between a player's accepts while the screen waits
constexpr float kResultsMenuDt = 1.0f / 60.0f;
constexpr uint32_t kHostNodeMapSeed = 424242;

// The game as the results screen reads it on a machine: the design data with
// the award titles and the performance levels, and the machine's session.
class ResultsGame : public KyMiniMapTestGame
{
public:
    explicit ResultsGame(KyGameSessionManagerBase* session) : m_session(session)
    {
        for (const char* id : {"armorBuster", "diveCaptain", "holyMoleY", "urbanRePlanner"})
        {
            KyQuirkMetaData title;
            title.id = id;
            title.idHash = KyHash::Compute(id);
            title.threshold = 1.0f;
            m_design.GetQuirksDataManager()->AddQuirkMetaData(title);
        }
        KyPerformanceScoreData levels;
        levels.performanceLevelCaps = {100.0f, 200.0f};
        m_design.GetPerformanceScoreDataManager()->SetData(levels);
        KyGameDesignData::SetInstance(&m_design);
    }
    ~ResultsGame() { KyGameDesignData::SetInstance(nullptr); }
    KyGameDesignData* GetDesignData() const override { return &m_design; }
    KyGameSessionManagerBase* GetSessionManager() const override { return m_session; }

private:
    mutable KyGameDesignData m_design;
    KyGameSessionManagerBase* m_session;
};

// The screen with its shipped clips, entered once both players are in the
// session, ticked at 60 Hz with its clips stepping.
class ResultsScreen
{
public:
    ResultsScreen(KyGameUserManager& users, KyGameSessionManager& session, const KyPostLevelV2Results& results)
        : m_game(&session)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::Load();
        m_menu = std::make_unique<KyPostLevelV2Menu>(&users, &session);
        m_menu->GetExitListeners().Add([](void* self) { ++static_cast<ResultsScreen*>(self)->m_exits; }, this);
        m_menu->SetResults(results);
        m_menu->OnEnter("");
    }
    ~ResultsScreen()
    {
        m_menu->OnExit("");
        m_menu.reset();
        KyMenuAnimData::ReleaseClips();
        KyResourceManager::GetInstance()->ClearResources();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    void Tick()
    {
        KyMovieClipObject::SetClipStepAdvance();
        KyGameTimerManager::GetInstance()->Tick(kResultsMenuDt);
        m_menu->Tick(kResultsMenuDt);
        KyMovieClipObject::SetClipStepNone();
        KyMovieClipObject::AdvanceAnimationTick(kResultsMenuDt);
        KyMovieClipObject::ProcessFinishedNodes();
    }

    ResultsGame m_game;
    std::unique_ptr<KyPostLevelV2Menu> m_menu;
    int32_t m_exits = 0;
};

bool IsSessionUser(const KyGameUserBase* user) { return user != nullptr && user->GetPeerId() != nullptr; }

int32_t SessionUserCount(KyGameUserManager& users)
{
    int32_t count = 0;
    for (int32_t i = 0; i < users.GetUserCount(); ++i)
        count += IsSessionUser(users.GetActiveGameUser(i)) ? 1 : 0;
    return count;
}

// Whose player a user is, the same words on both machines.
const char* PlayerName(const KyGameUserBase* user, bool host)
{
    return user->IsNetPlayerLocal() == host ? "hostplayer" : "joinerplayer";
}

// The level's figures as every machine holds them: the host's player broke
// the most armour and dived the most, the joiner's dug and destroyed the
// most, so each has two titles to draw from.
KyPostLevelV2Results LevelResults(KyGameUserManager& users, bool host)
{
    KyPostLevelV2Results results;
    results.teamScore = 4200;
    results.lootBoxes = 3;
    results.mothershipCoins = 2;
    for (int32_t u = 0; u < 4 && u < users.GetUserCount(); ++u)
    {
        const KyGameUserBase* user = users.GetActiveGameUser(u);
        if (!IsSessionUser(user))
            continue;
        results.presentUserMask |= 1u << u;
        KyPlayerQuirkMetrics& figures = results.quirks[u];
        figures.present = true;
        if (user->IsNetPlayerLocal() == host)
        {
            figures.armourBreaks = 9;
            figures.dives = 5;
        }
        else
        {
            figures.digs = 7;
            figures.propsDestroyed = 4;
        }
    }
    return results;
}

int ResultsChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KySessionProcessGame machine(host, result);
        // This machine's player, and the copy of the other machine's player's
        // profile that the session's profile exchange leaves here: on the
        // joiner that is the host's, with the host's node map.
        KyGameUserProfile own(nullptr), other(nullptr);
        for (KyGameUserProfile* profile : {&own, &other})
        {
            profile->SetValid(true);
            profile->GetNodeMapInfo().m_randSeed = kHostNodeMapSeed;
        }
        if (!host)
            own.GetNodeMapInfo().m_randSeed = 777;  // the joiner's own map is not the one drawn from
        std::unique_ptr<ResultsScreen> screen;
        int leftFrame = -1;
        int lastAccept = 0;
        bool phase2 = false;
        exitCode = machine.Run(kResultsMaxFrames, [&](int frame, KyGameUser& local) {
            KyGameUserManager& users = machine.Users();
            if (screen == nullptr)
            {
                // Both players are in the session before the screen opens.
                if (SessionUserCount(users) < 2)
                    return false;
                local.m_profile = &own;
                for (int32_t i = 0; i < users.GetUserCount(); ++i)
                    if (KyGameUserBase* user = users.GetActiveGameUser(i);
                        IsSessionUser(user) && !user->IsNetPlayerLocal())
                        static_cast<KyGameUser*>(user)->m_profile = &other;
                screen = std::make_unique<ResultsScreen>(users, machine.Session(), LevelResults(users, host));
                result << "opened\n";
                screen->Tick();  // the widgets, the panels and their titles
                for (int32_t u = 0; u < 4 && u < users.GetUserCount(); ++u)
                    if (const KyGameUserBase* user = users.GetActiveGameUser(u); IsSessionUser(user))
                        result << "title " << PlayerName(user, host) << " "
                               << screen->m_menu->GetChosenQuirk(u).id << " "
                               << screen->m_menu->GetChosenQuirk(u).value << "\n";
                return false;
            }
            screen->Tick();
            KyPostLevelV2Menu& menu = *screen->m_menu;
            const std::string state = menu.GetStateName();
            if (!phase2 && state == "TransitionToPhase2State")
            {
                phase2 = true;
                result << "phase 2\n";
            }
            // This machine's player accepts now and then while the screen waits.
            const bool waiting = state == "WaitForTransitionToPhase2State" || state == "WaitForExitToNextMenuState";
            int32_t mine = -1;
            for (int32_t i = 0; mine < 0 && i < users.GetUserCount(); ++i)
                if (users.GetActiveGameUser(i) == &local)
                    mine = i;
            if (waiting && mine >= 0 && frame - lastAccept >= kResultsAcceptEvery)
            {
                menu.OnAcceptSelection(mine);
                lastAccept = frame;
            }
            if (screen->m_exits > 0 && leftFrame < 0)
            {
                leftFrame = frame;
                result << "left " << screen->m_exits << " as host " << users.IsHost() << " after phase 2 "
                       << phase2 << "\n";
            }
            // The host stays until the joiner has gone.
            if (host || leftFrame < 0 || frame - leftFrame < kResultsStayAfterLeaving)
                return false;
            return machine.Leave();
        });
        if (screen != nullptr)
            result << "final exits " << screen->m_exits << "\n";
        screen.reset();
        if (machine.Local() != nullptr)
            machine.Local()->m_profile = nullptr;
        for (int32_t i = 0; i < machine.Users().GetUserCount(); ++i)
            if (auto* user = static_cast<KyGameUser*>(machine.Users().GetActiveGameUser(i)); user != nullptr)
                user->m_profile = nullptr;
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// The "title <player> <id> <value>" lines of a machine's result.
std::map<std::string, std::string> Titles(const std::string& result)
{
    std::map<std::string, std::string> titles;
    std::istringstream lines(result);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("title ", 0) == 0)
        {
            const size_t player = line.find(' ', 6);
            titles[line.substr(6, player - 6)] = line.substr(player + 1);
        }
    return titles;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyPostLevelResultsProcessChild, Results)
{
    if (!KySessionProcessRunAsChild(&ResultsChild))
        GTEST_SKIP() << "runs only as a child of KyPostLevelResultsProcess";
}

// Both machines show each player the same award title, drawn from the host's
// node map, and leave the screen once each after the host ended both phases.
TEST(KyPostLevelResultsProcess, BothMachinesShowTheSameTitlesAndLeaveTheResultsTogether)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyPostLevelResultsProcessChild.Results", codes, results, 120);
    for (int i = 0; i < 2; ++i)
    {
        const char* who = i == 0 ? "host" : "joiner";
        EXPECT_EQ(codes[i], 0) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("opened\n"), std::string::npos) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("phase 2\n"), std::string::npos) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("final exits 1\n"), std::string::npos) << who << ":\n" << results[i];
    }
    EXPECT_NE(results[0].find("left 1 as host 1 after phase 2 1\n"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("left 1 as host 0 after phase 2 1\n"), std::string::npos) << results[1];
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
    const std::map<std::string, std::string> host = Titles(results[0]);
    const std::map<std::string, std::string> joiner = Titles(results[1]);
    ASSERT_EQ(host.size(), 2u) << results[0];
    EXPECT_EQ(host, joiner) << "host:\n" << results[0] << "joiner:\n" << results[1];
    for (const auto& [player, title] : host)
        EXPECT_NE(title.substr(0, title.find(' ')), std::to_string(0xFFFFFFFFu)) << player << " has a title";
}
