// Two games as separate processes on 127.0.0.1 through the UDP transport,
// each with the real relic choice, end-of-story and metrics screens and the
// session as their link. Only the host decides when a screen ends; its leave
// message (158 for the relic choice, 52 for the end of the story, 47 for the
// metrics) reaches the joiner, which leaves without ever deciding for
// itself. On the relic screen the joiner's player never chooses: the leave
// commits the reward it points at. The players' ready votes reach the menus
// through the session as in the game. The test program runs itself as each
// machine.
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/KyGameTimerManager.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyEndStoryMenu.h"
#include "game/menus/KyPostLevelMetricsMenu.h"
#include "game/menus/KyPostLevelMetricsMenuItem.h"
// The ready timer through the end screens' own countdown header.
#include "game/menus/KyReadyCountdownItem.h"
// The relic library and the profile through the setup panel's own header.
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kEndScreensMaxFrames = 6000;   // about 60 s of 10 ms frames
constexpr int kEndScreensHostChoosesAfter = 60;
constexpr int kEndScreensStayAfterLeaving = 100;  // the joiner's last messages reach the host
constexpr float kEndScreensMenuDt = 1.0f / 60.0f;
constexpr float kEndScreensAcceptAfter = 4.5f;  // seconds into the end of the story
constexpr float kEndScreensMetricsAcceptAfter = 1.5f;  // seconds into the metrics

enum class EndScreen
{
    kRelic,
    kStory,
    kMetrics,
};

// The machine's menus with the screen, its shipped clips loaded, and a relic
// library of two relics for the relic choice.
class EndScreenMenus
{
public:
    EndScreenMenus(EndScreen screen, KyGameUserManager& users, KyGameSessionManager& session) : m_screen(screen)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::Load();
        KyMenuAnimData::AddFile("anim/ui", KyChooseRelicMenu::kAnimFile);
        KyRelicData jetpack, stomper;
        jetpack.m_name = "jetpack";
        jetpack.m_displayName = "relic_jetpack";
        jetpack.m_id = KyHash::Compute("jetpack");
        stomper.m_name = "stomper";
        stomper.m_displayName = "relic_stomper";
        stomper.m_id = KyHash::Compute("stomper");
        m_design.GetRelicLibrary()->SetRelics({jetpack, stomper});
        m_design.GetRelicLibrary()->SetPools({{jetpack.m_id, stomper.m_id}});
        KyGameDesignData::SetInstance(&m_design);
        m_menus = KyMenuManager::GetInstance();
        if (screen == EndScreen::kRelic)
        {
            m_menu = new KyChooseRelicMenu(&users, &session);
            m_name = KyChooseRelicMenu::kMenuName;
        }
        else if (screen == EndScreen::kStory)
        {
            m_menu = new KyEndStoryMenu(&users, &session);
            m_name = KyEndStoryMenu::kMenuName;
        }
        else
        {
            // A mission's metrics with a record for each of the two players.
            auto* metrics = new KyPostLevelMetricsMenu(&users, &session);
            metrics->SetFillStats(nullptr, [](void*, KyPostLevelMetricsResults& out) {
                out.recordCount = 2;
            });
            m_menu = metrics;
            m_name = KyPostLevelMetricsMenu::kMenuName;
        }
        m_menus->RegisterMenu(m_name, m_menu, 0);
        m_menu->GetDoneEvent().Add([](void* self) { ++static_cast<EndScreenMenus*>(self)->m_exits; }, this);
        m_menus->PushMenu(m_name);
        m_session = &session;
        // The menus' messages (the ready votes) reach them as in the game.
        session.GetDispatcher()->AddHandler(KyGameMenuReadyTimer::kReadyMessageType, nullptr, &ToMenus);
        Tick();
    }
    static bool ToMenus(void*, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
    {
        return KyGameSessionUtils::DeliverMenuMessage(message, from);
    }
    ~EndScreenMenus()
    {
        m_session->GetDispatcher()->RemoveHandler(KyGameMenuReadyTimer::kReadyMessageType, nullptr, &ToMenus);
        KyMenuManager::DestroyInstance();
        KyGameDesignData::SetInstance(nullptr);
        KyMenuAnimData::ReleaseClips();
        KyResourceManager::GetInstance()->ClearResources();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    // One frame of the game's menus at 60 Hz, the clips stepping on every
    // other frame.
    void Tick()
    {
        if (++m_parity >= 2)
        {
            KyMovieClipObject::SetClipStepAdvance();
            m_parity = 0;
        }
        KyGameTimerManager::GetInstance()->Tick(kEndScreensMenuDt);
        m_menus->Tick(kEndScreensMenuDt);
        m_seconds += kEndScreensMenuDt;
        KyMovieClipObject::SetClipStepNone();
        KyMovieClipObject::AdvanceAnimationTick(kEndScreensMenuDt);
        KyMovieClipObject::ProcessFinishedNodes();
    }

    EndScreen m_screen;
    KyGameDesignData m_design;
    KyGameSessionManager* m_session = nullptr;
    KyMenuManager* m_menus = nullptr;
    KyPostLevelScreenBase* m_menu = nullptr;
    const char* m_name = "";
    int32_t m_exits = 0;
    int32_t m_parity = 0;
    float m_seconds = 0.0f;
};

// The menu index of this machine's own player among the session's users.
int32_t EndScreensLocalUser(KyGameUserManager& users)
{
    for (int32_t i = 0; i < users.GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users.GetActiveGameUser(i);
        if (user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal())
            return i;
    }
    return -1;
}

// The menu index of the other machine's player.
int32_t EndScreensRemoteUser(KyGameUserManager& users)
{
    for (int32_t i = 0; i < users.GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users.GetActiveGameUser(i);
        if (user != nullptr && user->GetPeerId() != nullptr && !user->IsNetPlayerLocal())
            return i;
    }
    return -1;
}

int32_t EndScreensSessionUsers(KyGameUserManager& users)
{
    int32_t count = 0;
    for (int32_t i = 0; i < users.GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users.GetActiveGameUser(i);
        count += user != nullptr && user->GetPeerId() != nullptr ? 1 : 0;
    }
    return count;
}

// The metrics panels that show a user, as "user,user".
std::string EndScreensMetricsPanels(KyPostLevelScreenBase& menu)
{
    std::string shown;
    const auto& metrics = static_cast<KyPostLevelMetricsMenu&>(menu);
    for (int32_t i = 0; i < KyPostLevelMetricsMenu::kPanelCount; ++i)
    {
        const KyPostLevelMetricsMenuItem* panel = metrics.GetPanel(i);
        if (panel != nullptr && panel->GetUser() >= 0)
            shown += (shown.empty() ? "" : ",") + std::to_string(panel->GetUser());
    }
    return shown;
}

int EndScreensChild(EndScreen screen, bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KySessionProcessGame machine(host, result);
        // This machine's player: a profile with a relic to choose.
        KyGameUserProfile profile(nullptr);
        profile.SetValid(true);
        profile.m_pendingRelicChoice = 1;
        std::unique_ptr<EndScreenMenus> menus;
        int openedFrame = -1;
        int leftFrame = -1;
        bool acted = false;
        bool navigated = false;
        bool remoteReadySeen = false;
        exitCode = machine.Run(kEndScreensMaxFrames, [&](int frame, KyGameUser& local) {
            if (menus == nullptr)
            {
                // Both players are in the session before the screen opens.
                if (EndScreensSessionUsers(machine.Users()) < 2)
                    return false;
                local.m_profile = &profile;
                menus = std::make_unique<EndScreenMenus>(screen, machine.Users(), machine.Session());
                result << "opened " << menus->m_menus->IsMenuActive(menus->m_name) << "\n";
                openedFrame = frame;
                return false;
            }
            menus->Tick();
            const int32_t me = EndScreensLocalUser(machine.Users());
            // Whether the other machine's ready vote reached this one's timer.
            const int32_t other = EndScreensRemoteUser(machine.Users());
            if (const KyGameMenuReadyTimer* timer = menus->m_menu->GetReadyTimer(); timer != nullptr && other >= 0)
                remoteReadySeen = remoteReadySeen || timer->GetReadyFlag(other) == 1;
            if (screen == EndScreen::kRelic && !host && !navigated && me >= 0)
            {
                // The joiner's player moves its cursor once (and never chooses).
                navigated = menus->m_menu->OnNavigate(me, 3);
                result << "navigated " << navigated << "\n";
            }
            if (!acted && me >= 0)
            {
                if (screen == EndScreen::kRelic && host && frame - openedFrame >= kEndScreensHostChoosesAfter)
                {
                    // The host's player chooses; the joiner's never does.
                    acted = menus->m_menu->OnAcceptSelection(me);
                    result << "chose " << acted << "\n";
                }
                else if ((screen == EndScreen::kStory && menus->m_seconds >= kEndScreensAcceptAfter) ||
                         (screen == EndScreen::kMetrics && menus->m_seconds >= kEndScreensMetricsAcceptAfter &&
                          (!host || remoteReadySeen)))
                {
                    acted = menus->m_menu->OnAcceptSelection(me);
                    result << "accepted " << acted << "\n";
                    if (screen == EndScreen::kMetrics)
                        result << "panels " << EndScreensMetricsPanels(*menus->m_menu) << "\n";
                }
            }
            if (menus->m_exits > 0 && leftFrame < 0)
            {
                leftFrame = frame;
                result << "left " << menus->m_exits << " as host " << machine.Users().IsHost() << "\n";
                result << "remote ready seen " << remoteReadySeen << "\n";
                if (screen == EndScreen::kRelic)
                {
                    result << "relics " << profile.GetInventory().GetRelicCount() << "\n";
                    const auto* relic = static_cast<const KyChooseRelicMenu*>(menus->m_menu);
                    result << "cursors sent " << (relic->GetCursorMessagesSent() > 0) << "\n";
                }
            }
            // The host stays until the joiner has gone.
            if (host || leftFrame < 0 || frame - leftFrame < kEndScreensStayAfterLeaving)
                return false;
            result << "exits " << menus->m_exits << "\n";
            return machine.Leave();
        });
        if (menus != nullptr)
            result << "final exits " << menus->m_exits << "\n";
        menus.reset();
        if (machine.Local() != nullptr)
            machine.Local()->m_profile = nullptr;
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

int RelicChild(bool host, const std::string& resultPath) { return EndScreensChild(EndScreen::kRelic, host, resultPath); }
int StoryChild(bool host, const std::string& resultPath) { return EndScreensChild(EndScreen::kStory, host, resultPath); }
int MetricsChild(bool host, const std::string& resultPath)
{
    return EndScreensChild(EndScreen::kMetrics, host, resultPath);
}

// What both machines of one run must show: each opened the screen, left it
// exactly once, and the joiner left as a machine that is not the host.
void ExpectBothLeftOnce(const int codes[2], const std::string results[2])
{
    for (int i = 0; i < 2; ++i)
    {
        const char* who = i == 0 ? "host" : "joiner";
        EXPECT_EQ(codes[i], 0) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("opened 1\n"), std::string::npos) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("final exits 1\n"), std::string::npos) << who << ":\n" << results[i];
    }
    EXPECT_NE(results[0].find("left 1 as host 1\n"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("left 1 as host 0\n"), std::string::npos) << results[1];
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyEndScreensProcessChild, Relic)
{
    if (!KySessionProcessRunAsChild(&RelicChild))
        GTEST_SKIP() << "runs only as a child of KyEndScreensProcess";
}

TEST(KyEndScreensProcessChild, Story)
{
    if (!KySessionProcessRunAsChild(&StoryChild))
        GTEST_SKIP() << "runs only as a child of KyEndScreensProcess";
}

TEST(KyEndScreensProcessChild, Metrics)
{
    if (!KySessionProcessRunAsChild(&MetricsChild))
        GTEST_SKIP() << "runs only as a child of KyEndScreensProcess";
}

// The host's player chooses, the joiner's only moves its cursor (which goes
// out as 159 at once): the host ends the screen, its 158 reaches the joiner,
// and the joiner's player gets the reward it pointed at as it leaves.
TEST(KyEndScreensProcess, TheHostsLeaveMessageEndsTheRelicChoiceOnBothMachinesAndCommitsTheJoinersChoice)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyEndScreensProcessChild.Relic", codes, results, 90);
    ExpectBothLeftOnce(codes, results);
    EXPECT_NE(results[0].find("chose 1\n"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("navigated 1\n"), std::string::npos) << results[1];
    EXPECT_NE(results[1].find("cursors sent 1\n"), std::string::npos) << "the moved cursor went out at once:\n"
                                                                      << results[1];
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(results[i].find("relics 1\n"), std::string::npos) << (i == 0 ? "host" : "joiner") << ":\n"
                                                                              << results[i];
}

// Both players accept once the screen takes accepts; the host's 52 ends the
// end of the story on both machines.
TEST(KyEndScreensProcess, TheHostsLeaveMessageEndsTheEndOfTheStoryOnBothMachines)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyEndScreensProcessChild.Story", codes, results, 90);
    ExpectBothLeftOnce(codes, results);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(results[i].find("accepted 1\n"), std::string::npos) << (i == 0 ? "host" : "joiner") << ":\n"
                                                                     << results[i];
}

// The joiner's player accepts once the metrics take accepts, the host's only
// once the joiner's vote has reached the host's ready timer (without it the
// host never leaves: no countdown runs before a vote); with both ready the
// host leaves and sends 47, on which the joiner, which never decides for
// itself, leaves. Each machine shows a panel for each of the two players.
TEST(KyEndScreensProcess, TheHostsLeaveMessageEndsTheMetricsOnBothMachines)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyEndScreensProcessChild.Metrics", codes, results, 90);
    ExpectBothLeftOnce(codes, results);
    for (int i = 0; i < 2; ++i)
    {
        const char* who = i == 0 ? "host" : "joiner";
        EXPECT_NE(results[i].find("accepted 1\n"), std::string::npos) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("panels 0,1\n"), std::string::npos) << who << ":\n" << results[i];
    }
    EXPECT_NE(results[0].find("remote ready seen 1\n"), std::string::npos) << "the joiner's accept counted:\n"
                                                                           << results[0];
}
