#pragma once

// What the engine heap's sources share: the size classes and page
// geometry, the heap lock, the records of pages and thread caches and the
// lookups from a pointer to its page. Included only by KyEngineHeap*.cpp.
#include "engine/core/KyEngineHeap.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "engine/core/KyAssert.h"

using namespace KyMemoryBlockDefs;

namespace KyEngineHeapLocal
{
inline void* SystemAlloc(size_t bytes, size_t alignment)
{
    if (bytes == 0)
        bytes = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(bytes);
    void* pointer = nullptr;
    return posix_memalign(&pointer, alignment, bytes) == 0 ? pointer : nullptr;
}

// Whether the thread caches' busy flags can use the asymmetric protocol: the
// owner announces itself with a plain store and reads whether the cache is
// open behind a compiler barrier only, and the rare side that takes a cache
// from another thread (statistics, out of memory, a heap's end) issues a
// process-wide barrier (membarrier) between closing the cache and reading
// the busy flag. Either the owner's busy store is visible after that barrier
// or the owner's later read finds the cache closed. Without membarrier every
// cache is closed for good: its owner never enters it, and every request and
// release goes to the shared heap under the lock.
inline bool UseAsymmetricFlags()
{
    static const bool s_registered =
        syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return s_registered;
}

inline void ProcessWideBarrier()
{
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

// Size classes of the thread caches: one per alignment unit up to the limit.
constexpr int32_t kClassCount = KyEngineHeap::kCachedSizeLimit / KyEngineHeap::kAlignment;
// Bounds of one class: about 64 KiB of blocks, at least 16 and at most 256 of
// them, so that a thread holds at most about 8 MiB; the classes above
// kFewCachedSizeStart hold a few blocks each (under 300 KiB more should a
// thread fill every one of them).
constexpr int32_t kClassBytes = 64 * 1024;
constexpr int32_t kMinEntries = 16;
constexpr int32_t kMaxEntries = 256;

// Blocks an empty class takes from the shared heap under one lock, beside
// the one asked for, so that a thread whose releases and requests of a class
// do not balance does not take the lock for every request.
constexpr int32_t kRefillCount = 8;

constexpr int32_t kRemoteBatch = KyEngineHeap::kRemoteReleaseBatch;

constexpr bool HoldsFew(int32_t sizeClass)
{
    return (sizeClass + 1) * KyEngineHeap::kAlignment > KyEngineHeap::kFewCachedSizeStart;
}

constexpr int32_t CapacityOf(int32_t sizeClass)
{
    if (HoldsFew(sizeClass))
        return KyEngineHeap::kFewCachedBlocks;
    return std::clamp(kClassBytes / ((sizeClass + 1) * KyEngineHeap::kAlignment), kMinEntries, kMaxEntries);
}

// Blocks an empty class takes beside the one asked for.
constexpr int32_t RefillOf(int32_t sizeClass)
{
    return HoldsFew(sizeClass) ? 0 : kRefillCount;
}

constexpr int32_t TotalEntries()
{
    int32_t total = 0;
    for (int32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
        total += CapacityOf(sizeClass);
    return total;
}

// Classes served from pages, and the most blocks a page holds.
constexpr int32_t kPageClassCount = KyEngineHeap::kPageSizeLimit / KyEngineHeap::kAlignment;
constexpr int32_t kMaxPageSlots = KyEngineHeap::kPageBytes / (2 * KyEngineHeap::kAlignment);
constexpr int32_t kPageShift = 16;
static_assert((1 << kPageShift) == KyEngineHeap::kPageBytes, "page shift and size agree");
// The low half of offset * reciprocal in a page (see SlotOf) is below this
// for a block's start only: there it is below the offset, elsewhere at least
// 2^32 / stride.
constexpr uint32_t kBlockStartBelow = KyEngineHeap::kPageBytes;
static_assert(KyEngineHeap::kPageBytes <= kBlockStartBelow &&
                  (uint64_t(1) << 32) / (KyEngineHeap::kPageSizeLimit + KyEngineHeap::kAlignment) > kBlockStartBelow,
              "a page's offsets tell a block's start from a pointer into it");
// Alignment of the heap's area (see the constructor): a memory page, and
// for an area of at least one huge page (the system's transparent huge
// pages, 2 MiB on x86-64) a huge page.
constexpr size_t kAreaAlignment = 4096;
constexpr size_t kHugePageBytes = size_t(2) << 20;
// The block header of a heap aligned to 32 bytes; pages need it.
constexpr int32_t kPageHeaderBytes = 32;
// Pages whose blocks all came back that a thread keeps for its classes
// rather than return them to the shared heap and make them again (at most
// 2 MiB per thread).
constexpr int32_t kKeptPagesPerClass = KyEngineHeap::kKeptPagesPerClass;
constexpr int32_t kKeptPagesPerThread = 32;

// Each cache numbers the blocks it hands out from a range of
// its own (the cache's serial number in the high bits), so that no two
// caches, also of threads that ended, ever give a block the same number.
constexpr int32_t kStampSerialShift = 40;

// The class of a request or a block size (0 .. kCachedSizeLimit): the number
// of alignment units it rounds up to, less one.
inline size_t ClassOf(size_t bytes)
{
    return (bytes - (bytes != 0)) >> 5;
}
static_assert(KyEngineHeap::kAlignment == 32, "classes are alignment units: a shift by 5");

// The heap whose lock the calling thread holds, if any.
extern constinit thread_local const KyEngineHeap* t_lockedHeap;
// Set while the calling thread reports a failure.
extern constinit thread_local bool t_reportingFailure;
// Guards which caches belong to which heap: cache creation, a thread's exit,
// a heap's destruction and the return of every cache's blocks.
// Lock order: registry lock, then a cache's busy flag, then a heap's lock.
extern constinit std::mutex s_cacheRegistryLock;
}  // namespace KyEngineHeapLocal

using namespace KyEngineHeapLocal;

// Takes the heap lock and notes that this thread holds it.
class KyEngineHeap::HeapLock
{
public:
    explicit HeapLock(KyEngineHeap& heap) : m_heap(heap)
    {
        m_heap.m_lock.lock();
        t_lockedHeap = &m_heap;
    }
    ~HeapLock()
    {
        t_lockedHeap = nullptr;
        m_heap.m_lock.unlock();
    }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    KyEngineHeap& m_heap;
};

// One stack of a thread cache's entries of one class, its top and bounds
// side by side.
struct KyEngineHeap::ClassStack
{
    void** top = nullptr;      // one past the last entry
    void** entries = nullptr;  // the first
    void** end = nullptr;      // one past the room
    int32_t Count() const { return int32_t(top - entries); }
    int32_t Room() const { return int32_t(end - top); }
    bool IsEmpty() const { return top == entries; }
    bool IsFull() const { return top == end; }
    void Push(void* pointer) { *top++ = pointer; }
    void* Pop() { return *--top; }
};

// One page of a thread: its blocks, a list of those to give again (the last
// released first, linked through their headers), then the blocks never
// handed out yet, in address order. A block that is not handed out carries
// the cached mark in its header, wherever it waits (the class's cache, the
// page's list, the page's untouched blocks, the blocks released on other
// threads), so that the mark alone tells a second release. Only the owner
// changes the list, without the lock, while it is in its cache; the rest is
// under the lock. The first cache line holds what every release reads.
struct alignas(64) KyEngineHeap::Page
{
    std::atomic<ThreadCache*> owner{nullptr};
    void* freeHead = nullptr;              // owner: released blocks to give again
    uint32_t reciprocal = 0;               // 2^32 / stride, rounded up: offset / stride as a product
    // The limit below while the owner's releases need not read a block's
    // mark (see ChecksRelease), else 0: the owner's quick release then
    // finds no block of the page and takes the path that reads it.
    std::atomic<uint16_t> quickLimit{0};
    uint16_t count = 0;
    uint16_t fresh = 0;                    // owner: blocks from here on were never handed out
    uint16_t freeCount = 0;                // owner: blocks to give, listed or fresh
    uint8_t sizeClass = 0;
    bool listed = false;                   // owner: among the class's pages with blocks to give
    bool kept = false;                     // owner: listed with all its blocks back, and kept
    // Set under the lock: in the owner's list of pages with blocks released
    // on other threads (read by the owner's releases without it).
    std::atomic<bool> remoteListed{false};
    ClassStack* stack = nullptr;           // the owner's entries of the page's class
    Page* nextInClass = nullptr;           // owner: the class's pages with blocks to give, current one excluded
    Page* previousInClass = nullptr;
    // Under the lock: blocks released on other threads, linked through
    // their headers as the page's list is, the first and the last, and how many.
    void* remoteHead = nullptr;
    void* remoteTail = nullptr;
    Page* nextRemote = nullptr;
    Page* nextPage = nullptr;              // owner: every page of the cache
    Page* previousPage = nullptr;
    uint16_t limit = 0;                    // count blocks' strides: offsets from the first header below it
    uint16_t remoteCount = 0;
    // Owner: how many blocks collected holds.
    uint16_t collectedCount = 0;
    // Owner: blocks taken off remoteHead under the lock, to go in front of
    // the page's list after it (see KyEngineHeap::DetachRemoteLocked).
    void* collected = nullptr;
    void* collectedTail = nullptr;
    Page* nextCollected = nullptr;

    // Header and block: the class's size and a header of one alignment unit.
    int32_t Stride() const { return (int32_t(sizeClass) + 2) * KyEngineHeap::kAlignment; }
};

// What a request or release reads first of the calling thread's last used
// cache: whose it is, and the flags around the owner's operations. A thread
// that has no cache points at one that belongs to no heap.
struct KyEngineHeap::ThreadCacheHead
{
    std::atomic<KyEngineHeap*> heap{nullptr};  // null once the heap is destroyed
    // The heap while its owner may enter the cache: null while another
    // thread holds it, for good without the asymmetric protocol, and once
    // the heap is gone or the cache retired.
    std::atomic<KyEngineHeap*> open{nullptr};
    std::atomic<bool> busy{false};
    bool asymmetric = false;

    // The owner, around one operation on the cache of heap (its last used
    // one, which may be another heap's or none): true when it entered. The
    // busy flag goes up before the cache is found open, and whether it is
    // open tells both that it is heap's and that nobody else holds it.
    bool TryEnterOf(const KyEngineHeap* of)
    {
        busy.store(true, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (open.load(std::memory_order_acquire) == of) [[likely]]
            return true;
        busy.store(false, std::memory_order_release);
        return false;
    }
};

// One thread's cache of one heap. The owner raises the busy flag around each
// of its operations (uncontended, so cheap); whoever returns the cache's
// blocks on the owner's behalf closes the cache and waits for the busy flag
// to fall (see UseAsymmetricFlags). An owner that finds the cache closed
// goes to the shared heap instead of waiting.
struct KyEngineHeap::ThreadCache : ThreadCacheHead
{
    ThreadCache* next = nullptr;                // in the heap's list, under the registry lock
    ThreadCache* previous = nullptr;
    int32_t tag = kDefaultTag;                  // the owner's allocation tag: every cached block carries it
    ClassStack classes[kClassCount];
    void* storage[TotalEntries()];
    // Pages: the one each class hands out from now, the others with blocks to
    // give, and all of them.
    Page* current[kPageClassCount] = {};
    Page* available[kPageClassCount] = {};
    uint8_t keptCount[kPageClassCount] = {};     // available pages whose blocks all came back, kept
    int32_t keptTotal = 0;
    Page* pages = nullptr;
    Page* remotePages = nullptr;                 // under the heap lock: pages with blocks released elsewhere
    std::atomic<bool> remotePending{false};      // some page has such blocks
    // Owner: numbers each block the cache hands out (kept in the block's
    // header while it is out), from the cache's own range that starts at
    // firstStamp; read by others for the count of requests served.
    std::atomic<uint64_t> stamp{0};
    uint64_t firstStamp = 0;
    // Blocks of other threads' pages this thread released, each with the
    // number it was handed out under, waiting for the next batch (see
    // KyEngineHeap::FlushRemoteLocked).
    int32_t remoteOutCount = 0;
    void* remoteOut[kRemoteBatch];
    uint64_t remoteOutStamp[kRemoteBatch];

    void ListAvailable(Page& page)
    {
        page.listed = true;
        page.previousInClass = nullptr;
        page.nextInClass = available[page.sizeClass];
        if (page.nextInClass != nullptr)
            page.nextInClass->previousInClass = &page;
        available[page.sizeClass] = &page;
    }
    void UnlistAvailable(Page& page)
    {
        if (page.kept)
        {
            page.kept = false;
            --keptCount[page.sizeClass];
            --keptTotal;
        }
        if (!page.listed)
            return;
        if (page.previousInClass != nullptr)
            page.previousInClass->nextInClass = page.nextInClass;
        else
            available[page.sizeClass] = page.nextInClass;
        if (page.nextInClass != nullptr)
            page.nextInClass->previousInClass = page.previousInClass;
        page.nextInClass = nullptr;
        page.previousInClass = nullptr;
        page.listed = false;
    }

    ThreadCache()
    {
        void** cursor = storage;
        for (ClassStack& stack : classes)
        {
            stack.entries = cursor;
            stack.top = cursor;
            cursor += CapacityOf(int32_t(&stack - classes));
            stack.end = cursor;
        }
    }

    // Any thread other than for one of the owner's own operations (also the
    // owner at its exit), under the registry lock, which keeps such threads
    // apart: waits until the owner is out of the cache. (A cache closed for
    // good is never entered by its owner.)
    void Acquire()
    {
        if (!asymmetric)
            return;
        open.store(nullptr, std::memory_order_relaxed);
        ProcessWideBarrier();
        while (busy.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void Release()
    {
        if (asymmetric)
            open.store(heap.load(std::memory_order_relaxed), std::memory_order_release);
    }

    void Leave() { busy.store(false, std::memory_order_release); }
    // The owner, for the next number of a block handed out from a page.
    uint64_t NextStamp()
    {
        const uint64_t next = stamp.load(std::memory_order_relaxed) + 1;
        stamp.store(next, std::memory_order_relaxed);
        return next;
    }
    // Requests the cache served (the owner's count, read by others).
    uint64_t Served() const
    {
        return stamp.load(std::memory_order_relaxed) - firstStamp;
    }
};

// The calling thread's caches, one per heap it uses (a few heaps at most; a
// thread runs uncached on any further heap). Destroyed at the thread's exit,
// which returns the cached blocks.
struct KyEngineHeapThreadCaches
{
    static constexpr int kSlotCount = 4;
    struct Slot
    {
        KyEngineHeap::ThreadCache* cache = nullptr;
    };
    Slot slots[kSlotCount];

    ~KyEngineHeapThreadCaches();
};

inline KyEngineHeap::Page& KyEngineHeap::DescriptionOf(const void* pointer) const
{
    return m_pages[size_t(static_cast<const char*>(pointer) - m_pageBase) >> kPageShift];
}

inline KyEngineHeap::Page& KyEngineHeap::DescriptionAt(size_t offset) const
{
    return m_pages[offset >> kPageShift];
}

inline void* KyEngineHeap::BlockAt(const Page& page, int32_t slot) const
{
    // The page's first block header sits at the page's start.
    return m_pageBase + size_t(&page - m_pages) * kPageBytes + kPageHeaderBytes + size_t(slot) * size_t(page.Stride());
}

inline KyEngineHeap::Page* KyEngineHeap::PageOf(const void* pointer) const
{
    Page& page = DescriptionOf(pointer);
    return page.owner.load(std::memory_order_relaxed) != nullptr ? &page : nullptr;
}

// Whether a release of a block of page on its owner's thread reads the
// block's mark: always in debug builds, else while blocks released on other
// threads wait on the page (a release of one of them by the owner is ignored).
[[gnu::always_inline]] inline bool KyEngineHeap::ChecksRelease(const Page& page)
{
    return kChecksOwnPageReleases || page.remoteListed.load(std::memory_order_relaxed);
}

inline KyEngineHeap::Page* KyEngineHeap::OwnPageOf(const ThreadCache& cache, const void* pointer) const
{
    Page& page = DescriptionOf(pointer);
    if (page.owner.load(std::memory_order_relaxed) != &cache || SlotOf(page, pointer) < 0)
        return nullptr;
    return &page;
}

inline int32_t KyEngineHeap::SlotOf(const Page& page, const void* pointer) const
{
    return SlotAt(page, size_t(static_cast<const char*>(pointer) - m_pageBase), page.limit);
}

inline int32_t KyEngineHeap::SlotAt(const Page& page, size_t areaOffset, uint32_t limit)
{
    // The page's first block header sits at the page's start; an offset
    // before it wraps round to one above the limit.
    const uint32_t offset = uint32_t(areaOffset & (kPageBytes - 1)) - kPageHeaderBytes;
    if (offset >= limit)
        return -1;
    // offset * reciprocal is slot * 2^32 plus offset * (reciprocal - 2^32 /
    // stride), under kPageBytes, for a block's start, and at least 2^32 /
    // stride more for a pointer into a block.
    const uint64_t product = uint64_t(offset) * page.reciprocal;
    if (uint32_t(product) >= kBlockStartBelow)
        return -1;
    return int32_t(product >> 32);
}
