#pragma once

#include <cstdint>
#include <cstring>

// The render context's per-frame counters, cleared at frame begin. Drawing code
// counts into the first eight (the seventh counts the movie-clip objects drawn);
// the renderer keeps a copy of the previous frame, whose ninth value it then
// overwrites with the GPU frame time in milliseconds, stored as a float.
struct KyFrameStatistics
{
    static constexpr uint32_t kCount = 9;
    static constexpr uint32_t kMovieClipObjectsDrawn = 6;
    static constexpr uint32_t kGpuFrameTime = 8;

    uint32_t m_values[kCount] = {};

    void Clear()
    {
        for (uint32_t& value : m_values)
            value = 0;
    }
    float GetGpuFrameTimeMs() const
    {
        float ms;
        std::memcpy(&ms, &m_values[kGpuFrameTime], sizeof(ms));
        return ms;
    }
    void SetGpuFrameTimeMs(float ms) { std::memcpy(&m_values[kGpuFrameTime], &ms, sizeof(ms)); }
};
