#include "engine/core/KyEngineHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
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

namespace
{
// The flags the system keeps for the mapping that holds address ("" when
// none is listed), from the process's own memory map.
std::string MappingFlagsOf(const void* address)
{
    std::FILE* maps = std::fopen("/proc/self/smaps", "r");
    if (maps == nullptr)
        return "";
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    std::string flags;
    char line[512];
    while (std::fgets(line, sizeof(line), maps) != nullptr)
    {
        unsigned long long start = 0;
        unsigned long long end = 0;
        if (std::sscanf(line, "%llx-%llx ", &start, &end) == 2 && std::strchr(line, ':') != nullptr &&
            std::strncmp(line, "VmFlags", 7) != 0)
        {
            inside = at >= start && at < end;
            continue;
        }
        if (inside && std::strncmp(line, "VmFlags:", 8) == 0)
        {
            flags = line + 8;
            break;
        }
    }
    std::fclose(maps);
    return flags;
}
}

// A heap of a few megabytes or more starts on a huge page and asks for huge
// pages (where the system offers them); a smaller one asks nothing.
TEST(KyEngineHeap, ALargeAreaStartsOnAHugePageAndAsksForHugePages)
{
    if (std::FILE* offered = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r"))
        std::fclose(offered);
    else
        GTEST_SKIP() << "the system offers no transparent huge pages";
    constexpr size_t kHugePage = size_t(2) << 20;
    struct Case
    {
        int32_t size;
        bool huge;
    };
    for (const Case c : {Case{kMiB, false}, Case{8 * kMiB, true}})
    {
        KyEngineHeap heap(c.size);
        char* first = static_cast<char*>(heap.Alloc(100));
        ASSERT_NE(first, nullptr);
        // The first block's header begins the area.
        const std::string flags = MappingFlagsOf(first);
        ASSERT_FALSE(flags.empty()) << c.size;
        if (c.huge)
        {
            EXPECT_TRUE(IsAligned(first - 32, kHugePage)) << c.size;
            EXPECT_NE(flags.find(" hg"), std::string::npos) << c.size << ":" << flags;
        }
        else
        {
            EXPECT_EQ(flags.find(" hg"), std::string::npos) << c.size << ":" << flags;
        }
        heap.Free(first);
    }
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
        // Allocating under the heap's own lock would wait for ever: note it instead.
        m_lockHeld = m_heap.IsLockHeldByCurrentThread();
        if (m_lockHeld)
            return;
        void* p = m_heap.Alloc(64);
        m_allocated = p != nullptr;
        m_heap.Free(p);
    }
    bool m_allocated = false;
    bool m_lockHeld = false;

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
    EXPECT_FALSE(listener.m_lockHeld);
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

// Another thread takes the caches' blocks back again and again (as the
// figures and the out-of-memory path do) while their owners allocate and
// release through them: no block is handed out twice, and nothing is lost.
TEST(KyEngineHeapThreadCache, TakingCachesBackWhileTheirThreadsRunLosesNothing)
{
    KyEngineHeap heap(4 * kMiB);
    std::atomic<bool> overwritten{false};
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&heap, &overwritten, &running, t] {
            std::mt19937 random(uint32_t(t + 11));
            std::vector<std::pair<uint8_t*, size_t>> live;
            for (int step = 0; step < 200000; ++step)
            {
                if (live.size() < 64 && (live.empty() || random() % 2 == 0))
                {
                    const size_t bytes = 1 + random() % 200;
                    uint8_t* p = static_cast<uint8_t*>(heap.Alloc(bytes));
                    if (p == nullptr)
                        continue;
                    std::memset(p, t + 1, bytes);
                    live.emplace_back(p, bytes);
                }
                else
                {
                    const size_t index = random() % live.size();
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
            --running;
        });
    }
    int rounds = 0;
    while (running > 0)
    {
        heap.ReturnCachedBlocks();
        ++rounds;
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_GT(rounds, 0);
    EXPECT_FALSE(overwritten);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}

namespace
{
// Stands in for the standard output while a report is printed: every write
// allocates from the heap being reported on, as printing does when the heap
// serves global allocation.
struct AllocatingOutput
{
    KyEngineHeap* heap = nullptr;
    std::string text;
    bool lockHeld = false;
    int allocations = 0;

    static ssize_t Write(void* cookie, const char* data, size_t size)
    {
        AllocatingOutput& self = *static_cast<AllocatingOutput*>(cookie);
        self.text.append(data, size);
        if (self.heap->IsLockHeldByCurrentThread())
        {
            self.lockHeld = true;  // allocating now would wait for ever
            return ssize_t(size);
        }
        void* p = self.heap->Alloc(size);
        self.allocations += p != nullptr;
        self.heap->Free(p);
        return ssize_t(size);
    }
};
}

TEST(KyEngineHeap, StatisticsArePrintedWithoutHoldingTheLock)
{
    KyEngineHeap heap(4096);
    void* kept = heap.Alloc(64);
    heap.Free(heap.Alloc(100));  // held by this thread's cache: the report counts it free

    AllocatingOutput output;
    output.heap = &heap;
    cookie_io_functions_t functions = {};
    functions.write = &AllocatingOutput::Write;
    FILE* stream = fopencookie(&output, "w", functions);
    ASSERT_NE(stream, nullptr);
    setvbuf(stream, nullptr, _IONBF, 0);
    std::fflush(stdout);
    FILE* saved = stdout;
    stdout = stream;
    int32_t result = heap.PrintStatistics(0);
    stdout = saved;
    std::fclose(stream);

    EXPECT_EQ(result, 0);
    EXPECT_FALSE(output.lockHeld);
    EXPECT_GT(output.allocations, 0);
    EXPECT_NE(output.text.find("  MemoryBlock: total bytes:         4.00KB\n"), std::string::npos) << output.text;
    EXPECT_NE(output.text.find("  MemoryBlock: used blocks:         1\n"), std::string::npos) << output.text;
    heap.Free(kept);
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

// Releases of blocks up to the cache limit go to the releasing thread's cache;
// what the heap reports is what the shared heap would show without them.
// The entry points global new and delete call: blocks of the process-wide
// heap go back to it, anything else (larger alignments, the C library's
// blocks) to the system allocator, and a null pointer is ignored. (Leak
// checks would report a block either side lost.)
TEST(KyEngineHeap, ProcessWideEntryPointsRouteAsGlobalNewAndDelete)
{
    void* small = KyEngineHeap::AllocProcessWide(24, 16, true);
    void* aligned = KyEngineHeap::AllocProcessWide(24, 128, true);
    void* fromSystem = std::malloc(40);
    KyEngineHeap& heap = KyEngineHeap::GetInstance();
    ASSERT_NE(small, nullptr);
    ASSERT_NE(aligned, nullptr);
    EXPECT_TRUE(heap.Owns(small));
    EXPECT_FALSE(heap.Owns(aligned));
    EXPECT_TRUE(IsAligned(aligned, 128));

    KyEngineHeap::FreeProcessWide(small);
    KyEngineHeap::FreeProcessWide(aligned);
    KyEngineHeap::FreeProcessWide(fromSystem);
    KyEngineHeap::FreeProcessWide(nullptr);
    // The released block waits in this thread's cache for its class, also
    // for the plain operator new's entry point.
    void* again = KyEngineHeap::AllocProcessWide(20, 8, true);
    EXPECT_EQ(again, small);
    KyEngineHeap::FreeProcessWide(again);
    void* plain = KyEngineHeap::NewProcessWide(30);
    EXPECT_EQ(plain, small);
    KyEngineHeap::FreeProcessWide(plain);
}

TEST(KyEngineHeapThreadCache, ReleasedBlocksAreReusedLastInFirstOutByTheirThread)
{
    KyEngineHeap heap(kMiB);
    void* a = heap.Alloc(100);
    void* b = heap.Alloc(100);
    heap.Free(a);
    heap.Free(b);
    EXPECT_EQ(heap.Alloc(100), b);
    EXPECT_EQ(heap.Alloc(128), a);  // same size class
    heap.Free(a);
    void* other = heap.Alloc(64);  // another class: not the cached block
    EXPECT_NE(other, a);
    EXPECT_EQ(heap.GetAllocationSize(a), 0);  // a cached block is not in use
    EXPECT_EQ(heap.GetAllocationSize(other), 64);
    EXPECT_EQ(heap.GetAllocationCount(), 5u);

    EXPECT_EQ(heap.GetUsedBytes(), 160u + 96u);
    heap.Free(b);
    heap.Free(other);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    // Everything returned and merged back into one block.
    EXPECT_EQ(heap.GetLargestFreeBlock(), kMiB - 32);
    EXPECT_EQ(heap.GetFreeBytes(), kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyEngineHeapThreadCache, EveryRequestCountsItsRoundedSizeAndAHeader)
{
    struct Case
    {
        size_t request;
        int32_t size;
    };
    const Case cases[] = {{0, 32}, {1, 32}, {32, 32}, {33, 64}, {100, 128}, {2048, 2048}, {2049, 2080}, {5000, 5024}};
    KyEngineHeap heap(kMiB);
    for (const Case& c : cases)
    {
        void* p = heap.Alloc(c.request);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_TRUE(IsAligned(p, 32));
        EXPECT_EQ(heap.GetAllocationSize(p), c.size) << c.request;
        EXPECT_EQ(heap.GetUsedBytes(), uint32_t(c.size + 32)) << c.request;
        heap.Free(p);
        EXPECT_EQ(heap.GetUsedBytes(), 0u) << c.request;
        // Served again, from the cache or not, it counts the same.
        p = heap.Alloc(c.request);
        EXPECT_EQ(heap.GetUsedBytes(), uint32_t(c.size + 32)) << c.request;
        heap.Free(p);
    }
    EXPECT_EQ(heap.GetLargestFreeBlock(), kMiB - 32);
}

TEST(KyEngineHeapThreadCache, SecondReleaseOfACachedBlockIsIgnored)
{
    if (!KyEngineHeap::kChecksOwnPageReleases)
        GTEST_SKIP() << "a block of the thread's own page: checked in debug builds only";
    KyEngineHeap heap(kMiB);
    void* a = heap.Alloc(64);
    heap.Free(a);
    EXPECT_TRUE(heap.Free(a));  // in this heap's area, so taken, but ignored

    void* x = heap.Alloc(64);
    void* y = heap.Alloc(64);
    EXPECT_EQ(x, a);
    EXPECT_NE(y, a);
    heap.Free(x);
    heap.Free(y);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}

// A second release is ignored for a block of a page (in debug builds), a
// cached block of no page and one of the classes that keep only a few, by
// Free and by global delete alike.
TEST(KyEngineHeapThreadCache, SecondReleaseOfEveryKindOfCachedBlockIsIgnored)
{
    for (size_t size : {size_t(64), size_t(3000), size_t(4097)})
    {
        if (size <= size_t(KyEngineHeap::kPageSizeLimit) && !KyEngineHeap::kChecksOwnPageReleases)
            continue;
        for (bool global : {false, true})
        {
            KyEngineHeap heap(kMiB);
            auto release = [&heap, global](void* p) {
                if (global)
                    heap.FreeGlobal(p);
                else
                    EXPECT_TRUE(heap.Free(p));  // in this heap's area, so taken, but ignored the second time
            };
            void* a = heap.Alloc(size);
            release(a);
            release(a);

            void* x = heap.Alloc(size);
            void* y = heap.Alloc(size);
            EXPECT_EQ(x, a) << size;
            EXPECT_NE(y, a) << size;
            release(x);
            release(y);
            EXPECT_EQ(heap.GetUsedBytes(), 0u) << size;
            EXPECT_TRUE(heap.CheckConsistency());
        }
    }
}

TEST(KyEngineHeapThreadCache, PointerIntoABlockIsIgnoredEvenWhenItsBytesLookLikeAHeader)
{
    KyEngineHeap heap(kMiB);
    char* p = static_cast<char*>(heap.Alloc(256));
    ASSERT_NE(p, nullptr);
    // A used block's fields as they would stand 32 bytes before p + 64:
    // size 64, no neighbours, tag 1, no back link; only the check word is wrong.
    uint32_t forged[8] = {64, 0, 0, 1, 0, 0, 0, 0};
    std::memcpy(p + 32, forged, sizeof(forged));
    const uint32_t used = heap.GetUsedBytes();

    heap.Free(p + 64);
    void* q = heap.Alloc(64);  // were the pointer taken, this thread's cache would hand it out now
    EXPECT_NE(q, p + 64);
    heap.Free(q);
    EXPECT_EQ(heap.GetUsedBytes(), used);
    EXPECT_EQ(heap.GetAllocationSize(p), 256);
    heap.Free(p);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}

namespace
{
// Runs steps on a thread of its own, one at a time, and keeps the thread
// (and with it the thread's caches) alive between them.
class Worker
{
public:
    Worker() : m_thread([this] { Loop(); }) {}
    ~Worker()
    {
        Run(nullptr);
        m_thread.join();
    }

    // Runs the step on the worker and waits for it; null ends the thread.
    void Run(std::function<void()> step)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_step = std::move(step);
        m_stop = !m_step;
        m_pending = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_pending; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_changed.wait(lock, [this] { return m_pending; });
            if (m_stop)
            {
                m_pending = false;
                m_changed.notify_all();
                return;
            }
            // Run without the worker's lock: the step takes the heap's locks.
            lock.unlock();
            m_step();
            lock.lock();
            m_pending = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_step;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread;
};
}

TEST(KyEngineHeapThreadCache, CachedBlocksMakeRoomBeforeTheHeapRunsOut)
{
    KyEngineHeap heap(4096);
    KyHeapTestLog log;

    // Another thread fills the heap with small blocks and keeps them in its cache.
    Worker worker;
    worker.Run([&heap] {
        std::vector<void*> blocks;
        while (void* p = heap.TryAlloc(40))
            blocks.push_back(p);
        for (void* p : blocks)
            heap.Free(p);
    });

    // Unless the caches gave their blocks back, neither of these would fit.
    void* large = heap.Alloc(3000);
    EXPECT_NE(large, nullptr);
    heap.Free(large);
    AllocFailure failure;
    EXPECT_EQ(heap.TryAlloc(8192, &failure), nullptr);
    EXPECT_EQ(failure.usedBytes, 0);
    EXPECT_EQ(failure.largestFreeBlock, 4064);
    EXPECT_EQ(failure.freeBlockCount, 1);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(KyEngineHeapThreadCache, FiguresIncludeWhatLiveThreadsHaveCached)
{
    KyEngineHeap heap(kMiB);
    Worker worker;
    void* kept = nullptr;
    worker.Run([&heap, &kept] {
        kept = heap.Alloc(200);
        for (int i = 0; i < 10; ++i)
            heap.Free(heap.Alloc(size_t(i) * 100));
    });
    EXPECT_EQ(heap.GetUsedBytes(), 256u);
    EXPECT_TRUE(heap.CheckConsistency());

    testing::internal::CaptureStdout();
    heap.PrintStatistics(0);
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("  MemoryBlock: used blocks:         1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  MemoryBlock: free blocks:         1\n"), std::string::npos) << report;

    // The worker's cache still works after its blocks were taken back.
    worker.Run([&heap, &kept] {
        heap.Free(kept);
        EXPECT_EQ(heap.Alloc(200), kept);
        heap.Free(kept);
    });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
}

TEST(KyEngineHeapThreadCache, BlocksReleasedOnOtherThreadsReturnWhenTheThreadsEnd)
{
    KyEngineHeap heap(8 * kMiB);
    constexpr int kBlocks = 3000;
    std::vector<void*> blocks(kBlocks);
    std::thread producer([&] {
        for (int i = 0; i < kBlocks; ++i)
        {
            blocks[size_t(i)] = heap.Alloc(size_t(i % 70) * 30);
            if (blocks[size_t(i)] != nullptr)
                std::memset(blocks[size_t(i)], 0x3C, size_t(i % 70) * 30);
        }
    });
    producer.join();
    std::vector<std::thread> consumers;
    for (int t = 0; t < 3; ++t)
    {
        consumers.emplace_back([&heap, &blocks, t] {
            for (int i = t; i < kBlocks; i += 3)
                heap.Free(blocks[size_t(i)]);
            // Reuse of what this thread released, blocks from another thread included.
            for (int i = 0; i < 100; ++i)
                heap.Free(heap.Alloc(size_t(i % 70) * 30));
        });
    }
    for (std::thread& consumer : consumers)
        consumer.join();

    for (void* p : blocks)
        EXPECT_NE(p, nullptr);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyEngineHeapThreadCache, AHeapInThePlaceOfADestroyedOneStartsWithEmptyCaches)
{
    alignas(KyEngineHeap) unsigned char storage[sizeof(KyEngineHeap)];
    Worker worker;

    KyEngineHeap* first = new (storage) KyEngineHeap(kMiB);
    worker.Run([first] { first->Free(first->Alloc(64)); });  // left in the worker's cache
    first->~KyEngineHeap();

    KyEngineHeap* second = new (storage) KyEngineHeap(kMiB);
    ASSERT_EQ(first, second);
    void* p = nullptr;
    worker.Run([second, &p] { p = second->Alloc(64); });
    // A block from the old heap's cache would not count in the new heap.
    EXPECT_TRUE(second->Owns(p));
    EXPECT_EQ(second->GetUsedBytes(), 96u);
    worker.Run([second, p] { second->Free(p); });
    EXPECT_EQ(second->GetUsedBytes(), 0u);
    second->~KyEngineHeap();
}

// The count of requests is kept apart from the path that served each one:
// a new page, a page block back on the class's stack, a refilled class, a
// block of no page back on its stack, an empty page class by global new.
TEST(KyEngineHeapThreadCache, EveryRequestIsCountedOnceWhereverItWasServed)
{
    KyEngineHeap heap(4 * kMiB);
    {
        Worker worker;
        worker.Run([&heap] {
            void* fromPage = heap.Alloc(64);
            heap.Free(fromPage);
            void* fromStack = heap.Alloc(64);
            void* fromShared = heap.Alloc(3000);
            heap.Free(fromShared);
            void* fromStackUnpaged = heap.Alloc(3000);
            void* fromGlobal = heap.AllocGlobal(100, 16, true);
            heap.FreeGlobal(fromGlobal);
            heap.Free(fromStack);
            heap.Free(fromStackUnpaged);
        });
        EXPECT_EQ(heap.GetAllocationCount(), 5u);
    }
    // The ended thread's count stays with the heap.
    EXPECT_EQ(heap.GetAllocationCount(), 5u);
    Worker other;
    other.Run([&heap] { heap.Free(heap.Alloc(64)); });
    EXPECT_EQ(heap.GetAllocationCount(), 6u);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
}

// A thread that uses two heaps by turns finds each heap's own cache: blocks
// never cross from one heap to the other.
TEST(KyEngineHeapThreadCache, AThreadUsingTwoHeapsByTurnsKeepsTheirBlocksApart)
{
    KyEngineHeap first(kMiB);
    KyEngineHeap second(kMiB);
    std::vector<void*> fromFirst;
    std::vector<void*> fromSecond;
    for (int i = 0; i < 200; ++i)
    {
        const size_t size = 16 + size_t(i % 7) * 40;
        void* a = first.AllocGlobal(size, 16, true);
        void* b = second.AllocGlobal(size, 16, true);
        ASSERT_TRUE(first.Owns(a)) << i;
        ASSERT_TRUE(second.Owns(b)) << i;
        if (i % 3 == 0)
        {
            first.FreeGlobal(a);
            second.FreeGlobal(b);
        }
        else
        {
            fromFirst.push_back(a);
            fromSecond.push_back(b);
        }
    }
    for (size_t i = 0; i < fromFirst.size(); ++i)
    {
        first.FreeGlobal(fromFirst[i]);
        second.FreeGlobal(fromSecond[i]);
    }
    EXPECT_EQ(first.GetUsedBytes(), 0u);
    EXPECT_EQ(second.GetUsedBytes(), 0u);
    EXPECT_TRUE(first.CheckConsistency());
    EXPECT_TRUE(second.CheckConsistency());
}

TEST(KyEngineHeapThreadCache, AnEmptyClassIsRefilledWithBlocksThatStayCachedUntilHandedOut)
{
    KyEngineHeap heap(kMiB);
    char* first = static_cast<char*>(heap.Alloc(100));
    ASSERT_NE(first, nullptr);
    // The refill came from the same lock, in address order behind the block asked for.
    char* second = static_cast<char*>(heap.Alloc(128));
    EXPECT_EQ(second, first + 160);
    // A refilled block not handed out yet is not in use: releasing it is
    // ignored (a check of debug builds), so it cannot be handed out twice.
    char* waiting = second + 160;
    EXPECT_EQ(heap.GetAllocationSize(waiting), 0);
    if (KyEngineHeap::kChecksOwnPageReleases)
    {
        EXPECT_TRUE(heap.Free(waiting));
    }
    EXPECT_EQ(heap.Alloc(100), waiting);
    EXPECT_NE(heap.Alloc(100), waiting);
    EXPECT_EQ(heap.GetAllocationCount(), 4u);
    // Only the blocks handed out count as used.
    EXPECT_EQ(heap.GetUsedBytes(), 4u * 160u);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyEngineHeapThreadCache, RefillsStopQuietlyWhenTheHeapRunsOutAndNoBlockIsHandedOutTwice)
{
    KyEngineHeap heap(4096);
    KyHeapTestLog log;
    std::set<void*> seen;
    void* p = nullptr;
    while ((p = heap.TryAlloc(40)) != nullptr)
        EXPECT_TRUE(seen.insert(p).second) << p;
    // 4064 bytes of blocks of 64 + 32: as many as without the caches.
    EXPECT_EQ(seen.size(), 42u);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(heap.GetUsedBytes(), 42u * 96u);

    AllocFailure failure;
    EXPECT_EQ(heap.TryAlloc(40, &failure), nullptr);
    EXPECT_EQ(failure.usedBytes, 42 * 96);
    EXPECT_EQ(failure.requested, 64);
    for (void* block : seen)
        heap.Free(block);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 4064);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyEngineHeapThreadCache, RefilledBlocksOfAThreadServeOthersAfterItEnds)
{
    KyEngineHeap heap(4096);
    // The worker takes one block; its class is refilled, and the refill goes
    // back to the shared heap when the worker ends.
    void* kept = nullptr;
    {
        Worker worker;
        worker.Run([&heap, &kept] { kept = heap.Alloc(40); });
    }
    // Released on another thread, the worker's block goes to that thread's cache.
    heap.Free(kept);
    std::set<void*> seen;
    void* p = nullptr;
    while ((p = heap.TryAlloc(40)) != nullptr)
        EXPECT_TRUE(seen.insert(p).second) << p;
    EXPECT_EQ(seen.size(), 42u);
    EXPECT_EQ(seen.count(kept), 1u);
    for (void* block : seen)
        heap.Free(block);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}

// A buffer just over a memory page (a 4 KiB file and its terminating zero)
// goes through its thread's cache: released, it waits there for the same
// thread, once however often it is released, and every figure is the one
// the shared heap alone would show (no extra blocks taken for the cache).
TEST(KyEngineHeapThreadCache, ABlockJustOverAMemoryPageWaitsForItsThreadWithItsFiguresUnchanged)
{
    KyEngineHeap heap(kMiB);
    Worker worker;
    void* released = nullptr;
    worker.Run([&heap, &released] {
        released = heap.Alloc(4097);
        heap.Free(released);
        heap.Free(released);  // ignored
    });
    ASSERT_NE(released, nullptr);
    void* mine = heap.Alloc(4097);
    EXPECT_NE(mine, released);  // the worker's cache holds it

    void* again = nullptr;
    void* another = nullptr;
    worker.Run([&heap, &again, &another] {
        again = heap.Alloc(4100);  // same class: up to 4128 bytes
        another = heap.Alloc(4097);
    });
    EXPECT_EQ(again, released);
    EXPECT_NE(another, released);
    // Released on this thread, the worker's block waits in this thread's cache.
    heap.Free(again);
    EXPECT_EQ(heap.Alloc(4097), again);

    EXPECT_EQ(heap.GetAllocationSize(again), 4128);
    EXPECT_EQ(heap.GetUsedBytes(), 3u * 4160u);
    EXPECT_EQ(heap.GetAllocationCount(), 5u);
    testing::internal::CaptureStdout();
    heap.PrintStatistics(0);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("  MemoryBlock: used blocks:         3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  Peak Usage:  allocated bytes:     12.19KB\n"), std::string::npos) << report;

    heap.Free(mine);
    heap.Free(again);
    worker.Run([&heap, another] { heap.Free(another); });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

// A thread keeps only a few such blocks: of six it releases, the two oldest
// go back to the shared heap while it runs, so that another thread finds
// room there without taking the caches back.
TEST(KyEngineHeapThreadCache, AThreadKeepsOnlyAFewBlocksJustOverAMemoryPage)
{
    constexpr int kBlocks = 6;
    // Room for exactly seven blocks of 4097 bytes; the seventh stays in use.
    KyEngineHeap heap(32 + (kBlocks + 1) * 4160);
    Worker worker;
    void* blocks[kBlocks] = {};
    void* kept = nullptr;
    worker.Run([&heap, &blocks, &kept] {
        for (void*& block : blocks)
            block = heap.TryAlloc(4097);
        kept = heap.TryAlloc(4097);
        for (void* block : blocks)
            heap.Free(block);
    });
    for (void* block : blocks)
        ASSERT_NE(block, nullptr);
    ASSERT_NE(kept, nullptr);
    void* first = heap.TryAlloc(4097);
    void* second = heap.TryAlloc(4097);
    EXPECT_EQ(first, blocks[0]);
    EXPECT_EQ(second, blocks[1]);
    // The worker's cache was not taken back: its last release is still there.
    void* last = nullptr;
    worker.Run([&heap, &last] { last = heap.TryAlloc(4097); });
    EXPECT_EQ(last, blocks[kBlocks - 1]);

    heap.Free(first);
    heap.Free(second);
    worker.Run([&heap, last, kept] {
        heap.Free(last);
        heap.Free(kept);
    });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}

namespace
{
// Blocks of a page of blocks of stride bytes, header included: a page leaves
// room for a free block of a header and 32 bytes behind them.
int32_t PageBlocks(int32_t stride)
{
    return (KyEngineHeap::kPageBytes - 64) / stride;
}
}

// Small blocks come from pages of adjacent blocks of one class: the class is
// found from the page, and every block keeps the size and the figures of a
// block taken on its own.
TEST(KyEngineHeapPages, EachSmallClassIsServedFromAPageOfAdjacentBlocksOfItsSize)
{
    struct Case
    {
        size_t request;
        int32_t size;
    };
    const Case cases[] = {{1, 32},      {40, 64},     {96, 96},     {100, 128},  {200, 224},
                          {256, 256},   {1000, 1024}, {1025, 1056}, {2000, 2016}, {2048, 2048}};
    KyEngineHeap heap(8 * kMiB);
    uint32_t used = 0;
    const char* areaStart = nullptr;  // the first page's start, the area's
    for (const Case& c : cases)
    {
        char* first = static_cast<char*>(heap.Alloc(c.request));
        char* second = static_cast<char*>(heap.Alloc(c.request));
        ASSERT_NE(first, nullptr);
        if (areaStart == nullptr)
            areaStart = first - 32;
        // Each class starts a page of its own, whose first header begins a page of the area.
        EXPECT_EQ(size_t(first - 32 - areaStart) % size_t(KyEngineHeap::kPageBytes), 0u) << c.request;
        EXPECT_EQ(second, first + 32 + c.size) << c.request;
        EXPECT_EQ(heap.GetAllocationSize(first), c.size) << c.request;
        EXPECT_EQ(heap.GetAllocationSize(second), c.size) << c.request;
        // The blocks behind them are the page's, not handed out yet: not in use.
        EXPECT_EQ(heap.GetAllocationSize(second + 32 + c.size), 0) << c.request;
        // A pointer into a block is not a block of the page.
        EXPECT_TRUE(heap.Free(first + 32));
        EXPECT_EQ(heap.GetAllocationSize(first), c.size) << c.request;
        // Released blocks are handed out again last in first out.
        heap.Free(first);
        heap.Free(second);
        if (KyEngineHeap::kChecksOwnPageReleases)
        {
            EXPECT_TRUE(heap.Free(first));  // a second release is ignored
        }
        EXPECT_EQ(heap.Alloc(c.request), second) << c.request;
        EXPECT_EQ(heap.Alloc(c.request), first) << c.request;
        EXPECT_NE(heap.Alloc(c.request), first) << c.request;
        used += 3u * uint32_t(32 + c.size);  // every case keeps its three blocks
        EXPECT_EQ(heap.GetUsedBytes(), used) << c.request;
        EXPECT_TRUE(heap.CheckConsistency());
    }
    testing::internal::CaptureStdout();
    heap.PrintStatistics(0);
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("  MemoryBlock: used blocks:         30\n"), std::string::npos) << report;
}

// Every alignment unit inside a page's blocks, and the headers between them,
// is told from a block's start on the owner's common release path, in every
// class served from pages: such a release is ignored and takes nothing back.
// (No figure is asked for until the end: that would return the pages.)
TEST(KyEngineHeapPages, NoPointerIntoAPageBlockOfAnyClassPassesForABlock)
{
    KyEngineHeap heap(8 * kMiB);
    for (int32_t size = 32; size <= KyEngineHeap::kPageSizeLimit; size += 32)
    {
        char* first = static_cast<char*>(heap.AllocGlobal(size_t(size), 16, true));
        char* second = static_cast<char*>(heap.AllocGlobal(size_t(size), 16, true));
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(second, first + 32 + size) << size;
        // Inside the first block, its header, and the second block's header.
        for (char* p = first - 32; p < second; p += 32)
        {
            if (p == first)
                continue;
            heap.FreeGlobal(p);
            heap.FreeGlobal(p + 8);
        }
        heap.FreeGlobal(second + size / 2 + 16);
        // Taken for a block, a pointer would be handed out again now.
        void* next = heap.AllocGlobal(size_t(size), 16, true);
        EXPECT_EQ(next, second + 32 + size) << size;
        EXPECT_EQ(heap.GetAllocationSize(first), size);
        EXPECT_EQ(heap.GetAllocationSize(second), size);
        heap.FreeGlobal(next);
        heap.FreeGlobal(second);
        heap.FreeGlobal(first);
    }
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyEngineHeapPages, APageWhoseBlocksAllCameBackReturnsToTheSharedHeapBeyondThoseKeptPerClass)
{
    KyEngineHeap heap(8 * kMiB);
    // Pages of 64-byte blocks: all full but the last, the current one.
    constexpr int32_t kKept = KyEngineHeap::kKeptPagesPerClass;
    const int32_t perPage = PageBlocks(96);
    std::vector<char*> blocks;
    for (int i = 0; i < (kKept + 2) * perPage + 10; ++i)
        blocks.push_back(static_cast<char*>(heap.Alloc(64)));
    for (int32_t page = 0; page <= kKept; ++page)
    {
        const size_t first = size_t(page * perPage);
        ASSERT_EQ(blocks[first + size_t(perPage - 1)], blocks[first] + (perPage - 1) * 96) << page;
    }
    char* lastKeptPage = blocks[size_t((kKept - 1) * perPage)] - 32;
    char* returnedPage = blocks[size_t(kKept * perPage)] - 32;
    // Released in order: the class's cache keeps the latest, and the oldest
    // (the first pages whole) go back to their pages. The first pages to
    // come back whole are kept for the class, the next one returns.
    for (char* block : blocks)
        heap.Free(block);
    // The returned page's room (with the free bytes before it) serves a
    // larger request now; the kept pages do not.
    char* large = static_cast<char*>(heap.Alloc(8000));
    ASSERT_NE(large, nullptr);
    EXPECT_GE(large, lastKeptPage + KyEngineHeap::kPageBytes - 64);
    EXPECT_LT(large, returnedPage + KyEngineHeap::kPageBytes);
    // Its old blocks are no longer the page's: a second release is still ignored.
    heap.Free(blocks[size_t(kKept * perPage + 1)]);
    EXPECT_EQ(heap.GetAllocationSize(large), 8000);
    heap.Free(large);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

// A part of the area keeps one description of its page whatever class it
// serves: a page made there again, for another class, knows only the blocks
// it handed out itself, not those of the page before, still out when that
// page went back and released only later.
TEST(KyEngineHeapPages, APageMadeAgainWhereAnotherWasKnowsOnlyItsOwnBlocks)
{
    KyEngineHeap heap(8 * kMiB);
    // A page of 64-byte blocks (stride 96); its first blocks stay out while
    // every page goes back.
    std::vector<void*> blocks;
    for (int i = 0; i < PageBlocks(96); ++i)
        blocks.push_back(heap.Alloc(64));
    char* first = static_cast<char*>(blocks[0]);
    for (size_t i = 4; i < blocks.size(); ++i)
        heap.Free(blocks[i]);
    heap.ReturnCachedBlocks();
    // Released now, they are blocks of the shared heap: the part is free again.
    for (size_t i = 0; i < 4; ++i)
        heap.Free(blocks[i]);
    ASSERT_EQ(heap.GetUsedBytes(), 0u);
    // The same part serves 96-byte blocks (stride 128) now. Its fourth block
    // (number 3, as the old page's fourth, still out when that page went
    // back) is not handed out yet: releasing it is ignored (a check of debug
    // builds), and it is handed out in its turn, once.
    ASSERT_EQ(heap.Alloc(96), first);
    char* neverHandedOut = first + 3 * 128;
    if (KyEngineHeap::kChecksOwnPageReleases)
        heap.Free(neverHandedOut);
    EXPECT_EQ(heap.Alloc(96), first + 128);
    EXPECT_EQ(heap.Alloc(96), first + 256);
    EXPECT_EQ(heap.Alloc(96), neverHandedOut);
    EXPECT_NE(heap.Alloc(96), neverHandedOut);
    EXPECT_EQ(heap.GetUsedBytes(), 5u * 128u);
    EXPECT_TRUE(heap.CheckConsistency());
}

// Blocks of a thread's page released on other threads go to the page in
// batches and wait there until the owner needs them; a second release is
// ignored as well.
// Blocks of a thread's pages of two classes come back from another thread in
// batches while the thread itself releases others and asks for more, in
// rounds (a class that runs out takes back what waits on the pages of both):
// every block comes back once, whichever way, and none is handed out twice.
TEST(KyEngineHeapPages, BlocksBackFromAnotherThreadAndTheOwnersOwnAreEachHandedOutOnce)
{
    KyEngineHeap heap(8 * kMiB);
    heap.Free(heap.Alloc(8));  // a thread gets a cache for its releases once it has allocated
    Worker owner;
    std::mt19937 random(11);
    std::vector<void*> live;
    std::set<void*> out;
    std::vector<void*> handedOver;
    bool twice = false;
    for (int round = 0; round < 60; ++round)
    {
        owner.Run([&] {
            for (int i = 0; i < 150; ++i)
            {
                void* p = heap.Alloc(i % 3 == 0 ? 200 : 64);
                twice |= !out.insert(p).second;
                live.push_back(p);
            }
            std::shuffle(live.begin(), live.end(), random);
            // A few go back on this thread, more to the other one.
            for (int i = 0; i < 40; ++i)
            {
                out.erase(live.back());
                heap.Free(live.back());
                live.pop_back();
            }
            for (int i = 0; i < 100; ++i)
            {
                out.erase(live.back());
                handedOver.push_back(live.back());
                live.pop_back();
            }
        });
        for (void* p : handedOver)
            heap.Free(p);
        handedOver.clear();
    }
    EXPECT_FALSE(twice) << "a block was handed out while it was out";
    owner.Run([&] {
        for (void* p : live)
            heap.Free(p);
    });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

TEST(KyEngineHeapPages, BlocksReleasedOnAnotherThreadGoBackToTheirPage)
{
    KyEngineHeap heap(8 * kMiB);
    heap.Free(heap.Alloc(8));  // a thread gets a cache for its releases once it has allocated
    Worker worker;
    const int32_t perPage = PageBlocks(160);
    std::vector<void*> blocks;
    worker.Run([&] {
        for (int32_t i = 0; i < perPage; ++i)
            blocks.push_back(heap.Alloc(128));
    });
    for (void* block : blocks)
        heap.Free(block);
    heap.Free(blocks[0]);
    heap.Free(blocks[3]);
    // The owner's page is empty: it takes the blocks of the full batches
    // back rather than a new page. The rest wait in this thread's batch.
    const int32_t batched = perPage - perPage % KyEngineHeap::kRemoteReleaseBatch;
    ASSERT_GT(batched, 0);
    std::set<void*> returned(blocks.begin(), blocks.begin() + batched);
    std::set<void*> again;
    worker.Run([&] {
        for (int32_t i = 0; i < perPage; ++i)
            again.insert(heap.Alloc(128));
    });
    EXPECT_EQ(again.size(), size_t(perPage));
    std::set<void*> reused;
    for (void* block : again)
    {
        if (returned.count(block) != 0)
            reused.insert(block);
        else
            EXPECT_EQ(std::find(blocks.begin(), blocks.end(), block), blocks.end()) << "a waiting block handed out";
    }
    EXPECT_EQ(reused, returned);
    // Released on their own thread now, and the figures are those of the shared heap alone.
    EXPECT_EQ(heap.GetUsedBytes(), uint32_t(perPage) * 160u);
    worker.Run([&] {
        for (void* block : again)
            heap.Free(block);
    });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

// Pages never make the heap run out early: a request fails only when no free
// block holds it, and the report counts only the blocks handed out.
TEST(KyEngineHeapPages, TheHeapRunsOutOnlyWhenNoFreeBlockHoldsTheRequest)
{
    struct Case
    {
        int32_t heapSize;
        size_t request;
        int32_t blockBytes;  // header included
    };
    const Case cases[] = {{96 * 1024, 40, 96},     {256 * 1024, 40, 96}, {256 * 1024, 250, 288},
                          {256 * 1024, 1000, 1056}, {200 * 1024, 1, 64}};
    for (const Case& c : cases)
    {
        KyEngineHeap heap(c.heapSize);
        KyHeapTestLog log;
        std::set<void*> seen;
        while (void* p = heap.TryAlloc(c.request))
        {
            EXPECT_TRUE(seen.insert(p).second) << p;
            std::memset(p, 0x5A, c.request);
        }
        AllocFailure failure;
        EXPECT_EQ(heap.TryAlloc(c.request, &failure), nullptr);
        EXPECT_LT(failure.largestFreeBlock, c.blockBytes - 32) << c.heapSize << " " << c.request;
        int32_t used = 0;
        for (void* block : seen)
            used += heap.GetAllocationSize(block) + 32;
        EXPECT_EQ(failure.usedBytes, used) << c.request;
        EXPECT_GT(int32_t(seen.size()) * c.blockBytes, c.heapSize / 2) << c.request;
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(heap.CheckConsistency());
        for (void* block : seen)
            heap.Free(block);
        EXPECT_EQ(heap.GetUsedBytes(), 0u);
        EXPECT_EQ(heap.GetLargestFreeBlock(), c.heapSize - 32);
    }
}

// A thread's pages go back when the thread ends; its blocks still in use stay
// blocks of the shared heap and are released from anywhere.
TEST(KyEngineHeapPages, BlocksOfAnEndedThreadsPagesAreReleasedLikeAnyOther)
{
    KyEngineHeap heap(8 * kMiB);
    std::vector<void*> kept;
    {
        Worker worker;
        worker.Run([&] {
            for (int i = 0; i < 100; ++i)
                kept.push_back(heap.Alloc(size_t(i % 8) * 32 + 1));
        });
    }
    uint32_t used = 0;
    for (int i = 0; i < 100; ++i)
        used += uint32_t(heap.GetAllocationSize(kept[size_t(i)]) + 32);
    EXPECT_EQ(heap.GetUsedBytes(), used);
    for (void* block : kept)
        heap.Free(block);
    for (void* block : kept)
        heap.Free(block);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

// A block of another thread's page released there and again on its owner's
// thread is released once, whether its batch went before the second release
// or after it (when the owner may have handed it out again meanwhile).
TEST(KyEngineHeapPages, ABlockReleasedOnAnotherThreadAndByItsOwnerIsReleasedOnce)
{
    for (bool batchGoesFirst : {true, false})
    {
        SCOPED_TRACE(batchGoesFirst);
        KyEngineHeap heap(8 * kMiB);
        heap.Free(heap.Alloc(8));  // a thread gets a cache for its releases once it has allocated
        Worker owner;
        void* block = nullptr;
        owner.Run([&] { block = heap.Alloc(100); });
        // A full batch goes to the page at once; a second release in it is ignored.
        const int32_t releases = batchGoesFirst ? KyEngineHeap::kRemoteReleaseBatch : 2;
        for (int32_t i = 0; i < releases; ++i)
            heap.Free(block);
        std::set<void*> handedOut;
        owner.Run([&] {
            heap.Free(block);
            for (int i = 0; i < 4; ++i)
                handedOut.insert(heap.Alloc(100));
        });
        EXPECT_EQ(handedOut.size(), 4u);
        if (batchGoesFirst)
        {
            EXPECT_EQ(handedOut.count(block), 0u);  // it waits on its page
        }
        // Every block handed out stays in use: the batch let go of none of them.
        EXPECT_EQ(heap.GetUsedBytes(), 4u * 160u);
        for (void* p : handedOut)
            EXPECT_EQ(heap.GetAllocationSize(p), 128);
        owner.Run([&] {
            for (void* p : handedOut)
                heap.Free(p);
        });
        EXPECT_EQ(heap.GetUsedBytes(), 0u);
        EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
        EXPECT_TRUE(heap.CheckConsistency());
    }
}

namespace
{
// A block of the owner's page released on this thread, then by its owner,
// who keeps it for its next request; further releases of the same block
// here fill the batch, which goes to the page.
void* ReleasedHereThenByItsOwner(KyEngineHeap& heap, Worker& owner)
{
    heap.Free(heap.Alloc(8));  // a thread gets a cache for its releases once it has allocated
    void* block = nullptr;
    owner.Run([&] { block = heap.Alloc(100); });
    heap.Free(block);  // waits in this thread's batch
    owner.Run([&] { heap.Free(block); });
    for (int32_t i = 1; i < KyEngineHeap::kRemoteReleaseBatch; ++i)
        heap.Free(block);
    return block;
}
}

// A block of another thread's page released there, then by its owner, who
// keeps it for its next request: when the batch reaches the page the block
// is no longer handed out, and the batch leaves it alone, so that the
// owner's next holder keeps it.
TEST(KyEngineHeapPages, ABatchLeavesAloneABlockItsOwnerReleasedMeanwhile)
{
    KyEngineHeap heap(8 * kMiB);
    Worker owner;
    void* block = ReleasedHereThenByItsOwner(heap, owner);
    void* first = nullptr;
    void* second = nullptr;
    owner.Run([&] {
        first = heap.Alloc(100);
        second = heap.Alloc(100);
    });
    EXPECT_EQ(first, block);
    EXPECT_NE(second, block);
    EXPECT_EQ(heap.GetAllocationSize(first), 128);
    EXPECT_EQ(heap.GetUsedBytes(), 2u * 160u);
    owner.Run([&] {
        heap.Free(first);
        heap.Free(second);
    });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

// The same, with the owner handing out more blocks of the class than its
// page holds while it keeps them all, so that it takes back what the batch
// left on its pages: the block its owner kept is handed out once.
TEST(KyEngineHeapPages, ABatchHoldingABlockItsOwnerKeptGivesThePageNothing)
{
    KyEngineHeap heap(8 * kMiB);
    Worker owner;
    void* block = ReleasedHereThenByItsOwner(heap, owner);
    std::vector<void*> held;
    owner.Run([&] {
        for (int i = 0; i < 400; ++i)
            held.push_back(heap.Alloc(100));
    });
    EXPECT_EQ(held.front(), block);
    EXPECT_EQ(std::set<void*>(held.begin(), held.end()).size(), held.size());
    EXPECT_EQ(heap.GetUsedBytes(), uint32_t(held.size()) * 160u);
    owner.Run([&] {
        for (void* p : held)
            heap.Free(p);
    });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

// Blocks waiting in a batch are not lost: they reach their page, or the
// shared heap once the page went back, whichever thread ends first, and they
// make room before the heap runs out.
TEST(KyEngineHeapPages, ABatchOfReleasesIsNotLostWhicheverThreadEndsFirst)
{
    enum class End
    {
        Releaser,
        Owner,
        HeapRunsOut
    };
    for (End end : {End::Releaser, End::Owner, End::HeapRunsOut})
    {
        SCOPED_TRACE(int(end));
        KyEngineHeap heap(kMiB);
        KyHeapTestLog log;
        auto owner = std::make_unique<Worker>();
        auto releaser = std::make_unique<Worker>();
        // A thread gets a cache for its releases once it has allocated.
        releaser->Run([&] { heap.Free(heap.Alloc(8)); });
        // Two pages' worth: the last few released wait in the releaser's batch.
        std::vector<void*> blocks;
        owner->Run([&] {
            for (int i = 0; i < 3 * KyEngineHeap::kRemoteReleaseBatch + 4; ++i)
                blocks.push_back(heap.Alloc(200));
        });
        releaser->Run([&] {
            for (void* p : blocks)
                heap.Free(p);
        });
        if (end == End::HeapRunsOut)
        {
            // Only with every waiting block back is there room for this.
            void* large = heap.Alloc(kMiB - 64);
            EXPECT_NE(large, nullptr);
            heap.Free(large);
        }
        else if (end == End::Releaser)
        {
            releaser.reset();
            owner.reset();
        }
        else
        {
            owner.reset();
            releaser.reset();
        }
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(heap.GetUsedBytes(), 0u);
        EXPECT_EQ(heap.GetLargestFreeBlock(), kMiB - 32);
        EXPECT_TRUE(heap.CheckConsistency());
    }
}

// A block of a thread's page waits in another thread's batch while its owner
// ends (the page goes back to the shared heap), a second release elsewhere
// frees it there, and the same memory is handed out again: from a new
// thread's page, numbered as the first thread's eighth block was, or from
// the shared heap, whose header still holds that number. The batch must not
// release the new holder's block.
TEST(KyEngineHeapPages, ABatchIgnoresItsBlockHandedOutAgainAfterItsPageWentBack)
{
    struct Case
    {
        size_t request;  // for the memory handed out again
        int32_t count;   // requests until it is
        int32_t size;
    };
    // 2,250 bytes (above the page classes): the first block fills the room
    // before the eighth block of 288 bytes (the page's start and seven
    // blocks of 320 with headers).
    const Case cases[] = {{288, 8, 288}, {2250, 2, 2272}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        KyEngineHeap heap(8 * kMiB);
        heap.Free(heap.Alloc(8));  // a thread gets a cache for its releases once it has allocated
        void* block = nullptr;
        {
            Worker owner;
            owner.Run([&] {
                void* earlier[7];
                for (void*& p : earlier)
                    p = heap.Alloc(288);
                block = heap.Alloc(288);
                for (void* p : earlier)
                    heap.Free(p);
            });
            heap.Free(block);  // waits in this thread's batch
        }
        {
            Worker other;  // never allocated: its release goes straight to the shared heap
            other.Run([&] { heap.Free(block); });
        }
        Worker next;
        std::vector<void*> taken;
        next.Run([&] {
            for (int32_t i = 0; i < c.count; ++i)
                taken.push_back(heap.Alloc(c.request));
        });
        ASSERT_EQ(taken.back(), block) << "the memory is not handed out again where the block was";
        // Every figure first sends the waiting batches on.
        EXPECT_EQ(heap.GetUsedBytes(), uint32_t(c.count * (c.size + 32)));
        EXPECT_EQ(heap.GetAllocationSize(block), c.size);
        void* other = nullptr;
        next.Run([&] { other = heap.Alloc(c.request); });
        EXPECT_EQ(std::find(taken.begin(), taken.end(), other), taken.end());
        next.Run([&] {
            heap.Free(other);
            for (void* p : taken)
                heap.Free(p);
        });
        EXPECT_EQ(heap.GetUsedBytes(), 0u);
        EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
        EXPECT_TRUE(heap.CheckConsistency());
    }
}

// Blocks the owner took back from other threads' releases and handed out
// again are its own again: its release of them counts, also while another
// batch of releases waits on the same page.
TEST(KyEngineHeapPages, BlocksTakenBackFromOtherThreadsAreReleasedAgainByTheirOwner)
{
    constexpr int32_t kBatch = KyEngineHeap::kRemoteReleaseBatch;
    KyEngineHeap heap(8 * kMiB);
    heap.Free(heap.Alloc(8));  // a thread gets a cache for its releases once it has allocated
    Worker owner;
    const int32_t perPage = PageBlocks(160);
    ASSERT_GT(perPage, 2 * kBatch);
    std::vector<void*> blocks;
    owner.Run([&] {
        for (int32_t i = 0; i < perPage; ++i)
            blocks.push_back(heap.Alloc(128));
    });
    for (int32_t i = 0; i < kBatch; ++i)
        heap.Free(blocks[size_t(i)]);
    std::set<void*> again;
    owner.Run([&] {
        for (int32_t i = 0; i < kBatch; ++i)
            again.insert(heap.Alloc(128));
    });
    ASSERT_EQ(again, std::set<void*>(blocks.begin(), blocks.begin() + kBatch));
    for (int32_t i = kBatch; i < 2 * kBatch; ++i)
        heap.Free(blocks[size_t(i)]);
    owner.Run([&] {
        for (void* p : again)
            heap.Free(p);
    });
    EXPECT_EQ(heap.GetUsedBytes(), uint32_t(perPage - 2 * kBatch) * 160u);
    owner.Run([&] {
        for (int32_t i = 2 * kBatch; i < perPage; ++i)
            heap.Free(blocks[size_t(i)]);
    });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

// A block of a page that its owner released into its cache, released again
// by a thread with no cache of its own (one that never allocated: its
// release goes straight to the shared heap under the lock), is ignored: the
// owner's next request gets it once, and it stays in use while that holder
// keeps it, also when the caches go back to the shared heap.
TEST(KyEngineHeapPages, AnotherThreadsSecondReleaseOfABlockInItsOwnersCacheIsIgnored)
{
    KyEngineHeap heap(8 * kMiB);
    Worker owner;
    void* block = nullptr;
    owner.Run([&] {
        block = heap.Alloc(100);
        heap.Free(block);
    });
    std::thread([&] { EXPECT_TRUE(heap.Free(block)); }).join();
    void* first = nullptr;
    void* second = nullptr;
    owner.Run([&] {
        first = heap.Alloc(100);
        second = heap.Alloc(100);
    });
    EXPECT_EQ(first, block);
    EXPECT_NE(second, block);
    EXPECT_EQ(heap.GetUsedBytes(), 2u * 160u);
    EXPECT_EQ(heap.GetAllocationSize(first), 128);
    EXPECT_EQ(heap.GetAllocationSize(second), 128);
    owner.Run([&] {
        heap.Free(first);
        heap.Free(second);
    });
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 8 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}

// Requests on each side of every class edge the caches know (every
// alignment unit up to the largest cached size): each block is
// aligned, holds its rounded size without overlapping its neighbour, and
// goes back to its own class only, on one thread and on another alike.
TEST(KyEngineHeapThreadCache, EveryClassEdgeServesAlignedBlocksOfItsOwnSize)
{
    KyEngineHeap heap(16 * kMiB);
    auto check = [&heap] {
        for (int32_t edge = 32; edge <= KyEngineHeap::kCachedSizeLimit; edge += 32)
        {
            for (int32_t request : {edge - 31, edge})
            {
                SCOPED_TRACE(request);
                char* a = static_cast<char*>(heap.AllocGlobal(size_t(request), 16, true));
                char* b = static_cast<char*>(heap.AllocGlobal(size_t(request), 16, true));
                ASSERT_TRUE(IsAligned(a, KyEngineHeap::kAlignment));
                ASSERT_TRUE(IsAligned(b, KyEngineHeap::kAlignment));
                EXPECT_EQ(heap.GetAllocationSize(a), edge);
                EXPECT_EQ(heap.GetAllocationSize(b), edge);
                std::memset(a, 0xA5, size_t(edge));
                std::memset(b, 0x5A, size_t(edge));
                EXPECT_TRUE(std::all_of(a, a + edge, [](char c) { return c == char(0xA5); }));
                heap.FreeGlobal(a);
                heap.FreeGlobal(b);
                // The next class up does not get them; this class does, last in first out.
                char* above = static_cast<char*>(heap.AllocGlobal(size_t(edge + 1), 16, true));
                EXPECT_NE(above, a);
                EXPECT_NE(above, b);
                EXPECT_EQ(heap.GetAllocationSize(above), edge + 32);
                EXPECT_EQ(heap.AllocGlobal(size_t(request), 16, true), b);
                EXPECT_EQ(heap.AllocGlobal(size_t(request), 16, true), a);
                heap.FreeGlobal(above);
                heap.FreeGlobal(a);
                heap.FreeGlobal(b);
            }
        }
    };
    check();
    std::thread(check).join();
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetLargestFreeBlock(), 16 * kMiB - 32);
    EXPECT_TRUE(heap.CheckConsistency());
}
