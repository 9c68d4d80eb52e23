// The settings menu's GPU timing on its own, over the null graphics device:
// the five levels it logs, the result it stores, the vertical sync it turns
// off and back on, a device reset in the middle, and a run cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyLogManager.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/PlatformDirectX.h"
#include "game/components/KyStateStack_local.h"
#include "game/menus/KyTestSettingsMenu.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/engine/resource/storage/KyPreferencesTestSupport.h"
#include "tests/game/menus/KyMiniMapTestSupport.h"

namespace
{
class SettingsMenuEngine : public KyTestEngine
{
public:
    SettingsMenuEngine() { s_instance = this; }
    ~SettingsMenuEngine() override { s_instance = nullptr; }
    void RequestDisplayChange(const KyDisplayChangeRequest& request) override { m_requests.push_back(request); }
    std::vector<KyDisplayChangeRequest> m_requests;
};

// The game as the menu reads it: only its preferences.
class SettingsMenuGame : public KyMiniMapTestGame
{
public:
    KyGamePreferencesManager* GetPreferencesManager() const override { return m_preferences; }
    KyGamePreferencesManager* m_preferences = nullptr;
};

class TestSettingsMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(64, 36, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        m_renderer.SetBackBufferSize(64, 36);
        m_renderer.SetVerticalSync(true);
        m_engine.SetRenderer(&m_renderer);
        m_game.m_preferences = &m_preferences;
        KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
        // The device's start narrows the channels to its own; the menu logs on
        // the default channel at status level.
        m_channelMask = log->GetChannelMask();
        m_statusWasEnabled = log->IsLevelEnabled(kLogStatus);
        m_statusMask = log->GetLevelMask(kLogStatus);
        log->SetChannelMask(~uint64_t(0));
        log->SetLevelEnabled(kLogStatus, true);
        log->SetLevelMask(kLogStatus, ~uint64_t(0));
    }
    void TearDown() override
    {
        KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
        log->SetLevelEnabled(kLogStatus, m_statusWasEnabled);
        log->SetLevelMask(kLogStatus, m_statusMask);
        log->SetChannelMask(m_channelMask);
        m_engine.SetRenderer(nullptr);
        PlatformDirectX::Destroy();
    }
    // Ticks and draws a frame a tick, as the running game does; the real
    // clock moves by `seconds` a frame (none unless a test says so).
    void Frames(int count, double seconds = 0.0)
    {
        for (int i = 0; i < count; ++i)
        {
            m_clock.Get().Advance(seconds);
            m_menu.Tick(1.0f / 60.0f);
            m_menu.Render(&m_renderer, m_renderer.GetRenderContext(0));
        }
    }
    std::vector<std::string> LevelLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : m_log.Snapshot())
            if (line.function == "KyTestSettingsMenu::TestGpuState::OnExit")
                lines.push_back(line.text);
        return lines;
    }
    bool IsTop(const char* state) const
    {
        return m_menu.GetStateStack() != nullptr && m_menu.GetStateStack()->IsTopState(state);
    }

    KyScopedFakeClock m_clock;
    uint64_t m_channelMask = ~uint64_t(0);
    bool m_statusWasEnabled = true;
    uint64_t m_statusMask = ~uint64_t(0);
    KyResourceLogCapture m_log;
    KyRenderer m_renderer;
    SettingsMenuEngine m_engine;
    KyGamePreferencesManager m_preferences;
    SettingsMenuGame m_game;
    KyTestSettingsMenu m_menu{nullptr, nullptr, &m_game, nullptr};
};
}  // namespace

TEST_F(TestSettingsMenuTest, AFirstStartTimesFiveLevelsStoresTheResultAndTurnsVerticalSyncBackOn)
{
    m_menu.OnEnter(nullptr);
    Frames(1);
    ASSERT_TRUE(IsTop(KyTestSettingsMenu::kTestGpuState));
    ASSERT_EQ(m_engine.m_requests.size(), 1u);
    EXPECT_FALSE(m_engine.m_requests[0].IsVerticalSync()) << "timed without vertical sync";
    EXPECT_EQ(m_engine.m_requests[0].m_width, 64);
    // The first level loses its device for 20 ticks: its target goes and
    // comes back through the renderer's events.
    Frames(9);
    m_renderer.GetDeviceLostListeners().Invoke();
    Frames(20);
    m_renderer.GetDeviceRestoredListeners().Invoke();
    Frames(300 - 30);
    EXPECT_TRUE(IsTop(KyTestSettingsMenu::kTestGpuState)) << "the last level's last tick is still to come";
    Frames(2);
    EXPECT_TRUE(IsTop(KyTestSettingsMenu::kExitState));
    const std::vector<std::string> expected = {
        "64x36 16x: 0.000000ms (60 samples)", "64x36 8x: 0.000000ms (60 samples)",
        "64x36 4x: 0.000000ms (60 samples)",  "64x36 2x: 0.000000ms (60 samples)",
        "64x36 1x: 0.000000ms (40 samples)"};
    EXPECT_EQ(LevelLines(), expected);
    EXPECT_EQ(m_preferences.GetSystemPreferences().m_gpuTestResult, 1);
    ASSERT_EQ(m_engine.m_requests.size(), 2u);
    EXPECT_TRUE(m_engine.m_requests[1].IsVerticalSync()) << "the mode of the start is asked for again";
    m_menu.OnExit(nullptr);
    EXPECT_EQ(m_menu.GetStateStack(), nullptr);
}

// On a renderer that draws a few frames a second each level's timing ends
// after three quarters of a second of real time, so that the whole test
// ends within a few seconds with what it measured.
TEST_F(TestSettingsMenuTest, ASlowRendererEndsEachLevelAfterItsShareOfRealTime)
{
    EXPECT_LT(m_menu.GetProgress(), 0.0f) << "no timing before the menu is entered";
    m_menu.OnEnter(nullptr);
    Frames(1, 0.25);
    ASSERT_TRUE(IsTop(KyTestSettingsMenu::kTestGpuState));
    // The loading screen's bar follows the real time too: it fills at the
    // pace of the frames, each level's share in three or four of them.
    std::vector<float> progress = {m_menu.GetProgress()};
    for (int i = 0; i < 14; ++i)
    {
        Frames(1, 0.25);
        progress.push_back(m_menu.GetProgress());
    }
    EXPECT_TRUE(IsTop(KyTestSettingsMenu::kTestGpuState)) << "the last level is still timed";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "the bar never goes back";
    EXPECT_GE(progress.front(), 0.0f);
    EXPECT_NEAR(progress[7], 0.5f, 0.1f) << "half-way after half of the frames";
    EXPECT_GT(progress.back(), 0.85f);
    EXPECT_LT(progress.back(), 1.0f);
    Frames(2, 0.25);
    EXPECT_TRUE(IsTop(KyTestSettingsMenu::kExitState)) << "five levels of three or four frames each";
    EXPECT_FLOAT_EQ(m_menu.GetProgress(), 1.0f);
    // (The first level's clock starts within the frame that enters it.)
    const std::vector<std::string> expected = {
        "64x36 16x: 0.000000ms (3 samples)", "64x36 8x: 0.000000ms (3 samples)",
        "64x36 4x: 0.000000ms (3 samples)",  "64x36 2x: 0.000000ms (3 samples)",
        "64x36 1x: 0.000000ms (4 samples)"};
    EXPECT_EQ(LevelLines(), expected);
    EXPECT_EQ(m_preferences.GetSystemPreferences().m_gpuTestResult, 1);
    m_menu.OnExit(nullptr);
    EXPECT_LT(m_menu.GetProgress(), 0.0f) << "the bar goes with the menu";
}

TEST_F(TestSettingsMenuTest, LaterStartsAndRunsWithoutVerticalSyncLeaveTheDisplayAlone)
{
    // A later start: the menu is done on its first tick.
    m_preferences.GetSystemPreferences().m_gpuTestResult = 1;
    m_menu.OnEnter(nullptr);
    Frames(1);
    EXPECT_TRUE(IsTop(KyTestSettingsMenu::kExitState));
    m_menu.OnExit(nullptr);

    // A first start without vertical sync asks for no display change.
    m_preferences.GetSystemPreferences().m_gpuTestResult = -1;
    m_renderer.SetVerticalSync(false);
    m_menu.OnEnter(nullptr);
    Frames(302);
    EXPECT_TRUE(IsTop(KyTestSettingsMenu::kExitState));
    EXPECT_EQ(LevelLines().size(), 5u);
    EXPECT_TRUE(m_engine.m_requests.empty());
    m_menu.OnExit(nullptr);
}

TEST_F(TestSettingsMenuTest, AStartThatEndsDuringTheTimingStoresNothingSoTheNextStartTimesAgain)
{
    m_menu.OnEnter(nullptr);
    Frames(100);
    ASSERT_TRUE(IsTop(KyTestSettingsMenu::kTestGpuState));
    m_menu.OnDestroy();
    EXPECT_EQ(m_menu.GetStateStack(), nullptr);
    EXPECT_TRUE(LevelLines().empty());
    EXPECT_EQ(m_preferences.GetSystemPreferences().m_gpuTestResult, -1);
    EXPECT_EQ(m_renderer.GetDeviceLostListeners().Count(), 0u) << "the state let go of the renderer's events";
}
