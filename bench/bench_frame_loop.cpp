#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyEngineParams.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
class BenchEngine : public KyEngine
{
public:
    void RequestDisplayChange(const KyDisplayChangeRequest&) override {}
    void MessagePump() override {}
};

void EmptyTick(float) {}

// One frame's update in fixed mode: the manager updates and two game ticks.
void BM_EngineUpdateFixed(benchmark::State& state)
{
    BenchEngine engine;
    engine.SetTimeStepMode(1);
    KyEngine::SetTickCallback(&EmptyTick);
    for (auto _ : state)
        engine.Update(2.0f / 60.0f);
    KyEngine::SetTickCallback(nullptr);
}
BENCHMARK(BM_EngineUpdateFixed);

// The frame loop holding a frame cap (the preferences' "maxframerate") with
// next to no work a frame: the frames a second against the cap, whose
// "off %" should stay within 10 (a cap above 1000 leaves less than a
// millisecond to wait, which a sleep of whole milliseconds cannot hold).
void BM_FramePacing(benchmark::State& state)
{
    const uint32_t cap = uint32_t(state.range(0));
    BenchEngine engine;
    engine.SetTimeStepMode(1);
    engine.SetFrameRateCap(cap);
    KyEngine::SetTickCallback(&EmptyTick);
    KyGameThread::SetCurrent();
    float dt = 1.0f / 60.0f;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        engine.RunFrame(dt);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    KyGameThread::Clear();
    KyEngine::SetTickCallback(nullptr);
    const double rate = seconds > 0.0 ? double(state.iterations()) / seconds : 0.0;
    state.counters["frames/s"] = rate;
    state.counters["off %"] = 100.0 * std::abs(rate - double(cap)) / double(cap);
}
// A quarter of a second of frames at each cap, however short the run asks.
BENCHMARK(BM_FramePacing)->Arg(120)->Iterations(30)->UseRealTime();
BENCHMARK(BM_FramePacing)->Arg(1000)->Iterations(250)->UseRealTime();
BENCHMARK(BM_FramePacing)->Arg(2000)->Iterations(500)->UseRealTime();

// The headless run's back buffer.
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

// Reference: what a headless frame's clears must cost at most, one std::fill
// of each buffer the null device keeps (colour twice: border and game area).
void BM_FillFrameBuffers(benchmark::State& state)
{
    std::vector<uint32_t> colour(size_t(kWidth) * kHeight);
    std::vector<float> depth(colour.size());
    std::vector<uint8_t> stencil(colour.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::fill(colour.begin(), colour.end(), 0xFF000000u);
        std::fill(depth.begin(), depth.end(), 1.0f);
        std::fill(stencil.begin(), stencil.end(), uint8_t(0));
        std::fill(colour.begin(), colour.end(), 0xFF102030u);
        benchmark::DoNotOptimize(colour.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::DoNotOptimize(stencil.data());
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("frame buffers", state, clock);
}
BENCHMARK(BM_FillFrameBuffers);

// The program's data folder: beside the source tree that holds this program's
// build folder (build/<preset>/bench_frame_loop).
std::string FindDataFolder()
{
    char exe[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::filesystem::path folder = length > 0 ? std::filesystem::path(exe).parent_path() : ".";
    for (int up = 0; up < 4; ++up, folder = folder.parent_path())
    {
        if (std::filesystem::exists(folder / "data" / "shaders"))
            return (folder / "data").generic_string() + "/";
    }
    return {};
}

// An empty headless frame: the renderer's frame begin and end on the null
// device, as the game runs with --headless.
void BM_HeadlessEmptyFrame(benchmark::State& state)
{
    KySingleton<KyLogManager>::GetInstance()->SetLevelEnabled(kLogStatus, false);
    const std::string data = FindDataFolder();
    if (data.empty())
    {
        state.SkipWithError("data folder not found");
        return;
    }
    KyResourceManager* resources = KyResourceManager::GetInstance();
    resources->ClearResources();
    resources->ScanForResources(data.c_str(), data.c_str(), 0);

    KyEngineParams params;
    params.m_backBufferWidth = kWidth;
    params.m_backBufferHeight = kHeight;
    params.m_gameViewWidth = kWidth;
    params.m_gameViewHeight = kHeight;
    params.m_shaderDefinitionCount = KyShaderTable::kGameShaderCount;
    params.m_shaderDefinitions = KyShaderTable::GetGameDefinitions();
    const float border[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float game[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    std::memcpy(params.m_borderColor, border, sizeof(border));
    std::memcpy(params.m_clearColor, game, sizeof(game));

    PlatformDirectX::Create(new PlatformGfxNullSystem());
    PlatformDirectX::SetPresentParameters(kWidth, kHeight, true, 0, false, PlatformAntialiasingMode{0, 0});
    if (!PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()))
    {
        state.SkipWithError("no null device");
        PlatformDirectX::Destroy();
        return;
    }
    {
        auto renderer = std::make_unique<PlatformRenderer>();
        if (!renderer->InitShaders(params))
        {
            state.SkipWithError("shaders did not load");
        }
        else
        {
            KyBenchRatio::LoopClock clock;
            for (auto _ : state)
            {
                renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
                renderer->EndFrame(1.0f / 60.0f);
            }
            KyBenchRatio::ReportRatio("frame buffers", state, clock);
            state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    PlatformDirectX::Destroy();
}
BENCHMARK(BM_HeadlessEmptyFrame);

// Reference for the log lines below: no call at all.
void BM_LogNothing(benchmark::State& state)
{
    int value = 42;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("nothing", state, clock);
}
BENCHMARK(BM_LogNothing);

// A message that the channel masks filter out costs no formatting.
void BM_LogFilteredOut(benchmark::State& state)
{
    KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
    const uint64_t saved = log->GetChannelMask();
    log->SetChannelMask(g_logChannelStartup.Bit());
    int value = 42;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        KyLog(kLogWarning, g_logChannelRendering, "Bench::Run", "value %d", value);
    }
    KyBenchRatio::ReportRatio("nothing", state, clock);
    log->SetChannelMask(saved);
}
BENCHMARK(BM_LogFilteredOut);

// A message every mask admits on a channel that no listener takes is not
// formatted either.
void BM_LogNoListenerTakesTheChannel(benchmark::State& state)
{
    KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
    const uint64_t saved = log->GetChannelMask();
    log->SetChannelMask(~uint64_t(0));
    int value = 42;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        KyLog(kLogWarning, g_logChannelRendering, "Bench::Run", "value %d of %s", value, "a longer line");
    }
    KyBenchRatio::ReportRatio("nothing", state, clock);
    log->SetChannelMask(saved);
}
BENCHMARK(BM_LogNoListenerTakesTheChannel);
}  // namespace
