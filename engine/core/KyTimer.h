#pragma once

#include <cstdint>

// The clock the engine reads. The system clock is the monotonic counter; tests
// install a clock of their own to drive the frame loop deterministically.
class IKyClock
{
public:
    virtual ~IKyClock() = default;
    // Seconds on a monotonic scale.
    virtual double NowSeconds() = 0;
    // Sleeps for the given milliseconds; 0 yields the processor.
    virtual void SleepMs(uint32_t milliseconds) = 0;
    // Waits until the clock reads the deadline (NowSeconds' scale). This
    // default sleeps the whole milliseconds left, none when less than one is.
    virtual void SleepUntil(double deadline)
    {
        const double left = deadline - NowSeconds();
        if (left >= 0.001)
            SleepMs(uint32_t(left * 1000.0));
    }
};

class KySystemClock : public IKyClock
{
public:
    double NowSeconds() override;
    void SleepMs(uint32_t milliseconds) override;
    // Sleeps to within kSpinSeconds of the deadline, then yields the
    // processor until it has come: a sleep of a fraction of a millisecond
    // ends late by the system's timer slack, so a frame cap above 1000 would
    // not hold on sleeps alone.
    void SleepUntil(double deadline) override;
    static constexpr double kSpinSeconds = 0.0002;
};

// A high-resolution stopwatch started at construction, and the process-wide
// time base every timer shares. The performance counter counts nanoseconds of
// the installed clock, so timers measure a test's fake clock as well.
class KyTimer
{
public:
    // Counts per second of the performance counter.
    static constexpr uint64_t kCounterFrequency = 1000000000ull;

    // Starts timing at the current counter value.
    KyTimer();

    // Starts timing again from now.
    void Restart();
    // Seconds since the start: the counter difference as a float times the
    // seconds per count. Negative when the installed clock was set back.
    float GetElapsedSeconds() const;
    uint64_t GetStartCounter() const { return m_start; }

    // Reads the counter frequency and records the POSIX time and the tick count
    // at start. Called once during the engine's initialisation.
    static void InitializeTimeBase();
    // Seconds since the time base was initialised.
    static double GetSecondsSinceStart();

    // The current performance-counter value.
    static uint64_t GetCounter();
    static uint64_t GetCounterFrequency();
    // 1 / frequency (1.0 when the frequency is 0).
    static float GetSecondsPerCount();
    // Seconds between two counter values (to - from), as the timers compute them.
    static float CounterToSeconds(uint64_t from, uint64_t to);
    // Wall-clock POSIX seconds and the tick count (milliseconds of the installed
    // clock) recorded by InitializeTimeBase; 0 before it ran.
    static int64_t GetStartPosixTime();
    static uint64_t GetStartTickCount();

    static IKyClock* GetClock();
    // Installs a clock (null restores the system clock).
    static void SetClock(IKyClock* clock);

private:
    uint64_t m_start;
};
