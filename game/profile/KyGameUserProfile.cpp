#include "game/profile/KyGameUserProfile.h"

#include <atomic>

namespace
{
// Set by the start-up loader thread, read by the game thread.
std::atomic<double> g_performanceScoreFactors[2] = {1.0, 1.0};
}  // namespace

void KyGameUserProfile::SetPerformanceScoreFactor(int32_t index, float value)
{
    if (index == 0 || index == 1)
        g_performanceScoreFactors[index].store(static_cast<double>(value));
}

double KyGameUserProfile::GetPerformanceScoreFactor(int32_t index)
{
    return index == 0 || index == 1 ? g_performanceScoreFactors[index].load() : 1.0;
}
