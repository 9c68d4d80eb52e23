/*
 * Times a frame as the difference between two clock readings kept in file-scope state, so
 * BeginFrame must run before EndFrame, which also counts the frame.
 */
#include "engine/media/KyProfiler.h"

#include "engine/core/KyTimer.h"

namespace
{
double g_frameStart = 0.0;
double g_lastFrame = 0.0;
uint64_t g_frames = 0;
}  // namespace

namespace KyProfiler
{
void BeginFrame() { g_frameStart = KyTimer::GetClock()->NowSeconds(); }

void EndFrame()
{
    g_lastFrame = KyTimer::GetClock()->NowSeconds() - g_frameStart;
    ++g_frames;
}

double GetLastFrameSeconds() { return g_lastFrame; }
uint64_t GetFrameCount() { return g_frames; }
}  // namespace KyProfiler
