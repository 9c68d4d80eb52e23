/*
 * Counts milliseconds from the moment Start first reads the engine clock.
 */
#include "net/KyNetTime.h"

#include "engine/core/KyTimer.h"

namespace
{
double Start()
{
    static const double s_start = KyTimer::GetClock()->NowSeconds();
    return s_start;
}
}

uint64_t KyNetTime::NowMs64()
{
    const double elapsed = KyTimer::GetClock()->NowSeconds() - Start();
    // A first call may read the clock before Start does; the negative difference becomes 0.
    return elapsed <= 0.0 ? 0 : uint64_t(elapsed * 1000.0);
}

// Keeps the low 32 bits, so it wraps after about 49.7 days.
uint32_t KyNetTime::NowMs() { return uint32_t(NowMs64()); }
