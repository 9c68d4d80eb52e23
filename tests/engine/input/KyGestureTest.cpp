/*
 * Feeds mouse messages to the gesture recognizers and checks the input events that come out at the
 * other end. In the fixture tests a message passes through KyGestureUtil to the manager singleton,
 * Tick supplies the time, and finished gestures travel through the dispatcher singleton to Record,
 * which stores them in a global list. The manager has to exist before the recognizers are
 * registered. The remaining tests check how messages are decoded and in what order a dispatcher
 * calls its receivers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/input/KyGestureMgr.h"
#include "engine/input/KyGestureUtil.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/PlatformGestureData.h"
#include "engine/input/PlatformGestureRecognizers.h"
#include "engine/resource/KyResourceTestSupport.h"

namespace
{
class GestureEngine : public KyTestEngine
{
public:
    GestureEngine() { s_instance = this; }
};

constexpr uint32_t kMove = 512, kLeftDown = 513, kLeftUp = 514, kRightDown = 516, kRightUp = 517;

// Global because a receiver gets no user pointer; SetUp empties it, or events would leak into the
// next test.
std::vector<KyInputEvent> s_events;
bool Record(KyEntity*, const KyInputEvent& event)
{
    s_events.push_back(event);
    // False leaves the event unhandled, so the dispatch can go on to later receivers.
    return false;
}

class KyGestureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_events.clear();
        // Called for its side effect: RegisterRecognizers logs an error when there is no manager.
        KyGestureMgr::GetInstance();
        KyGestureUtil::RegisterRecognizers();
        KyInputDispatcher* dispatcher = KyInputDispatcher::GetInstance();
        // The tests read type 1 as clicks and taps, 2 as double taps, 3 as long presses and 8 as
        // pointer moves.
        for (uint8_t type : {1, 2, 3, 8})
            dispatcher->RegisterReceiver(type, 0, &Record, 0);
    }
    void TearDown() override
    {
        // CallbacksNeedDispatcherAndEngine has already destroyed both singletons, so
        // DestroyInstance must accept a second call.
        KyGestureMgr::DestroyInstance();
        KyInputDispatcher::DestroyInstance();
    }

    void Send(uint32_t message, float x = 10.0f, float y = 20.0f) { KyGestureUtil::ProcessMouseMessage(message, 0, x, y); }
    void Tick(float dt) { KyGestureMgr::GetInstance()->Update(dt); }

    // Tap events (type 1) of one kind, and events of another type.
    int Taps(int kind) const
    {
        // Kind 0 is the left click, 1 the single tap and 2 the right click.
        int n = 0;
        for (const KyInputEvent& event : s_events)
            n += event.m_type == 1 && event.m_tapKind == kind ? 1 : 0;
        return n;
    }
    int Count(int type) const
    {
        int n = 0;
        for (const KyInputEvent& event : s_events)
            n += event.m_type == type ? 1 : 0;
        return n;
    }

    GestureEngine m_engine;
    KyResourceLogCapture m_log;
};
}  // namespace

TEST_F(KyGestureTest, LoneClickGivesClickAtReleaseAndTapAfterWindow)
{
    Send(kLeftDown);
    Tick(0.05f);
    EXPECT_EQ(Taps(0), 0);
    Send(kLeftUp);
    EXPECT_EQ(Taps(0), 1);
    // At 0.15 s the tap is still withheld, because a second click could yet turn it into a double
    // tap.
    Tick(0.1f);
    EXPECT_EQ(Taps(1), 0);
    Tick(0.06f);  // 0.21 s after the press
    EXPECT_EQ(Taps(1), 1);
    EXPECT_EQ(Count(2), 0);
    for (const KyInputEvent& event : s_events)
    {
        if (event.m_type == 1)
        {
            EXPECT_FLOAT_EQ(event.m_x, 10.0f);
            EXPECT_FLOAT_EQ(event.m_y, 20.0f);
            EXPECT_EQ(event.m_flags & KyInputEvent::kFlagPositionValid, KyInputEvent::kFlagPositionValid);
            EXPECT_EQ(event.m_phase, 4);
        }
    }
}

TEST_F(KyGestureTest, DoubleClickGivesTwoClicksAndADoubleTapButNoSingleTap)
{
    Send(kLeftDown);
    Send(kLeftUp);
    Tick(0.05f);
    Send(kLeftDown, 11.0f, 21.0f);
    Send(kLeftUp, 11.0f, 21.0f);
    EXPECT_EQ(Taps(0), 2);
    // Now 0.2 s after the first press; the wait is measured from the second one.
    Tick(0.15f);
    EXPECT_EQ(Count(2), 0);  // 0.15 s after the second press
    Tick(0.06f);
    EXPECT_EQ(Count(2), 1);
    Tick(0.5f);
    EXPECT_EQ(Taps(1), 0);
    EXPECT_EQ(Count(2), 1);
}

TEST_F(KyGestureTest, LongHeldPressGivesClickOnlyAndLongPressPhases)
{
    Send(kLeftDown);
    Tick(0.1f);
    // Held time adds up over the ticks, 0.1 + 0.15 = 0.25 s, which is too long for a single tap.
    Tick(0.15f);
    Send(kLeftUp);
    Tick(0.3f);
    EXPECT_EQ(Taps(0), 1);
    EXPECT_EQ(Taps(1), 0);

    std::vector<KyInputEvent> presses;
    for (const KyInputEvent& event : s_events)
        if (event.m_type == 3)
            presses.push_back(event);
    ASSERT_EQ(presses.size(), 4u);
    EXPECT_EQ(presses[0].m_phase, 0);
    EXPECT_EQ(presses[1].m_phase, 1);
    EXPECT_FLOAT_EQ(presses[1].m_heldTime, 0.1f);
    EXPECT_EQ(presses[2].m_phase, 1);
    EXPECT_FLOAT_EQ(presses[2].m_heldTime, 0.25f);
    EXPECT_EQ(presses[3].m_phase, 2);
    EXPECT_NE(presses[3].m_recognizer, nullptr);
}

TEST_F(KyGestureTest, MovementToleranceResetsTapsButNotTheClick)
{
    // Between the clicks of a double click: more than 4 pixels from the first press.
    Send(kLeftDown, 0.0f, 0.0f);
    Send(kLeftUp, 0.0f, 0.0f);
    // This sample cancels the pending tap, yet both clicks count, since each is pressed and
    // released on one spot.
    Send(kMove, 6.0f, 0.0f);
    Send(kLeftDown, 6.0f, 0.0f);
    Send(kLeftUp, 6.0f, 0.0f);
    Tick(0.3f);
    EXPECT_EQ(Count(2), 0);
    EXPECT_EQ(Taps(1), 0);
    EXPECT_EQ(Taps(0), 2);

    // A second press far from the first without a move sample in between.
    s_events.clear();
    Send(kLeftDown, 0.0f, 0.0f);
    Send(kLeftUp, 0.0f, 0.0f);
    // The distance has to be checked on the press itself, as no move reports it.
    Send(kLeftDown, 0.0f, 5.0f);
    Send(kLeftUp, 0.0f, 5.0f);
    Tick(0.3f);
    EXPECT_EQ(Count(2), 0);

    // The click tolerates 100 pixels between press and release; the tap does not.
    s_events.clear();
    Send(kLeftDown, 0.0f, 0.0f);
    Send(kMove, 90.0f, 0.0f);
    Send(kLeftUp, 90.0f, 0.0f);
    Tick(0.3f);
    EXPECT_EQ(Taps(0), 1);
    EXPECT_EQ(Taps(1), 0);

    s_events.clear();
    Send(kLeftDown, 0.0f, 0.0f);
    Send(kMove, 101.0f, 0.0f);
    Send(kLeftUp, 101.0f, 0.0f);
    EXPECT_EQ(Taps(0), 0);
}

TEST_F(KyGestureTest, RightClickAndPointerMoves)
{
    Send(kRightDown, 3.0f, 4.0f);
    Send(kRightUp, 3.0f, 4.0f);
    EXPECT_EQ(Taps(2), 1);

    s_events.clear();
    Send(kMove, 3.0f, 4.0f);  // exactly 5 pixels from (0, 0)
    EXPECT_EQ(Count(8), 0);
    // The point (3, 4) is also exactly 5 pixels from here, so a report shows that the unreported
    // move left the reference at (0, 0).
    Send(kMove, 6.0f, 0.0f);
    ASSERT_EQ(Count(8), 1);
    EXPECT_FLOAT_EQ(s_events.back().m_x, 6.0f);
    Send(kMove, 11.0f, 0.0f);  // 5 from the last reported position
    EXPECT_EQ(Count(8), 1);
    Send(kMove, 12.0f, 0.0f);
    EXPECT_EQ(Count(8), 2);
}

TEST_F(KyGestureTest, DeactivationResetsAndBlocksSamples)
{
    KyGestureMgr* manager = KyGestureMgr::GetInstance();
    Send(kLeftDown);
    // Forgets the open press; the release that follows is ignored, so no click results.
    manager->OnActivate(false);
    Send(kLeftUp);
    Tick(0.3f);
    EXPECT_EQ(Taps(0), 0);
    EXPECT_EQ(Taps(1), 0);
    manager->OnActivate(true);
    Send(kLeftDown);
    Send(kLeftUp);
    EXPECT_EQ(Taps(0), 1);
}

TEST_F(KyGestureTest, CallbacksNeedDispatcherAndEngine)
{
    KyInputDispatcher::DestroyInstance();
    Send(kLeftDown);
    Send(kLeftUp);
    EXPECT_TRUE(s_events.empty());
    KyGestureMgr::DestroyInstance();
    KyGestureUtil::RegisterRecognizers();
    EXPECT_TRUE(m_log.Has(kLogError, "InputManager does not exist"));
    Send(kLeftDown);  // without a manager nothing happens
}

TEST(KyGestureDataTest, MouseMessagesMapToPhaseAndButton)
{
    struct Case
    {
        uint32_t message, keyState;
        uint8_t phase, button;
    };
    // For messages 523 to 525 the high word picks the button: 0x20020 gives 5 and 0x10020 gives 4,
    // though their low words are equal. Double-click messages such as 515 count as presses.
    const Case cases[] = {
        {512, 0, 3, 0}, {513, 0, 1, 1}, {515, 0, 1, 1}, {514, 0, 2, 1}, {516, 0, 1, 2}, {518, 0, 1, 2},
        {517, 0, 2, 2}, {519, 0, 1, 3}, {521, 0, 1, 3}, {520, 0, 2, 3}, {522, 0, 4, 0}, {523, 0x10000, 1, 4},
        {525, 0x20000, 1, 5}, {524, 0x20020, 2, 5}, {524, 0x10020, 2, 4}, {0x300, 0, 0, 0},
    };
    KyResourceLogCapture log;
    for (const Case& c : cases)
    {
        PlatformGestureData data;
        data.SetAction(c.message, c.keyState, 1.0f, 2.0f);
        EXPECT_EQ(data.m_phase, c.phase) << c.message;
        EXPECT_EQ(data.m_button, c.button) << c.message;
        EXPECT_EQ(data.m_keyState, uint16_t(c.keyState & 0xFFFF)) << c.message;
    }
    EXPECT_TRUE(log.Has(kLogError, "unsupported action 0x300"));
}

namespace
{
// A negative entry marks a receiver that was called with the wrong entity pointer.
std::vector<int> s_order;
// A made-up address that is compared and not dereferenced here.
KyEntity* const kLiveEntity = reinterpret_cast<KyEntity*>(uintptr_t(0x1000));
// Entity 7 is alive; every other id is gone.
KyEntity* Resolve(int32_t id) { return id == 7 ? kLiveEntity : nullptr; }
bool First(KyEntity* entity, const KyInputEvent&)
{
    s_order.push_back(entity == nullptr ? 1 : -1);
    return false;
}
bool Second(KyEntity* entity, const KyInputEvent&)
{
    s_order.push_back(entity == kLiveEntity ? 2 : -2);
    return true;
}
bool Third(KyEntity*, const KyInputEvent&)
{
    s_order.push_back(3);
    return true;
}
}  // namespace

TEST(KyInputDispatcherTest, PriorityOrderDuplicatesAndUnregistering)
{
    KyResourceLogCapture log;
    KyInputDispatcher dispatcher;
    KyInputDispatcher::SetEntityResolver(&Resolve);
    s_order.clear();
    // Gone entities are still called, with null.
    dispatcher.RegisterReceiver(1, 5, &Third, 0);
    dispatcher.RegisterReceiver(1, 7, &Second, 1000);
    dispatcher.RegisterReceiver(1, 3, &First, 1000);
    // Refused because entity 3 already has a receiver at priority 1000, even though the function
    // differs. The same entity at 3500 is accepted, which makes four.
    dispatcher.RegisterReceiver(1, 3, &Third, 1000);
    EXPECT_TRUE(log.Has(kLogError, "object has already registered an event processor"));
    dispatcher.RegisterReceiver(1, 3, &Third, 3500);
    EXPECT_EQ(dispatcher.GetReceiverCount(1), 4u);

    KyInputEvent event;
    event.m_type = 1;
    EXPECT_TRUE(dispatcher.DispatchEvent(event));
    EXPECT_EQ(s_order, std::vector<int>({3}));  // 3500 first; it handles the event

    // The next dispatch proves the removal at priority 3500; an entry at priority 0 would not be
    // reached, since Second ends the dispatch.
    dispatcher.UnregisterReceiver(&Third);
    s_order.clear();
    EXPECT_TRUE(dispatcher.DispatchEvent(event));
    EXPECT_EQ(s_order, std::vector<int>({1, 2}));  // equal priority: lower entity id first

    // A known type without receivers just returns false, while type 10 also logs an error.
    event.m_type = 2;
    EXPECT_FALSE(dispatcher.DispatchEvent(event));
    event.m_type = 10;
    EXPECT_FALSE(dispatcher.DispatchEvent(event));
    EXPECT_TRUE(log.Has(kLogError, "unhandled event 10 received"));
    dispatcher.RegisterReceiver(0, 0, &First, 0);
    EXPECT_TRUE(log.Has(kLogError, "Attempting to register unhandled event 0"));
    // The resolver is static and would otherwise outlive this test.
    KyInputDispatcher::SetEntityResolver(nullptr);
}
