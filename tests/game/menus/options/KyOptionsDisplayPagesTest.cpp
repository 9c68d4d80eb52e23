// The display page, its confirmation popup and the screen adjustment page
// against the headless engine: the window pass applies the requested modes
// and reports them as it does in the game.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyEngineParams.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/render/KyRenderer.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/resource/storage/KySystemPreferences.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/menus/options/KyOptionsDisplayPages.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/menus/KyOptionsPagesTestSupport.h"

namespace
{
// Runs the display menus against a real headless engine, so a test can follow one mode change from
// widget to window and back. A page writes its widgets into a system preferences record and, on
// Back, asks the engine for the new mode. WindowPass stands in for the window thread and applies
// it, and the next menu tick lets the popup take the outcome. The stored record, the engine's
// window state and the process-wide hand-over are shared by the three pages, so SetUp puts them
// into a known state. The order matters: without a window pass the popup keeps waiting, and
// without a tick afterwards it does not react.
class OptionsDisplayPagesTest : public KyOptionsTest::PagesFixture
{
public:
    void SetUp() override
    {
        // Headless has to be set before Create, since the engine is built in that mode. The engine
        // in turn comes before the pages, which ask it for sample levels, refresh rate and window
        // state.
        PlatformKyEngine::SetHeadless(true);
        KyEngineParams params;
        params.m_gameViewWidth = 1280;
        params.m_gameViewHeight = 720;
        params.m_pixelsPerWorldUnit = 96.0f;
        params.m_flags = kEngineParamWindowMode | kEngineParamVerticalSync;
        m_engine = PlatformKyEngine::Create(params);
        ASSERT_NE(m_engine, nullptr);
        // A device that takes two, four and eight samples and shows at 60 Hz.
        m_engine->GetRenderer()->SetMaxMultisampleLevel(3);
        // A valid rate keeps the page off its fallback of 60, which one test provokes by setting 0
        // itself.
        m_engine->GetRenderer()->SetRefreshRate(60);
        PagesFixture::SetUp();
        m_menus->SetControllingUserIndex(0);
        // The stored mode is the window the engine runs in.
        System().m_windowIsFullscreen = 0;
        System().m_windowIsWindowMode = 1;
        // The hand-over is reached through a static accessor and outlives a test. Assigning a
        // fresh one keeps a pending or accepted change of one test from being seen by the next.
        KyDisplayChangeHandOver::Get() = KyDisplayChangeHandOver();
        // The fixture keeps plain pointers to look into the pages and never deletes them; it only
        // registers them with the menu manager under the names the tests push.
        m_video = new KyOptionsVideoSettingsMenu(&m_gameUsers, nullptr, m_services);
        m_menus->RegisterMenu("VideoSettingsMenu", m_video, 1);
        m_confirm = new KyOptionsVideoConfirmMenu(&m_gameUsers, nullptr, m_services);
        m_menus->RegisterMenu("VideoConfirmMenu", m_confirm, 1);
        m_adjust = new KyOptionsAdjustScreenMenu(&m_gameUsers, nullptr, m_services);
        m_menus->RegisterMenu("AdjustScreenMenu", m_adjust, 1);
    }
    // Reverse order of SetUp: the menus go while the engine still exists, then the engine, and the
    // headless switch is cleared last so that it does not leak into other fixtures.
    void TearDown() override
    {
        PagesFixture::TearDown();
        PlatformKyEngine::Destroy();
        PlatformKyEngine::SetHeadless(false);
    }
    // The push is followed by one frame so that the page has entered and filled its widgets before
    // a test reads them.
    void OpenVideo()
    {
        m_menus->PushMenu("VideoSettingsMenu");
        m_menus->Tick(1.0f / 60.0f);
    }
    // One pass of the window thread: the pending mode is applied and reported.
    void WindowPass() { m_engine->PumpWindowMessages(); }
    // This is the stored record itself, by reference: writing here sets what a page finds on
    // opening, and reading shows what was really saved. The tests that only check the conversion
    // from widgets pass a local record instead.
    KySystemPreferences& System() { return m_preferences.GetSystemPreferences(); }

    PlatformKyEngine* m_engine = nullptr;
    KyOptionsVideoSettingsMenu* m_video = nullptr;
    KyOptionsVideoConfirmMenu* m_confirm = nullptr;
    KyOptionsAdjustScreenMenu* m_adjust = nullptr;
};
}  // namespace

TEST_F(OptionsDisplayPagesTest, TheListsOfferTheDevicesSampleLevelsAndTheSevenFrameLimits)
{
    OpenVideo();
    // A level is a power of two: level n stands for 2^n samples. The maximum of 3 set in SetUp
    // therefore gives four entries, 0 for "Off" and 1 to 3 for 2x, 4x and 8x.
    EXPECT_EQ(m_video->GetAntialiasingLevels(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(m_video->m_antialiasing->GetOptionCount(), 4);
    m_video->m_antialiasing->SetSelectedIndex(0);
    EXPECT_STREQ(m_video->m_antialiasing->GetShownText(), "Off");
    m_video->m_antialiasing->SetSelectedIndex(3);
    EXPECT_STREQ(m_video->m_antialiasing->GetShownText(), "8x");
    KySystemPreferences record;
    m_video->ApplyWidgetsToSystemPreferences(record);
    // The record keeps on/off and strength apart: entry 3 becomes mode 1 with level 3, not a
    // sample count of 8.
    EXPECT_EQ(record.m_antialiasingMode, 1u);
    EXPECT_EQ(record.m_antialiasingLevel, 3u);
    ASSERT_EQ(m_video->m_frameRateLimit->GetOptionCount(), 7);
    // The order is that of the list, so an index can be used as a choice: index 3 means 144, which
    // the frame limit test relies on.
    const uint32_t kLimits[] = {0, 60, 120, 144, 165, 240, 480};
    for (int32_t i = 0; i < 7; ++i)
    {
        m_video->m_frameRateLimit->SetSelectedIndex(i);
        m_video->ApplyWidgetsToSystemPreferences(record);
        EXPECT_EQ(record.m_maxFrameRate, kLimits[i]);
    }
}

// A mode whose rate the display does not report (a window, a virtual
// screen) reads as its size alone; a known rate follows the size.
TEST_F(OptionsDisplayPagesTest, AResolutionShowsItsRateOnlyWhenTheRateIsKnown)
{
    const struct
    {
        KyOptionsVideoSettingsMenu::DisplayMode m_mode;
        const char* m_text;
    } kCases[] = {
        {{1280, 720, 0}, "1280 x 720"},
        {{1920, 1080, 60}, "1920 x 1080 (60 Hz)"},
        {{2560, 1440, 144}, "2560 x 1440 (144 Hz)"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(KyOptionsVideoSettingsMenu::ModeText(c.m_mode), c.m_text);
}

// The page names the mode the engine runs in: without "window mode" the
// engine holds exclusive full screen whatever its full-screen flag says (a
// record written elsewhere can hold both flags clear).
TEST_F(OptionsDisplayPagesTest, TheWindowModeListNamesTheModeTheEngineRunsIn)
{
    const struct
    {
        bool m_fullscreen;
        bool m_windowMode;
        int32_t m_index;
        const char* m_text;
    } kCases[] = {
        {false, true, KyOptionsVideoSettingsMenu::kModeWindow, "Window"},
        {true, true, KyOptionsVideoSettingsMenu::kModeBorderless, "Borderless"},
        {true, false, KyOptionsVideoSettingsMenu::kModeFullscreen, "Full screen"},
        {false, false, KyOptionsVideoSettingsMenu::kModeFullscreen, "Full screen"},
    };
    // The mode goes through the engine and a window pass before the widgets are reset, because the
    // list must follow the mode the engine runs in and not the stored record. With both flags
    // clear, for example, the list has to read "Full screen".
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string("full screen ") + (c.m_fullscreen ? "on" : "off") + ", window mode " +
                     (c.m_windowMode ? "on" : "off"));
        KyDisplayChangeRequest request;
        // Clears the request's default flags, so that only the two set below decide the mode.
        request.m_flags = 0;
        request.m_width = 1280;
        request.m_height = 720;
        request.SetFlag(KyDisplayChangeRequest::kFullscreen, c.m_fullscreen);
        request.SetFlag(KyDisplayChangeRequest::kWindowMode, c.m_windowMode);
        m_engine->RequestDisplayChange(request);
        WindowPass();
        m_video->ResetWidgets();
        EXPECT_EQ(m_video->m_windowMode->GetSelectedIndex(), c.m_index);
        EXPECT_STREQ(m_video->m_windowMode->GetShownText(), c.m_text);
        // A resolution can be picked in exclusive full screen only; the two windowed modes leave
        // the list disabled.
        EXPECT_EQ(m_video->m_resolution->IsEnabled(), c.m_index == KyOptionsVideoSettingsMenu::kModeFullscreen);
    }
}

TEST_F(OptionsDisplayPagesTest, WindowModesWriteTheirSizesIntoTheRecord)
{
    OpenVideo();
    KySystemPreferences record;
    // A value other than zero, so that the zero expected below proves that borderless overwrites
    // the position.
    record.m_windowX = 40;
    m_video->m_windowMode->SetSelectedIndex(KyOptionsVideoSettingsMenu::kModeBorderless);
    EXPECT_FALSE(m_video->m_resolution->IsEnabled());
    m_video->ApplyWidgetsToSystemPreferences(record);
    EXPECT_EQ(record.m_windowIsFullscreen, 1);
    EXPECT_EQ(record.m_windowIsWindowMode, 1);
    EXPECT_EQ(record.m_windowFullscreenWidth, 0);
    EXPECT_EQ(record.m_windowFullscreenHeight, 0);
    EXPECT_EQ(record.m_windowX, 0);
    EXPECT_EQ(record.m_windowY, 0);
    // A window chosen from full screen (or borderless) asks for 1280 x 720.
    m_video->m_windowMode->SetSelectedIndex(KyOptionsVideoSettingsMenu::kModeWindow);
    m_video->ApplyWidgetsToSystemPreferences(record);
    EXPECT_EQ(record.m_windowWidth, 1280);
    EXPECT_EQ(record.m_windowHeight, 720);
    EXPECT_EQ(record.m_windowIsFullscreen, 0);
    m_video->m_windowMode->SetSelectedIndex(KyOptionsVideoSettingsMenu::kModeFullscreen);
    EXPECT_TRUE(m_video->m_resolution->IsEnabled());
}

TEST_F(OptionsDisplayPagesTest, ARefreshRateOfZeroIsLoggedAndTakenAsSixty)
{
    m_engine->GetRenderer()->SetRefreshRate(0);
    // The listener must exist before the page opens, since the rate is asked for and the message
    // logged while it opens. The count of 1 also demands that the message is not repeated.
    KyCapturingLogListener log;
    OpenVideo();
    EXPECT_EQ(log.Count("Invalid refresh rate returned from renderer; defaulting to 60"), 1);
}

TEST_F(OptionsDisplayPagesTest, AFrameLimitAloneAppliesAtOnceWithoutThePopup)
{
    OpenVideo();
    ASSERT_EQ(System().m_maxFrameRate, 0u);
    m_video->m_frameRateLimit->SetSelectedIndex(3);
    // Back is what applies the page. Only the frame limit differs, so it goes straight to the
    // engine and the stored record, and no display change is handed to the popup.
    m_video->OnBack(0);
    m_menus->Tick(1.0f / 60.0f);
    EXPECT_EQ(m_engine->GetFrameRateCap(), 144u);
    EXPECT_EQ(System().m_maxFrameRate, 144u);
    EXPECT_FALSE(KyDisplayChangeHandOver::Get().m_changePending);
    EXPECT_FALSE(m_menus->IsMenuOnTop("VideoConfirmMenu"));
    EXPECT_FALSE(m_menus->IsMenuOnTop("VideoSettingsMenu"));
    KyStringFixed<0> text;
    ASSERT_TRUE(m_preferences.SaveSystemPreferencesXMLToString(text));
    EXPECT_NE(std::string(text.CStr()).find("144"), std::string::npos);
}

// A stored sample level the device does not offer (16 on a device of at
// most 8) shows as "Off": leaving the page untouched is no change, asks
// nothing and keeps what was stored, while a choice made on that list is one.
TEST_F(OptionsDisplayPagesTest, AnUntouchedPageOnADeviceWithoutTheStoredSamplesChangesNothing)
{
    System().m_antialiasingMode = 1;
    // Level 4 means 2^4 = 16 samples, one step above the device's maximum of 3.
    System().m_antialiasingLevel = 4;
    // The stored sync flag is matched to the renderer, otherwise a difference there would count as
    // a change and hide what this test is about.
    System().m_windowVsync = m_engine->GetRenderer()->IsVerticalSyncEnabled() ? 1 : 0;
    OpenVideo();
    EXPECT_STREQ(m_video->m_antialiasing->GetShownText(), "Off");
    m_video->OnBack(0);
    m_menus->Tick(1.0f / 60.0f);
    EXPECT_FALSE(KyDisplayChangeHandOver::Get().m_changePending);
    EXPECT_FALSE(m_menus->IsMenuOnTop("VideoConfirmMenu"));
    EXPECT_EQ(System().m_antialiasingMode, 1u);
    EXPECT_EQ(System().m_antialiasingLevel, 4u);

    OpenVideo();
    // Going to another entry and back counts as no choice: the index is compared with the one the
    // page opened on, so the "Off" shown for the unknown level does not replace the stored mode 1.
    // Ending on entry 2 is a choice and stores level 2, that is 4x.
    m_video->m_antialiasing->SetSelectedIndex(2);
    m_video->m_antialiasing->SetSelectedIndex(0);
    KySystemPreferences record = System();
    m_video->ApplyWidgetsToSystemPreferences(record);
    EXPECT_EQ(record.m_antialiasingMode, 1u) << "back on the entry it opened on";
    m_video->m_antialiasing->SetSelectedIndex(2);
    m_video->ApplyWidgetsToSystemPreferences(record);
    EXPECT_EQ(record.m_antialiasingMode, 1u);
    EXPECT_EQ(record.m_antialiasingLevel, 2u);
}

// The full round without an answer: Back opens the popup and requests the mode, a window pass
// applies it, the countdown runs out, and the revert is a second request that needs its own window
// pass before the popup can close.
TEST_F(OptionsDisplayPagesTest, TheUnconfirmedModeIsRevertedAfterTheCountdown)
{
    OpenVideo();
    m_video->m_windowMode->SetSelectedIndex(KyOptionsVideoSettingsMenu::kModeBorderless);
    m_video->OnBack(0);
    m_menus->Tick(1.0f / 60.0f);
    ASSERT_TRUE(m_menus->IsMenuOnTop("VideoConfirmMenu"));
    EXPECT_TRUE(m_engine->IsDisplayChangePending()) << "the new mode is asked for";
    WindowPass();
    EXPECT_NE(m_engine->GetWindowState() & kWindowFullscreen, 0u);
    m_menus->Tick(1.0f / 60.0f);
    EXPECT_FALSE(m_confirm->IsWaitingForOutcome());
    Tick(0.9f);
    EXPECT_STREQ(m_confirm->GetCountdownText(), "14");
    // An inactive window holds the countdown.
    m_engine->PostActivation(false, false, false);
    // The posted activation reaches the engine only when the messages are pumped, so this has to
    // happen before the ticks that should see it.
    m_engine->MessagePump();
    Tick(3.0f);
    EXPECT_STREQ(m_confirm->GetCountdownText(), "14");
    m_engine->PostActivation(true, false, false);
    m_engine->MessagePump();
    // Only time with an active window counts: 0.9 + 14.5 = 15.4 seconds use up the countdown,
    // while the 3 seconds in between left it at 14. The text stops at 0 and does not go negative.
    Tick(14.5f);
    EXPECT_STREQ(m_confirm->GetCountdownText(), "0");
    EXPECT_TRUE(m_confirm->IsClosingOnOutcome());
    EXPECT_TRUE(m_menus->IsMenuOnTop("VideoConfirmMenu")) << "it waits for the revert's outcome";
    WindowPass();
    EXPECT_EQ(m_engine->GetWindowState() & kWindowFullscreen, 0u) << "the previous window is back";
    Tick(0.1f);
    EXPECT_TRUE(m_menus->IsMenuOnTop("VideoSettingsMenu"));
    EXPECT_FALSE(KyDisplayChangeHandOver::Get().m_changesAccepted);
    EXPECT_EQ(System().m_windowIsFullscreen, 0) << "nothing stored";
    EXPECT_EQ(m_video->m_windowMode->GetSelectedIndex(), KyOptionsVideoSettingsMenu::kModeWindow);
}

TEST_F(OptionsDisplayPagesTest, AcceptedBorderlessIsStoredWithZeroSizeAndTheWindowAtTheOrigin)
{
    // Set off the origin so that the zero expected at the end shows that accepting wrote the
    // position.
    System().m_windowX = 33;
    OpenVideo();
    m_video->m_windowMode->SetSelectedIndex(KyOptionsVideoSettingsMenu::kModeBorderless);
    m_video->OnBack(0);
    m_menus->Tick(1.0f / 60.0f);
    // The new mode must be applied and its outcome taken by the popup before Accept, otherwise the
    // popup would still be waiting. The ticks after it give the popup that outcome.
    WindowPass();
    Tick(0.5f);
    m_confirm->Accept();
    Tick(0.1f);
    EXPECT_FALSE(m_menus->IsMenuOnTop("VideoSettingsMenu"));
    EXPECT_EQ(System().m_windowIsFullscreen, 1);
    EXPECT_EQ(System().m_windowIsWindowMode, 1);
    EXPECT_EQ(System().m_windowFullscreenWidth, 0);
    EXPECT_EQ(System().m_windowX, 0);
}

TEST_F(OptionsDisplayPagesTest, ACancelAnsweredTogetherWithTheNewModeClosesThePopup)
{
    OpenVideo();
    m_video->m_windowMode->SetSelectedIndex(KyOptionsVideoSettingsMenu::kModeBorderless);
    m_video->OnBack(0);
    m_menus->Tick(1.0f / 60.0f);
    // Guards the point of the test: no window pass has run yet, so the cancel below meets a mode
    // that is still pending.
    ASSERT_TRUE(m_confirm->IsWaitingForOutcome());
    // Back before the window thread took the new mode: the revert replaces it
    // and the engine answers once.
    EXPECT_TRUE(m_confirm->OnBack(0));
    WindowPass();
    Tick(0.1f);
    EXPECT_FALSE(m_menus->IsMenuOnTop("VideoConfirmMenu"));
    EXPECT_EQ(m_engine->GetWindowState() & kWindowFullscreen, 0u);
    // Accept during a revert saves nothing.
    EXPECT_FALSE(KyDisplayChangeHandOver::Get().m_changesAccepted);
}

TEST_F(OptionsDisplayPagesTest, ScreenAdjustmentKeepsSixteenByNineInsideTheViewport)
{
    using Margins = KyOptionsAdjustScreenMenu::Margins;
    const Margins none;
    // Plus narrows to half the width and no further; minus widens to the full width.
    Margins m = KyOptionsAdjustScreenMenu::Adjust(none, 1280, 720, 0, 0, -120);
    // The margins are fractions of the viewport. Taking 120 pixels off the width leaves 1160 x
    // 652.5 at 16:9, so each side gets 60 pixels and top and bottom get (720 - 652.5) / 2 = 33.75.
    EXPECT_NEAR(m.m_left, 60.0f / 1280.0f, 1e-5f);
    EXPECT_NEAR(m.m_top, 33.75f / 720.0f, 1e-5f);
    m = KyOptionsAdjustScreenMenu::Adjust(none, 1280, 720, 0, 0, -5000);
    // The request of -5000 is held at half the width: 640 of 1280 pixels remain, and the two side
    // margins add up to 0.5.
    EXPECT_NEAR(m.m_left + m.m_right, 0.5f, 1e-5f);
    m = KyOptionsAdjustScreenMenu::Adjust(m, 1280, 720, 0, 0, 5000);
    EXPECT_NEAR(m.m_left + m.m_right, 0.0f, 1e-5f);
    // At full size on a 16:9 viewport moving does nothing.
    m = KyOptionsAdjustScreenMenu::Adjust(none, 1280, 720, 50, 50, 0);
    EXPECT_NEAR(m.m_left, 0.0f, 1e-5f);
    EXPECT_NEAR(m.m_top, 0.0f, 1e-5f);
    // A viewport wider than 16:9: the picture's height fills it at most and
    // no margin is ever negative.
    const struct
    {
        float dx, dy, dz;
    } kMoves[] = {{0, 0, 0}, {0, 0, 300}, {500, 0, 0}, {-900, -50, 10}};
    Margins wide;
    for (const auto& move : kMoves)
    {
        // Each result feeds the next move, so the limits must hold over a sequence too. On 2560 x
        // 720 the largest 16:9 picture is 1280 x 720, so even the first call without movement has
        // to add side margins that sum to 0.5.
        wide = KyOptionsAdjustScreenMenu::Adjust(wide, 2560, 720, move.dx, move.dy, move.dz);
        EXPECT_GE(wide.m_left, 0.0f);
        EXPECT_GE(wide.m_top, 0.0f);
        EXPECT_GE(wide.m_right, 0.0f);
        EXPECT_GE(wide.m_bottom, 0.0f);
        // Back from fractions to pixels, because the ratio of the fractions alone says nothing on
        // a viewport that is not 16:9.
        EXPECT_NEAR((1.0f - wide.m_left - wide.m_right) * 2560.0f / ((1.0f - wide.m_top - wide.m_bottom) * 720.0f),
                    16.0f / 9.0f, 1e-3f);
    }
}

TEST_F(OptionsDisplayPagesTest, ScreenAdjustmentBackRestoresTheEntryMarginsAndTheHelpCycles)
{
    KyGamePreferences& live = Live();
    // Set before the push, because the margins to restore are those found when the page opens.
    live.m_viewportAdjustPadLeft = 0.1f;
    m_menus->PushMenu("AdjustScreenMenu");
    m_menus->Tick(1.0f / 60.0f);
    const uint32_t kKeys[] = {37, 40, 39, 38};
    // The help moves on once a second, so each pass of one second must find the next key of the
    // table.
    for (uint32_t key : kKeys)
    {
        Tick(1.0f);
        EXPECT_EQ(m_adjust->GetMoveHelpKey(), key);
    }
    // Changes the live margins while the page is open, which gives Back something to undo.
    live.m_viewportAdjustPadLeft = 0.2f;
    m_adjust->OnBack(0);
    EXPECT_FLOAT_EQ(live.m_viewportAdjustPadLeft, 0.1f);
    EXPECT_FALSE(m_menus->IsMenuOnTop("AdjustScreenMenu"));
}

TEST_F(OptionsDisplayPagesTest, ScreenAdjustmentHelpsShowTheKeysOrThePadWhateverTheBindings)
{
    using Binding = KyButtonHelpBinding;
    const struct
    {
        int32_t inputType;
        int32_t moveFamily;
        int32_t zoomFamily;
        int32_t zoomWide;
        int32_t zoomNarrow;
    } kCases[] = {
        {kInputTypeKeyboard, Binding::kKeyboardKey, Binding::kMouseWheel, 1, 0},
        {kInputTypeMouse, Binding::kKeyboardKey, Binding::kMouseWheel, 1, 0},
        {kInputTypePad, Binding::kPadStick, Binding::kPadButton, 0x0800, 0x0400},
    };
    for (const auto& c : kCases)
    {
        // The filter is set before the page opens, so each case enters with its own input type;
        // closing the page at the end of the pass makes the next push a fresh entry.
        m_user.SetInputTypeFilter(c.inputType);
        m_menus->PushMenu("AdjustScreenMenu");
        m_menus->Tick(1.0f / 60.0f);
        // Four seconds take the move help through all four of its keys, and the zoom help is
        // checked against whichever phase it is in.
        for (int32_t second = 0; second < 4; ++second)
        {
            Tick(1.0f);
            const KyButtonHelp* move = m_adjust->GetMoveHelp()->GetGlyph();
            const KyButtonHelp* zoom = m_adjust->GetZoomHelp()->GetGlyph();
            ASSERT_TRUE(move->IsGlyphForced() && zoom->IsGlyphForced()) << c.inputType;
            EXPECT_EQ(move->GetBinding().m_family, c.moveFamily) << c.inputType;
            // With keys the glyph follows the key currently shown, while the stick has a single
            // glyph with value 0 for every direction.
            EXPECT_EQ(move->GetBinding().m_value, c.moveFamily == Binding::kKeyboardKey ? int32_t(m_adjust->GetMoveHelpKey()) : 0)
                << c.inputType;
            EXPECT_EQ(move->GetBinding().m_padType, -1) << "no device";
            EXPECT_EQ(zoom->GetBinding().m_family, c.zoomFamily) << c.inputType;
            EXPECT_EQ(zoom->GetBinding().m_value, m_adjust->GetZoomHelpPhase() == 107 ? c.zoomWide : c.zoomNarrow)
                << c.inputType << " " << second;
        }
        m_adjust->OnBack(0);
        m_menus->Tick(1.0f / 60.0f);
    }
    m_user.SetInputTypeFilter(kInputTypeAny);
}

// The hot key handler only sets a flag, and the page's next tick turns it into a widget change and
// clears it, so one press switches once. From a window it leads to exclusive full screen, not to
// borderless, which is why the resolution list becomes enabled.
TEST_F(OptionsDisplayPagesTest, TheFullScreenHotKeyIsQueuedAndShownByTheNextGameTick)
{
    OpenVideo();
    ASSERT_EQ(m_video->m_windowMode->GetSelectedIndex(), KyOptionsVideoSettingsMenu::kModeWindow);
    // Heard on the window thread: the widgets are not touched there.
    m_engine->GetAltEnterListeners().Invoke();
    EXPECT_TRUE(m_video->IsFullscreenToggleQueued());
    EXPECT_EQ(m_video->m_windowMode->GetSelectedIndex(), KyOptionsVideoSettingsMenu::kModeWindow);
    m_menus->Tick(1.0f / 60.0f);
    EXPECT_FALSE(m_video->IsFullscreenToggleQueued());
    EXPECT_EQ(m_video->m_windowMode->GetSelectedIndex(), KyOptionsVideoSettingsMenu::kModeFullscreen);
    EXPECT_TRUE(m_video->m_resolution->IsEnabled());
    EXPECT_EQ(System().m_windowIsFullscreen, 0) << "nothing stored";
    // Closed, the page no longer listens.
    m_menus->PopMenu("VideoSettingsMenu");
    m_menus->Tick(1.0f / 60.0f);
    m_engine->GetAltEnterListeners().Invoke();
    EXPECT_FALSE(m_video->IsFullscreenToggleQueued());
}
