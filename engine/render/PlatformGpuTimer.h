#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "platform/gfx/PlatformGfxTypes.h"

class KyRenderContext;
class PlatformGfxDevice;

// Measures the GPU time between two points of a frame with timestamp queries
// without waiting for the GPU: six sets of queries are used in turn and a
// frame's results are read five frames after they were issued. Game thread
// only, inside the renderer's frame: Begin at the start of the scene, End
// before it ends, Collect after the present.
class PlatformGpuTimer
{
public:
    static constexpr uint32_t kQuerySetCount = 6;
    // Frames between issuing a set and reading it.
    static constexpr uint32_t kLatency = 5;

    struct QuerySet
    {
        PlatformGfxId m_frequency = 0;
        PlatformGfxId m_disjoint = 0;
        PlatformGfxId m_start = 0;
        PlatformGfxId m_end = 0;
    };

    PlatformGpuTimer() = default;
    ~PlatformGpuTimer();

    PlatformGpuTimer(const PlatformGpuTimer&) = delete;
    PlatformGpuTimer& operator=(const PlatformGpuTimer&) = delete;

    // Creates the four queries of every set on the graphics device; a failed
    // creation (logged) leaves the timer invalid.
    void CreateQueries();
    // The render context is the one drawing the frame; the queries go to the
    // process's graphics device.
    void Begin(KyRenderContext* context);
    void End(KyRenderContext* context);
    void Collect(KyRenderContext* context);
    // The last measured span in nanoseconds; 0 before any result, when the
    // timer is invalid or the frequency is 0.
    uint64_t GetElapsedNanoseconds() const;
    // Drops every query (the device is being reset); the next Begin creates
    // them again.
    void ReleaseQueries();

    const KyStringFixed<64>& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    bool IsCreated() const { return m_created; }
    bool IsValid() const { return m_valid; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    uint64_t GetStartTicks() const { return m_startTicks; }
    uint64_t GetEndTicks() const { return m_endTicks; }
    uint64_t GetElapsedTicks() const { return m_elapsedTicks; }
    uint64_t GetFrequency() const { return m_frequency; }

private:
    KyStringFixed<64> m_name;
    QuerySet m_sets[kQuerySetCount];
    // The device the queries belong to (PlatformDirectX's serial of it).
    PlatformGfxDevice* m_device = nullptr;
    uint32_t m_deviceSerial = 0;
    bool m_created = false;
    bool m_valid = false;
    uint32_t m_frameCount = 0;
    uint64_t m_startTicks = 0;
    uint64_t m_endTicks = 0;
    uint64_t m_elapsedTicks = 0;
    uint64_t m_frequency = 0;
};
