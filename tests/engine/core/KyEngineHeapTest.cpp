#include "engine/core/KyEngineHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyHeapTestLog.h"

using namespace KyMemoryBlockDefs;

namespace
{
constexpr int32_t kMiB = 1 << 20;

bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}
}

TEST(KyEngineHeap, ServesAlignedBlocksAndTakesThemBack)
{
    KyEngineHeap heap(kMiB);
    ASSERT_TRUE(heap.IsUsable());
    EXPECT_EQ(heap.GetSize(), kMiB);

    void* p = heap.Alloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(heap.Owns(p));
    EXPECT_TRUE(IsAligned(p, 32));
    EXPECT_EQ(heap.GetAllocationSize(p), 128);
    EXPECT_EQ(heap.GetUsedBytes(), 160u);
    EXPECT_EQ(heap.GetFreeBytes(), kMiB - 32 - 160);
    EXPECT_EQ(heap.GetAllocationCount(), 1u);

    EXPECT_TRUE(heap.Free(p));
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), kMiB - 32);

    int local = 0;
    EXPECT_FALSE(heap.Free(nullptr));
    EXPECT_FALSE(heap.Free(&local));
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyEngineHeap, ExhaustionIsReportedOutsideTheLockAndTheHeapStaysUsable)
{
    KyEngineHeap heap(4096);
    KyHeapTestLog log;

    AllocFailure failure;
    EXPECT_EQ(heap.TryAlloc(8192, &failure), nullptr);
    EXPECT_EQ(failure.usedBytes, 0);
    EXPECT_EQ(failure.size, 4096);
    EXPECT_EQ(failure.requested, 8192);
    EXPECT_EQ(failure.largestFreeBlock, 4064);
    EXPECT_EQ(failure.freeBlockCount, 1);
    EXPECT_TRUE(log.Messages().empty());

    EXPECT_EQ(heap.TryAlloc(SIZE_MAX, &failure), nullptr);
    EXPECT_EQ(failure.requested, INT32_MAX);

    // Alloc logs the figures itself.
    EXPECT_EQ(heap.Alloc(5000), nullptr);
    std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "KyMemoryBlock::Alloc|OUT OF MEMORY!!\n Current Usage 0 out of 4096\n Attempted to allocate: 5024\n"
              " Largest Free Block: 4064\n Number of free blocks: 1");

    void* p = heap.Alloc(100);
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(heap.Free(p));
}

namespace
{
// A listener that allocates from the heap whose failure it is told about, as
// the log manager does when global allocation is served by the engine heap.
class AllocatingListener : public KyLogListener
{
public:
    explicit AllocatingListener(KyEngineHeap& heap) : m_heap(heap) {}
    void OnLogMessage(int32_t, const KyLogChannel&, const char*, const char*, const char*) override
    {
        void* p = m_heap.Alloc(64);
        m_allocated = p != nullptr;
        m_heap.Free(p);
    }
    bool m_allocated = false;

private:
    KyEngineHeap& m_heap;
};
}

TEST(KyEngineHeap, TheOutOfMemoryMessageMayAllocateFromTheSameHeap)
{
    KyEngineHeap heap(4096);
    KyHeapTestLog log;  // admits ERROR on "Default"
    AllocatingListener listener(heap);
    KySingleton<KyLogManager>::GetInstance()->AddListener(&listener, g_logChannelDefault.Bit());
    // Were the message logged under the heap lock, this would deadlock.
    EXPECT_EQ(heap.Alloc(8192), nullptr);
    KySingleton<KyLogManager>::GetInstance()->RemoveListener(&listener);
    EXPECT_TRUE(listener.m_allocated);
}

TEST(KyEngineHeap, GlobalAllocationRoutesByAlignmentAndAddress)
{
    KyEngineHeap heap(kMiB);

    void* small = heap.AllocGlobal(24, 16, true);
    void* aligned32 = heap.AllocGlobal(24, 32, true);
    void* aligned128 = heap.AllocGlobal(24, 128, true);
    void* empty1 = heap.AllocGlobal(0, 16, true);
    void* empty2 = heap.AllocGlobal(0, 16, true);

    EXPECT_TRUE(heap.Owns(small));
    EXPECT_TRUE(heap.Owns(aligned32));
    EXPECT_TRUE(IsAligned(aligned32, 32));
    // Above the heap's alignment the system allocator serves the request.
    ASSERT_NE(aligned128, nullptr);
    EXPECT_FALSE(heap.Owns(aligned128));
    EXPECT_TRUE(IsAligned(aligned128, 128));
    ASSERT_NE(empty1, nullptr);
    EXPECT_NE(empty1, empty2);
    std::memset(aligned128, 0x5A, 24);

    // AddressSanitizer fails the test if a block goes back to the wrong allocator.
    for (void* p : {small, aligned32, aligned128, empty1, empty2})
        heap.FreeGlobal(p);
    heap.FreeGlobal(nullptr);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
}

TEST(KyEngineHeap, ThrowingGlobalAllocationFailsLoudly)
{
    KyEngineHeap heap(4096);
    KyHeapTestLog log;

    EXPECT_THROW(heap.AllocGlobal(8192, 16, true), std::bad_alloc);
    EXPECT_EQ(heap.AllocGlobal(8192, 16, false), nullptr);
    EXPECT_EQ(log.Messages().size(), 2u);
    EXPECT_NE(heap.AllocGlobal(64, 16, false), nullptr);
}

namespace
{
KyEngineHeap* g_handlerHeap = nullptr;
void* g_handlerReserve = nullptr;
int g_handlerCalls = 0;

void ReleaseReserve()
{
    ++g_handlerCalls;
    g_handlerHeap->Free(g_handlerReserve);
    std::set_new_handler(nullptr);
}
}

TEST(KyEngineHeap, ThrowingGlobalAllocationRetriesAfterTheNewHandler)
{
    KyEngineHeap heap(4096);
    KyHeapTestLog log;
    g_handlerHeap = &heap;
    g_handlerReserve = heap.Alloc(3000);
    g_handlerCalls = 0;
    ASSERT_NE(g_handlerReserve, nullptr);

    std::new_handler previous = std::set_new_handler(ReleaseReserve);
    void* p = heap.AllocGlobal(2000, 16, true);
    std::set_new_handler(previous);

    EXPECT_NE(p, nullptr);
    EXPECT_EQ(g_handlerCalls, 1);
    heap.FreeGlobal(p);
}

TEST(KyEngineHeapDeathTest, UnhandledExhaustionTerminatesTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            KyEngineHeap heap(4096);
            [&heap]() noexcept { heap.AllocGlobal(8192, 16, true); }();
        },
        "bad_alloc");
}

TEST(KyEngineHeap, ConcurrentAllocationKeepsTheHeapConsistent)
{
    KyEngineHeap heap(kMiB);
    std::atomic<bool> overwritten{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&heap, &overwritten, t] {
            std::mt19937 random(uint32_t(t + 1));
            std::vector<std::pair<uint8_t*, size_t>> live;
            for (int step = 0; step < 2000; ++step)
            {
                if (live.empty() || random() % 2 == 0)
                {
                    size_t bytes = random() % 300;
                    uint8_t* p = static_cast<uint8_t*>(heap.Alloc(bytes));
                    if (p == nullptr)
                        continue;
                    std::memset(p, t + 1, bytes);
                    live.emplace_back(p, bytes);
                }
                else
                {
                    size_t index = random() % live.size();
                    auto [p, bytes] = live[index];
                    for (size_t i = 0; i < bytes; ++i)
                        if (p[i] != t + 1)
                            overwritten = true;
                    heap.Free(p);
                    live[index] = live.back();
                    live.pop_back();
                }
            }
            for (auto [p, bytes] : live)
                heap.Free(p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_FALSE(overwritten);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
    EXPECT_EQ(heap.GetLargestFreeBlock(), kMiB - 32);
}

TEST(KyEngineHeap, StatisticsArePrintedWithoutHoldingTheLock)
{
    KyEngineHeap heap(4096);
    heap.Alloc(64);
    testing::internal::CaptureStdout();
    EXPECT_EQ(heap.PrintStatistics(0), 0);
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("  MemoryBlock: total bytes:         4.00KB\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  MemoryBlock: used blocks:         1\n"), std::string::npos) << report;
}

TEST(KyEngineHeap, ProcessHeapIsCreatedOnceForAllThreads)
{
    std::vector<KyEngineHeap*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &KyEngineHeap::GetInstance(); });
    for (std::thread& thread : threads)
        thread.join();

    KyEngineHeap& heap = KyEngineHeap::GetInstance();
    for (KyEngineHeap* p : seen)
        EXPECT_EQ(p, &heap);
    EXPECT_EQ(KyEngineHeap::PeekInstance(), &heap);
    ASSERT_TRUE(heap.IsUsable());
    EXPECT_EQ(heap.GetSize(), KyEngineHeap::kDefaultSize);

    void* p = heap.Alloc(48);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(heap.Owns(p));
    EXPECT_EQ(heap.GetAllocationSize(p), 64);
    EXPECT_TRUE(heap.Free(p));
}
