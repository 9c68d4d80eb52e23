// One video tick (decode the next frame and upload it into the slot's texture
// on the null graphics device) beside a raw copy of the frame's pixels, the
// least any upload of a decoded frame costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "KyBenchRatio.h"
#include "engine/media/PlatformVideo.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "tools/KyVideoWriter.h"

namespace
{
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180;

// A looping test-pattern video in a data folder of its own, removed at the end.
class VideoFixture
{
public:
    VideoFixture()
    {
        // The process id keeps the folders of two runs going at the same time apart, so neither
        // deletes the other's video.
        m_folder = std::filesystem::temp_directory_path() / ("ky_bench_video_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "video");
        KyVideoWriter::Options options;
        options.m_width = kWidth;
        options.m_height = kHeight;
        options.m_frames = 30;
        std::string error;
        m_ok = KyVideoWriter::Write((m_folder / "video" / "bench.bk2").string(), options, error);
        const std::string root = m_folder.string() + "/";
        // The scan comes after the write, so the new file is already in the folder when the scan
        // looks through it.
        KyResourceManager::GetInstance()->ScanForResources(root.c_str(), root.c_str(), 0);
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(kWidth, kHeight, true, 0, false, PlatformAntialiasingMode{0, 0});
        // A failed write leaves m_ok false, and the short circuit then creates no device.
        m_ok = m_ok && PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters());
    }
    ~VideoFixture()
    {
        // The device and the resource manager go first and the folder last, so its files outlive
        // both of them.
        PlatformDirectX::Destroy();
        KyResourceManager::DestroyInstance();
        std::filesystem::remove_all(m_folder);
    }
    bool m_ok = false;

private:
    std::filesystem::path m_folder;
};
}  // namespace

static void BM_RawFrameCopy(benchmark::State& state)
{
    // 320 * 180 * 4 = 230400 bytes. The cast on the first factor makes the whole product size_t.
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4, 0x5A);
    std::vector<uint8_t> texture(picture.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(texture.data(), picture.data(), picture.size());
        benchmark::DoNotOptimize(texture.data());
        benchmark::ClobberMemory();
    }
    // Filed under "frame", the name the video benchmark reports its ratio against. Benchmarks run
    // in the order they are registered, so this one stays above it.
    KyBenchRatio::RecordReference("frame", state, clock);
    state.SetBytesProcessed(state.iterations() * int64_t(picture.size()));
}
BENCHMARK(BM_RawFrameCopy);

static void BM_VideoTickDecodeAndUpload(benchmark::State& state)
{
    // Declared before the video, so it is destroyed after it, on the early returns too.
    VideoFixture fixture;
    PlatformVideo video;
    if (!fixture.m_ok || !video.Initialize(nullptr) || !video.AddVideoMetadata("bench", "video\\bench.bk2", false))
    {
        state.SkipWithError("no video");
        return;
    }
    const int32_t slot = video.PlayVideo("bench", nullptr, 1.0f, kVideoEndLoop);
    if (slot < 0)
    {
        state.SkipWithError("the video did not start");
        return;
    }
    // Taken after PlayVideo, so an upload made while starting is not counted as a tick's.
    const uint64_t uploads = video.GetUploadCount();
    KyBenchRatio::LoopClock clock;
    // Each pass advances the video by a thirtieth of a second. It loops, so playback does not run
    // out however many iterations the library picks.
    for (auto _ : state)
        video.Update(1.0f / 30.0f);
    KyBenchRatio::ReportRatio("frame", state, clock);
    // The average per tick: 600 more uploads over 600 iterations give 1.0. The inner check keeps
    // the divisor from being zero.
    state.counters["uploads_per_tick"] =
        double(video.GetUploadCount() - uploads) / double(state.iterations() > 0 ? state.iterations() : 1);
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
    video.Shutdown();
}
BENCHMARK(BM_VideoTickDecodeAndUpload);
