// Turning one HID input report into pad state, beside copying the report.
#include <benchmark/benchmark.h>

#include <cstring>

#include "KyBenchRatio.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/hid/PlatformHidPadDrivers.h"

namespace
{
// The bytes not listed are zero, and the reference copies all 64.
uint8_t g_switchReport[64] = {0x30, 0x11, 0x90, 0x05, 0x02, 0x40, 0x00, 0x38, 0x84, 0xFF, 0xF7, 0x7F};
uint8_t g_ps4Report[64] = {0x01, 0x80, 0x7F, 0x00, 0xFF, 0x28, 0x05};

void BM_RawReportCopy(benchmark::State& state)
{
    uint8_t copy[64];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(copy, g_switchReport, sizeof(copy));
        benchmark::DoNotOptimize(copy);
        // Makes the compiler treat the copied bytes as read, so the memcpy is not removed.
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("report", state, clock);
}
BENCHMARK(BM_RawReportCopy);

// The shared loop for both drivers. Calibration and pad data live outside it, so each parse after
// the first works on what the earlier ones left there, as with a pad that stays connected.
void ParseWith(benchmark::State& state, const PlatformHidDriver& driver, const uint8_t* report)
{
    PlatformHidStickCalibration calibration[2];
    calibration[0].m_flags = calibration[1].m_flags = 1;  // range learning on
    calibration[0].m_scale = calibration[1].m_scale = 25000.0f;
    KyGamePadInputDeviceData data;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        driver.ParseReport(report, calibration, &data);
        benchmark::DoNotOptimize(data.m_buttons);
        benchmark::ClobberMemory();
    }
    // Needs the "report" reference, so BM_RawReportCopy has to be registered before the parsers.
    KyBenchRatio::ReportRatio("report", state, clock);
}

void BM_SwitchFullReportParse(benchmark::State& state) { ParseWith(state, kHidDriverSwitchPro, g_switchReport); }
BENCHMARK(BM_SwitchFullReportParse);

void BM_PS4ReportParse(benchmark::State& state) { ParseWith(state, kHidDriverPS4, g_ps4Report); }
BENCHMARK(BM_PS4ReportParse);
}  // namespace
