// The game manager's per-frame extras on the shipped data: the close request
// held back behind the loading screen, the session clock, the screen box,
// the mouse cursor rule and the silhouette stencil state of every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyDisplayChangeRequest.h"

#include "engine/core/KyHash.h"
#include "engine/render/KyRenderStateValues.h"
#include "engine/ui/KyMenuBase.h"

#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/input/PlatformMouseInputDevice.h"
#include "platform/window/PlatformKeyCodes.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "engine/render/KyStencilState.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
// An engine without a window that is the engine instance while it lives.
class GameFrameEngine : public KyTestEngine
{
public:
    // Constructing the object is enough to make it the current engine, so the fixture's member is
    // in place before SetUp starts the game.
    GameFrameEngine() { s_instance = this; }
    // Keeps the request and changes nothing, so a test can count the requests and read their
    // fields.
    void RequestDisplayChange(const KyDisplayChangeRequest& request) override { m_requests.push_back(request); }
    std::vector<KyDisplayChangeRequest> m_requests;
};

// Runs the shipped game against a recording engine and a bare renderer, one tick at a time. Tests
// move the game to a state, trigger an engine event or change a preference, tick, and then read
// the result from the engine, renderer or mouse.
class GameManagerFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The renderer has to be set before the game starts, because the game takes its stencil
        // states from it. A game started without one reports -1 as its silhouette clear state.
        m_engine.SetRenderer(&m_renderer);
        PlatformInputDeviceManager::GetInstance();
        m_game = m_start.StartShippedGame();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the game stops while the input devices and the renderer it uses
        // still exist. The build mode is static and would otherwise carry over into the next test.
        m_start.StopGame();
        PlatformInputDeviceManager::DestroyInstance();
        KyGameManager::SetBuildMode(0);
        m_engine.SetRenderer(nullptr);
    }
    void Tick() { KyGameManager::OnTick(1.0f / 60.0f); }

    // Members are destroyed in reverse order, so the engine outlives the renderer and the start
    // resources.
    GameFrameEngine m_engine;
    KyRenderer m_renderer;
    KyGameStartResources m_start;
    // A plain pointer to the current game. A test that destroys or restarts the game must set it
    // again.
    KyGameManager* m_game = nullptr;
};

TEST_F(GameManagerFrameTest, WithoutThePauseMenuAWindowCloseQuitsAtOnce)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    // Without the pause menu the window's close quits at once.
    m_engine.GetWindowCloseListeners().Invoke();
    // No tick has run since the close, so the quit comes from the listener call itself.
    EXPECT_TRUE(m_engine.IsQuitRequested());
    EXPECT_FALSE(m_game->IsQuitPending());
}

TEST_F(GameManagerFrameTest, ACloseWithThePauseMenuAndTheLoadingScreenRunsOnceTheScreenIsGone)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    m_game->PushGameState(KyGameStateNames::kPause);
    // The pushed state takes effect in a tick; only then is the pause menu active, which the
    // deferred close depends on.
    Tick();
    ASSERT_TRUE(KyMenuManager::GetInstance()->IsMenuActive("PauseMenu"));
    KyGameLoadingScreen* screen = m_game->GetLoadingScreen();
    ASSERT_TRUE(screen->Show(0));
    m_engine.GetWindowCloseListeners().Invoke();
    EXPECT_FALSE(m_engine.IsQuitRequested()) << "deferred, not lost";
    EXPECT_TRUE(m_game->IsQuitPending());
    Tick();
    EXPECT_FALSE(m_engine.IsQuitRequested()) << "the screen still shows";
    screen->UpdateTransition();
    // The wait is limited to 600 ticks. Once the quit arrives the screen must already be gone and
    // the pending mark cleared, so the request is carried out once and in that order.
    EXPECT_TRUE(m_start.RunTicksUntil([this] { return m_engine.IsQuitRequested(); }, 600));
    EXPECT_FALSE(screen->IsShowing());
    EXPECT_FALSE(m_game->IsQuitPending());
}

TEST_F(GameManagerFrameTest, AQuitThatSkipsInterceptionGoesAtOnceEvenUnderTheLoadingScreen)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    m_game->PushGameState(KyGameStateNames::kPause);
    Tick();
    ASSERT_TRUE(m_game->GetLoadingScreen()->Show(0));
    // The pause state and loading screen are set up as in the deferred case. Passing true gets
    // past both, and the quit is there without another tick.
    m_game->RequestQuit(true);
    EXPECT_TRUE(m_engine.IsQuitRequested());
}

TEST_F(GameManagerFrameTest, TheSessionFlagEndsWhenTheCalendarJumpsMoreThanAMinute)
{
    // Each second reading is compared with a first one of 1000. The distance counts in both
    // directions and the limit is inclusive: 1060 is 60 away and keeps the flag, 1061 is 61 away
    // and ends it, 999 is 1 away and keeps it, 900 is 100 away and ends it.
    const struct
    {
        const char* m_name;
        int64_t m_next;
        bool m_kept;
    } cases[] = {
        {"a normal tick", 1001, true},
        {"exactly a minute", 1060, true},
        {"a minute and a second", 1061, false},
        {"backwards a little", 999, true},
        {"backwards more than a minute", 900, false},
    };
    for (const auto& c : cases)
    {
        // Each case needs a new manager, since one that already had a reading would compare 1000
        // with the previous case's time.
        KyGameManager::DestroyInstance();
        KyGameManager* game = KyGameManager::GetInstance();  // not initialised: the clock alone
        game->SetSessionFlag(1);
        game->UpdateSessionClock(1000);
        EXPECT_EQ(game->GetSessionFlag(), 1) << c.m_name << ": the first reading only starts the clock";
        game->UpdateSessionClock(c.m_next);
        EXPECT_EQ(game->GetSessionFlag() != 0, c.m_kept) << c.m_name;
    }
    KyGameManager::DestroyInstance();
    // The instance the fixture pointed to was destroyed in the loop, so the pointer is moved to a
    // live one.
    m_game = KyGameManager::GetInstance();
}

TEST_F(GameManagerFrameTest, TheScreenBoxOfThePreferencesReachesTheRenderer)
{
    KyGamePreferences& shared = m_game->GetPreferencesManager()->GetSharedPreferences();
    // Four different values, so that two sides swapped on the way to the renderer would show.
    shared.m_viewportAdjustPadLeft = 0.05f;
    shared.m_viewportAdjustPadTop = 0.02f;
    shared.m_viewportAdjustPadRight = 0.03f;
    shared.m_viewportAdjustPadBottom = 0.04f;
    KyGameManager::OnTick(0.0f);
    EXPECT_EQ(m_renderer.GetSafeAreaMargins().m_left, 0.0f) << "a tick without time leaves the box";
    Tick();
    const KySafeAreaMargins margins = m_renderer.GetSafeAreaMargins();
    EXPECT_FLOAT_EQ(margins.m_left, 0.05f);
    EXPECT_FLOAT_EQ(margins.m_top, 0.02f);
    EXPECT_FLOAT_EQ(margins.m_right, 0.03f);
    EXPECT_FLOAT_EQ(margins.m_bottom, 0.04f);
}

TEST_F(GameManagerFrameTest, TheCursorHidesDuringStartUpAndInAMissionWithoutAMenu)
{
    KyMouseInputDevice* mouse = PlatformInputDeviceManager::GetInstance()->GetMouse();
    ASSERT_NE(mouse, nullptr);
    // The lock is wanted from the start, so the free cursor seen in the first two stages is due to
    // the game's state and not to the preference.
    m_game->GetPreferencesManager()->GetSharedPreferences().m_lockCursorToWindow = 1;
    Tick();
    ASSERT_TRUE(m_game->IsTopGameState(KyGameStateNames::kStartup));
    EXPECT_FALSE(mouse->IsCursorEnabled());
    EXPECT_EQ(mouse->GetCursorMode(), KyMouseInputDevice::kClipFree);

    ASSERT_TRUE(m_start.RunToFrontEnd());
    Tick();
    EXPECT_TRUE(mouse->IsCursorEnabled());
    EXPECT_EQ(mouse->GetCursorMode(), KyMouseInputDevice::kClipFree) << "confined only in full screen";

    // An empty state under the mission's name is enough here: the test needs that name on top of
    // the stack, not a loaded mission.
    ASSERT_TRUE(m_game->GetGameStates()->AddState(KyGameStateNames::kRunMission, new KyBaseEmptyState()  /* a running mission */));
    m_game->ChangeGameState(KyGameStateNames::kRunMission);
    Tick();
    Tick();
    ASSERT_TRUE(m_game->IsTopGameState(KyGameStateNames::kRunMission));
    KyMenuManager* menus = KyMenuManager::GetInstance();
    // The front end's menus may stay stacked: clear them down to the roots
    // ("EmptyLowMenu", "EmptyMediumMenu", "EmptyHighMenu"; the contiguous
    // host's "EmptyContiguous" screen is no root).
    const auto isRoot = [](const std::string& name) { return name.rfind("Empty", 0) == 0 && name != "EmptyContiguous"; };
    // Takes menus off the top until a root or nothing is left, with a tick after each removal. The
    // prefix test accepts "EmptyLowMenu" but not "PauseMenu". The guard stops after 20 rounds, so
    // a menu that keeps coming back fails the checks below and does not hang the test.
    for (int32_t guard = 0; guard < 20 && menus->GetTopMenu() != nullptr && !isRoot(menus->GetTopMenu()->GetName());
         ++guard)
    {
        menus->RemoveMenu(menus->GetTopMenu()->GetName());
        Tick();
    }
    Tick();
    EXPECT_FALSE(mouse->IsCursorEnabled());
    EXPECT_EQ(mouse->GetCursorMode(), KyMouseInputDevice::kClipConfined);

    // The preference is read again while the mission runs: clearing it frees the cursor on the
    // next tick, with no change of state.
    m_game->GetPreferencesManager()->GetSharedPreferences().m_lockCursorToWindow = 0;
    Tick();
    EXPECT_EQ(mouse->GetCursorMode(), KyMouseInputDevice::kClipFree);
}

// A cursor clip that only remembers whether it is shown.
struct FrameTestCursorClip : KyCursorClip
{
    // The flag set here is what IsShown gives back. The other overrides are empty because the test
    // only asks whether a clip was made and taken.
    void SetShown(bool shown) override { m_shown = shown; }
    bool IsShown() const override { return m_shown; }
    void GotoAndStopLabel(const char*, bool) override {}
    void SetTransform(float, float, float, float) override {}
    void Render(KyRenderer*, KyRenderContext*) override {}
    bool m_shown = false;
};

TEST_F(GameManagerFrameTest, StartUpTakesTheSoftwareCursorOnlyWhenItsClipCanBeMade)
{
    KyMouseInputDevice* mouse = PlatformInputDeviceManager::GetInstance()->GetMouse();
    ASSERT_NE(mouse, nullptr);
    // No clip: the native cursor stays, else the player would see none.
    ASSERT_TRUE(m_start.RunToFrontEnd());
    EXPECT_FALSE(mouse->IsSoftwareCursorSet());
    EXPECT_EQ(mouse->GetCursorClip(), nullptr);
    // Start-up makes the choice of cursor, so the game has to be started again for the factory to
    // have a say.
    m_start.StopGame();

    // The factory is static and outlives a single game. It makes a clip for one name and returns
    // null for every other, so start-up must ask for exactly that name.
    KyMouseInputDevice::SetCursorClipFactory([](const char* name) -> KyCursorClip* {
        return std::string(name) == "ui.win_cursor" ? new FrameTestCursorClip() : nullptr;
    });
    m_game = m_start.StartShippedGame();
    // The mouse is fetched again, so no pointer from before the restart is used.
    mouse = PlatformInputDeviceManager::GetInstance()->GetMouse();
    ASSERT_NE(mouse, nullptr);
    ASSERT_TRUE(m_start.RunToFrontEnd());
    EXPECT_TRUE(mouse->IsSoftwareCursorSet());
    EXPECT_NE(mouse->GetCursorClip(), nullptr);
    // The software cursor is dropped and the factory reset, so later tests start with the native
    // cursor again.
    mouse->ClearSoftwareCursor();
    KyMouseInputDevice::SetCursorClipFactory(nullptr);
}

TEST_F(GameManagerFrameTest, EveryFrameDrawsUnderTheSilhouetteClearStencilState)
{
    const int32_t clear = m_game->GetSilhouetteClearState();
    // Indices start at 0; a negative one means that no state is held.
    ASSERT_GE(clear, 0);
    const KyStencilState* state = m_renderer.GetStencilState(clear, KyStencilState::kMaskStateNone);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->m_enable, 1);
    EXPECT_EQ(state->m_failOperation, uint32_t(kStencilOpReplace));
    EXPECT_EQ(state->m_passOperation, uint32_t(kStencilOpReplace));
    // With compare always, replace on pass and fail, reference 0 and both masks 1, drawing clears
    // the lowest stencil bit and leaves the others alone. A stored 0x83 becomes (0x83 & ~1) | (0 &
    // 1) = 0x82.
    EXPECT_EQ(state->m_reference, 0);
    EXPECT_EQ(state->m_readMask, 1);
    EXPECT_EQ(state->m_writeMask, 1);
    EXPECT_EQ(state->m_compareFunction, uint32_t(kCompareAlways));
    // The states are looked up by the hash of their name, so renaming one where it is registered
    // breaks this lookup without a compile error.
    for (const char* name : {"kStencilSilhouetteObject", "kStencilSilhouetteHighlight", "kStencilSilhouetteExclude",
                             "kStencilSilhouetteHighlightExclude"})
        EXPECT_GE(m_renderer.GetStencilStateIndexById(KyHash::Compute(name)), 0) << name;
    const int32_t highlight = m_renderer.GetStencilStateIndexById(KyHash::Compute("kStencilSilhouetteHighlight"));
    // Not-equal lets the highlight through only where the masked stencil value differs from the
    // masked reference.
    EXPECT_EQ(m_renderer.GetStencilState(highlight, KyStencilState::kMaskStateNone)->m_compareFunction,
              uint32_t(kCompareNotEqual));

    KyRenderContext* context = m_renderer.GetRenderContext();
    ASSERT_NE(context, nullptr);
    // The index before drawing is the reference for both frames below. A push without its pop
    // would leave another index behind.
    const int32_t before = context->GetStencilStateIndex();
    KyGameManager::SetBuildMode(1);  // the tradeshow text is drawn too
    KyGameManager::SetBetaWatermarkMode(1);
    KyGameManager::OnRender(&m_renderer, 0.0f);
    // The watermark mode is static and TearDown does not reset it, so it is put back here. The
    // build mode is left to TearDown.
    KyGameManager::SetBetaWatermarkMode(0);
    EXPECT_EQ(context->GetStencilStateIndex(), before) << "pushed and popped within the frame";

    // The session's debug overlay is off until asked for, then drawn with the frame.
    KyGameSessionManagerBase* session = m_game->GetSessionManager();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->IsDebugOverlayEnabled());
    session->SetDebugOverlayEnabled(true);
    // A second frame with the overlay on checks that its drawing leaves the stencil state balanced
    // too.
    KyGameManager::OnRender(&m_renderer, 0.0f);
    session->SetDebugOverlayEnabled(false);
    EXPECT_EQ(context->GetStencilStateIndex(), before);
}

TEST_F(GameManagerFrameTest, LoadedSystemPreferencesSetTheDisplayTheFrameCapAndTheVolume)
{
    // A reference to the live preferences, so the values written in the loop are the ones the
    // loaded event's listeners read.
    KySystemPreferences& system = m_game->GetPreferencesManager()->GetSystemPreferences();
    // The full-screen size counts only when full screen is set without window mode: the borderless
    // row has both flags and asks for 800, not 1920. A stored size of -1 means none, and the
    // engine's view width is used.
    const struct
    {
        const char* m_name;
        uint8_t m_windowMode, m_fullscreen;
        int32_t m_windowWidth, m_fullscreenWidth;
        bool m_expectWindow, m_expectFullscreen;
        int32_t m_expectWidth;
    } cases[] = {
        {"a window", 1, 0, 800, 1920, true, false, 800},
        {"full screen", 0, 1, 800, 1920, false, true, 1920},
        {"a borderless window covering the display", 1, 1, 800, 1920, true, true, 800},
        {"no size stored", 1, 0, -1, -1, true, false, int32_t(m_engine.GetGameViewWidth())},
    };
    for (const auto& c : cases)
    {
        system.m_windowIsWindowMode = c.m_windowMode;
        system.m_windowIsFullscreen = c.m_fullscreen;
        system.m_windowWidth = c.m_windowWidth;
        // The heights follow from the widths: a positive width gets 600 here or 1080 for full
        // screen, and -1 stays -1, so a size is either fully stored or fully absent.
        system.m_windowHeight = c.m_windowWidth > 0 ? 600 : -1;
        system.m_windowFullscreenWidth = c.m_fullscreenWidth;
        system.m_windowFullscreenHeight = c.m_fullscreenWidth > 0 ? 1080 : -1;
        system.m_maxFrameRate = 30;
        // Emptied for each case, so that the count of one below belongs to this event alone.
        // Requests from the game's start or from earlier rows would spoil it.
        m_engine.m_requests.clear();
        // Raising the event by hand runs the listeners as after a load, without reading a file.
        m_game->GetPreferencesManager()->GetSystemPreferencesLoadedEvents().Invoke();
        ASSERT_EQ(m_engine.m_requests.size(), 1u) << c.m_name;
        const KyDisplayChangeRequest& request = m_engine.m_requests[0];
        EXPECT_EQ(request.IsWindowMode(), c.m_expectWindow) << c.m_name;
        EXPECT_EQ(request.IsFullscreen(), c.m_expectFullscreen) << c.m_name;
        EXPECT_EQ(request.m_width, c.m_expectWidth) << c.m_name;
        EXPECT_GT(request.m_height, 0) << c.m_name;
        EXPECT_EQ(m_engine.GetFrameRateCap(), 30u) << c.m_name;
    }
}

// Enter on the keyboard (the menu pad's select) does not skip the recommend
// screen; during the logo movie (the pad's clock long past 0.1 s) it ends the
// legal screens.
TEST_F(GameManagerFrameTest, ASelectPressSkipsTheLogoMovieButNotTheRecommendScreen)
{
    PlatformInputDeviceManager* input = PlatformInputDeviceManager::GetInstance();
    auto* startup = static_cast<KyStartupGameState*>(m_game->FindGameState(KyGameStateNames::kStartup));
    // Sends one raw key event, with flags 0 for down and the break flag for up, then ticks so that
    // the game handles it before the next check.
    auto press = [&](bool down) {
        input->GetKeyboard()->OnRawKey(0x1C, down ? 0u : PlatformKeyCodes::kRawKeyBreak, 13);
        Tick();
    };
    ASSERT_TRUE(m_start.RunTicksUntil(
        [startup] { return startup->GetLegalState() == KyStartupGameState::kLegalRecommendPlaying; }, 600));
    press(true);
    // The key is let go before the movie, so the later press is a new one and not a key still
    // held.
    press(false);
    EXPECT_EQ(startup->GetLegalState(), KyStartupGameState::kLegalRecommendPlaying) << "the recommend screen stays";
    ASSERT_TRUE(m_start.RunTicksUntil(
        [startup] { return startup->GetLegalState() == KyStartupGameState::kLegalMoviePlaying; }, 600));
    press(true);
    // Checked before the release, so it is the press that ends the legal screens, within a single
    // tick.
    EXPECT_EQ(startup->GetLegalState(), KyStartupGameState::kLegalFinished) << "the logo movie is cut";
    press(false);
}

// Does not use the fixture, which sets a renderer before every start. Here the game starts with
// none, and -1 marks that there is no state to push when drawing.
TEST(GameManagerFrameNoRendererTest, WithoutARendererNoStencilStateIsKept)
{
    KyGameStartResources start;
    EXPECT_EQ(start.StartShippedGame()->GetSilhouetteClearState(), -1);
    start.StopGame();
}
}  // namespace
