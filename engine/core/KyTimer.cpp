/*
 * Reads the installed clock and turns its seconds into counter values, elapsed times and a
 * recorded start point. Every reading goes through g_clock, so a replaced clock drives the
 * stopwatches and the time base together. InitializeTimeBase has to run before
 * GetSecondsSinceStart counts from start-up, as the base is 0 until then. The shared values are
 * plain globals without a lock.
 */
#include "engine/core/KyTimer.h"

#include <sched.h>
#include <time.h>

namespace
{
KySystemClock g_systemClock;
IKyClock* g_clock = &g_systemClock;
double g_timeBase = 0.0;

// The time base. Frequency and seconds per count hold their values before
// InitializeTimeBase runs so that timers constructed earlier measure correctly.
uint64_t g_counterFrequency = KyTimer::kCounterFrequency;
float g_secondsPerCount = 1.0f / float(KyTimer::kCounterFrequency);
int64_t g_startPosixTime = 0;
uint64_t g_startTickCount = 0;

// A clock reading in whole units of the given rate, rounded to the nearest;
// readings before the clock's zero count as 0.
uint64_t ToUnits(double seconds, double unitsPerSecond)
{
    // Adding 0.5 before the cut rounds to nearest: 0.0126 s at 1000 per second is 12.6, then 13.1,
    // giving 13. The negated test below also turns a NaN into 0.
    const double units = seconds * unitsPerSecond + 0.5;
    if (!(units > 0.0))
        return 0;
    // Converting a double beyond the 64-bit range is undefined, so such readings saturate.
    if (units >= 18446744073709551615.0)
        return ~uint64_t(0);
    return uint64_t(units);
}
}  // namespace

double KySystemClock::NowSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void KySystemClock::SleepMs(uint32_t milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // nanosleep stores the unslept rest in ts, so a sleep interrupted by a signal goes on with
    // what is left.
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

void KySystemClock::SleepUntil(double deadline)
{
    for (double left = deadline - NowSeconds(); left > 0.0; left = deadline - NowSeconds())
    {
        if (left <= kSpinSeconds)
        {
            sched_yield();
            continue;
        }
        const double sleep = left - kSpinSeconds;
        timespec ts;
        ts.tv_sec = time_t(sleep);
        ts.tv_nsec = long((sleep - double(ts.tv_sec)) * 1e9);
        // An interrupted sleep needs no handling here, as the loop measures the time left again.
        nanosleep(&ts, nullptr);
    }
}

KyTimer::KyTimer() : m_start(0) { m_start = GetCounter(); }

void KyTimer::Restart() { m_start = GetCounter(); }

float KyTimer::GetElapsedSeconds() const { return CounterToSeconds(m_start, GetCounter()); }

void KyTimer::InitializeTimeBase()
{
    // The base belongs to the clock installed now; a later SetClock does not move it.
    g_timeBase = g_clock->NowSeconds();
    g_counterFrequency = kCounterFrequency;
    g_secondsPerCount = g_counterFrequency != 0 ? 1.0f / float(g_counterFrequency) : 1.0f;
    g_startPosixTime = int64_t(time(nullptr));
    g_startTickCount = ToUnits(g_timeBase, 1000.0);
}

double KyTimer::GetSecondsSinceStart() { return g_clock->NowSeconds() - g_timeBase; }

uint64_t KyTimer::GetCounter() { return ToUnits(g_clock->NowSeconds(), double(kCounterFrequency)); }

uint64_t KyTimer::GetCounterFrequency() { return g_counterFrequency; }

float KyTimer::GetSecondsPerCount() { return g_secondsPerCount; }

float KyTimer::CounterToSeconds(uint64_t from, uint64_t to)
{
    // The unsigned difference wraps and the cast restores its sign: from 5 to 3 gives -2 counts.
    return float(int64_t(to - from)) * g_secondsPerCount;
}

int64_t KyTimer::GetStartPosixTime() { return g_startPosixTime; }

uint64_t KyTimer::GetStartTickCount() { return g_startTickCount; }

IKyClock* KyTimer::GetClock() { return g_clock; }

void KyTimer::SetClock(IKyClock* clock) { g_clock = clock ? clock : &g_systemClock; }
