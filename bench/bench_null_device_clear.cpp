// The headless device's clear of a whole 1280 x 720 back buffer (colour,
// depth and stencil), as a headless game clears it every frame, beside the
// reference: the three buffers written out in full, as the device did before
// a whole clear only noted its values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KyBenchRatio.h"
#include "platform/gfx/PlatformGfxNullDevice.h"

namespace
{
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kAll = kGfxClearTarget | kGfxClearZBuffer | kGfxClearStencil;

void BM_WholeBuffersWrittenOut(benchmark::State& state)
{
    const size_t pixels = size_t(kWidth) * kHeight;
    std::vector<uint32_t> colour(pixels);
    std::vector<float> depth(pixels);
    std::vector<uint8_t> stencil(pixels);
    uint32_t value = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::fill(colour.begin(), colour.end(), 0xFF000000u | value);
        std::fill(depth.begin(), depth.end(), 1.0f);
        std::fill(stencil.begin(), stencil.end(), uint8_t(value));
        benchmark::DoNotOptimize(colour.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::DoNotOptimize(stencil.data());
        ++value;
    }
    KyBenchRatio::RecordReference("clear", state, clock);
}
BENCHMARK(BM_WholeBuffersWrittenOut);

void BM_NullDeviceWholeClear(benchmark::State& state)
{
    PlatformGfxPresentParams params;
    params.m_backBufferWidth = kWidth;
    params.m_backBufferHeight = kHeight;
    PlatformGfxNullDevice device(params);
    device.SetViewport(PlatformGfxViewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
    uint32_t value = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device.Clear(kAll, 0xFF000000u | value, 1.0f, value & 0xFFu));
        ++value;
    }
    KyBenchRatio::ReportRatio("clear", state, clock);
    // One pixel read at the end: the noted clear still reads as written.
    if (device.GetBackBufferPixel(kWidth - 1, kHeight - 1) != (0xFF000000u | (value - 1)))
        state.SkipWithError("the last clear's value does not read back");
}
BENCHMARK(BM_NullDeviceWholeClear);
}  // namespace
