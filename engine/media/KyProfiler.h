#pragma once

#include <cstdint>

// Per-frame timing. Placeholder: records the frame's start and its duration;
// profiling slots come later.
namespace KyProfiler
{
void BeginFrame();
void EndFrame();
double GetLastFrameSeconds();
uint64_t GetFrameCount();
}  // namespace KyProfiler
