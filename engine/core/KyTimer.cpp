#include "engine/core/KyTimer.h"

#include <sched.h>
#include <time.h>

namespace
{
KySystemClock g_systemClock;
IKyClock* g_clock = &g_systemClock;
double g_timeBase = 0.0;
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
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

namespace KyTimer
{
void InitializeTimeBase() { g_timeBase = g_clock->NowSeconds(); }

double GetSecondsSinceStart() { return g_clock->NowSeconds() - g_timeBase; }

IKyClock* GetClock() { return g_clock; }

void SetClock(IKyClock* clock) { g_clock = clock ? clock : &g_systemClock; }
}  // namespace KyTimer
