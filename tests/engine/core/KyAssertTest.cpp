#include <gtest/gtest.h>

#include <thread>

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
