/*
 * Checks the keyboard and mouse devices, first on their own and then behind a headless engine. In
 * the engine tests, window events go in through Feed and Pump delivers them to the devices. The
 * mouse then needs a Poll to publish its frame data, while keyboard state can be read right after
 * the Pump. Engine ticks and ClearFrameState mark the end of a frame, which decides when a tapped
 * key comes up and when mouse motion restarts from zero. The cursor test swaps in a fake clip
 * through static hooks that it has to reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/input/PlatformMouseInputDevice.h"
#include "engine/render/KyRenderer.h"
#include "platform/window/PlatformKeyCodes.h"

using namespace PlatformKeyCodes;

TEST(KyInputDeviceUtilsTest, ControllerNamesAndMasks)
{
    EXPECT_STREQ(KyInputDeviceUtils::GetControllerTypeName(-1), "Invalid");
    EXPECT_STREQ(KyInputDeviceUtils::GetControllerTypeName(13), "Invalid");
    EXPECT_STREQ(KyInputDeviceUtils::GetControllerTypeName(2), "Xbox Series X|S");
    EXPECT_STREQ(KyInputDeviceUtils::GetControllerTypeName(12), "Nx Joy Right");
    // A negative type is refused even with every mask bit set; it could not be used as a shift
    // count. Otherwise type n is bit n, so 0x10 holds type 4.
    EXPECT_FALSE(KyInputDeviceUtils::IsControllerTypeInMask(0xFFFFFFFFu, -1));
    EXPECT_TRUE(KyInputDeviceUtils::IsControllerTypeInMask(0x10, 4));
    EXPECT_FALSE(KyInputDeviceUtils::IsControllerTypeInMask(0x10, 3));
    EXPECT_TRUE(KyInputDeviceUtils::IsNxControllerType(8));
    EXPECT_FALSE(KyInputDeviceUtils::IsNxControllerType(7));
}

TEST(KyInputDeviceTest, DestructionTellsEveryListenerWithItsOwnData)
{
    std::vector<std::pair<int, KyInputDevice*>> calls;
    auto* keyboard = new PlatformKeyboardInputDevice();
    EXPECT_STREQ(keyboard->GetName().CStr(), "Invalid");
    int a = 1, b = 2;
    struct Ctx
    {
        std::vector<std::pair<int, KyInputDevice*>>* calls;
        int* value;
    } ca{&calls, &a}, cb{&calls, &b};
    // The lambda captures nothing, so its state arrives through the user pointer given to Add.
    auto record = [](void* user, KyInputDevice* device) {
        auto* ctx = static_cast<Ctx*>(user);
        ctx->calls->push_back({*ctx->value, device});
    };
    keyboard->GetDestructionListeners().Add(record, &ca);
    keyboard->GetDestructionListeners().Add(record, &cb);
    // Converted to the base type while the object is alive; after the delete it serves purely as
    // an address to compare.
    KyInputDevice* pointer = keyboard;
    delete keyboard;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].second, pointer);
    // With two calls, a sum of 3 means that each context was used once, without fixing the order
    // of the listeners.
    EXPECT_EQ(calls[0].first + calls[1].first, 3);
}

TEST(PlatformKeyboardInputDeviceTest, KeysRecordTheirOwnCodes)
{
    struct Case
    {
        uint32_t make, flags, vk, expected;
    };
    // Keypad keys come without the extended prefix, the dedicated keys with it.
    const Case cases[] = {
        {0x48, 0, 38, 104},        {0x48, kRawKeyE0, 38, 38},   {0x1C, 0, 13, 13},   {0x1C, kRawKeyE0, 13, 108},
        {0x1D, 0, 17, 162},        {0x1D, kRawKeyE0, 17, 163},  {0x38, 0, 18, 164},  {0x38, kRawKeyE0, 18, 165},
        {0x2A, 0, 16, 160},        {0x36, 0, 16, 161},          {0x4C, 0, 12, 101},  {0x52, 0, 45, 96},
        {0x53, 0, 46, 110},        {0x53, kRawKeyE0, 46, 46},   {0x1E, 0, 'A', 'A'}, {0x49, 0, 33, 105},
    };
    for (const Case& c : cases)
    {
        PlatformKeyboardInputDevice keyboard;
        keyboard.OnRawKey(c.make, c.flags, c.vk);
        const KyKeyboardInputDeviceData& data = keyboard.GetKeyboardData();
        EXPECT_TRUE(data.IsKeyDown(uint8_t(c.expected))) << c.vk << " flags " << c.flags;
        for (uint32_t other : {16u, 17u, 18u})
            EXPECT_FALSE(data.IsKeyDown(uint8_t(other))) << c.vk;
        // Where the code was translated, the original one must stay up, or one key would read as
        // two.
        if (c.expected != c.vk)
        {
            EXPECT_FALSE(data.IsKeyDown(uint8_t(c.vk))) << c.vk;
        }
        // The release has to be translated in the same way as the press, or the key would stay
        // down.
        keyboard.OnRawKey(c.make, c.flags | kRawKeyBreak, c.vk);
        EXPECT_FALSE(data.IsKeyDown(uint8_t(c.expected)));
    }
}

TEST(PlatformKeyboardInputDeviceTest, SystemKeysAreIgnored)
{
    PlatformKeyboardInputDevice keyboard;
    for (uint32_t vk : {91u, 92u, 255u})
        keyboard.OnRawKey(0x5B, kRawKeyE0, vk);
    // Looks at the whole table, so a key stored under some other code would be found too.
    for (int key = 0; key < 256; ++key)
        EXPECT_FALSE(keyboard.GetKeyboardData().IsKeyDown(uint8_t(key))) << key;
}

TEST(PlatformKeyboardInputDeviceTest, FiltersConsumePressesButNotReleases)
{
    PlatformKeyboardInputDevice keyboard;
    std::vector<uint32_t> seen;
    bool consume = true;
    struct Ctx
    {
        std::vector<uint32_t>* seen;
        bool* consume;
    } ctx{&seen, &consume};
    // The filter reads the consume flag through its context, so the test can change the answer
    // without adding another filter.
    keyboard.GetKeyDownFilters().Add(
        [](void* user, uint32_t key, bool* consumed) {
            auto* c = static_cast<Ctx*>(user);
            c->seen->push_back(key);
            *consumed = *c->consume;
        },
        &ctx);
    keyboard.OnRawKey(0x1D, 0, 17);
    EXPECT_FALSE(keyboard.GetKeyboardData().IsKeyDown(162));
    // Filters get the translated code: 162 for left Control, not the generic 17.
    EXPECT_EQ(seen, std::vector<uint32_t>{162});
    consume = false;
    keyboard.OnRawKey(0x1D, 0, 17);  // the repeat asks again
    EXPECT_TRUE(keyboard.GetKeyboardData().IsKeyDown(162));
    keyboard.OnRawKey(0x1D, kRawKeyBreak, 17);
    EXPECT_FALSE(keyboard.GetKeyboardData().IsKeyDown(162));
    // Two calls for two presses: the release went past the filter, so a filter cannot leave a key
    // stuck down.
    EXPECT_EQ(seen.size(), 2u);
}

namespace
{
class PlatformInputEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before Create, and TearDown clears it after Destroy, so that later tests
        // start from the normal setting.
        PlatformKyEngine::SetHeadless(true);
        m_params.m_gameViewWidth = 1280;
        m_params.m_gameViewHeight = 720;
        m_params.m_pixelsPerWorldUnit = 96.0f;
        m_params.m_flags = kEngineParamWindowMode | kEngineParamVerticalSync;
        m_engine = PlatformKyEngine::Create(m_params);
        // A fatal failure in SetUp keeps the test body from running with a null engine.
        ASSERT_NE(m_engine, nullptr);
    }
    void TearDown() override
    {
        PlatformKyEngine::Destroy();
        PlatformKyEngine::SetHeadless(false);
    }
    void Feed(const PlatformWindowEvent& event) { m_engine->HandleWindowEvent(event); }
    void Simple(PlatformWindowEvent::Type type)
    {
        PlatformWindowEvent event;
        event.m_type = type;
        Feed(event);
    }
    void Key(uint16_t make, uint16_t flags, uint32_t vk)
    {
        PlatformWindowEvent event;
        event.m_type = PlatformWindowEvent::kRawKey;
        event.m_makeCode = make;
        event.m_keyFlags = flags;
        event.m_virtualKey = vk;
        Feed(event);
    }
    void Mouse(uint32_t message, uint32_t state, float x, float y)
    {
        PlatformWindowEvent event;
        event.m_type = PlatformWindowEvent::kMouse;
        event.m_message = message;
        event.m_state = state;
        event.m_x = x;
        event.m_y = y;
        Feed(event);
    }
    // Relative motion is an event separate from the cursor messages: it feeds the mouse delta and
    // does not move the position.
    void Motion(float dx, float dy)
    {
        PlatformWindowEvent event;
        event.m_type = PlatformWindowEvent::kRawMouseMotion;
        event.m_dx = dx;
        event.m_dy = dy;
        Feed(event);
    }
    void Inside(bool inside)
    {
        PlatformWindowEvent event;
        event.m_type = PlatformWindowEvent::kCursorInClient;
        event.m_inside = inside;
        Feed(event);
    }
    void Pump() { m_engine->MessagePump(); }

    KyEngineParams m_params;
    PlatformKyEngine* m_engine = nullptr;
};

// Records what the mouse asks of its software cursor clip.
struct FakeCursorClip : KyCursorClip
{
    // Points at a vector owned by the running test; while it is null, labels are dropped.
    static inline std::vector<std::string>* s_labels = nullptr;
    static inline FakeCursorClip* s_last = nullptr;
    FakeCursorClip() { s_last = this; }
    // Clearing the pointer lets a test see that the device has deleted its clip.
    ~FakeCursorClip() override { s_last = nullptr; }
    void SetShown(bool shown) override { m_shown = shown; }
    bool IsShown() const override { return m_shown; }
    void GotoAndStopLabel(const char* label, bool stop) override
    {
        EXPECT_FALSE(stop);
        if (s_labels)
            s_labels->push_back(label);
    }
    void SetTransform(float x, float y, float sx, float sy) override
    {
        m_x = x;
        m_y = y;
        m_sx = sx;
        m_sy = sy;
    }
    void Render(KyRenderer*, KyRenderContext*) override { ++m_renders; }
    bool m_shown = false;
    float m_x = 0, m_y = 0, m_sx = 0, m_sy = 0;
    int m_renders = 0;
};
// The new clip belongs to the mouse device, which is expected to delete it when the software
// cursor is removed.
KyCursorClip* MakeFakeClip(const char* name) { return std::string(name) == "missing" ? nullptr : new FakeCursorClip(); }
}  // namespace

// A quick tap on a slow frame: a key that went down and up among one frame's
// window events is down for the tick that follows them and up once a tick has
// ended; two taps in one frame are two ticks' presses; a key held over a tick
// is up at the next frame after its release.
TEST_F(PlatformInputEngineTest, AKeyTappedWithinOneFrameIsSeenByTheNextTick)
{
    PlatformInputDeviceManager* input = PlatformInputDeviceManager::GetInstance();
    ASSERT_NE(input, nullptr);
    // A reference to the live state, so it follows every Pump without being fetched again.
    const KyKeyboardInputDeviceData& keys = input->GetKeyboard()->GetKeyboardData();
    Simple(PlatformWindowEvent::kActivated);
    Key(0x1C, 0, 13);
    Key(0x1C, kRawKeyBreak, 13);
    Pump();
    EXPECT_TRUE(keys.IsKeyDown(13)) << "the tap is down for the tick";
    // Delivery alone does not let the release through; a tick has to run first.
    Pump();
    EXPECT_TRUE(keys.IsKeyDown(13)) << "a frame without a tick keeps it";
    m_engine->Tick(1.0f / 60.0f);
    Pump();
    EXPECT_FALSE(keys.IsKeyDown(13)) << "up once a tick has seen it";

    // Queues down, up, down, up. The first press serves one tick and the second press waits for
    // the next, so the key reads as down after both of the following pumps.
    for (int tap = 0; tap < 2; ++tap)
    {
        Key(0x1C, 0, 13);
        Key(0x1C, kRawKeyBreak, 13);
    }
    Pump();
    EXPECT_TRUE(keys.IsKeyDown(13));
    m_engine->Tick(1.0f / 60.0f);
    Pump();
    EXPECT_TRUE(keys.IsKeyDown(13)) << "the second tap, for the next tick";
    m_engine->Tick(1.0f / 60.0f);
    Pump();
    EXPECT_FALSE(keys.IsKeyDown(13));

    Key(0x1E, 0, 'A');
    Pump();
    // This tick has seen the press, so the release below takes effect at the next Pump with no
    // delay.
    m_engine->Tick(1.0f / 60.0f);
    Key(0x1E, kRawKeyBreak, 'A');
    Pump();
    EXPECT_FALSE(keys.IsKeyDown('A')) << "held over a tick: up at its release";
}

TEST_F(PlatformInputEngineTest, KeysReleaseOnDeactivationFocusAndOverlay)
{
    // A second keyboard beside the manager's own; it receives the engine's key events as well.
    PlatformKeyboardInputDevice keyboard;
    Simple(PlatformWindowEvent::kActivated);
    const PlatformWindowEvent::Type releasers[] = {PlatformWindowEvent::kDeactivated, PlatformWindowEvent::kFocusGained};
    for (PlatformWindowEvent::Type releaser : releasers)
    {
        Key(0x1E, 0, 'A');
        Pump();
        ASSERT_TRUE(keyboard.GetKeyboardData().IsKeyDown('A'));
        // No tick runs in this test, so these releases do not wait for one as the release of a
        // tapped key does.
        Simple(releaser);
        Pump();
        EXPECT_FALSE(keyboard.GetKeyboardData().IsKeyDown('A')) << releaser;
        // Reactivation must not bring the key back. It also makes the window active again for the
        // next round.
        Simple(PlatformWindowEvent::kActivated);
        Pump();
        EXPECT_FALSE(keyboard.GetKeyboardData().IsKeyDown('A')) << "stays up until pressed again";
    }
    Key(0x1E, 0, 'A');
    Pump();
    // The overlay closing leaves the keys alone; its opening releases them.
    m_engine->PostOverlayActivated(false);
    Pump();
    EXPECT_TRUE(keyboard.GetKeyboardData().IsKeyDown('A'));
    m_engine->PostOverlayActivated(true);
    Pump();
    EXPECT_FALSE(keyboard.GetKeyboardData().IsKeyDown('A'));
}

TEST_F(PlatformInputEngineTest, MousePositionClampsAndFollowsTheLetterbox)
{
    // 640 x 480 client, game view drawn into (0, 60) - (640, 420), 1280 x 720 view.
    PlatformMouseInputDevice mouse;
    Simple(PlatformWindowEvent::kActivated);
    Pump();
    struct Case
    {
        float x, y, clampedX, clampedY, viewX, viewY;
    };
    // The view is drawn at half size, so view x = 2 * x and view y = 2 * (y - 60). Thus (320, 240)
    // gives (640, 360), and the clamped (640, 480) gives (1280, 840). Just the window position is
    // clamped, so view y may lie outside 0 to 720.
    const Case cases[] = {
        {320, 240, 320, 240, 640, 360},
        {700, 500, 640, 480, 1280, 840},   // beyond the client area: clamped first
        {-5, 30, 0, 30, 0, -60},           // over the top bar: negative view y
        {320, 60, 320, 60, 640, 0},
    };
    for (const Case& c : cases)
    {
        mouse.SetPosition(c.x, c.y);
        EXPECT_FLOAT_EQ(mouse.GetMouseData().GetPosition()->m_x, c.clampedX);
        EXPECT_FLOAT_EQ(mouse.GetMouseData().GetPosition()->m_y, c.clampedY);
        EXPECT_NEAR(mouse.GetMouseData().GetViewPosition()->m_x, c.viewX, 0.01f) << c.x;
        EXPECT_NEAR(mouse.GetMouseData().GetViewPosition()->m_y, c.viewY, 0.01f) << c.y;
    }
    // A pillar-boxed view: a point over the left bar has a negative view x.
    m_engine->GetRenderer()->SetLetterboxAspect(1.0f);
    // A square view in a 640 x 480 client is 480 wide with bars of 80, so x = 40 lies over the
    // left bar.
    mouse.SetPosition(40.0f, 240.0f);
    EXPECT_LT(mouse.GetMouseData().GetViewPosition()->m_x, 0.0f);
    // The view position goes back the other way, clamped in the view.
    m_engine->GetRenderer()->SetLetterboxAspect(16.0f / 9.0f);
    // The inverse of the mapping above: 1280 / 2 = 640 and 360 / 2 + 60 = 240.
    mouse.SetViewPosition(1280.0f, 360.0f);
    EXPECT_NEAR(mouse.GetMouseData().GetPosition()->m_x, 640.0f, 0.01f);
    EXPECT_NEAR(mouse.GetMouseData().GetPosition()->m_y, 240.0f, 0.01f);
}

TEST_F(PlatformInputEngineTest, InactiveWindowPositionsAreIgnoredAndPollsClear)
{
    PlatformMouseInputDevice mouse;
    Simple(PlatformWindowEvent::kActivated);
    Pump();
    Mouse(kWmLButtonDown, kMkLButton, 100, 100);  // the activating click is swallowed
    Mouse(kWmLButtonUp, 0, 100, 100);
    // The first click that counts; its position is the one expected below.
    Mouse(kWmLButtonDown, kMkLButton, 110, 120);
    Motion(3, 4);
    Pump();
    mouse.Poll(false);
    EXPECT_TRUE(mouse.GetMouseData().IsButtonDown(0));
    EXPECT_FLOAT_EQ(mouse.GetMouseData().GetPosition()->m_x, 110.0f);
    EXPECT_FLOAT_EQ(mouse.GetMouseData().GetDelta()->m_x, 3.0f);

    Simple(PlatformWindowEvent::kDeactivated);
    // Neither the position nor the held button in this message may reach the data while the window
    // is inactive.
    Mouse(kWmMouseMove, kMkLButton, 300, 300);
    Motion(5, 0);
    Pump();
    mouse.Poll(true);  // the manager polls with clear while inactive
    EXPECT_FALSE(mouse.GetMouseData().IsAnyButtonDown());
    EXPECT_FLOAT_EQ(mouse.GetMouseData().GetDelta()->m_x, 0.0f);
    EXPECT_FLOAT_EQ(mouse.GetMouseData().GetPosition()->m_x, 110.0f);
    // Raw motion still accumulated; the position did not move.
    Simple(PlatformWindowEvent::kActivated);
    Pump();
    mouse.Poll(false);
    // 3 from before the deactivation plus 5 from during it. Polling publishes the accumulated
    // motion without using it up, and polling with clear zeroes the published delta but keeps the
    // sum.
    EXPECT_FLOAT_EQ(mouse.GetMouseData().GetDelta()->m_x, 8.0f);
    EXPECT_FLOAT_EQ(mouse.GetMouseData().GetPosition()->m_x, 110.0f);

    // After a tick the data keeps the frame's values; the next frame starts at zero.
    mouse.ClearFrameState();
    EXPECT_FLOAT_EQ(mouse.GetMouseData().GetDelta()->m_x, 8.0f);
    mouse.Poll(false);
    EXPECT_FLOAT_EQ(mouse.GetMouseData().GetDelta()->m_x, 0.0f);
}

TEST_F(PlatformInputEngineTest, CursorAutoHidesAndTheClipShowsItsLabels)
{
    std::vector<std::string> labels;
    FakeCursorClip::s_labels = &labels;
    KyMouseInputDevice::SetCursorClipFactory(&MakeFakeClip);
    {
        // The scope destroys the mouse before the instance check at the end and before the static
        // hooks are reset.
        PlatformMouseInputDevice mouse;
        EXPECT_EQ(KyMouseInputDevice::PeekInstance(), &mouse);
        Simple(PlatformWindowEvent::kActivated);
        Inside(false);
        Pump();
        Inside(true);
        Pump();
        // Creates the clip through the factory, which is how s_last gets its value.
        mouse.SetSoftwareCursor("ui.win_cursor");
        FakeCursorClip* clip = FakeCursorClip::s_last;
        ASSERT_NE(clip, nullptr);
        EXPECT_FALSE(clip->IsShown()) << "idle from the start";

        Motion(1, 0);
        Pump();
        mouse.Poll(false);
        // Showing the clip takes the whole sequence: Pump delivers the motion, Poll publishes it,
        // and the idle timer reacts to it.
        mouse.UpdateIdleTimer(1.0f / 60.0f);
        EXPECT_TRUE(clip->IsShown());
        EXPECT_FALSE(m_engine->IsCursorVisibleRequested()) << "the software cursor replaces the native one";
        // Without this the old motion would be published again and would count as fresh activity.
        mouse.ClearFrameState();
        mouse.Poll(false);
        // 2.4 s is still under the limit of 2.5 s; the 0.2 s that follow bring it to 2.6 s.
        mouse.UpdateIdleTimer(2.4f);
        EXPECT_TRUE(clip->IsShown());
        mouse.UpdateIdleTimer(0.2f);
        EXPECT_FALSE(clip->IsShown()) << "hidden 2.5 s after the last motion";

        // Deactivation brings back the native cursor and hides the clip.
        Motion(0, 1);
        Pump();
        mouse.Poll(false);
        mouse.UpdateIdleTimer(0.01f);
        ASSERT_TRUE(clip->IsShown());
        Simple(PlatformWindowEvent::kDeactivated);
        Pump();
        EXPECT_FALSE(clip->IsShown());
        EXPECT_TRUE(m_engine->IsCursorVisibleRequested());
        // The clip returns without new motion, because just 0.01 s of idle time has passed.
        Simple(PlatformWindowEvent::kActivated);
        Pump();
        EXPECT_TRUE(clip->IsShown());

        // Labels follow hover and button 0.
        Mouse(kWmLButtonDown, kMkLButton, 50, 50);  // the activating click is not the game's
        Mouse(kWmLButtonUp, 0, 50, 50);
        Pump();
        // Drops the labels gathered so far, so the list below starts with the next Poll.
        labels.clear();
        mouse.Poll(false);
        Mouse(kWmLButtonDown, kMkLButton, 50, 50);
        Pump();
        mouse.Poll(false);
        mouse.SetCursorHover(true);
        mouse.Poll(false);
        Mouse(kWmLButtonUp, 0, 50, 50);
        Pump();
        mouse.Poll(false);
        // One label for each of the four polls: at rest, button down, hover added while still
        // down, button up with the hover kept.
        EXPECT_EQ(labels, (std::vector<std::string>{"idle", "idleclick", "hoverclick", "hover"}));

        // Drawn over the game at the window position scaled to the view.
        mouse.RenderCursor(m_engine->GetRenderer(), m_engine->GetRenderer()->GetRenderContext());
        EXPECT_EQ(clip->m_renders, 1);
        // The last click was at x = 50, and 50 * 1280 / 640 = 100. The vertical scale of 0.75
        // equals the client's 4:3 aspect divided by the view's 16:9.
        EXPECT_FLOAT_EQ(clip->m_x, 100.0f);
        EXPECT_FLOAT_EQ(clip->m_sx, 1.0f);
        EXPECT_FLOAT_EQ(clip->m_sy, 0.75f);

        // A null name deletes the clip and asks for the native cursor again.
        mouse.SetSoftwareCursor(nullptr);
        EXPECT_EQ(FakeCursorClip::s_last, nullptr);
        EXPECT_TRUE(m_engine->IsCursorVisibleRequested());
        // The mouse keeps the mode and also passes it on to the engine, so both have to report 2.
        mouse.SetCursorClipMode(2);
        EXPECT_EQ(m_engine->GetCursorClipMode(), 2u);
        EXPECT_EQ(mouse.GetCursorMode(), 2);
    }
    EXPECT_EQ(KyMouseInputDevice::PeekInstance(), nullptr);
    KyMouseInputDevice::SetCursorClipFactory(nullptr);
    // The vector is local to this test, so the static pointer would dangle once it returns.
    FakeCursorClip::s_labels = nullptr;
}
