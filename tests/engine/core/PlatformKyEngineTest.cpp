/*
 * Exercises the engine's message pool, frame pacing, quit signals, window input, display changes
 * and cursor handling, mostly without a window. Window events enter through HandleWindowEvent or
 * the Post calls, wait in a pool of 128 messages, and reach the listeners when MessagePump runs on
 * the game thread's side. PumpWindowMessages plays one pass of the window thread, which applies
 * the requested display changes, device resets and cursor modes. Many tests call both sides from
 * one thread and start a second one where blocking or waking matters. The engine is a single
 * static instance, and its headless switch and hooks are static too, so tests and teardowns put
 * them back.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "engine/core/KyAssert.h"
#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/PlatformEngineSysMsgQueue.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/core/PlatformQuitSignals.h"
#include "engine/media/KyAudioManager.h"
#include "engine/render/KyRenderer.h"
#include "platform/window/PlatformKeyCodes.h"
#include "platform/window/PlatformOffscreenVideo.h"

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace PlatformKeyCodes;

// The 129 attempts run without a return in between, so the last acquire gives null and taken stops
// at 128.
TEST(PlatformEngineSysMsgQueueTest, PoolOf128DropsThe129thMessageAndKeepsOrder)
{
    PlatformEngineSysMsgQueue queue(128);
    int taken = 0;
    for (int i = 0; i < 129; ++i)
    {
        PlatformSysMsg* message = queue.AcquireFromPool();
        if (message == nullptr)
            continue;
        message->m_type = PlatformSysMsg::kCharacter;
        // The loop index travels in the payload, so the popping loop can compare each message with
        // its place in line: the first pop must carry 0, the last 127.
        std::memcpy(message->m_payload, &i, sizeof(i));
        queue.Push(message);
        ++taken;
    }
    EXPECT_EQ(taken, 128);
    for (int i = 0; i < 128; ++i)
    {
        PlatformSysMsg* message = queue.Pop();
        ASSERT_NE(message, nullptr);
        int value = -1;
        std::memcpy(&value, message->m_payload, sizeof(value));
        EXPECT_EQ(value, i);
        // Returning the popped messages is what lets the acquire at the end succeed, as the pool
        // had been used up by the first loop.
        queue.ReturnToPool(message);
    }
    EXPECT_EQ(queue.Pop(), nullptr);
    // Returned messages are free again.
    EXPECT_NE(queue.AcquireFromPool(), nullptr);
}

// Pins down how the pool is searched: with four slots taken and taken[3] handed back, acquire
// still gives null although one slot is free. Null therefore means that the search found nothing,
// not that every slot is in use.
TEST(PlatformEngineSysMsgQueueTest, OnlyTheSlotTakenLastFreeMeansNoMessage)
{
    PlatformEngineSysMsgQueue queue(4);
    PlatformSysMsg* taken[4];
    for (PlatformSysMsg*& message : taken)
    {
        message = queue.AcquireFromPool();
        ASSERT_NE(message, nullptr);
        message->m_type = PlatformSysMsg::kFocusGained;
    }
    // Free the slot taken last: the search never looks at it.
    queue.ReturnToPool(taken[3]);
    EXPECT_EQ(queue.AcquireFromPool(), nullptr);
    // This slot lies where the search looks, so the next acquire gives back the very same pointer:
    // slots are reused in place.
    queue.ReturnToPool(taken[1]);
    EXPECT_EQ(queue.AcquireFromPool(), taken[1]);
}

// A message that lives outside the pool, here on the stack, must not be changed by the return: its
// type stays kCloseRequested and one report is logged.
TEST(PlatformEngineSysMsgQueueTest, ForeignMessageIsReportedAndIgnored)
{
    KyCapturingLogListener log;
    PlatformEngineSysMsgQueue queue(2);
    PlatformSysMsg foreign;
    foreign.m_type = PlatformSysMsg::kCloseRequested;
    queue.ReturnToPool(&foreign);
    EXPECT_EQ(foreign.m_type, PlatformSysMsg::kCloseRequested);
    EXPECT_EQ(log.Count("msg does not belong to pool"), 1);
}

namespace
{
// A plain global, since OnClose ignores its context pointer. Tests that use it set it to 0 first,
// as it keeps its count from one test to the next.
int g_closeRequests = 0;
void OnClose(void*) { ++g_closeRequests; }

// Prepares a headless engine's parameters but leaves the creation to the test, so that a test can
// change flags, sizes or the class name beforehand.
class PlatformKyEngineHeadlessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before Create, which opens no window in this mode.
        PlatformKyEngine::SetHeadless(true);
        m_params.m_gameViewWidth = 1280;
        m_params.m_gameViewHeight = 720;
        m_params.m_pixelsPerWorldUnit = 96.0f;
    }
    void TearDown() override
    {
        // Runs also when the test destroyed the engine itself or when the creation failed, so
        // Destroy has to accept that there is no engine.
        PlatformKyEngine::Destroy();
        PlatformKyEngine::SetHeadless(false);
        // The interval is static. One test raises it to an hour, and without this line a later
        // window loop would rest that long between passes.
        PlatformKyEngine::SetWindowPassInterval(PlatformKyEngine::kWindowPassIntervalMs);
        // Creating an engine closes log channels. Setting all 64 bits opens them again for the
        // tests that follow.
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    }
    KyEngineParams m_params;
};
}  // namespace

// Covers what a created engine reports and that a second Create adds no second engine.
TEST_F(PlatformKyEngineHeadlessTest, CreatesOneEngineWithoutAWindow)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(KyEngine::GetInstance(), engine);
    EXPECT_EQ(engine->GetWindow(), nullptr);
    EXPECT_TRUE(engine->IsReady());
    EXPECT_TRUE(engine->IsActive());
    EXPECT_EQ(engine->GetGameViewWidth(), 1280u);
    EXPECT_EQ(engine->GetGameViewHeight(), 720u);
    // The fixture sets no back buffer size, so this is the width in use when a test asks for none.
    // Later tests build on 640 x 480, for example with the client centre at 320, 240.
    EXPECT_EQ(m_params.m_backBufferWidth, 640u);
    // The inverse of the 96 pixels per world unit set in the fixture.
    EXPECT_FLOAT_EQ(KyEngine::GetPixelToWorld(), 1.0f / 96.0f);
    ASSERT_NE(engine->GetRenderer(), nullptr);
    EXPECT_FALSE(engine->IsFrameRateLockedToRefresh());

    KyCapturingLogListener log;
    // Opened after the first creation, because that creation closes channels and the message
    // expected below would not reach the listener.
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    // While an engine lives, Create hands back that same engine and logs one report. A test that
    // wants other parameters has to call Destroy first.
    EXPECT_EQ(PlatformKyEngine::Create(m_params), engine);
    EXPECT_EQ(log.Count("instance already allocated"), 1);

    PlatformKyEngine::Destroy();
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
}

// Headless nothing paces the frames by a display: without a cap they keep to
// the game's tick rate (a frame's work plus its sleep fill 1/60 s) instead of
// only yielding; a cap set by the preferences still rules; and so does a
// window whose display does not pace them.
TEST_F(PlatformKyEngineHeadlessTest, UncappedHeadlessFramesKeepToTheTickRate)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    // Stands in for the real clock within this scope and lists the requested sleeps, so the test
    // can compare exact durations.
    KyScopedFakeClock clock;
    // Marks this thread as the game thread for the frames below. Clear takes the mark away again
    // before the test ends.
    KyGameThread::SetCurrent();
    float dt = 1.0f / 60.0f;
    engine->RunFrame(dt);
    engine->SetFrameRateCap(30);
    engine->RunFrame(dt);
    // A window whose display does not pace the frames (inactive, or without
    // vertical sync as under a virtual X server) keeps to the tick rate too.
    engine->SetFrameRateCap(0);
    // The engine was created without a window, so switching headless off for one frame leaves it
    // with no display that paces it. The switch goes back on right after that frame.
    PlatformKyEngine::SetHeadless(false);
    ASSERT_FALSE(engine->IsFrameRateLockedToRefresh());
    engine->RunFrame(dt);
    PlatformKyEngine::SetHeadless(true);
    KyGameThread::Clear();
    // Sleeps are whole milliseconds: 1000 / 60 = 16.67 gives 16, the cap of 30 gives 1000 / 30 =
    // 33.3 and so 33, and a cap of 0 means no cap, which leads back to 16.
    const std::vector<uint32_t> expected = {16, 33, 16};
    EXPECT_EQ(clock.Get().m_sleeps, expected);
}

// SIGINT and SIGTERM only mark a request; the window thread's next pass turns
// it into the engine's quit, which ends its loop.
TEST_F(PlatformKyEngineHeadlessTest, AQuitSignalEndsTheWindowLoop)
{
    // Each round creates its own engine and ends with Uninstall and Destroy, so the second signal
    // meets neither the first round's request nor its engine.
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
        PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
        ASSERT_NE(engine, nullptr);
        PlatformQuitSignals::Install();
        // Also checks, in the second round, that the request left by the first signal is gone.
        EXPECT_FALSE(PlatformQuitSignals::IsQuitRequested());
        // raise returns after the handler has run on this thread, so the checks below need no
        // waiting.
        ASSERT_EQ(raise(signal), 0);
        EXPECT_TRUE(PlatformQuitSignals::IsQuitRequested());
        EXPECT_EQ(PlatformQuitSignals::GetSignal(), signal);
        EXPECT_FALSE(engine->IsQuitRequested()) << "the handler itself touches no engine state";
        // The async policy forces a real thread, which plays the window thread while this one
        // watches it with a time limit.
        std::future<void> loop = std::async(std::launch::async, [engine] { engine->RunWindowLoop(); });
        const bool ended = loop.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        // If the signal went unnoticed, a direct quit lets the loop end, so the test fails with a
        // message instead of hanging in the wait below.
        if (!ended)
            engine->RequestQuit();
        loop.wait();
        PlatformQuitSignals::Uninstall();
        EXPECT_TRUE(ended) << "the signal did not end the window loop";
        EXPECT_TRUE(engine->IsQuitRequested());
        PlatformKyEngine::Destroy();
    }
}

// Once a shutdown of another cause runs (the window lost, the frames done),
// the first signal ends the process at once: nothing else would answer it.
TEST(PlatformQuitSignalsDeathTest, ASignalDuringAShutdownOfAnotherCauseEndsAtOnce)
{
    // EXPECT_EXIT runs the block in a child process, so the exit does not end the test run. Exit
    // code 0 would mean that the signal let the process go on; the expected code is 128 plus the
    // signal's number, and the text must appear on the error output.
    EXPECT_EXIT(
        {
            PlatformQuitSignals::Install();
            PlatformQuitSignals::SetShuttingDown();
            raise(SIGTERM);
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "asked to end during the shutdown; ending at once");
    // Before a shutdown the first one only asks.
    EXPECT_EXIT(
        {
            PlatformQuitSignals::Install();
            raise(SIGTERM);
            std::exit(PlatformQuitSignals::IsQuitRequested() ? 7 : 0);
        },
        ::testing::ExitedWithCode(7), "");
}

// A creation that fails must leave nothing behind: Create returns null and the global instance is
// null as well, so no caller can pick up a half-built engine.
TEST_F(PlatformKyEngineHeadlessTest, EmptyWindowClassNameFailsCreation)
{
    // The messages go to the Default channel, which the engine has already
    // closed by then (only Startup passes); the result is what callers see.
    m_params.m_windowClassName = "";
    EXPECT_EQ(PlatformKyEngine::Create(m_params), nullptr);
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
}

// The engine passes a close request on to its listeners and leaves the quit flag alone. This
// differs from the kQuit window event, which sets the flag at once.
TEST_F(PlatformKyEngineHeadlessTest, CloseReachesTheGameAndDoesNotQuitByItself)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    g_closeRequests = 0;
    engine->GetWindowCloseListeners().Add(&OnClose, nullptr);
    EXPECT_TRUE(engine->PostMessage(PlatformSysMsg::kCloseRequested, nullptr, 0));
    EXPECT_EQ(g_closeRequests, 0);  // delivered on the game thread's pump only
    engine->MessagePump();
    EXPECT_EQ(g_closeRequests, 1);
    EXPECT_FALSE(engine->IsQuitRequested());
}

// Activation arrives as a message too, so the flags, the muting and the pause change when the pump
// runs.
TEST_F(PlatformKyEngineHeadlessTest, ActivationMessagesDriveTheInactiveFlagAndMuting)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    struct Case
    {
        bool active, minimised, locked;
        bool expectInactive, expectMuted;
    };
    // Active rows sit between the inactive ones, so each inactive row is a real change and not a
    // leftover of the row before. The last row shows that losing activation is enough, with the
    // window neither minimised nor locked.
    const Case cases[] = {
        {false, true, false, true, true},
        {true, false, false, false, false},
        {false, false, true, true, true},
        {true, false, false, false, false},
        {false, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        engine->PostActivation(c.active, c.minimised, c.locked);
        engine->MessagePump();
        EXPECT_EQ(engine->IsInactive(), c.expectInactive);
        EXPECT_EQ(engine->IsActive(), c.active);
        EXPECT_EQ(KyAudioManager::GetInstance()->IsFocusMuted(), c.expectMuted);
        // The focus pause goes together with the muting, so one expected value serves both checks.
        EXPECT_EQ(engine->IsWindowFocusPaused(), c.expectMuted);
    }
}

// Posting does not check the type: 42 goes into the queue like any other message and is reported
// when the pump finds no case for it.
TEST_F(PlatformKyEngineHeadlessTest, UnknownMessageTypeIsReported)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    KyCapturingLogListener log;
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    engine->PostMessage(42, nullptr, 0);
    engine->MessagePump();
    EXPECT_EQ(log.Count("invalid message in queue 42"), 1);
}

namespace
{
// Teardown frees the queue before anything else; this frees it the same way
// while the engine stays up, as a late post from the window thread finds it.
struct PlatformKyEngineQueueAccess : PlatformKyEngine
{
    // C++ lets a derived class take a pointer to an inherited protected member only through its
    // own name. Such a pointer has the type of the class that declares the member, so it can be
    // applied to a plain engine that is no PlatformKyEngineQueueAccess.
    static void FreeQueue(PlatformKyEngine* engine) { (engine->*(&PlatformKyEngineQueueAccess::FreeSysMsgQueue))(); }
};
}  // namespace

// Covers the time between the freeing of the queue and the end of the engine, when the window
// thread may still post. The posting calls and the pump have to cope with a missing queue.
TEST_F(PlatformKyEngineHeadlessTest, MessagesAfterTheQueueIsGoneAreDropped)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    int focus = 0;
    engine->GetFocusListeners().Add([](void* count) { ++*static_cast<int*>(count); }, &focus);
    // This one is accepted and still waiting when the queue is freed. It must not reach the
    // listener later, which is why focus stays 0 below.
    ASSERT_TRUE(engine->PostMessage(PlatformSysMsg::kFocusGained, nullptr, 0));

    PlatformKyEngineQueueAccess::FreeQueue(engine);
    // Nothing is accepted any more and the messages still waiting went with the queue.
    EXPECT_FALSE(engine->PostMessage(PlatformSysMsg::kFocusGained, nullptr, 0));
    engine->PostActivation(true, false, false);
    engine->PostOverlayActivated(true);
    PlatformWindowEvent focusEvent;
    focusEvent.m_type = PlatformWindowEvent::kFocusGained;
    engine->HandleWindowEvent(focusEvent);
    engine->MessagePump();
    EXPECT_EQ(focus, 0);
    // The overlay flag changes when the message is delivered, not when it is posted, so the
    // dropped post leaves it clear.
    EXPECT_EQ(engine->GetWindowState() & kWindowOverlayActive, 0u);

    // The teardown would free the queue itself and here finds it already gone.
    PlatformKyEngine::Destroy();
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
}

// ---------------------------------------------------------------------------
// Window input through the queue (headless: events are fed as the window
// thread would, then drained as the game thread does).

namespace
{
// One call of the mouse button hook, with its arguments in the hook's order.
struct MouseCall
{
    uint32_t message;
    uint32_t state;
    float x, y;
};
// Global because the hook has no context pointer through which a recorder could be handed in. The
// input fixture empties it for each test.
std::vector<MouseCall> g_mouseCalls;
void RecordMouse(uint32_t message, uint32_t state, float x, float y) { g_mouseCalls.push_back({message, state, x, y}); }

// Everything the engine's listener lists deliver, in order.
struct Recorder
{
    // Several listener lists write into this one sequence as text, so a test can check the order
    // across different kinds of events and not just within one list.
    std::vector<std::string> calls;
    std::vector<std::string> characters;
    std::vector<uint32_t> units;
    std::vector<float> values;
    int focus = 0, devices = 0, altEnter = 0;
    std::vector<bool> finished;

    // The engine keeps the bare address of this recorder as the listeners' context. The recorder
    // must therefore stay where it is and outlive the last event delivered to it.
    void Attach(PlatformKyEngine* engine)
    {
        engine->GetRawKeyListeners().Add(
            [](void* r, uint32_t make, uint32_t flags, uint32_t vk) {
                static_cast<Recorder*>(r)->calls.push_back("key " + std::to_string(make) + " " +
                                                           std::to_string(flags) + " " + std::to_string(vk));
            },
            this);
        engine->GetCharacterListeners().Add(
            [](void* r, const char* utf8, uint32_t unit, uint32_t) {
                static_cast<Recorder*>(r)->characters.push_back(utf8);
                static_cast<Recorder*>(r)->units.push_back(unit);
            },
            this);
        engine->GetMouseWheelListeners().Add([](void* r, float steps) { static_cast<Recorder*>(r)->values.push_back(steps); },
                                             this);
        engine->GetMouseMoveListeners().Add(
            [](void* r, float dx, float dy) {
                // The cast to int drops fractions, so whole motions give short texts such as "move
                // 4 -3".
                static_cast<Recorder*>(r)->calls.push_back("move " + std::to_string(int(dx)) + " " +
                                                           std::to_string(int(dy)));
            },
            this);
        engine->GetCursorInClientListeners().Add(
            [](void* r, bool inside) { static_cast<Recorder*>(r)->calls.push_back(inside ? "in" : "out"); }, this);
        engine->GetOverlayListeners().Add(
            [](void* r, bool active) { static_cast<Recorder*>(r)->calls.push_back(active ? "overlay on" : "overlay off"); },
            this);
        engine->GetActivationListeners().Add(
            [](void* r, bool active) { static_cast<Recorder*>(r)->calls.push_back(active ? "active" : "inactive"); },
            this);
        engine->GetFocusListeners().Add([](void* r) { ++static_cast<Recorder*>(r)->focus; }, this);
        engine->GetDeviceChangeListeners().Add([](void* r) { ++static_cast<Recorder*>(r)->devices; }, this);
        engine->GetAltEnterListeners().Add([](void* r) { ++static_cast<Recorder*>(r)->altEnter; }, this);
        engine->GetDisplayChangeFinishedListeners().Add(
            [](void* r, bool ok) { static_cast<Recorder*>(r)->finished.push_back(ok); }, this);
    }
};

// The state carries the held buttons and keys in its low word. For wheel and extra button messages
// the high word holds the wheel delta or the button, so callers shift that part in themselves.
PlatformWindowEvent MouseEvent(uint32_t message, uint32_t state, float x = 10.0f, float y = 20.0f)
{
    PlatformWindowEvent event;
    event.m_type = PlatformWindowEvent::kMouse;
    event.m_message = message;
    event.m_state = state;
    event.m_x = x;
    event.m_y = y;
    return event;
}

PlatformWindowEvent SimpleEvent(PlatformWindowEvent::Type type)
{
    PlatformWindowEvent event;
    event.m_type = type;
    return event;
}

// Adds a created engine in window mode, with a recorder on its listener lists and the mouse hook
// set. Tests that need other creation flags use the headless fixture instead.
class PlatformKyEngineInputTest : public PlatformKyEngineHeadlessTest
{
protected:
    void SetUp() override
    {
        // Goes first, because it turns headless mode on and fills the parameters that Create reads
        // below.
        PlatformKyEngineHeadlessTest::SetUp();
        m_params.m_flags = kEngineParamWindowMode | kEngineParamVerticalSync;
        m_engine = PlatformKyEngine::Create(m_params);
        // A fatal failure here makes the test framework skip the test body, so tests may use
        // m_engine without a check. TearDown still runs.
        ASSERT_NE(m_engine, nullptr);
        m_recorder.Attach(m_engine);
        g_mouseCalls.clear();
        KyEngine::SetMouseButtonHook(&RecordMouse);
    }
    void TearDown() override
    {
        // The hook is static and would otherwise go on recording for engines of later tests.
        KyEngine::SetMouseButtonHook(nullptr);
        PlatformKyEngineHeadlessTest::TearDown();
    }
    // Plays the window thread: the event is handled at once, but what it queues stays there until
    // a pump.
    void Feed(const PlatformWindowEvent& event) { m_engine->HandleWindowEvent(event); }
    // Unlike Feed this also drains the queue, so events fed earlier are delivered here too.
    void Activate(bool active)
    {
        Feed(SimpleEvent(active ? PlatformWindowEvent::kActivated : PlatformWindowEvent::kDeactivated));
        m_engine->MessagePump();
    }

    // Not owned by the fixture: the base TearDown releases the engine through Destroy.
    PlatformKyEngine* m_engine = nullptr;
    Recorder m_recorder;
};
}  // namespace

TEST_F(PlatformKyEngineInputTest, RawKeysReachTheirListenersWithMakeCodeFlagsAndVirtualKey)
{
    PlatformWindowEvent key;
    key.m_type = PlatformWindowEvent::kRawKey;
    key.m_makeCode = 0x1C;
    key.m_keyFlags = kRawKeyE0 | kRawKeyBreak;
    key.m_virtualKey = kVkReturn;
    Feed(key);
    EXPECT_TRUE(m_recorder.calls.empty());  // only the game thread's pump delivers
    m_engine->MessagePump();
    // Make code 0x1C is 28, the two flags together give 3, and the return key's virtual code is
    // 13.
    EXPECT_EQ(m_recorder.calls, std::vector<std::string>{"key 28 3 13"});
}

TEST_F(PlatformKyEngineInputTest, TextBecomesUtf16UnitsAndSurrogatePairsAreJoined)
{
    PlatformWindowEvent text = SimpleEvent(PlatformWindowEvent::kText);
    // Seven bytes of UTF-8 that become four UTF-16 units: 0x61, 0xE9 and the pair 0xD83D, 0xDE00.
    std::strcpy(text.m_text, "a\xC3\xA9\xF0\x9F\x98\x80");  // a é U+1F600
    text.m_keyData = 0x001E0001;
    Feed(text);
    m_engine->MessagePump();
    ASSERT_EQ(m_recorder.characters.size(), 3u);
    EXPECT_EQ(m_recorder.characters[0], "a");
    EXPECT_EQ(m_recorder.characters[1], "\xC3\xA9");
    EXPECT_EQ(m_recorder.characters[2], "\xF0\x9F\x98\x80");
    // A joined pair is one call, and the unit reported with it is its second half. Four units
    // therefore give three characters, the last with 0xDE00.
    EXPECT_EQ(m_recorder.units, (std::vector<uint32_t>{0x61, 0xE9, 0xDE00}));
    EXPECT_STREQ(m_engine->GetLastCharacter(), "\xF0\x9F\x98\x80");

    // Halves without their partner are no characters.
    m_recorder.characters.clear();
    // The lone 0xDE00 has no first half and is dropped, and the first 0xD83D is dropped when 'b'
    // follows instead of a second half. The last two join: 0x10000 + (0x3D << 10) + 0x201 =
    // 0x1F601, which is F0 9F 98 81 in UTF-8.
    const uint32_t units[] = {0xDE00, 0xD83D, 'b', 0xD83D, 0xDE01};
    for (uint32_t unit : units)
    {
        // The unit fills the first four bytes of the character message, and the rest stays zero.
        uint8_t payload[8] = {};
        std::memcpy(payload, &unit, 4);
        m_engine->PostMessage(PlatformSysMsg::kCharacter, payload, sizeof(payload));
    }
    m_engine->MessagePump();
    EXPECT_EQ(m_recorder.characters, (std::vector<std::string>{"b", "\xF0\x9F\x98\x81"}));
}

TEST_F(PlatformKyEngineInputTest, WheelNotchDownIsMinusOneStepAndTheMouseMessageKeepsTheLowWord)
{
    const int16_t delta = -120;
    // As 16 bits, -120 is 0xFF88, which goes into the high word beside the shift key's flag in the
    // low word. One notch is 120, so the listener gets -120 / 120 = -1 step, while the hook sees
    // the low word alone.
    Feed(MouseEvent(kWmMouseWheel, (uint32_t(uint16_t(delta)) << 16) | kMkShift, 5.0f, 6.0f));
    m_engine->MessagePump();
    EXPECT_EQ(m_recorder.values, std::vector<float>{-1.0f});
    ASSERT_EQ(g_mouseCalls.size(), 1u);
    EXPECT_EQ(g_mouseCalls[0].message, kWmMouseWheel);
    EXPECT_EQ(g_mouseCalls[0].state, kMkShift);
    EXPECT_EQ(m_engine->GetCursorX(), 5.0f);
}

TEST_F(PlatformKyEngineInputTest, TheActivatingClickIsSwallowedAndItsButtonMaskedUntilReleased)
{
    // The engine starts out active, so it has to lose activation first. Swallowing a click depends
    // on a change from inactive to active.
    Activate(false);
    Activate(true);
    Feed(MouseEvent(kWmLButtonDown, kMkLButton));                // the activating click
    Feed(MouseEvent(kWmMouseMove, kMkLButton));                  // still held: masked
    Feed(MouseEvent(kWmRButtonDown, kMkLButton | kMkRButton));   // a new button passes
    Feed(MouseEvent(kWmLButtonUp, kMkRButton));                  // release passes, ends the mask
    Feed(MouseEvent(kWmLButtonDown, kMkLButton | kMkRButton));   // a fresh click passes
    m_engine->MessagePump();
    // Five events went in and four came out. The swallowed press is missing from the calls, and
    // the left button is missing from the state of the two events after it.
    ASSERT_EQ(g_mouseCalls.size(), 4u);
    EXPECT_EQ(g_mouseCalls[0].message, kWmMouseMove);
    EXPECT_EQ(g_mouseCalls[0].state, 0u);
    EXPECT_EQ(g_mouseCalls[1].message, kWmRButtonDown);
    EXPECT_EQ(g_mouseCalls[1].state, kMkRButton);
    // The release is delivered although its press was not, so listeners have to accept a release
    // without a press.
    EXPECT_EQ(g_mouseCalls[2].message, kWmLButtonUp);
    EXPECT_EQ(g_mouseCalls[3].message, kWmLButtonDown);
    EXPECT_EQ(g_mouseCalls[3].state, kMkLButton | kMkRButton);
    EXPECT_TRUE(m_engine->GetMouseButton(kMouseButtonLeft));
    EXPECT_TRUE(m_engine->GetMouseButton(kMouseButtonRight));
    EXPECT_FALSE(m_engine->GetMouseButton(kMouseButtonMiddle));

    // Staying active swallows nothing.
    g_mouseCalls.clear();
    // The engine is active already, so this is no change, and both mouse events below come
    // through.
    Activate(true);
    Feed(MouseEvent(kWmLButtonUp, 0));
    Feed(MouseEvent(kWmLButtonDown, kMkLButton));
    m_engine->MessagePump();
    EXPECT_EQ(g_mouseCalls.size(), 2u);
}

// A press counts only if its state names the button that went down. For the extra buttons the high
// word says which one, so button 1 with the flag of button 2 is dropped and button 2 with its own
// flag passes.
TEST_F(PlatformKyEngineInputTest, PressesWithoutTheirButtonAreDropped)
{
    Feed(MouseEvent(kWmLButtonDown, 0));
    Feed(MouseEvent(kWmRButtonDown, kMkLButton));
    Feed(MouseEvent(kWmMButtonDown, 0));
    Feed(MouseEvent(kWmXButtonDown, (kXButton1 << 16) | kMkXButton2));
    Feed(MouseEvent(kWmXButtonDown, (kXButton2 << 16) | kMkXButton2));  // passes
    m_engine->MessagePump();
    ASSERT_EQ(g_mouseCalls.size(), 1u);
    EXPECT_EQ(g_mouseCalls[0].message, kWmXButtonDown);
    EXPECT_TRUE(m_engine->GetMouseButton(kMouseButtonExtra2));
    // Message 0 is no mouse message, and it produces no call of the hook.
    Feed(MouseEvent(0, 0));
    Feed(MouseEvent(kWmRButtonUp, 0));  // passes
    m_engine->MessagePump();
    ASSERT_EQ(g_mouseCalls.size(), 2u);
    EXPECT_EQ(g_mouseCalls[1].message, kWmRButtonUp);
    // No release of the extra button was fed. It counts as up because the states fed since then no
    // longer contain it: held buttons follow the state word, not matching pairs of messages.
    EXPECT_FALSE(m_engine->GetMouseButton(kMouseButtonExtra2));
}

// The engine's queue has 128 messages. Once they are in use a further event is lost, while those
// already waiting are kept and delivered.
TEST_F(PlatformKyEngineInputTest, The129thEventBeforeADrainIsDropped)
{
    for (int i = 0; i < 129; ++i)
        Feed(SimpleEvent(PlatformWindowEvent::kFocusGained));
    m_engine->MessagePump();
    EXPECT_EQ(m_recorder.focus, 128);
    // The pool is whole again after the drain.
    for (int i = 0; i < 10; ++i)
        Feed(SimpleEvent(PlatformWindowEvent::kFocusGained));
    m_engine->MessagePump();
    EXPECT_EQ(m_recorder.focus, 138);
}

TEST_F(PlatformKyEngineInputTest, AltEnterReachesItsListenersOnlyWhileActiveAndNotBusy)
{
    PlatformWindowEvent hotKey = SimpleEvent(PlatformWindowEvent::kHotKey);
    Feed(hotKey);
    // Alt+Enter does not pass through the queue, so its listeners run inside HandleWindowEvent,
    // without a pump.
    EXPECT_EQ(m_recorder.altEnter, 1);  // at once, on the window thread
    // No pump follows, yet the next hot key is already refused: for the hot key the deactivation
    // counts as soon as the window event is handled.
    Feed(SimpleEvent(PlatformWindowEvent::kDeactivated));
    Feed(hotKey);
    EXPECT_EQ(m_recorder.altEnter, 1);
    Feed(SimpleEvent(PlatformWindowEvent::kActivated));
    Feed(hotKey);
    EXPECT_EQ(m_recorder.altEnter, 2);
    m_engine->SetDeviceBusy(true);
    Feed(hotKey);
    m_engine->SetDeviceBusy(false);
    EXPECT_EQ(m_recorder.altEnter, 2);
    // The default id is the one for Alt+Enter. Another id is ignored even though the engine is
    // active and not busy again.
    hotKey.m_hotKeyId = 1;
    Feed(hotKey);
    EXPECT_EQ(m_recorder.altEnter, 2);
}

TEST_F(PlatformKyEngineInputTest, WindowEventsReachTheirLists)
{
    Feed(SimpleEvent(PlatformWindowEvent::kClose));
    PlatformWindowEvent motion = SimpleEvent(PlatformWindowEvent::kRawMouseMotion);
    motion.m_dx = 4.0f;
    motion.m_dy = -3.0f;
    Feed(motion);
    motion.m_dx = motion.m_dy = 0.0f;
    Feed(motion);  // no motion, no call
    PlatformWindowEvent cursor = SimpleEvent(PlatformWindowEvent::kCursorInClient);
    // The cursor counts as inside from the start, so leaving is the first change that gives a
    // message.
    cursor.m_inside = false;
    Feed(cursor);
    Feed(cursor);  // no change, no message
    cursor.m_inside = true;
    Feed(cursor);
    Feed(SimpleEvent(PlatformWindowEvent::kDevicesChanged));
    m_engine->PostOverlayActivated(true);
    Feed(SimpleEvent(PlatformWindowEvent::kDeactivated));
    g_closeRequests = 0;
    // The close event was fed before this listener was added and still reaches it, because the
    // list is walked at the pump and not when the event is queued.
    m_engine->GetWindowCloseListeners().Add(&OnClose, nullptr);
    m_engine->MessagePump();

    EXPECT_EQ(g_closeRequests, 1);
    EXPECT_FALSE(m_engine->IsQuitRequested());
    // The calls keep the order in which the events were fed, across five different kinds of
    // message.
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"move 4 -3", "out", "in", "overlay on", "inactive"}));
    EXPECT_EQ(m_recorder.devices, 1);
    EXPECT_NE(m_engine->GetWindowState() & kWindowOverlayActive, 0u);
    EXPECT_NE(m_engine->GetWindowState() & kWindowCursorInClient, 0u);

    // A quit from the system ends the game at once.
    Feed(SimpleEvent(PlatformWindowEvent::kQuit));
    EXPECT_TRUE(m_engine->IsQuitRequested());
}

// ---------------------------------------------------------------------------
// Display changes and device resets

TEST_F(PlatformKyEngineInputTest, DisplayChangeIsAppliedByTheWindowThreadAndReported)
{
    // Static so that the lambda can use it without a capture: a lambda with a capture would not
    // convert to a plain function pointer. It is set to 0 because it keeps its value if the test
    // is repeated.
    static int s_hookCalls = 0;
    s_hookCalls = 0;
    KyEngine::SetDisplayChangedHook([] { ++s_hookCalls; });
    KyDisplayChangeRequest request;
    request.m_width = 800;
    request.m_height = 600;
    request.SetFlag(KyDisplayChangeRequest::kVerticalSync, true);
    // Only notes the request: the renderer has not been reset yet and the change shows as pending
    // until the window thread's pass.
    m_engine->RequestDisplayChange(request);
    EXPECT_TRUE(m_engine->IsDisplayChangePending());
    EXPECT_EQ(m_engine->GetRenderer()->GetResetCount(), 0u);

    m_engine->PumpWindowMessages();
    // Taken out before the checks, so that a failing test does not leave this static hook behind.
    KyEngine::SetDisplayChangedHook(nullptr);
    EXPECT_FALSE(m_engine->IsDisplayChangePending());
    EXPECT_EQ(m_recorder.finished, std::vector<bool>{true});
    EXPECT_EQ(s_hookCalls, 1);
    EXPECT_EQ(m_engine->GetBackBufferWidth(), 800u);
    EXPECT_EQ(m_engine->GetRenderer()->GetBackBufferHeight(), 600u);
    EXPECT_NE(m_engine->GetWindowState() & kWindowVerticalSync, 0u);
    EXPECT_TRUE(m_engine->IsReady());
    EXPECT_FALSE(m_engine->IsDeviceBusy());
    EXPECT_TRUE(m_engine->IsCursorClipUpdatePending());

    // While a change is being applied (the device is busy) requests are ignored
    // and a second change is refused.
    m_engine->SetDeviceBusy(true);
    m_engine->RequestDisplayChange(request);
    EXPECT_FALSE(m_engine->IsDisplayChangePending());
    EXPECT_EQ(m_engine->ApplyDisplayChange(640, 480, false, true, false, 0, false, 0, 0),
              PlatformKyEngine::kDisplayChangeRefused);
    m_engine->SetDeviceBusy(false);
}

TEST_F(PlatformKyEngineHeadlessTest, AQuitWakesTheWindowThreadAtOnce)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    // A rest far longer than any run of the tests: only a wake can end it.
    PlatformKyEngine::SetWindowPassInterval(3600u * 1000u);
    // The first pass applies this change and reports it, so the quit below
    // arrives while the window thread rests.
    std::promise<void> firstPass;
    // A promise accepts its value once and throws on a second set_value, so this test must cause
    // just one display change.
    engine->GetDisplayChangeFinishedListeners().Add(
        [](void* promise, bool) { static_cast<std::promise<void>*>(promise)->set_value(); }, &firstPass);
    KyDisplayChangeRequest request;
    request.m_width = 800;
    request.m_height = 600;
    request.SetFlag(KyDisplayChangeRequest::kWindowMode, true);
    // Requested before the loop starts, so that its very first pass finds the change.
    engine->RequestDisplayChange(request);

    std::future<void> loop = std::async(std::launch::async, [engine] { engine->RunWindowLoop(); });
    ASSERT_EQ(firstPass.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    engine->RequestQuit();  // from another thread, as the game thread asks
    // The limit of 30 s is far below the rest of 3600 s, so a loop that ends in time was woken and
    // did not just finish its rest.
    const bool ended = loop.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended)
        engine->WakeWindowThread();  // let the thread go so that the test can end
    loop.get();
    EXPECT_TRUE(ended) << "the window thread slept through the quit";
}

TEST_F(PlatformKyEngineInputTest, AFailedResetStaysPendingAndIsRetried)
{
    KyRenderer* renderer = m_engine->GetRenderer();
    // Two failures and then a success take three passes, since a pass makes one attempt. Failed
    // attempts count as resets and are reported to the listeners with false.
    renderer->FailNextResets(2);
    m_engine->RequestDeviceReset();

    m_engine->PumpWindowMessages();
    EXPECT_TRUE(m_engine->IsDeviceResetPending());
    EXPECT_FALSE(renderer->IsActive());
    m_engine->PumpWindowMessages();
    EXPECT_TRUE(m_engine->IsDeviceResetPending());
    m_engine->PumpWindowMessages();
    EXPECT_FALSE(m_engine->IsDeviceResetPending());
    EXPECT_TRUE(renderer->IsActive());
    EXPECT_EQ(renderer->GetResetCount(), 3u);
    EXPECT_EQ(m_recorder.finished, (std::vector<bool>{false, false, true}));
    // The reset keeps the current mode.
    EXPECT_EQ(renderer->GetLastResetRequest().m_width, 640);
    EXPECT_TRUE(renderer->GetLastResetRequest().IsWindowMode());

    // A display change waiting when the device is lost is applied, not lost.
    KyDisplayChangeRequest request;
    request.m_width = 1024;
    request.m_height = 576;
    m_engine->RequestDisplayChange(request);
    // Both are pending now and one pass settles them together: the reset takes its size from the
    // waiting change, 1024 wide, and not from the current 640.
    m_engine->RequestDeviceReset();
    m_engine->PumpWindowMessages();
    EXPECT_FALSE(m_engine->IsDeviceResetPending());
    EXPECT_EQ(renderer->GetLastResetRequest().m_width, 1024);
}

TEST_F(PlatformKyEngineInputTest, AntialiasingFallsBackToWhatTheDeviceSupports)
{
    KyRenderer* renderer = m_engine->GetRenderer();
    // The request asks for level 3. With a limit of 1 the mode stays and the level drops to 1;
    // with a limit of 0 antialiasing is turned off, and the change is made without it.
    renderer->SetMaxMultisampleLevel(1);
    EXPECT_EQ(m_engine->ApplyDisplayChange(640, 480, false, true, false, 0, false, 1, 3),
              PlatformKyEngine::kDisplayChangeApplied);
    EXPECT_EQ(m_engine->GetAntialiasingMode(), 1u);
    EXPECT_EQ(m_engine->GetAntialiasingLevel(), 1u);
    renderer->SetMaxMultisampleLevel(0);
    m_engine->ApplyDisplayChange(640, 480, false, true, false, 0, false, 1, 3);
    EXPECT_EQ(m_engine->GetAntialiasingMode(), 0u);
    EXPECT_EQ(renderer->GetLastResetRequest().m_antialiasingMode, 0);
}

TEST_F(PlatformKyEngineInputTest, AResizedWindowAsksForADisplayChangeButItsOwnSizeDoesNot)
{
    PlatformWindowEvent size = SimpleEvent(PlatformWindowEvent::kSizeChanged);
    size.m_width = 640;
    size.m_height = 480;
    Feed(size);  // the size the engine gave it
    EXPECT_FALSE(m_engine->IsDisplayChangePending());
    size.m_width = 900;
    // A minimised window's size is ignored. The same width of 900 asks for a change as soon as the
    // window is no longer minimised.
    size.m_minimised = true;
    Feed(size);
    EXPECT_FALSE(m_engine->IsDisplayChangePending());
    size.m_minimised = false;
    size.m_maximised = true;
    Feed(size);
    EXPECT_TRUE(m_engine->IsDisplayChangePending());
    m_engine->PumpWindowMessages();
    EXPECT_EQ(m_engine->GetBackBufferWidth(), 900u);
    EXPECT_NE(m_engine->GetWindowState() & kWindowMaximised, 0u);
    EXPECT_TRUE(m_engine->GetRenderer()->GetLastResetRequest().IsMaximised());
}

// Here the two threads are real: the second one renders and has to wait, and this one plays the
// window thread.
TEST_F(PlatformKyEngineHeadlessTest, ALostDeviceIsResetByTheWindowThreadWhileTheGameThreadWaits)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    KyRenderer* renderer = engine->GetRenderer();
    renderer->SetDeviceLost(true);
    std::atomic<bool> done{false};
    std::thread game([&] {
        engine->Render(1.0f / 60.0f);
        done = true;
    });
    // Also stops on done, so that a Render which returns without asking for a reset makes the test
    // fail instead of spinning for ever.
    while (!engine->IsDeviceResetPending() && !done)
        std::this_thread::yield();
    EXPECT_FALSE(done.load());  // blocked until the reset
    while (!done)
    {
        // The reset is made in this pass, and it is what lets the blocked Render return. The loop
        // goes on until the other thread says that it is through.
        engine->PumpWindowMessages();
        std::this_thread::yield();
    }
    game.join();
    EXPECT_FALSE(renderer->IsDeviceLost());
    EXPECT_FALSE(engine->IsDeviceResetPending());
}

TEST_F(PlatformKyEngineHeadlessTest, PaintingALostTransparentWindowAsksForAResetButLeavesTheQueueToTheGameThread)
{
    // A transparent window is drawn when the window thread paints it.
    m_params.m_flags = kEngineParamWindowMode | kEngineParamTransparentWindow;
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    // A local recorder, because this test needs its own flags before the creation and so cannot
    // use the input fixture.
    Recorder recorder;
    recorder.Attach(engine);
    engine->GetRenderer()->SetDeviceLost(true);
    PlatformWindowEvent key;
    key.m_type = PlatformWindowEvent::kRawKey;
    key.m_makeCode = 0x1C;
    engine->HandleWindowEvent(key);

    // Painting runs on the window thread, which is also the one that makes resets. It may ask for
    // one but must not wait for it, as it would be waiting for itself.
    engine->HandleWindowEvent(SimpleEvent(PlatformWindowEvent::kExposed));
    EXPECT_TRUE(engine->IsDeviceResetPending());
    EXPECT_TRUE(recorder.calls.empty());  // the game thread's listeners never run while painting
    engine->MessagePump();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"key 28 0 0"});
}

TEST_F(PlatformKyEngineHeadlessTest, ALostDeviceDoesNotBlockWhenToldNotToOrWhenMinimisedInFullScreen)
{
    m_params.m_flags |= kEngineParamDoNotBlockWhenLost;
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    engine->GetRenderer()->SetDeviceLost(true);
    // No other thread pumps here, so a Render that blocked would hang the test.
    engine->Render(1.0f / 60.0f);  // returns at once
    EXPECT_TRUE(engine->IsDeviceResetPending());
    // Needed before the next Create, which would otherwise return this engine with its old flags.
    PlatformKyEngine::Destroy();

    // Exclusive full screen, minimised: nothing to reset until it is restored.
    m_params.m_flags = kEngineParamFullscreen;
    engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    engine->PostActivation(false, true, false);
    engine->MessagePump();
    engine->GetRenderer()->SetDeviceLost(true);
    engine->Render(1.0f / 60.0f);
    EXPECT_FALSE(engine->IsDeviceResetPending());
}

TEST_F(PlatformKyEngineHeadlessTest, ExclusiveFullScreenThatFailsFallsBackToA1280x720Window)
{
    m_params.m_flags = kEngineParamFullscreen | kEngineParamVerticalSync;
    m_params.m_windowWidth = 1920;
    m_params.m_windowHeight = 1080;
    // Makes the attempt at an exclusive device fail without any real display. Create must still
    // succeed, with a window of 1280 x 720 and not the 1920 x 1080 asked for, and vertical sync is
    // kept.
    PlatformKyEngine::FailNextExclusiveDevice(true);
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    // Masking both flags and comparing with one shows two things at once: window mode is set and
    // full screen is clear.
    EXPECT_EQ(engine->GetWindowState() & (kWindowFullscreen | kWindowWindowMode), uint32_t(kWindowWindowMode));
    EXPECT_EQ(engine->GetBackBufferWidth(), 1280u);
    EXPECT_EQ(engine->GetBackBufferHeight(), 720u);
    EXPECT_NE(engine->GetWindowState() & kWindowVerticalSync, 0u);
}

// ---------------------------------------------------------------------------
// Cursor requests

TEST_F(PlatformKyEngineInputTest, CursorRequestsAreAppliedByTheWindowThread)
{
    // The cursor state stays as it was until the window thread's pass, as the next two checks
    // show.
    m_engine->RequestCursorVisible(false);
    EXPECT_NE(m_engine->GetWindowState() & kWindowCursorShown, 0u);
    m_engine->PumpWindowMessages();
    EXPECT_EQ(m_engine->GetWindowState() & kWindowCursorShown, 0u);

    // Centre lock: the cursor is held at the client centre and mouse messages
    // report the centre.
    m_engine->SetCursorClipMode(2);
    m_engine->PumpWindowMessages();
    EXPECT_NE(m_engine->GetWindowState() & kWindowCursorCentreLock, 0u);
    EXPECT_FALSE(m_engine->IsCursorClipUpdatePending());
    // Half of the 640 x 480 client area. The mouse event below is fed at 3, 4 and still reports
    // this centre.
    EXPECT_EQ(m_engine->GetCursorX(), 320.0f);
    EXPECT_EQ(m_engine->GetCursorY(), 240.0f);
    Feed(MouseEvent(kWmMouseMove, 0, 3.0f, 4.0f));
    m_engine->MessagePump();
    ASSERT_EQ(g_mouseCalls.size(), 1u);
    EXPECT_EQ(g_mouseCalls[0].x, 320.0f);
    EXPECT_EQ(g_mouseCalls[0].y, 240.0f);

    // Confinement is renewed on every pass; free ends the centre lock.
    m_engine->SetCursorClipMode(1);
    m_engine->PumpWindowMessages();
    EXPECT_TRUE(m_engine->IsCursorClipUpdatePending());
    EXPECT_EQ(m_engine->GetWindowState() & kWindowCursorCentreLock, 0u);
    m_engine->SetCursorClipMode(2);
    m_engine->PumpWindowMessages();
    m_engine->SetCursorClipMode(0);
    m_engine->PumpWindowMessages();
    EXPECT_EQ(m_engine->GetWindowState() & kWindowCursorCentreLock, 0u);
    EXPECT_FALSE(m_engine->IsCursorClipUpdatePending());

    // An inactive window leaves a pending clip update for its return.
    Activate(false);
    m_engine->SetCursorClipMode(2);
    m_engine->PumpWindowMessages();
    EXPECT_TRUE(m_engine->IsCursorClipUpdatePending());
    EXPECT_EQ(m_engine->GetWindowState() & kWindowCursorCentreLock, 0u);
}

// ---------------------------------------------------------------------------
// Services

TEST_F(PlatformKyEngineInputTest, DeviceCoordinatesConvertThroughLetterboxAndMargins)
{
    // 640 x 480 back buffer, 16:9 letterbox (0, 60, 640, 420), 1280 x 720 game view.
    KyRenderer* renderer = m_engine->GetRenderer();
    struct Case
    {
        // Shares of the letterboxed picture, with the horizontal ones at index 0 and 2 and the
        // vertical ones at 1 and 3.
        float margins[4];
        float x, y;
        float gameX, gameY;
    };
    // At 16:9 a width of 640 gives a height of 360, which leaves bars of (480 - 360) / 2 = 60
    // above and below. Margins of 0.1 take 64 pixels from the left and 36 from the top, so the
    // game view's origin moves from (0, 60) to (64, 96) while the centre stays in place.
    const Case cases[] = {
        {{0, 0, 0, 0}, 320.0f, 240.0f, 640.0f, 360.0f},
        {{0, 0, 0, 0}, 0.0f, 60.0f, 0.0f, 0.0f},
        {{0, 0, 0, 0}, 640.0f, 420.0f, 1280.0f, 720.0f},
        {{0.1f, 0.1f, 0.1f, 0.1f}, 64.0f, 96.0f, 0.0f, 0.0f},
        {{0.1f, 0.1f, 0.1f, 0.1f}, 320.0f, 240.0f, 640.0f, 360.0f},
    };
    for (const Case& c : cases)
    {
        renderer->SetSafeAreaMargins(c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
        float gx = -1.0f, gy = -1.0f;
        m_engine->ConvertDeviceToGameView(c.x, c.y, gx, gy);
        EXPECT_NEAR(gx, c.gameX, 0.01f) << c.x << "," << c.y << " margin " << c.margins[0];
        EXPECT_NEAR(gy, c.gameY, 0.01f) << c.x << "," << c.y << " margin " << c.margins[0];
    }

    KyCapturingLogListener log;
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    // Half from the left and half from the right leave a width of 0, which nothing can be scaled
    // by. The point then comes back unchanged and one message is logged.
    renderer->SetSafeAreaMargins(0.5f, 0.0f, 0.5f, 0.0f);
    float gx = 0.0f, gy = 0.0f;
    m_engine->ConvertDeviceToGameView(100.0f, 200.0f, gx, gy);
    EXPECT_EQ(gx, 100.0f);
    EXPECT_EQ(gy, 200.0f);
    EXPECT_EQ(log.Count("invalid aspect dimensions"), 1);
}

TEST_F(PlatformKyEngineInputTest, ClipboardNeedsAWindow)
{
    // Without a window copying reports false, and reading gives an empty text rather than an
    // error.
    EXPECT_FALSE(m_engine->CopyTextToClipboard("text"));
    EXPECT_EQ(m_engine->GetClipboardText().Length(), 0u);
}

TEST(PlatformKyEngineWindowPositionTest, SavedPositionsOnScreenAreKeptOthersAreCentred)
{
    // The work area is 40 shorter than the screen. The two give different results: a saved
    // position is checked against the screen, a centred one is worked out from the work area.
    const PlatformRect screen{0, 0, 1920, 1080};
    const PlatformRect work{0, 0, 1920, 1040};
    struct Case
    {
        int32_t savedX, savedY, width, height;
        bool fullscreen;
        int32_t x, y;
    };
    // A window may hang over the screen by 16: 656 + 1280 = 1936 is accepted, 657 is not.
    // Otherwise x is (1920 - 1280) / 2 = 320 and y is 45 % of the spare height, (1040 - 720) * 45
    // / 100 = 144. A window larger than the work area would get a negative result, so that side
    // becomes 0.
    const Case cases[] = {
        {0, 0, 1280, 720, false, 0, 0},
        {-16, -16, 1280, 720, false, -16, -16},
        {656, 376, 1280, 720, false, 656, 376},   // right and bottom edges 16 past the screen
        {-17, 0, 1280, 720, false, 320, 144},     // off the left: centred
        {657, 0, 1280, 720, false, 320, 144},     // off the right
        {-1, 100, 1280, 720, false, 320, 144},    // no saved position
        {100, -1, 1280, 720, false, 320, 144},
        {500, 500, 1280, 720, true, 0, 0},        // full screen
        {-1, -1, 2000, 720, false, 0, 144},       // wider than the work area
        {-1, -1, 1280, 1100, false, 320, 0},
    };
    for (const Case& c : cases)
    {
        // Start values that no row expects, so an output left unset would show.
        int32_t x = -99, y = -99;
        PlatformKyEngine::ChooseWindowPosition(c.savedX, c.savedY, c.width, c.height, c.fullscreen, screen, work, x,
                                               y);
        EXPECT_EQ(x, c.x) << c.savedX << "," << c.savedY;
        EXPECT_EQ(y, c.y) << c.savedX << "," << c.savedY;
    }
}

// ---------------------------------------------------------------------------
// A real window on SDL's offscreen video driver.

namespace
{
// Prepares an 800 x 600 window on a video driver that needs no display. The test creates the
// engine, so that it can change the parameters first.
class PlatformKyEngineWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        // Has to be set up before an engine opens a window. Where the driver is missing the test
        // is skipped; TearDown still runs then and finds no engine.
        if (!UseOffscreenVideo(reason))
            GTEST_SKIP() << reason;
        PlatformKyEngine::SetHeadless(false);
        m_params.m_gameViewWidth = 1280;
        m_params.m_gameViewHeight = 720;
        m_params.m_flags = kEngineParamWindowMode;
        m_params.m_windowWidth = 800;
        m_params.m_windowHeight = 600;
    }
    void TearDown() override
    {
        PlatformKyEngine::Destroy();
        PlatformKyEngine::SetHeadless(false);
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    }
    // Uses EXPECT because ASSERT returns without a value and so does not compile in a function
    // that returns one. Callers therefore check the engine and its window again before they go on.
    PlatformKyEngine* CreateWithWindow()
    {
        PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
        EXPECT_NE(engine, nullptr);
        if (engine)
        {
            EXPECT_NE(engine->GetWindow(), nullptr);
        }
        return engine;
    }
    KyEngineParams m_params;
};
}  // namespace

TEST_F(PlatformKyEngineWindowTest, WindowIsCentredSizedAndChangesMode)
{
    PlatformKyEngine* engine = CreateWithWindow();
    ASSERT_TRUE(engine && engine->GetWindow());
    uint32_t desktopWidth = 0, desktopHeight = 0;
    engine->GetDesktopSize(desktopWidth, desktopHeight);
    // The positions below need spare room around the window, and a window as large as the desktop
    // would start maximised.
    ASSERT_GT(desktopWidth, 800u);
    ASSERT_GT(desktopHeight, 600u);
    EXPECT_EQ(engine->GetBackBufferWidth(), 800u);
    EXPECT_EQ(engine->GetBackBufferHeight(), 600u);
    int32_t x = 0, y = 0, width = 0, height = 0;
    engine->GetWindowRect(x, y, width, height);
    EXPECT_EQ(x, int32_t(desktopWidth - 800) / 2);
    // The window sits a little above the middle: a spare height of 480, for example, puts it at
    // 216 and not at 240. Multiplying before dividing keeps the whole-number result exact.
    EXPECT_EQ(y, int32_t(desktopHeight - 600) * 45 / 100);
    EXPECT_EQ(width, 800);
    std::vector<PlatformDisplayMode> modes;
    EXPECT_TRUE(engine->GetDisplayModes(modes));

    // A size of 0 x 0 is asked for here, and the back buffer takes the size of the desktop.
    EXPECT_EQ(engine->ApplyDisplayChange(0, 0, true, true, false, 0, false, 0, 0),
              PlatformKyEngine::kDisplayChangeApplied);
    EXPECT_EQ(engine->GetBackBufferWidth(), desktopWidth);
    EXPECT_EQ(engine->GetBackBufferHeight(), desktopHeight);

    EXPECT_EQ(engine->ApplyDisplayChange(640, 480, false, false, false, 60, false, 0, 0),
              PlatformKyEngine::kDisplayChangeApplied);
    engine->GetWindow()->GetClientSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(engine->GetBackBufferHeight(), 480u);

    EXPECT_EQ(engine->ApplyDisplayChange(720, 400, false, true, false, 0, true, 0, 0),
              PlatformKyEngine::kDisplayChangeApplied);
    engine->GetWindow()->GetClientSize(width, height);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 400);

    // The window's own reports of these changes ask for nothing more.
    engine->PumpWindowMessages();
    EXPECT_FALSE(engine->IsDisplayChangePending());
}

namespace
{
// What the first-frame callback saw.
struct FirstFrameRecord
{
    int m_calls = 0;
    // Compared with m_calls this shows how many draws came before the window was visible.
    int m_callsWhileShown = 0;
    bool m_lastWhileShown = false;
    KyRenderer* m_renderer = nullptr;
};
FirstFrameRecord g_firstFrame;
void RecordFirstFrame(KyRenderer* renderer, float)
{
    ++g_firstFrame.m_calls;
    g_firstFrame.m_renderer = renderer;
    // The callback runs while Create is still at work, so the instance and its window are checked
    // before use.
    PlatformKyEngine* engine = PlatformKyEngine::GetPlatformInstance();
    g_firstFrame.m_lastWhileShown =
        engine != nullptr && engine->GetWindow() != nullptr && engine->GetWindow()->IsShown();
    g_firstFrame.m_callsWhileShown += g_firstFrame.m_lastWhileShown ? 1 : 0;
}
}  // namespace

// The window never opens on nothing: during the creation the first-frame
// callback draws with the engine's renderer, once before the window shows
// (the slow first draw) and once just after, and the window is shown with it.
TEST_F(PlatformKyEngineWindowTest, TheFirstFrameIsDrawnAsTheWindowIsShown)
{
    g_firstFrame = FirstFrameRecord();
    // Set before the creation, which makes the calls, and removed right after it, as the callback
    // is static and would run for later engines too.
    KyEngine::SetFirstFrameCallback(&RecordFirstFrame);
    PlatformKyEngine* engine = CreateWithWindow();
    KyEngine::SetFirstFrameCallback(nullptr);
    ASSERT_TRUE(engine && engine->GetWindow());
    EXPECT_TRUE(engine->GetWindow()->IsShown());
    // Two draws, one of them with the window shown, and the last one shown: together these allow
    // only the order hidden, then visible.
    EXPECT_EQ(g_firstFrame.m_calls, 2);
    EXPECT_EQ(g_firstFrame.m_callsWhileShown, 1);
    EXPECT_TRUE(g_firstFrame.m_lastWhileShown) << "the window was shown after its first frame was drawn";
    EXPECT_EQ(g_firstFrame.m_renderer, engine->GetRenderer());
}

TEST_F(PlatformKyEngineWindowTest, AWindowAsLargeAsTheDesktopStartsMaximised)
{
    // Meant to be larger than the desktop in both directions. The window starts maximised instead,
    // and the back buffer is no wider than the desktop.
    m_params.m_windowWidth = 5000;
    m_params.m_windowHeight = 4000;
    PlatformKyEngine* engine = CreateWithWindow();
    ASSERT_TRUE(engine && engine->GetWindow());
    EXPECT_NE(engine->GetWindowState() & kWindowMaximised, 0u);
    uint32_t desktopWidth = 0, desktopHeight = 0;
    engine->GetDesktopSize(desktopWidth, desktopHeight);
    EXPECT_LE(engine->GetBackBufferWidth(), desktopWidth);
}

TEST_F(PlatformKyEngineWindowTest, ClipboardRoundTripsUtf8ThroughTheEngine)
{
    PlatformKyEngine* engine = CreateWithWindow();
    ASSERT_TRUE(engine && engine->GetWindow());
    // 200 letters followed by one character of three bytes. A copy cut short or split inside that
    // character would not compare equal.
    const std::string longText = std::string(200, 'k') + "\xE2\x82\xAC";
    for (const std::string& text : {std::string("caf\xC3\xA9 \xF0\x9F\x98\x80"), longText})
    {
        ASSERT_TRUE(engine->CopyTextToClipboard(text.c_str()));
        EXPECT_STREQ(engine->GetClipboardText().CStr(), text.c_str());
    }
    // Empty text is refused even with a window, so false does not always mean that the window is
    // missing.
    EXPECT_FALSE(engine->CopyTextToClipboard(""));
}

TEST_F(PlatformKyEngineWindowTest, CursorConfinementWaitsForTheCursorToEnter)
{
    PlatformKyEngine* engine = CreateWithWindow();
    ASSERT_TRUE(engine && engine->GetWindow());
    // The confinement needs an active window, so activation is settled first and the cursor's
    // position is the one thing left to wait for.
    engine->HandleWindowEvent(SimpleEvent(PlatformWindowEvent::kActivated));
    engine->MessagePump();
    PlatformWindowEvent leave = SimpleEvent(PlatformWindowEvent::kCursorInClient);
    leave.m_inside = false;
    engine->HandleWindowEvent(leave);
    engine->SetCursorClipMode(1);
    engine->PumpWindowMessages();
    EXPECT_FALSE(engine->GetWindow()->IsCursorConfined());
    PlatformWindowEvent enter = leave;
    enter.m_inside = true;
    engine->HandleWindowEvent(enter);
    // The mode was requested once, before the cursor entered. The request has stayed pending, and
    // this pass carries it out.
    engine->PumpWindowMessages();
    EXPECT_TRUE(engine->GetWindow()->IsCursorConfined());
    engine->HandleWindowEvent(SimpleEvent(PlatformWindowEvent::kDeactivated));
    engine->MessagePump();
    // Losing activation frees the cursor on the next pass, although the mode is still 1.
    engine->PumpWindowMessages();
    EXPECT_FALSE(engine->GetWindow()->IsCursorConfined());
}
