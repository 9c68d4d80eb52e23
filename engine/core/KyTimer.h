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
};

class KySystemClock : public IKyClock
{
public:
    double NowSeconds() override;
    void SleepMs(uint32_t milliseconds) override;
};

namespace KyTimer
{
// Records the start time from which the engine's elapsed seconds count.
void InitializeTimeBase();
// Seconds since the time base was initialised.
double GetSecondsSinceStart();

IKyClock* GetClock();
// Installs a clock (null restores the system clock).
void SetClock(IKyClock* clock);
}  // namespace KyTimer
