/*
 * Checks KyTimer mostly against a fake clock that KyScopedFakeClock installs for its scope, so
 * expected times are fixed numbers and not real delays. Tests move that clock with Advance or by
 * setting m_now, in seconds, and read the effect through KyTimer. The time base is shared by the
 * whole process, so the test that sets it also puts it back.
 */
#include "engine/core/KyTimer.h"

#include <gtest/gtest.h>

#include <ctime>

#include "engine/core/KyEngineTestSupport.h"

namespace
{
TEST(KyTimerTest, MeasuresTheInstalledClockFromItsStart)
{
    KyScopedFakeClock clock;
    KyTimer timer;
    // The fake clock starts at 100 seconds, not at zero.
    EXPECT_EQ(timer.GetStartCounter(), uint64_t(100) * KyTimer::kCounterFrequency);
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0f);

    clock.Get().Advance(0.25);
    EXPECT_NEAR(timer.GetElapsedSeconds(), 0.25f, 1e-6f);
    clock.Get().Advance(1.5);
    EXPECT_NEAR(timer.GetElapsedSeconds(), 1.75f, 1e-6f);

    timer.Restart();
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0f);
    clock.Get().Advance(0.001);
    EXPECT_NEAR(timer.GetElapsedSeconds(), 0.001f, 1e-7f);
}

TEST(KyTimerTest, ClockSetBackGivesNegativeTimeNotAHugeOne)
{
    KyScopedFakeClock clock;
    KyTimer timer;
    clock.Get().Advance(-2.0);
    EXPECT_NEAR(timer.GetElapsedSeconds(), -2.0f, 1e-6f);
    // The start is the first argument: 3 - 5 = -2 seconds. A plain unsigned difference would wrap
    // to nearly 2^64 counts.
    EXPECT_NEAR(KyTimer::CounterToSeconds(5 * KyTimer::kCounterFrequency, 3 * KyTimer::kCounterFrequency),
                -2.0f, 1e-6f);
}

TEST(KyTimerTest, ReadingsBeforeTheClocksZeroCountAsZero)
{
    KyScopedFakeClock clock;
    clock.Get().m_now = -3.0;
    EXPECT_EQ(KyTimer::GetCounter(), 0u);
    clock.Get().m_now = 0.0000000004;  // rounds to the nearest count
    EXPECT_EQ(KyTimer::GetCounter(), 0u);
    clock.Get().m_now = 0.0000000006;
    EXPECT_EQ(KyTimer::GetCounter(), 1u);
}

TEST(KyTimerTest, TimeBaseRecordsFrequencyPosixTimeAndTickCount)
{
    KyScopedFakeClock clock;
    // The clock reading at which the current time base was taken.
    const double savedBase = clock.Get().m_now - KyTimer::GetSecondsSinceStart();
    clock.Get().m_now = 42.5;
    const time_t before = time(nullptr);
    KyTimer::InitializeTimeBase();
    const time_t after = time(nullptr);

    EXPECT_EQ(KyTimer::GetCounterFrequency(), KyTimer::kCounterFrequency);
    EXPECT_EQ(KyTimer::GetSecondsPerCount(), 1.0f / float(KyTimer::kCounterFrequency));
    // The base reads the real time, so it can only be bracketed by two time() calls.
    EXPECT_GE(KyTimer::GetStartPosixTime(), int64_t(before));
    EXPECT_LE(KyTimer::GetStartPosixTime(), int64_t(after));
    // The tick count is in milliseconds: 42.5 * 1000.
    EXPECT_EQ(KyTimer::GetStartTickCount(), 42500u);

    EXPECT_DOUBLE_EQ(KyTimer::GetSecondsSinceStart(), 0.0);
    clock.Get().Advance(3.0);
    EXPECT_DOUBLE_EQ(KyTimer::GetSecondsSinceStart(), 3.0);

    // Put the process's time base back where it was for the tests that follow.
    clock.Get().m_now = savedBase;
    KyTimer::InitializeTimeBase();
}

TEST(KyTimerTest, SystemClockIsRestoredAndMonotonic)
{
    {
        KyScopedFakeClock clock;
        EXPECT_NE(dynamic_cast<KyFakeClock*>(KyTimer::GetClock()), nullptr);
    }
    EXPECT_NE(dynamic_cast<KySystemClock*>(KyTimer::GetClock()), nullptr);
    const uint64_t first = KyTimer::GetCounter();
    const uint64_t second = KyTimer::GetCounter();
    EXPECT_GT(first, 0u);
    EXPECT_GE(second, first);
}
}  // namespace
