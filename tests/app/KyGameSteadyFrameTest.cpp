#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/KyGame.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyEngineHeap.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/hid/PlatformHidDeviceManager.h"
#include "tests/app/KyGameProcessSupport.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KY_STEADY_FRAME_PROBE 1
// The sanitizer runtime's hook interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" void __sanitizer_print_stack_trace();
#endif

namespace
{
// Every heap allocation of the process, on any thread, while counting is on.
// Sanitizer builds watch them through the sanitizer allocator's hooks (with
// KY_STEADY_FRAME_STACKS set in the environment each counted allocation
// prints its stack, to find the caller); builds in which the engine heap
// serves global new read the heap's count of the requests it served, on
// every thread. Elsewhere the test skips.
struct SteadyFrameAllocations
{
    static inline std::atomic<bool> s_counting{false};
    static inline std::atomic<uint64_t> s_count{0};
    static inline std::atomic<uint64_t> s_bytes{0};
    [[maybe_unused]] static inline bool s_printStacks = false;
    static inline KyEngineHeap* s_heap = nullptr;
    static inline uint64_t s_heapCountAtStart = 0;

    static void OnAllocate(const volatile void*, size_t size)
    {
        if (!s_counting.load(std::memory_order_relaxed))
            return;
        s_count.fetch_add(1, std::memory_order_relaxed);
        s_bytes.fetch_add(size, std::memory_order_relaxed);
#if defined(KY_STEADY_FRAME_PROBE)
        if (s_printStacks)
        {
            std::fprintf(stderr, "allocation of %zu bytes during a steady frame:\n", size);
            __sanitizer_print_stack_trace();
        }
#endif
    }
    static void OnFree(const volatile void*) {}

    // The process-wide engine heap when global new is served from it.
    static KyEngineHeap* HeapServingNew()
    {
        void* probe = ::operator new(1);
        KyEngineHeap* heap = KyEngineHeap::PeekInstance();
        const bool served = heap != nullptr && heap->Owns(probe);
        ::operator delete(probe);
        return served ? heap : nullptr;
    }

    static bool Install()
    {
#if defined(KY_STEADY_FRAME_PROBE)
        s_printStacks = getenv("KY_STEADY_FRAME_STACKS") != nullptr;
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnAllocate, &OnFree) != 0;
        return installed;
#else
        s_heap = HeapServingNew();
        return s_heap != nullptr;
#endif
    }

    // Neither allocates.
    static void Start()
    {
        s_count = 0;
        s_bytes = 0;
        if (s_heap != nullptr)
            s_heapCountAtStart = s_heap->GetAllocationCount();
        s_counting = true;
    }
    static void Stop()
    {
        if (!s_counting.exchange(false))
            return;
        if (s_heap != nullptr)
            s_count = s_heap->GetAllocationCount() - s_heapCountAtStart;
    }
};

void SteadyFrameSleep()
{
    const timespec pause = {0, 1000000};  // 1 ms
    nanosleep(&pause, nullptr);
}

// The frames the running engine has finished; 0 before it exists and after it is gone.
uint64_t SteadyFrameCount()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr ? engine->GetFrameCount() : 0;
}

// Whether the start-up's one-time work that waits for game time is behind:
// the pad manager's first device scan runs after some seconds of play (and
// the system's device enumeration allocates).
bool SteadyFrameStartUpDone()
{
    const PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance();
    const PlatformHidDeviceManager* pads = input != nullptr ? input->GetHidDeviceManager() : nullptr;
    return pads == nullptr || pads->GetElapsed() > PlatformHidDeviceManager::kInitialScanDelay + 1.0f;
}
}  // namespace

// The game on its own data, headless: after a warm-up (1,000 frames and the
// start-up's delayed device scan), a run of frames of steady play allocates
// nothing on any thread (the game thread, the mixer, the workers).
// Allocations per frame cost a lock of the heap and scatter objects; steady
// play keeps its buffers.
TEST(KyGameSteadyFrameTest, SteadyHeadlessFramesAllocateNothing)
{
    if (!SteadyFrameAllocations::Install())
        GTEST_SKIP() << "only sanitizer builds and builds with the engine heap can watch every allocation";

    constexpr uint64_t kWarmUpFrames = 1000;
    constexpr uint64_t kCountedFrames = 1000;
    // A cap only: the watcher ends the run once it has counted.
    constexpr uint64_t kFrames = 50000;

    char pattern[] = "/tmp/ky_steady_frames_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    KyGameProcessSupport::PresetFinishedGpuTest(folder);

    KyAppOptions options;
    options.m_headless = true;
    options.m_quiet = true;
    options.m_frameLimit = kFrames;
    options.m_userFolder = folder;
    options.m_dataFolder = std::string(KY_SOURCE_DIR) + "/data";
    KySingleton<KyLogManager>::GetInstance()->SetLevelEnabled(kLogStatus, false);

    // Watches the frame count from outside the game: counts from the end of
    // the warm-up for kCountedFrames frames. It allocates nothing while it counts.
    uint64_t firstFrame = 0;
    uint64_t lastFrame = 0;
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        while (SteadyFrameCount() < kWarmUpFrames || !SteadyFrameStartUpDone())
        {
            if (ended)
                return;
            SteadyFrameSleep();
        }
        firstFrame = SteadyFrameCount();
        SteadyFrameAllocations::Start();
        while (SteadyFrameCount() < firstFrame + kCountedFrames && !ended)
            SteadyFrameSleep();
        SteadyFrameAllocations::Stop();
        lastFrame = SteadyFrameCount();
        if (KyEngine* engine = KyEngine::GetInstance(); engine != nullptr && !ended)
            engine->RequestQuit();
    });
    EXPECT_EQ(KyGame::Main("--headless", options), 0);
    ended = true;
    watcher.join();
    SteadyFrameAllocations::Stop();
    KySingleton<KyLogManager>::GetInstance()->SetLevelEnabled(kLogStatus, true);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    ASSERT_GE(lastFrame, firstFrame + kCountedFrames) << "the run ended before the counted frames";
    EXPECT_EQ(SteadyFrameAllocations::s_count.load(), 0u)
        << "over frames " << firstFrame << "-" << lastFrame << " (" << SteadyFrameAllocations::s_bytes.load()
        << " bytes where the sanitizer's hooks count them)";
}
