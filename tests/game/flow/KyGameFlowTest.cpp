// The game manager's state stack on the shipped data: the start-up road to
// the front end, the exit at shutdown, invitations, the build modes, the
// pause state's resume and the physics catch-up of long frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/anim/KyMultiLineScreenFontRenderDelegate.h"
#include "engine/core/KyTimer.h"
#include "engine/entity/IBaseState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/components/KyGameLayerManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyStartupGameState.h"
#include "game/online/KyGameRemoteData.h"
#include "game/menus/KyGameMenuUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// What a state saw when it was left.
struct GameFlowExitRecord
{
    bool m_exited = false;
    bool m_layersExisted = false;
    std::string m_next;
};

// A state standing in for a running mission.
class GameFlowProbeState : public IBaseState
{
public:
    explicit GameFlowProbeState(GameFlowExitRecord& record) : m_record(record) {}
    void OnEnter(const char*) override {}
    void Tick(float) override {}
    void Render(KyRenderer*, KyRenderContext*) override {}
    void OnExit(const char* next) override
    {
        m_record.m_exited = true;
        m_record.m_layersExisted = KyGameManager::GetInstance()->GetLayerManager() != nullptr;
        m_record.m_next = next != nullptr ? next : "";
    }
    void OnSuspend(const char*) override {}
    void OnResume(const char*) override {}

private:
    GameFlowExitRecord& m_record;
};

class KyGameFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = m_start.StartShippedGame();
    }
    void TearDown() override
    {
        m_start.StopGame();
        KyGameManager::SetBuildMode(0);
    }
    KyStartupGameState* Startup() const
    {
        return static_cast<KyStartupGameState*>(m_game->FindGameState(KyGameStateNames::kStartup));
    }

    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
};

TEST_F(KyGameFlowTest, InitialisationQueuesTheStartUpAndEntersNoState)
{
    KyStateStack* states = m_game->GetGameStates();
    ASSERT_NE(states, nullptr);
    // Only the root stands on the stack, not yet entered; the start-up waits.
    EXPECT_EQ(states->GetStackSize(), 1);
    EXPECT_STREQ(states->GetTopStateName(), KyGameStateNames::kEmpty);
    EXPECT_EQ(Startup()->GetStep(), KyStartupGameState::kStepNone) << "no state is entered during initialisation";
    EXPECT_TRUE(states->IsStatePending(KyGameStateNames::kStartup));
    for (const char* name : {KyGameStateNames::kEmpty, KyGameStateNames::kStartup, KyGameStateNames::kFrontEnd,
                             KyGameStateNames::kTransitionToFrontEnd, KyGameStateNames::kPause, KyGameStateNames::kExit})
        EXPECT_NE(states->FindState(name), nullptr) << name;
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kStartup));
    EXPECT_EQ(Startup()->GetStep(), 1);
    EXPECT_FALSE(states->HasPendingTransitions());
}

TEST_F(KyGameFlowTest, ShutdownEntersTheExitStateBeforeAnythingGoes)
{
    GameFlowExitRecord record;
    ASSERT_TRUE(m_game->GetGameStates()->AddState(KyGameStateNames::kRunMission, new GameFlowProbeState(record)));
    KyGameManager::OnTick(1.0f / 60.0f);
    m_game->ChangeGameState(KyGameStateNames::kRunMission);
    KyGameManager::OnTick(1.0f / 60.0f);
    ASSERT_TRUE(m_game->IsTopGameState(KyGameStateNames::kRunMission));
    KyGameManager::OnShutdown();
    EXPECT_TRUE(record.m_exited);
    EXPECT_TRUE(record.m_layersExisted) << "the state left while the managers still existed";
    EXPECT_EQ(record.m_next, KyGameStateNames::kExit);
    EXPECT_EQ(m_game->GetGameStates(), nullptr);
}

TEST_F(KyGameFlowTest, TheStartUpRegistersEveryMenuAndReachesTheFrontEndAfterFiveSeconds)
{
    bool settingsMenuSeen = false;
    double frontEndAt = 0.0;
    std::vector<int32_t> legalStates;
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        if (Startup() != nullptr && (legalStates.empty() || legalStates.back() != Startup()->GetLegalState()))
            legalStates.push_back(Startup()->GetLegalState());
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        if (KyGameStartResources::StartupStep() == KyStartupGameState::kStepWaitForSettingsMenu && menus != nullptr &&
            menus->IsMenuActive("TestSettingsMenu"))
            settingsMenuSeen = true;
        if (m_game->IsTopGameState(KyGameStateNames::kFrontEnd))
        {
            frontEndAt = KyTimer::GetClock()->NowSeconds();
            return true;
        }
        return false;
    }));
    EXPECT_TRUE(settingsMenuSeen) << "the front end follows the settings menu";
    // The recommend screen, then the logo movie, played to their ends.
    EXPECT_EQ(legalStates, (std::vector<int32_t>{KyStartupGameState::kLegalIdle,
                                                 KyStartupGameState::kLegalRecommendPlaying,
                                                 KyStartupGameState::kLegalMoviePlaying,
                                                 KyStartupGameState::kLegalFinished, KyStartupGameState::kLegalIdle}));
    EXPECT_GE(frontEndAt - Startup()->GetStartSeconds(), KyStartupGameState::kMinimumSeconds);
    EXPECT_EQ(Startup()->GetLegalState(), KyStartupGameState::kLegalIdle) << "the legal screens were released";
    EXPECT_TRUE(m_game->IsDesignDataLoaded());
    // The camera settings job filled the camera manager's store.
    ASSERT_NE(m_game->GetCameraManager(), nullptr);
    EXPECT_NE(m_game->GetCameraManager()->FindCameraSettings("default"), nullptr);
    // The playlists' boss objectives have their one-byte ids.
    KyGameSessionIdRegistry* ids = m_game->GetDesignData()->GetIdRegistry();
    EXPECT_NE(ids->GetU8IdFromString(11, "miniboss_agent"), 0);
    EXPECT_NE(ids->GetU8IdFromString(11, "preview_agent"), 0);
    EXPECT_EQ(ids->GetU8IdFromString(7, "agentpatrol"), 1);
    // The level modifiers' icons have theirs.
    EXPECT_NE(ids->GetU8IdFromString(10, "icon_fog"), 0);

    KyMenuManager* menus = KyMenuManager::GetInstance();
    EXPECT_FALSE(menus->IsMenuActive("TestSettingsMenu"));
    const char* const roots[] = {"EmptyLowMenu", "EmptyMediumMenu", "EmptyHighMenu"};
    for (int32_t layer = 0; layer < KyMenuManager::kLayerCount; ++layer)
    {
        ASSERT_GT(menus->GetLayer(layer)->GetStackSize(), 0);
        EXPECT_STREQ(menus->GetLayer(layer)->GetStateAt(0)->GetName(), roots[layer]);
    }
    for (int32_t i = 0; i < KyGameMenuUtils::kGameMenuCount; ++i)
    {
        const KyGameMenuUtils::MenuRow& row = KyGameMenuUtils::GetMenuRow(i);
        SCOPED_TRACE(row.m_name);
        EXPECT_NE(menus->GetLayer(row.m_layer)->FindState(row.m_name), nullptr);
    }
    EXPECT_NE(menus->GetLayer(1)->FindState("KeyBindindsMenu"), nullptr);
    EXPECT_EQ(menus->FindRegisteredMenu("KeyBindingsMenu"), nullptr);

    // The front end opens the first interactive menu inside the contiguous
    // host, which stacks its screens on its second tick.
    for (int i = 0; i < 3 && !menus->IsMenuOnTop("InitialInteractiveMenu"); ++i)
        KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_TRUE(menus->IsMenuOnTop("InitialInteractiveMenu"));
    EXPECT_TRUE(menus->IsMenuActive("ContiguousMenu"));
}

TEST_F(KyGameFlowTest, WithoutItsContentTheStartUpSaysWhatIsMissingAndStillReachesTheFrontEnd)
{
    // A data folder with none of the design files and no legal animation.
    KyGameManager::OnShutdown();
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();
    m_start.Restore();
    KyTempFolder empty;
    m_start.Install(empty.Path());
    KyResourceLogCapture log;
    KyGameManager::OnInit();
    KyGameStartResources::PresetAfterFirstStart();
    m_game = KyGameManager::GetInstance();
    ASSERT_TRUE(m_start.RunToFrontEnd());
    EXPECT_TRUE(log.Has(kLogError, "Failed to load level library config file."));
    EXPECT_TRUE(log.Has(kLogError, "The legal screens 'legal.recommend' and 'legal.movie' are missing; skipping them"));
    EXPECT_TRUE(log.Has(kLogError, "Failed to load settings file 'design\\global\\settings.xml'"));
}

// The program requires its start-up content: a file that does not load stops
// the start-up with its name and the program's status 1, instead of a front
// end with nothing to show.
TEST_F(KyGameFlowTest, WhenItsContentIsRequiredTheStartUpStopsAtTheFirstMissingFile)
{
    KyGameManager::OnShutdown();
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();
    m_start.Restore();
    KyTempFolder empty;
    m_start.Install(empty.Path());
    KyResourceLogCapture log;
    KyGameManager::OnInit();
    m_game = KyGameManager::GetInstance();
    m_game->SetRequireStartupContent(true);
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameStartResources::StartupStep() >= 0; }, 60));
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameStartResources::StartupStep() == -1; }, 600));
    const int status = KyEngine::GetExitStatus();
    KyEngine::SetExitStatus(0);
    EXPECT_EQ(status, 1);
    // On the start-up channel: the console shows it.
    const auto lines = log.Snapshot();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.level == kLogError && line.channel == "Startup" &&
               line.text == "the start-up stopped: the required file 'anim\\legal' did not load";
    }));
    m_start.RunTicksUntil([] { return false; }, 30);
    EXPECT_FALSE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    EXPECT_FALSE(log.Has(kLogError, "The legal screens 'legal.recommend' and 'legal.movie' are missing; skipping them"));
}

TEST_F(KyGameFlowTest, TheRecommendScreenDrawsTheLocalisedLinesOnItsAnchorWhileItPlays)
{
    // The language table as the program reads it (through the resources).
    const KyDictionary::ResourceReader previous = KyDictionary::GetResourceReader();
    KyLocalizationResourceReader::Install();
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    ASSERT_TRUE(m_start.RunTicksUntil(
        [this] { return Startup()->GetLegalState() == KyStartupGameState::kLegalRecommendPlaying; }, 600));
    KyGameManager::OnTick(1.0f / 60.0f);
    const KyMultiLineScreenFontRenderDelegate* text = Startup()->GetRecommendText();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->GetOwnerClip(), nullptr) << "on the screen's recommendtext";
    const char* first = KyLocalizationManager::GetInstance()->GetString("ksiWeRecommendAController1");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(text->ResolveLine(0), first);
    EXPECT_STREQ(text->ResolveLine(1), KyLocalizationManager::GetInstance()->GetString("ksiWeRecommendAController2"));
    EXPECT_LT(text->GetLineHeight(), 0.0f) << "the font's own line height outside the Asian and Russian texts";
    // Scaled about the anchor and moved up: an anchor at (640, 420) puts the
    // text's origin at (640, 390), whatever the scale.
    Math::KyMatrix44 anchor;
    anchor.MakeTranslation(640.0f, 420.0f, 0.0f);
    const Math::KyVector3 origin = (text->GetTransform() * anchor).TransformPoint(Math::KyVector3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(origin.x, 640.0f, 0.01f);
    EXPECT_NEAR(origin.y, 390.0f, 0.01f);
    const Math::KyVector3 right = (text->GetTransform() * anchor).TransformPoint(Math::KyVector3(100.0f, 0.0f, 0.0f));
    EXPECT_NEAR(right.x - origin.x, 65.0f, 0.01f);
    // The logo movie replaces the screen: the lines leave with it.
    ASSERT_TRUE(m_start.RunTicksUntil(
        [this] { return Startup()->GetLegalState() >= KyStartupGameState::kLegalMoviePlaying; }, 600));
    EXPECT_EQ(text->GetOwnerClip(), nullptr);
    KyDictionary::SetResourceReader(previous);
}

// The window's first frame is the first legal screen, drawn before the game
// runs; the start-up takes that load of the legal file over: the same still
// shows from the start-up's first frame, unmoving until the legal screens
// start, the file is loaded once and leaves with the legal screens.
TEST_F(KyGameFlowTest, TheFirstFramesStillStaysUpUntilTheLegalScreensStart)
{
    KyStartupGameState::RenderFirstFrame(nullptr, 1.0f / 60.0f);
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::GetInstance();
    ASSERT_NE(clips->FindParser("legal"), nullptr) << "the first frame loads the legal screens";
    KyGameManager::OnTick(1.0f / 60.0f);
    ASSERT_TRUE(m_game->IsTopGameState(KyGameStateNames::kStartup));
    ASSERT_FALSE(Startup()->GetLegalClip().IsEmpty()) << "the start-up's first frame shows the still";

    const KyMovieClipObject* still = Startup()->GetLegalClip().Get();
    ASSERT_TRUE(Startup()->GetLegalClip().Get()->GetChildByName("clip").IsValid());
    const int32_t stillFrame = Startup()->GetLegalClip().Get()->GetChildByName("clip").GetCurrentFrame();
    int32_t stillTicks = 0;
    bool moved = false;
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        KyMovieClipObject* clip = Startup()->GetLegalClip().Get();
        if (Startup()->GetLegalState() != KyStartupGameState::kLegalIdle)
            return true;
        ++stillTicks;
        moved = moved || clip != still || clip->GetChildByName("clip").GetCurrentFrame() != stillFrame;
        return false;
    }, 600));
    EXPECT_GT(stillTicks, 1);
    EXPECT_FALSE(moved) << "the still was gone or played before the legal screens started";
    EXPECT_EQ(Startup()->GetLegalState(), KyStartupGameState::kLegalRecommendPlaying);
    EXPECT_EQ(clips->GetRefCount("legal"), 1) << "the legal file was loaded twice";
    ASSERT_TRUE(m_start.RunToFrontEnd());
    EXPECT_EQ(clips->FindParser("legal"), nullptr) << "the legal file outlived the legal screens";
}

namespace
{
// Holds the resource queue until the test lets it go.
std::atomic<bool> g_gameFlowHoldQueue{false};
struct GameFlowQueueHold : KyAsyncResourceCreator::ResourceCreator
{
    void Create(const char*) override
    {
        while (g_gameFlowHoldQueue.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};
struct GameFlowQueueRelease
{
    ~GameFlowQueueRelease() { g_gameFlowHoldQueue.store(false); }
};
// Holds the queue and ticks (the creator updated by hand, as the held queue
// is never idle) until the legal screens are over, then a second more;
// `during` runs before each tick of the legal screens. False if they never end.
bool GameFlowTickPastTheLegalScreensWithTheQueueHeld(const KyStartupGameState* startup,
                                                     const std::function<void()>& during)
{
    g_gameFlowHoldQueue.store(true);
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    if (!creator->QueueTask(creator->GetDefaultQueue(), new GameFlowQueueHold(), "hold"))
        return false;
    for (int i = 0; i < 1200 && startup->GetLegalState() != KyStartupGameState::kLegalFinished; ++i)
    {
        during();
        KyGameManager::OnTick(1.0f / 60.0f);
        creator->Update();
    }
    if (startup->GetLegalState() != KyStartupGameState::kLegalFinished)
        return false;
    for (int i = 0; i < 60; ++i)
    {
        KyGameManager::OnTick(1.0f / 60.0f);
        creator->Update();
    }
    return true;
}
}  // namespace

// Loads that outlast the legal screens are covered by the loading screen,
// not left on the logo's last frame. At the front end the cover leaves, or,
// when the front end goes straight into a level, stays up for its load.
TEST_F(KyGameFlowTest, TheLoadingScreenCoversTheLoadsThatOutlastTheLegalScreens)
{
    for (const bool play : {false, true})
    {
        SCOPED_TRACE(play ? "into a level" : "to the menus");
        if (play)
        {
            m_start.StopGame();
            m_game = m_start.StartShippedGame();
        }
        m_game->SetStartMissionAtFrontEnd(play);
        GameFlowQueueRelease release;
        ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameStartResources::StartupStep() >= 7; }));
        // The loads are held at step 7 while the legal screens play out.
        KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
        ASSERT_NE(loading, nullptr);
        ASSERT_TRUE(GameFlowTickPastTheLegalScreensWithTheQueueHeld(Startup(), [loading] {
            EXPECT_FALSE(loading->IsShowing()) << "covered while the legal screens played";
        }));
        EXPECT_EQ(KyGameStartResources::StartupStep(), 7);
        EXPECT_TRUE(Startup()->IsCoveringLastSteps());
        EXPECT_EQ(loading->GetTransitionState(), KyGameLoadingScreen::kCovered);

        g_gameFlowHoldQueue.store(false);
        ASSERT_TRUE(m_start.RunToFrontEnd());
        if (play)
        {
            EXPECT_TRUE(loading->IsShowing()) << "the level's load went uncovered";
            EXPECT_EQ(loading->GetTransitionState(), KyGameLoadingScreen::kCovered);
            m_game->SetStartMissionAtFrontEnd(false);
        }
        else
        {
            EXPECT_TRUE(m_start.RunTicksUntil([loading] { return !loading->IsShowing(); }, 120))
                << "the cover stayed over the front end";
        }
    }
}

// A first start (no "gputestresult" yet) times the GPU in the settings menu
// of the last step for its 300 ticks: that wait is covered by the loading
// screen, the timing logs its five levels (none measured without a graphics
// device) and stores its result, and the cover leaves at the front end. The
// usual wait of one tick is not covered (no cover flashes up for a frame: see
// the test below).
TEST_F(KyGameFlowTest, AFirstStartTimesTheGpuUnderTheLoadingScreenAndStoresItsResult)
{
    KyGameStartResources::PresetAfterFirstStart(-1);
    KyResourceLogCapture log;
    KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
    ASSERT_NE(loading, nullptr);
    int32_t menuTicks = 0;
    bool coveredThroughout = true;
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        if (KyGameStartResources::StartupStep() == KyStartupGameState::kStepWaitForSettingsMenu && menus != nullptr &&
            menus->IsMenuActive("TestSettingsMenu"))
        {
            // The cover comes up on the menu's second tick.
            if (++menuTicks > 2 && !loading->IsShowing())
                coveredThroughout = false;
        }
        return m_game->IsTopGameState(KyGameStateNames::kFrontEnd);
    }));
    // Five levels of 60 ticks each, or fewer where a level ran out of its
    // share of real time (a slow machine).
    EXPECT_GE(menuTicks, 5) << "the timing ran its five levels";
    EXPECT_LE(menuTicks, 303);
    EXPECT_TRUE(coveredThroughout) << "the timing went uncovered";
    EXPECT_EQ(m_game->GetPreferencesManager()->GetSystemPreferences().m_gpuTestResult, 1);
    std::vector<std::string> levels;
    for (const auto& line : log.Snapshot())
        if (line.function == "KyTestSettingsMenu::TestGpuState::OnExit")
            levels.push_back(line.text);
    const std::vector<std::string> expected = {"0x0 16x: 0.000000ms (0 samples)", "0x0 8x: 0.000000ms (0 samples)",
                                               "0x0 4x: 0.000000ms (0 samples)", "0x0 2x: 0.000000ms (0 samples)",
                                               "0x0 1x: 0.000000ms (0 samples)"};
    EXPECT_EQ(levels, expected);
    ASSERT_TRUE(m_start.RunToFrontEnd());
    EXPECT_TRUE(m_start.RunTicksUntil([loading] { return !loading->IsShowing(); }, 120))
        << "the cover stayed over the front end";
}

// Straight into a level, the front end's wait for the seated player's
// profile and the level's load begin under the loading screen, also when the
// loads ended before the legal screens (nothing covered the last steps).
TEST_F(KyGameFlowTest, GoingStraightIntoALevelTheFrontEndBeginsCovered)
{
    m_game->SetStartMissionAtFrontEnd(true);
    KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
    ASSERT_NE(loading, nullptr);
    bool coveredLastSteps = false;
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameStartResources::StartupStep() >= 0; }));
    // Up to the tick that asks for the front end (it begins on the next one).
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        coveredLastSteps = coveredLastSteps || Startup()->IsCoveringLastSteps();
        return KyGameStartResources::StartupStep() == KyStartupGameState::kStepNone;
    }));
    EXPECT_FALSE(coveredLastSteps) << "here the loads end before the legal screens";
    EXPECT_FALSE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
    EXPECT_TRUE(loading->IsShowing()) << "the front end begins uncovered";
    m_game->SetStartMissionAtFrontEnd(false);
}

TEST_F(KyGameFlowTest, InvitesAreDroppedDuringStartUpAndTakenAtTheFirstMenus)
{
    KyGameManager::OnTick(1.0f / 60.0f);
    KyNetInviteInfo invite;
    invite.lobbyId = 77;
    m_game->OnInviteReceived(invite);
    EXPECT_FALSE(m_game->HasPendingInvite()) << "dropped, not deferred";
    ASSERT_TRUE(m_start.RunToFrontEnd());
    KyGameManager::OnTick(1.0f / 60.0f);
    ASSERT_TRUE(KyMenuManager::GetInstance()->IsMenuOnTop("InitialInteractiveMenu"));

    m_game->OnInviteReceived(invite);
    EXPECT_TRUE(m_game->HasPendingInvite());
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FALSE(m_game->HasPendingInvite());
    EXPECT_EQ(m_game->GetReturnReason(), 4);
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kTransitionToFrontEnd))
        << "from the front end itself the return goes through the transition";
    KyGameManager::OnTick(1.0f / 60.0f);
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
}

TEST_F(KyGameFlowTest, AReturnDuringStartUpOnlyKeepsTheReason)
{
    KyGameManager::OnTick(1.0f / 60.0f);
    m_game->ReturnToFrontEnd(5);
    EXPECT_EQ(m_game->GetReturnReason(), 5);
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kStartup));
}

TEST_F(KyGameFlowTest, TheBuildModes)
{
    const struct
    {
        int32_t m_mode;
        bool m_chosen;
        bool m_notTradeshow;
    } cases[] = {{-1, false, true}, {0, true, true}, {1, true, false}, {2, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_mode);
        KyGameManager::SetBuildMode(c.m_mode);
        EXPECT_EQ(KyGameManager::GetBuildMode(), c.m_mode);
        EXPECT_EQ(KyGameManager::IsBuildModeChosen(), c.m_chosen);
        EXPECT_EQ(KyGameManager::IsNotTradeshow(), c.m_notTradeshow);
        EXPECT_EQ(KyGameManager::PlayModeOf(m_game), c.m_mode) << "the session sees the build mode";
    }
    KyGameManager::ResetBuildMode();
    EXPECT_EQ(KyGameManager::GetBuildMode(), 0);
    EXPECT_TRUE(KyGameManager::IsBuildModeChosen());
}

TEST_F(KyGameFlowTest, TheTradeshowBossIsOneOfThreeDrawnFromTheNonDeterministicGenerator)
{
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    const struct
    {
        const char* m_objective;
        const char* m_name;
    } bosses[] = {{"fortress_megabot_1", ""}, {"boss_installball", "fbi_boss_installball"}, {"boss_wasp", "fbi_boss_wasp"}};
    bool seen[3] = {};
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        random->SetSeed(seed);
        KyRandNumGenerator<KyRandomSeed> copy;
        copy.SetSeed(seed);
        const uint32_t expected = (copy.Draw() & copy.GetMask()) % 3u;
        const uint32_t draws = random->GetDrawCount();
        m_game->ChooseTradeshowBoss();
        EXPECT_EQ(random->GetDrawCount(), draws + 1) << "one counted draw";
        EXPECT_EQ(m_game->GetTradeshowBossObjective(), KyHash::Compute(bosses[expected].m_objective));
        EXPECT_STREQ(m_game->GetTradeshowBossName(), bosses[expected].m_name);
        seen[expected] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST_F(KyGameFlowTest, ThePauseResumesHalfASecondAfterItsMenuClosesOrAtOnceOutsideTheCommonLevels)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    for (const int32_t levelType : {0, 3, 4, 5})
    {
        SCOPED_TRACE(levelType);
        m_game->SetCurrentLevelType(levelType);
        m_game->PushGameState(KyGameStateNames::kPause);
        KyGameManager::OnTick(1.0f / 60.0f);
        ASSERT_TRUE(m_game->IsTopGameState(KyGameStateNames::kPause));
        ASSERT_TRUE(KyMenuManager::GetInstance()->IsMenuActive("PauseMenu"));
        EXPECT_TRUE(m_game->IsGamePaused());
        KyMenuManager::GetInstance()->RemoveMenu("PauseMenu");
        int ticks = 0;
        while (m_game->IsGameStateInStack(KyGameStateNames::kPause) && ticks < 100)
        {
            KyGameManager::OnTick(1.0f / 60.0f);
            ++ticks;
        }
        if (levelType <= 3)
        {
            EXPECT_GE(ticks, 30);
            EXPECT_LE(ticks, 32);
        }
        else
        {
            EXPECT_LE(ticks, 2);
        }
        EXPECT_FALSE(m_game->IsGamePaused());
    }
    m_game->SetCurrentLevelType(0);
}

TEST_F(KyGameFlowTest, InANetworkSessionThePauseResumesAtOnceWhenItsMenuCloses)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    // Kept past the game's shutdown, which ends the session manager's network.
    static KyFakeNet s_net;
    s_net.m_inSession = 1;
    ASSERT_TRUE(KyGameStartResources::UseNetwork(&s_net));
    ASSERT_TRUE(m_game->IsNetworkSessionActive());
    m_game->SetCurrentLevelType(0);
    m_game->PushGameState(KyGameStateNames::kPause);
    KyGameManager::OnTick(1.0f / 60.0f);
    ASSERT_TRUE(m_game->IsTopGameState(KyGameStateNames::kPause));
    ASSERT_TRUE(KyMenuManager::GetInstance()->IsMenuActive("PauseMenu"));
    KyMenuManager::GetInstance()->RemoveMenu("PauseMenu");
    int ticks = 0;
    while (m_game->IsGameStateInStack(KyGameStateNames::kPause) && ticks < 100)
    {
        KyGameManager::OnTick(1.0f / 60.0f);
        ++ticks;
    }
    EXPECT_LE(ticks, 2) << "no half-second fade online";
    s_net.m_inSession = 0;
}

// Counts the physics steps of a tick (each step asks travellers to follow
// their carriers first).
struct GameFlowStepCounter
{
    GameFlowStepCounter()
    {
        entity = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("steps", 0);
        component->m_onMessage = [this](KyEntityMessage&) {
            ++steps;
            return kMsgResultHandled;
        };
        entity->AddComponent(component);
        KyEntityMgr::GetInstance()->SubscribeToMsg(entity->GetHandle(),
                                                   KyHash::Compute("InheritMotion.UpdateTravelerMovement"));
    }
    KyEntity* entity;
    int steps = 0;
};

TEST_F(KyGameFlowTest, LongFramesCatchUpInSixtiethsUpToOneSecond)
{
    const struct
    {
        float m_dt;
        int m_steps;
    } cases[] = {
        // Half a second of sixtieths adds up to a little less than 0.5 in
        // floats: 29 steps, the 30th carried into the next tick.
        {0.5f, 29},
        {3.0f, 60},
        {0.01f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_dt);
        KyGameManager::OnShutdown();
        KyGameManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
        KyGameManager::OnInit();
        m_game = KyGameManager::GetInstance();
        GameFlowStepCounter counter;
        KyGameManager::OnTick(c.m_dt);
        EXPECT_EQ(counter.steps, c.m_steps);
    }
}
}  // namespace
