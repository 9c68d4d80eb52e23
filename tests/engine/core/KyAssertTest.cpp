#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KyCriticalSection.h"

TEST(KyCriticalSectionTest, KnowsWhetherTheCallingThreadHoldsIt)
{
    KyCriticalSection section;
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    section.Enter();
    section.Enter();  // re-entered
    EXPECT_TRUE(section.IsHeldByCurrentThread());
    bool heldElsewhere = true;
    std::thread([&] { heldElsewhere = section.IsHeldByCurrentThread(); }).join();
    EXPECT_FALSE(heldElsewhere);
    section.Leave();
    EXPECT_TRUE(section.IsHeldByCurrentThread()) << "still held once";
    section.Leave();
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    ASSERT_TRUE(section.TryEnter());
    EXPECT_TRUE(section.IsHeldByCurrentThread());
    section.Leave();
}

// Threads that nest their entries and collide on purpose: a short hold makes
// the others spin, a long one puts them to sleep, and every update must count.
TEST(KyCriticalSectionTest, KeepsThreadsOutWhileHeldAtAnyDepthAndWakesSleepers)
{
    struct Case
    {
        const char* name;
        int rounds;
        int holdMicroseconds;  // time spent inside, so that others must wait
    };
    const Case cases[] = {
        {"short holds, waiters spin", 20000, 0},
        {"long holds, waiters sleep", 40, 2000},
    };
    for (const Case& c : cases)
    {
        KyCriticalSection section;
        long counter = 0;  // plain on purpose: only the section orders its updates
        int inside = 0;
        bool overlapped = false;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back([&] {
                for (int i = 0; i < c.rounds; ++i)
                {
                    KyScopedLock outer(section);
                    KyScopedLock inner(section);  // re-entered by its holder
                    overlapped |= ++inside != 1;
                    const long seen = counter;
                    if (c.holdMicroseconds > 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(c.holdMicroseconds));
                    counter = seen + 1;
                    --inside;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_FALSE(overlapped) << c.name;
        EXPECT_EQ(counter, 4L * c.rounds) << c.name;
        EXPECT_FALSE(section.IsHeldByCurrentThread()) << c.name;
    }
}

TEST(KyCriticalSectionTest, TryEnterFailsElsewhereUntilTheLastLeave)
{
    KyCriticalSection section;
    const auto tryElsewhere = [&] {
        bool entered = false;
        std::thread([&] {
            entered = section.TryEnter();
            if (entered)
                section.Leave();
        }).join();
        return entered;
    };
    ASSERT_TRUE(section.TryEnter());
    ASSERT_TRUE(section.TryEnter()) << "the holder re-enters without waiting";
    section.Enter();
    EXPECT_FALSE(tryElsewhere());
    section.Leave();
    section.Leave();
    EXPECT_FALSE(tryElsewhere()) << "still held once";
    section.Leave();
    EXPECT_TRUE(tryElsewhere());
    // Free again after the other thread's entry and leave.
    ASSERT_TRUE(section.TryEnter());
    section.Leave();
}

// A waiter on a condition variable gives the section up while it sleeps and
// holds it again when it wakes.
TEST(KyCriticalSectionTest, ServesAConditionVariable)
{
    KyCriticalSection section;
    std::condition_variable_any wake;
    bool ready = false;
    bool heldOnWake = false;
    std::thread waiter([&] {
        KyScopedLock lock(section);
        wake.wait(section, [&] { return ready; });
        heldOnWake = section.IsHeldByCurrentThread();
    });
    {
        KyScopedLock lock(section);  // enters only while the waiter sleeps or before it starts
        ready = true;
    }
    wake.notify_all();
    waiter.join();
    EXPECT_TRUE(heldOnWake);
    ASSERT_TRUE(section.TryEnter()) << "the waiter left it";
    section.Leave();
}

TEST(KyGameThreadTest, OnlyTheNamedThreadIsTheGameThreadOnceOneIsNamed)
{
    EXPECT_TRUE(KyGameThread::IsCurrent()) << "no thread named: every thread counts";
    KyGameThread::SetCurrent();
    bool otherIsGame = true;
    std::thread([&] { otherIsGame = KyGameThread::IsCurrent(); }).join();
    EXPECT_TRUE(KyGameThread::IsCurrent());
    EXPECT_FALSE(otherIsGame);
    KyGameThread::Clear();
}

// The role moves with each naming: a thread named before keeps no claim once
// another is named, a cleared naming leaves every thread the game thread, and
// the first thread named again is the only one again.
TEST(KyGameThreadTest, EachNamingMovesTheRoleAndClearingFreesIt)
{
    KyGameThread::SetCurrent();
    bool otherWhileNamed = true;
    bool firstAfterOther = true;
    bool otherAfterClear = false;
    bool otherAfterRename = true;
    std::thread([&] {
        otherWhileNamed = KyGameThread::IsCurrent();
        KyGameThread::SetCurrent();
    }).join();
    firstAfterOther = KyGameThread::IsCurrent();
    KyGameThread::Clear();
    EXPECT_TRUE(KyGameThread::IsCurrent());
    std::thread([&] { otherAfterClear = KyGameThread::IsCurrent(); }).join();
    KyGameThread::SetCurrent();
    std::thread([&] { otherAfterRename = KyGameThread::IsCurrent(); }).join();
    EXPECT_TRUE(KyGameThread::IsCurrent());
    KyGameThread::Clear();

    EXPECT_FALSE(otherWhileNamed);
    EXPECT_FALSE(firstAfterOther) << "another thread was named after this one";
    EXPECT_TRUE(otherAfterClear) << "no thread named: every thread counts";
    EXPECT_FALSE(otherAfterRename);
}

#ifndef NDEBUG
TEST(KyAssertDeathTest, AFailedContractStopsWithItsCondition)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(KY_ASSERT(1 + 1 == 3), "assertion failed: 1 \\+ 1 == 3");
    KyGameThread::SetCurrent();
    std::thread other([] { EXPECT_DEATH(KY_ASSERT_GAME_THREAD(), "KyGameThread::IsCurrent"); });
    other.join();
    KyGameThread::Clear();
}
#endif
