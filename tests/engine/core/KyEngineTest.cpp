/*
 * Drives single frames of KyEngine under a fake clock and checks how frame time becomes ticks,
 * sleeps, renders and log lines. The engine calls plain functions, so the tick and render
 * callbacks leave their results in globals, which the fixture resets before a test and unhooks
 * after it. A test usually picks a time step mode, calls Update, Render or RunFrame with a chosen
 * dt, then reads the recorded ticks, the fake clock's sleeps or the engine's getters. Real time
 * plays no part in the frame tests: the clock moves by the tick cost a test sets and by the sleeps
 * the engine asks for. The command line, log mask and wrong-thread tests run without the fixture
 * and undo their own global changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KyEngine.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/media/KyAudioManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderer.h"
#include "engine/core/KyEngineTestSupport.h"

namespace
{
struct TickRecord
{
    float dt;
    // Dropped steps handed to this tick, read while the tick runs.
    uint32_t catchUp;
    // Whether movie clips advance on this tick.
    bool clipAdvance;
};

std::vector<TickRecord> g_ticks;
KyEngine* g_tickEngine = nullptr;
KyFakeClock* g_tickClock = nullptr;
// Seconds of work that each tick pretends to take; RecordTick adds them to the fake clock.
double g_tickCost = 0.0;
int g_renders = 0;

void RecordTick(float dt)
{
    // Both values are sampled inside the tick because they belong to it: the clip flag, for one,
    // is down again once the frame has ended.
    g_ticks.push_back({dt, g_tickEngine->GetCatchUpShare(), KyMovieClipObject::IsClipStepAdvance()});
    if (g_tickClock)
        g_tickClock->Advance(g_tickCost);
}

void CountRender(KyRenderer*, float) { ++g_renders; }

class KyEngineFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ticks.clear();
        g_renders = 0;
        g_tickCost = 0.0;
        // The clock member is built before SetUp runs, so the engine already sees the fake time
        // when it is constructed.
        m_engine = new KyTestEngine();
        g_tickEngine = m_engine;
        g_tickClock = &m_clock.Get();
        KyEngine::SetTickCallback(&RecordTick);
        KyEngine::SetRenderCallback(&CountRender);
    }
    void TearDown() override
    {
        // The callbacks go first, so nothing can reach RecordTick with a null g_tickEngine
        // afterwards.
        KyEngine::SetTickCallback(nullptr);
        KyEngine::SetRenderCallback(nullptr);
        // The fixture owns the renderer a test attached. Deleting null is harmless for tests
        // without one, and the pointer is cleared before the engine's destructor runs.
        delete m_engine->GetRenderer();
        m_engine->SetRenderer(nullptr);
        delete m_engine;
        g_tickEngine = nullptr;
        g_tickClock = nullptr;
        // The mask is process-wide and the engine's constructor narrows it, so it is opened again
        // for later tests.
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    }

    // A renderer that paces by a 60 Hz display with vertical sync.
    KyRenderer* AttachVsyncRenderer()
    {
        // The renderer belongs to the fixture from here on; TearDown deletes it, so the caller
        // must not. One refresh period is 1/60 s, about 16.67 ms.
        KyRenderer* renderer = new KyRenderer();
        renderer->SetVerticalSync(true);
        renderer->SetRefreshRate(60);
        m_engine->SetRenderer(renderer);
        return renderer;
    }

    KyScopedFakeClock m_clock;
    KyTestEngine* m_engine = nullptr;
};
}  // namespace

TEST_F(KyEngineFrameTest, FixedModeRunsAtMostTwoTicksAndKeepsTheRemainder)
{
    m_engine->SetTimeStepMode(1);
    // 0.06 s is 3.6 steps of 1/60 s: two run, one whole step is dropped, and 0.6 of a step, 0.01
    // s, stays in the accumulator.
    m_engine->Update(0.06f);
    ASSERT_EQ(g_ticks.size(), 2u);
    EXPECT_FLOAT_EQ(g_ticks[0].dt, 1.0f / 60.0f);
    EXPECT_EQ(m_engine->GetDroppedSteps(), 1u);
    EXPECT_NEAR(m_engine->GetAccumulator(), 0.01f, 1e-5f);

    // The dropped step is exposed as the catch-up share of the next frame's first tick.
    g_ticks.clear();
    // The 0.6 step left over plus two new ones makes 2.6, so again two ticks run and no further
    // step is dropped.
    m_engine->Update(1.0f / 30.0f);
    ASSERT_EQ(g_ticks.size(), 2u);
    EXPECT_EQ(g_ticks[0].catchUp, 1u);
    EXPECT_EQ(g_ticks[1].catchUp, 0u);
}

TEST_F(KyEngineFrameTest, FixedModeSharesABacklogOverTheNextTwoTicks)
{
    m_engine->SetTimeStepMode(1);
    // 7.5 steps: two run, five are dropped and half a step remains.
    m_engine->Update(7.5f / 60.0f);
    ASSERT_EQ(g_ticks.size(), 2u);
    EXPECT_EQ(m_engine->GetDroppedSteps(), 5u);

    g_ticks.clear();
    m_engine->Update(2.0f / 60.0f);
    ASSERT_EQ(g_ticks.size(), 2u);
    // Five dropped steps over two ticks do not split evenly; the first tick takes the larger part,
    // 3, and the second the other 2.
    EXPECT_EQ(g_ticks[0].catchUp, 3u);
    EXPECT_EQ(g_ticks[1].catchUp, 2u);
}

TEST_F(KyEngineFrameTest, FixedModeKeepsShortFramesInTheAccumulator)
{
    m_engine->SetTimeStepMode(1);
    // 0.01 s is less than a step of about 0.0167 s, so it only accumulates. The second call brings
    // the sum to 0.02 s, which pays for one tick and leaves about 0.0033 s.
    m_engine->Update(0.01f);
    EXPECT_TRUE(g_ticks.empty());
    m_engine->Update(0.01f);
    ASSERT_EQ(g_ticks.size(), 1u);
    EXPECT_NEAR(m_engine->GetAccumulator(), 0.02f - 1.0f / 60.0f, 1e-6f);
}

TEST_F(KyEngineFrameTest, ClipsAdvanceOnEverySecondTickAcrossFrames)
{
    m_engine->SetTimeStepMode(1);
    for (int frame = 0; frame < 6; ++frame)
        m_engine->Update(1.0f / 60.0f);
    // Two ticks in one frame keep the same rhythm.
    m_engine->Update(2.0f / 60.0f);
    ASSERT_EQ(g_ticks.size(), 8u);
    // Counting from 0, the odd ticks advance clips. Ticks 6 and 7 share the last frame, so a
    // rhythm kept per frame instead of per tick would fail here.
    for (size_t i = 0; i < g_ticks.size(); ++i)
        EXPECT_EQ(g_ticks[i].clipAdvance, i % 2 == 1) << "tick " << i;
    // Tick 7 did advance clips, so this shows that the flag is lowered after the tick and does not
    // leak out of the frame.
    EXPECT_FALSE(KyMovieClipObject::IsClipStepAdvance());
}

TEST_F(KyEngineFrameTest, VariableModeClampsDt)
{
    struct Case
    {
        float dt;
        float expected;
    };
    // One dt above the upper limit of 0.1 s, one below the lower limit of 1/240 s, and one between
    // them that must pass unchanged.
    const Case cases[] = {{0.5f, 0.1f}, {0.001f, 1.0f / 240.0f}, {0.02f, 0.02f}};
    m_engine->SetTimeStepMode(0);
    for (const Case& c : cases)
    {
        g_ticks.clear();
        m_engine->Update(c.dt);
        ASSERT_EQ(g_ticks.size(), 1u);
        EXPECT_FLOAT_EQ(g_ticks[0].dt, c.expected) << "dt " << c.dt;
    }
}

TEST_F(KyEngineFrameTest, VariableModeAdvancesClipsEveryThirtiethOfASecond)
{
    m_engine->SetTimeStepMode(0);
    // The phase goes 0.02, then 0.04, which passes 1/30 and wraps to about 0.0067, then about
    // 0.0267. Only the second tick crosses the boundary.
    m_engine->Update(0.02f);
    m_engine->Update(0.02f);
    m_engine->Update(0.02f);
    ASSERT_EQ(g_ticks.size(), 3u);
    EXPECT_FALSE(g_ticks[0].clipAdvance);
    EXPECT_TRUE(g_ticks[1].clipAdvance);
    EXPECT_NEAR(m_engine->GetAnimationPhase(), 0.06f - 1.0f / 30.0f, 1e-6f);
}

TEST_F(KyEngineFrameTest, OverriddenVariableModeDoesNotClamp)
{
    // The clamp follows the configured mode, not the override.
    m_engine->SetTimeStepMode(1);
    m_engine->SetTimeStepOverride(0);
    m_engine->Update(0.5f);
    ASSERT_EQ(g_ticks.size(), 1u);
    EXPECT_FLOAT_EQ(g_ticks[0].dt, 0.5f);
}

TEST_F(KyEngineFrameTest, FastModeTicksForATenthOfASecondAndAtLeastOnce)
{
    m_engine->SetTimeStepMode(2);
    g_tickCost = 0.03;
    m_engine->Update(1.0f / 60.0f);
    EXPECT_EQ(g_ticks.size(), 4u);  // 0.03, 0.06, 0.09, then 0.12 > 0.1 ends it
    for (const TickRecord& tick : g_ticks)
        EXPECT_FLOAT_EQ(tick.dt, 1.0f / 60.0f);

    g_ticks.clear();
    // A single tick now overruns the 0.1 s budget by itself, yet it runs, because the time is
    // checked after a tick and not before the first.
    g_tickCost = 1.0;
    m_engine->Update(1.0f / 60.0f);
    EXPECT_EQ(g_ticks.size(), 1u);
}

TEST_F(KyEngineFrameTest, SlowMotionTicksAboutEveryEighthFrame)
{
    m_engine->SetTimeStepMode(3);
    // At one tick in eight frames, 17 frames are worth 2.125 ticks. The spare frame keeps a
    // rounding error in the sum from hiding the second tick.
    for (int frame = 0; frame < 17; ++frame)
        m_engine->Update(1.0f / 60.0f);
    EXPECT_EQ(g_ticks.size(), 2u);
    for (const TickRecord& tick : g_ticks)
        EXPECT_FLOAT_EQ(tick.dt, 1.0f / 60.0f);
}

// A script counts the ticks a frame is about to run before the frame runs
// them: the answer asked before each frame is what the frame then ran, over
// short, even, long and overlong frames on both fixed steps, and one a frame
// on the variable step.
TEST_F(KyEngineFrameTest, TheTicksAskedForBeforeAFrameAreTheTicksItRuns)
{
    const std::vector<float> frames = {0.01f,        0.01f,        1.0f / 60.0f, 0.05f,  1.0f / 30.0f, 0.002f,
                                       7.5f / 60.0f, 1.0f / 59.0f, 0.0166f,      0.034f, 0.1f,         0.0005f};
    // Mode 2 is not in the list: its tick count depends on how long the ticks take, not on dt
    // alone.
    for (const int32_t mode : {0, 1, 3})
    {
        m_engine->SetTimeStepMode(uint32_t(mode));
        for (size_t round = 0; round < 20; ++round)
            for (size_t at = 0; at < frames.size(); ++at)
            {
                // The starting point shifts by one each round while the same engine carries on, so
                // a given frame length meets different leftovers in the accumulator.
                const float dt = frames[(at + round) % frames.size()];
                // The question has to come before Update, which spends the accumulated time that
                // the answer is based on.
                const uint32_t asked = m_engine->TicksForFrame(dt);
                g_ticks.clear();
                m_engine->Update(dt);
                ASSERT_EQ(asked, g_ticks.size()) << "mode " << mode << ", round " << round << ", frame of " << dt;
            }
    }
}

TEST_F(KyEngineFrameTest, UnknownModeRunsNoTickButUpdatesManagers)
{
    // The services above the engine are updated with the managers, so they
    // show whether the per-frame updates ran.
    struct RecordingServices : IKyEngineServices
    {
        void CreateEngineServices() override {}
        void UpdatePlatformUsers(float dt) override { m_userUpdates.push_back(dt); }
        void RunOnlineCallbacks() override { ++m_callbackRuns; }
        void DestroyEngineServices() override {}
        bool IsRemotePlayActive() override { return false; }
        std::vector<float> m_userUpdates;
        int m_callbackRuns = 0;
    } services;
    // The engine is given the address of a local object, so it must be taken back before this test
    // returns.
    KyEngine::SetServices(&services);
    m_engine->SetTimeStepMode(7);
    // The input manager is shared by the whole process, so tests compare against a count taken
    // beforehand, never against zero.
    const uint64_t endTicks = PlatformInputDeviceManager::GetInstance()->GetEndTickCount();
    m_engine->Update(0.05f);
    KyEngine::SetServices(nullptr);
    EXPECT_TRUE(g_ticks.empty());
    EXPECT_EQ(PlatformInputDeviceManager::GetInstance()->GetEndTickCount(), endTicks);
    EXPECT_EQ(m_engine->GetLastFrameDt(), 0.05f);
    EXPECT_EQ(services.m_userUpdates, std::vector<float>{0.05f});
    EXPECT_EQ(services.m_callbackRuns, 1);
    EXPECT_EQ(m_engine->GetTotalMilliseconds(), 50u);
}

TEST_F(KyEngineFrameTest, EveryTickEndsTheInputFrame)
{
    m_engine->SetTimeStepMode(1);
    const uint64_t before = PlatformInputDeviceManager::GetInstance()->GetEndTickCount();
    m_engine->Update(2.0f / 60.0f);
    EXPECT_EQ(PlatformInputDeviceManager::GetInstance()->GetEndTickCount(), before + 2);
}

TEST_F(KyEngineFrameTest, FrameRateCapSleepsTheRestOfTheFrame)
{
    m_engine->SetTimeStepMode(1);
    m_engine->SetFrameRateCap(60);
    // The tick uses 5 ms of a frame of about 16.67 ms. Of the 11.67 ms left, 11 whole milliseconds
    // are slept, so the frame lasts 16 ms on the fake clock.
    g_tickCost = 0.005;
    float dt = 1.0f / 60.0f;
    ASSERT_TRUE(m_engine->RunFrame(dt));
    ASSERT_EQ(m_clock.Get().m_sleeps.size(), 1u);
    EXPECT_EQ(m_clock.Get().m_sleeps[0], 11u);
    EXPECT_NEAR(dt, 0.016, 1e-6);  // the next dt includes the sleep
}

TEST_F(KyEngineFrameTest, FrameRateCapWithOverlongWorkDoesNotSleep)
{
    m_engine->SetTimeStepMode(1);
    m_engine->SetFrameRateCap(60);
    // 20 ms of work already exceeds the 16.67 ms frame, so no time is left to sleep.
    g_tickCost = 0.02;
    float dt = 1.0f / 60.0f;
    m_engine->RunFrame(dt);
    // Not paced by the display (no renderer): the loop only yields.
    ASSERT_EQ(m_clock.Get().m_sleeps.size(), 1u);
    // A yield is a sleep of 0 ms, which the fake clock records like any other; no sleep at all
    // would leave the list empty.
    EXPECT_EQ(m_clock.Get().m_sleeps[0], 0u);
}

TEST_F(KyEngineFrameTest, UncappedFramesYieldUnlessPacedByTheDisplay)
{
    float dt = 1.0f / 60.0f;
    m_engine->RunFrame(dt);
    ASSERT_EQ(m_clock.Get().m_sleeps.size(), 1u);
    EXPECT_EQ(m_clock.Get().m_sleeps[0], 0u);

    // Paced by a 60 Hz display: presentation waits, the loop never sleeps itself.
    AttachVsyncRenderer();
    // Drops the yield recorded by the frame above, so that the list shows only the paced frames.
    m_clock.Get().m_sleeps.clear();
    m_engine->SetRenderOnGameThread(false);
    for (int i = 0; i < 3; ++i)
        m_engine->RunFrame(dt);
    EXPECT_TRUE(m_clock.Get().m_sleeps.empty());
}

TEST_F(KyEngineFrameTest, ShortFramesTurnRefreshPacingOffWithAWarning)
{
    KyCapturingLogListener log;
    // Needed here because the engine built in SetUp has narrowed the mask to the startup channel,
    // which would keep the warning from the listener.
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    AttachVsyncRenderer();
    m_engine->SetTimeStepMode(1);

    // Each 5 ms frame is well below the 16.67 ms period and counts as short. 119 in a row are
    // tolerated; the 120th, below, ends the pacing.
    for (int i = 0; i < 119; ++i)
        m_engine->Update(0.005f);
    EXPECT_EQ(log.Count("Not rounding to refresh rate!"), 0);
    EXPECT_TRUE(m_engine->IsFrameRateLockedToRefresh());
    // Short frames are rounded up to one refresh period: every frame ticks once.
    EXPECT_EQ(g_ticks.size(), 119u);

    m_engine->Update(0.005f);
    EXPECT_EQ(log.Count("Not rounding to refresh rate!"), 1);
    EXPECT_FALSE(m_engine->IsFrameRateLockedToRefresh());
    EXPECT_EQ(m_engine->GetFlags() & kEngineRefreshPacingAllowed, 0);

    // Without pacing, dt is used as it comes.
    g_ticks.clear();
    m_engine->Update(0.005f);
    EXPECT_TRUE(g_ticks.empty());
}

TEST_F(KyEngineFrameTest, PacedFramesRoundDtToWholeRefreshPeriods)
{
    AttachVsyncRenderer();
    // The variable step passes the rounded dt straight to the tick, and 2/60 s lies inside its
    // limits, so the clamp cannot blur the result.
    m_engine->SetTimeStepMode(0);
    m_engine->Update(0.04f);  // 2.4 periods -> 2
    ASSERT_EQ(g_ticks.size(), 1u);
    EXPECT_FLOAT_EQ(g_ticks[0].dt, 2.0f / 60.0f);

    // A normal frame resets the short-frame count.
    m_engine->Update(0.005f);
    EXPECT_EQ(m_engine->GetShortFrameCount(), 1u);
    m_engine->Update(1.0f / 60.0f);
    EXPECT_EQ(m_engine->GetShortFrameCount(), 0u);
}

TEST_F(KyEngineFrameTest, RenderInterpolatesBetweenTicksAndSkipsABusyDevice)
{
    KyRenderer* renderer = new KyRenderer();
    m_engine->SetRenderer(renderer);
    m_engine->SetTimeStepMode(1);
    // 0.025 s is 1.5 steps: one tick runs and half a step remains, so the picture is drawn at a
    // factor of 0.5 between ticks.
    m_engine->Update(0.025f);
    m_engine->Render(0.025f);
    EXPECT_EQ(g_renders, 1);
    EXPECT_EQ(renderer->GetFramesPresented(), 1u);
    EXPECT_NEAR(renderer->GetLastTickFactor(), (0.025f - 1.0f / 60.0f) * 60.0f, 1e-4f);

    m_engine->SetInterpolation(false);
    m_engine->Render(0.025f);
    // Without interpolation the leftover half step is ignored and the factor is a full 1.
    EXPECT_FLOAT_EQ(renderer->GetLastTickFactor(), 1.0f);

    m_engine->SetDeviceBusy(true);
    m_engine->Render(0.025f);
    // Still 2 from the earlier calls: the busy device made the third Render skip the callback.
    EXPECT_EQ(g_renders, 2);
    m_engine->SetDeviceBusy(false);
}

TEST_F(KyEngineFrameTest, QuitDuringTheMessagePumpEndsTheFrameEarly)
{
    // The test engine's message pump requests the quit, and RunFrame has to notice it before it
    // ticks.
    m_engine->m_quitOnPump = true;
    float dt = 1.0f / 60.0f;
    EXPECT_FALSE(m_engine->RunFrame(dt));
    EXPECT_TRUE(g_ticks.empty());
    EXPECT_TRUE(m_engine->IsQuitRequested());
}

TEST_F(KyEngineFrameTest, FrameLimitRequestsQuit)
{
    m_engine->SetFrameLimit(3);
    float dt = 1.0f / 60.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Checked before each frame, so the request may come only once the third frame has run.
        EXPECT_FALSE(m_engine->IsQuitRequested());
        m_engine->RunFrame(dt);
    }
    EXPECT_TRUE(m_engine->IsQuitRequested());
}

namespace
{
// The frames (by their number from 0) whose tick asks to keep frames, and how many.
std::vector<std::pair<int, uint32_t>> g_keepAsks;
int g_tickFrame = 0;
// Asks from inside the tick, before the frame's drawing is decided, so a count of 1 covers the
// very frame that asks. The frame number comes from the test's loop, not from the engine.
void TickAndKeep(float dt)
{
    RecordTick(dt);
    for (const auto& [frame, count] : g_keepAsks)
        if (frame == g_tickFrame)
            g_tickEngine->KeepFrames(count);
}
// The frames the draw query asks for, and the times it was asked.
std::vector<int> g_wanted;
int g_queries = 0;
bool WantsFrame()
{
    ++g_queries;
    return std::find(g_wanted.begin(), g_wanted.end(), g_tickFrame) != g_wanted.end();
}
}  // namespace

// A run that draws only the frames it keeps ticks every frame and draws the
// asked ones: one ask of three frames draws that frame and the two after it,
// a shorter ask inside it shortens nothing, a longer one stretches it. A draw
// query is asked on every frame of such a run, kept or not, and adds the
// frames it wants; a run drawing every frame never asks it.
TEST_F(KyEngineFrameTest, DrawingOnlyKeptFramesDrawsTheAskedFramesAndTicksEveryFrame)
{
    struct Case
    {
        const char* what;
        bool keptOnly;
        // Pairs of the asking frame and the number of frames to keep, counted from that frame.
        std::vector<std::pair<int, uint32_t>> asks;
        std::vector<int> drawn;
        bool query = false;
        std::vector<int> wanted = {};
    };
    // An ask of n frames at frame f covers f to f + n - 1, and overlapping asks run to the later
    // end: {2, 2} reaches 3 and {3, 3} reaches 5, so 2 to 5 are drawn. All asks end by frame 9;
    // one running past it could carry kept frames into the next row, since the engine is reused.
    const Case cases[] = {
        {"every frame drawn without the switch", false, {{2, 1}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"none asked, none drawn", true, {}, {}},
        {"one frame", true, {{4, 1}}, {4}},
        {"three frames from the ask", true, {{2, 3}}, {2, 3, 4}},
        {"a shorter ask inside a longer one", true, {{2, 3}, {3, 1}}, {2, 3, 4}},
        {"a longer ask stretches the run", true, {{2, 2}, {3, 3}}, {2, 3, 4, 5}},
        {"apart", true, {{1, 1}, {8, 2}}, {1, 8, 9}},
        {"the query's frames", true, {}, {3, 6}, true, {3, 6}},
        {"the query's frames beside the kept ones", true, {{1, 2}}, {1, 2, 5}, true, {2, 5}},
        {"a query that wants none", true, {{4, 1}}, {4}, true, {}},
        {"no query asked without the switch", false, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, {3}},
    };
    KyEngine::SetTickCallback(&TickAndKeep);
    m_engine->SetRenderer(new KyRenderer());
    // Ticks cost nothing here, so the fake clock gives no useful frame time; the ten frames need a
    // step that does not depend on it.
    m_engine->SetFixedFrameStep(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_ticks.clear();
        g_keepAsks = c.asks;
        g_wanted = c.wanted;
        g_queries = 0;
        m_engine->SetFrameDrawQuery(c.query ? &WantsFrame : nullptr);
        m_engine->SetDrawKeptFramesOnly(c.keptOnly);
        std::vector<int> drawn;
        float dt = KyEngine::kFixedStep;
        for (g_tickFrame = 0; g_tickFrame < 10; ++g_tickFrame)
        {
            // The render count keeps growing over all rows, so a drawn frame is recognised by the
            // change in it.
            const int before = g_renders;
            m_engine->RunFrame(dt);
            if (g_renders != before)
                drawn.push_back(g_tickFrame);
        }
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_GE(g_ticks.size(), 10u) << "a frame not drawn still ticks";
        EXPECT_EQ(g_queries, c.query && c.keptOnly ? 10 : 0) << "the query counts every frame";
    }
    m_engine->SetFrameDrawQuery(nullptr);
    m_engine->SetDrawKeptFramesOnly(false);
    g_keepAsks.clear();
}

namespace
{
int g_activated = 0;
int g_deactivated = 0;
void OnActivated(void*) { ++g_activated; }
void OnDeactivated(void*) { ++g_deactivated; }
}  // namespace

TEST_F(KyEngineFrameTest, ActivationListenersRunOnlyOnChange)
{
    // The fixture does not reset these two counters, so the test does.
    g_activated = g_deactivated = 0;
    m_engine->GetActivatedListeners().Add(&OnActivated, nullptr);
    m_engine->GetDeactivatedListeners().Add(&OnDeactivated, nullptr);
    m_engine->GetDeactivatedListeners().Add(&OnDeactivated, nullptr);  // a pair is kept once
    m_engine->SetInactive(true);
    m_engine->SetInactive(true);
    m_engine->SetInactive(false);
    m_engine->SetInactive(false);
    // One call proves two rules at once: the doubled registration ran once, and the repeated
    // SetInactive(true) ran nothing.
    EXPECT_EQ(g_deactivated, 1);
    EXPECT_EQ(g_activated, 1);
    EXPECT_FALSE(m_engine->IsInactive());
}

TEST(KyEngineCommandLine, KeepsAtMost1023Bytes)
{
    KyEngine::SetCommandLine("");
    EXPECT_STREQ(KyEngine::GetCommandLine(), "");
    const std::string longLine(2000, 'x');
    KyEngine::SetCommandLine(longLine.c_str());
    EXPECT_EQ(std::string(KyEngine::GetCommandLine()), longLine.substr(0, 1023));
    // A null line is accepted and replaces the long one with an empty string.
    KyEngine::SetCommandLine(nullptr);
    EXPECT_STREQ(KyEngine::GetCommandLine(), "");
}

TEST(KyEngineLogMask, ConstructingTheEngineAdmitsOnlyTheStartupChannel)
{
    KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
    // All channels are opened first, so that the narrow mask seen below must come from the
    // constructor.
    log->SetChannelMask(~uint64_t(0));
    {
        KyTestEngine engine;
        EXPECT_EQ(KySingleton<KyLogManager>::GetInstance()->GetChannelMask(), g_logChannelStartup.Bit());
        // Listening starts only after construction, so startup lines logged by the constructor
        // cannot disturb the exact count below.
        KyCapturingLogListener capture;
        // The dropped line is a warning and the kept one a mere status: the channel decides, not
        // the level.
        KyLog(kLogWarning, g_logChannelRendering, "Test::Run", "dropped");
        KyLog(kLogStatus, g_logChannelStartup, "Test::Run", "kept");
        ASSERT_EQ(capture.m_lines.size(), 1u);
        EXPECT_EQ(capture.m_lines[0].text, "kept");
    }
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
}

#ifndef NDEBUG
TEST(KyEngineDeathTest, FrameStepsOffTheGameThreadStopInDevBuilds)
{
    // This style runs the test again from its start in a fresh process instead of only forking,
    // which matters because the death checks run while a second thread exists.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KyTestEngine engine;
    // Makes the test's own thread the game thread, so the thread started below is certain to be a
    // different one.
    KyGameThread::SetCurrent();
    std::thread other([&engine] {
        // The pattern is matched against the error output, so the stop must come from the thread
        // check and not from some other crash.
        EXPECT_DEATH(engine.Update(KyEngine::kFixedStep), "KyGameThread::IsCurrent");
        float dt = KyEngine::kFixedStep;
        EXPECT_DEATH(engine.RunFrame(dt), "KyGameThread::IsCurrent");
    });
    // The thread holds a reference to the local engine, so it must finish before the engine is
    // destroyed.
    other.join();
    // The game thread mark is global and would otherwise outlive this test.
    KyGameThread::Clear();
}
#endif
