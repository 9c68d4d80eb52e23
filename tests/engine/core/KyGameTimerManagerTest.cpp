/*
 * The tests drive a timer registry by hand, passing elapsed time to Tick and counting callback
 * firings. Each callback receives a Counter through its user pointer, and the Counter can run an
 * action that changes the registry in the middle of a tick. Reference counts show who holds a
 * timer: the registry has one reference per entry, and a caller may hold another. The registry is
 * a singleton, destroyed after each test so that entries do not leak into the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/KyGameTimerManager.h"

namespace
{
// Counts the firings of one callback and runs an optional action in it.
struct Counter
{
    int m_fired = 0;
    std::function<void()> m_action;

    // Matches the plain function pointer AddTimer takes, so the object travels as an untyped
    // pointer. It must outlive every tick that can still fire the timer. The count goes up before
    // the action runs.
    static void Fire(void* userData)
    {
        Counter* counter = static_cast<Counter*>(userData);
        ++counter->m_fired;
        if (counter->m_action)
            counter->m_action();
    }
};

class KyGameTimerManagerTest : public ::testing::Test
{
protected:
    // Runs after the test's local counters are gone. Remaining entries still point to them, so no
    // tick may happen between the end of a test and this call.
    void TearDown() override { KyGameTimerManager::DestroyInstance(); }

    KyGameTimerManager* Manager() { return KyGameTimerManager::GetInstance(); }
};

TEST_F(KyGameTimerManagerTest, FiresEachTimeThePeriodRunsOutWithoutCarryingTheOvershoot)
{
    Counter counter;
    KySmartPointer<KyGameTimer> timer = Manager()->AddTimer(1.0f, &Counter::Fire, &counter);
    std::vector<int> firedAfter;
    for (int tick = 1; tick <= 6; ++tick)
    {
        Manager()->Tick(0.4f);
        firedAfter.push_back(counter.m_fired);
    }
    // The remaining time goes 0.6, 0.2, -0.2, and the third tick fires. It then restarts at 1.0
    // and not at 0.8, so the next firing comes at the sixth tick; with the overshoot carried over
    // it would come around the fifth.
    EXPECT_EQ(firedAfter, (std::vector<int>{0, 0, 1, 1, 1, 2}));
    EXPECT_FLOAT_EQ(timer->GetRemaining(), 1.0f);

    // Fifty periods pass in one tick, yet the callback fires once and the time starts over in
    // full.
    Manager()->Tick(50.0f);
    EXPECT_EQ(counter.m_fired, 3);
    EXPECT_EQ(timer->GetRemaining(), 1.0f);
}

TEST_F(KyGameTimerManagerTest, RemovedTimerStopsFiringButLivesWhileTheCallerHoldsIt)
{
    Counter counter;
    KySmartPointer<KyGameTimer> timer = Manager()->AddTimer(0.5f, &Counter::Fire, &counter);
    // One reference belongs to this test and one to the registry. Removal gives up only the
    // latter.
    EXPECT_EQ(timer->GetRefCount(), 2);
    KyGameTimerManager::RemoveTimer(timer.Get());
    EXPECT_EQ(timer->GetRefCount(), 1);
    Manager()->Tick(1.0f);
    EXPECT_EQ(counter.m_fired, 0);
    // Removal does not stop the timer itself. It only ceases to be ticked.
    EXPECT_TRUE(timer->IsRunning());
}

TEST_F(KyGameTimerManagerTest, RemovingATimerThatIsNotRegisteredLeavesItAlone)
{
    Counter counter;
    KySmartPointer<KyGameTimer> registered = Manager()->AddTimer(0.5f, &Counter::Fire, &counter);
    // Nobody holds a reference to it: removing it must not release it.
    KyGameTimer unregistered;
    KyGameTimerManager::RemoveTimer(&unregistered);
    EXPECT_EQ(unregistered.GetRefCount(), 0);
    EXPECT_EQ(Manager()->GetTimerCount(), 1u);
    Manager()->Tick(1.0f);
    EXPECT_EQ(counter.m_fired, 1);
}

TEST_F(KyGameTimerManagerTest, RemovingATimerAddedTwiceRemovesBothEntries)
{
    Counter counter;
    Counter other;
    KySmartPointer<KyGameTimer> timer = Manager()->AddTimer(0.5f, &Counter::Fire, &counter);
    KySmartPointer<KyGameTimer> keep = Manager()->AddTimer(0.5f, &Counter::Fire, &other);
    // Adds a second entry for the same timer, with a reference of its own. In the tick below the
    // first entry uses up 0.5, fires and restarts the time, and the second entry then does the
    // same.
    Manager()->RegisterTimer(timer.Get());
    ASSERT_EQ(Manager()->GetTimerCount(), 3u);
    Manager()->Tick(1.0f);
    EXPECT_EQ(counter.m_fired, 2);  // ticked once per entry

    KyGameTimerManager::RemoveTimer(nullptr);
    KyGameTimerManager::RemoveTimer(timer.Get());
    EXPECT_EQ(Manager()->GetTimerCount(), 1u);
    // Both registry references must be given back. With one entry left behind the count would be
    // 2.
    EXPECT_EQ(timer->GetRefCount(), 1);
    Manager()->Tick(1.0f);
    EXPECT_EQ(counter.m_fired, 2);
    EXPECT_EQ(other.m_fired, 2);
}

TEST_F(KyGameTimerManagerTest, CallbacksMayRemoveAndAddTimersDuringTheTick)
{
    Counter first;
    Counter second;
    Counter third;
    Counter late;
    Manager()->AddTimer(0.1f, &Counter::Fire, &first);
    KySmartPointer<KyGameTimer> secondTimer = Manager()->AddTimer(0.1f, &Counter::Fire, &second);
    KySmartPointer<KyGameTimer> thirdTimer = Manager()->AddTimer(0.1f, &Counter::Fire, &third);
    // The raw pointer holds no reference, so once secondTimer is cleared it is valid only until
    // the registry drops its entry.
    KyGameTimer* secondRaw = secondTimer.Get();
    secondTimer = nullptr;  // only the registry holds it now
    first.m_action = [&] {
        KyGameTimerManager::RemoveTimer(secondRaw);
        Manager()->AddTimer(0.1f, &Counter::Fire, &late);
        first.m_action = nullptr;
    };
    third.m_action = [&] { KyGameTimerManager::RemoveTimer(thirdTimer.Get()); };

    Manager()->Tick(1.0f);
    EXPECT_EQ(first.m_fired, 1);
    EXPECT_EQ(second.m_fired, 0);  // removed (and deleted) before its turn
    EXPECT_EQ(third.m_fired, 1);   // removed itself while firing
    EXPECT_EQ(late.m_fired, 0);    // added during the tick: waits for the next
    // Four timers were added in all and two removed, which leaves the first and the late one.
    EXPECT_EQ(Manager()->GetTimerCount(), 2u);

    Manager()->Tick(1.0f);
    EXPECT_EQ(first.m_fired, 2);
    EXPECT_EQ(late.m_fired, 1);
    EXPECT_EQ(third.m_fired, 1);
}
}  // namespace
