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

namespace
{
constinit std::atomic<KyEngineHeap*> s_instance{nullptr};
alignas(KyEngineHeap) unsigned char s_instanceStorage[sizeof(KyEngineHeap)];

// The process-wide heap once it exists. It always lives in s_instanceStorage,
// so the entry points address its fields directly rather than through the
// pointer they load: the check that it exists does not delay them.
[[gnu::always_inline]] inline KyEngineHeap* ProcessWideHeap()
{
    return std::launder(reinterpret_cast<KyEngineHeap*>(s_instanceStorage));
}

constinit thread_local bool t_reportingFailure = false;

// The heap whose lock the calling thread holds, if any.
constinit thread_local const KyEngineHeap* t_lockedHeap = nullptr;

// Guards which caches belong to which heap: cache creation, a thread's exit,
// a heap's destruction and the return of every cache's blocks.
// Lock order: registry lock, then a cache's busy flag, then a heap's lock.
constinit std::mutex s_cacheRegistryLock;

void* SystemAlloc(size_t bytes, size_t alignment)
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
bool UseAsymmetricFlags()
{
    static const bool s_registered =
        syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return s_registered;
}

void ProcessWideBarrier()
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
constinit std::atomic<uint64_t> s_nextCacheSerial{1};

// The class of a request or a block size (0 .. kCachedSizeLimit): the number
// of alignment units it rounds up to, less one.
size_t ClassOf(size_t bytes)
{
    return (bytes - (bytes != 0)) >> 5;
}
static_assert(KyEngineHeap::kAlignment == 32, "classes are alignment units: a shift by 5");
}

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

bool KyEngineHeap::IsLockHeldByCurrentThread() const
{
    return t_lockedHeap == this;
}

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

namespace
{
thread_local KyEngineHeapThreadCaches t_caches;
// The cache this thread used last: most threads use one heap, whose cache is
// found here without the walk over the slots. It is the heap's while its
// head names the heap (a destroyed heap's caches name none); a thread
// without one points at a head that names no heap and is never open (such
// threads raise and lower its busy flag, which nobody waits for).
constinit KyEngineHeap::ThreadCacheHead s_noCache;
constinit thread_local KyEngineHeap::ThreadCacheHead* t_lastCache = &s_noCache;
// Set once the thread's caches are gone: later releases on this thread (other
// thread-local objects destroyed after them) go straight to the shared heap.
constinit thread_local bool t_cachesGone = false;
}

KyEngineHeapThreadCaches::~KyEngineHeapThreadCaches()
{
    t_cachesGone = true;
    t_lastCache = &s_noCache;
    for (Slot& slot : slots)
    {
        if (slot.cache == nullptr)
            continue;
        {
            std::lock_guard<std::mutex> registry(s_cacheRegistryLock);
            if (KyEngineHeap* heap = slot.cache->heap.load(std::memory_order_acquire))
                heap->RetireCache(*slot.cache);
        }
        slot.cache->~ThreadCache();
        std::free(slot.cache);
        slot = Slot();
    }
}

KyEngineHeap::KyEngineHeap(int32_t size)
    : m_pageBase(nullptr)
    , m_areaBytes(0)
    , m_pages(nullptr)
    , m_pageMemory(nullptr)
    , m_allocationCount(0)
    , m_firstThread(0)
    , m_caches(nullptr)
{
    // The area starts on a memory page, so that every page of blocks starts
    // on a cache line: a block's header then shares the line of the block's
    // first bytes wherever the class's stride allows (each time for strides
    // of whole lines), and handing a block out touches one line, not two.
    // The managed size is what it would be in an area of the block's own.
    // An area of a huge page or more starts on one and asks the system to
    // back it with huge pages where it can: blocks spread over many
    // megabytes then cost one translation entry per 2 MiB rather than per
    // 4 KiB, which is most of the time a release of a block long untouched
    // takes. The system still backs only what is touched, a huge page at a
    // time; the area is used from its start up.
    const size_t alignment = size_t(size) >= kHugePageBytes ? kHugePageBytes : kAreaAlignment;
    const size_t areaBytes = (size_t(size) + alignment - 1) & ~(alignment - 1);
    void* area = size > 0 ? std::aligned_alloc(alignment, areaBytes) : nullptr;
    if (area == nullptr)
        return;
    if (alignment == kHugePageBytes)
        madvise(area, areaBytes, MADV_HUGEPAGE);  // only advice: without it the area works as well
    if (!m_block.Init(size, area, kAlignment))
    {
        std::free(area);
        return;
    }
    // Every block of the heap finds the description of its page of the area
    // by its address, so the heap is usable only with them. (A block of
    // alignment 32 has a header of 32 bytes with room for the links.) They
    // are zeroed memory from the system allocator, which the system maps as
    // they are first touched: the descriptions of pages never used cost
    // nothing, and a zeroed description is one of a page that serves no
    // thread (every field of Page starts at zero).
    const int32_t pageCount = int32_t((int64_t(m_block.GetSize()) + kPageBytes - 1) / kPageBytes);
    void* table = std::calloc(size_t(pageCount) * sizeof(Page) + alignof(Page), 1);
    if (table == nullptr || !m_block.HasCachedLinks() || m_block.GetHeaderSize() != kPageHeaderBytes)
    {
        std::free(table);
        m_block.Release();
        std::free(area);
        return;
    }
    m_pageMemory = table;
    m_pages = reinterpret_cast<Page*>((uintptr_t(table) + alignof(Page) - 1) & ~uintptr_t(alignof(Page) - 1));
    m_pageBase = const_cast<char*>(static_cast<const char*>(m_block.GetStart()));
    m_areaBytes = size_t(m_block.GetSize());
}

KyEngineHeap::~KyEngineHeap()
{
    {
        // The caches' blocks go with the area; their threads free the caches themselves.
        std::lock_guard<std::mutex> registry(s_cacheRegistryLock);
        for (ThreadCache* cache = m_caches; cache != nullptr;)
        {
            ThreadCache* next = cache->next;
            // The pages and their descriptions go with the area.
            cache->pages = nullptr;
            cache->remotePages = nullptr;
            cache->keptTotal = 0;
            for (int32_t sizeClass = 0; sizeClass < kPageClassCount; ++sizeClass)
            {
                cache->current[sizeClass] = nullptr;
                cache->available[sizeClass] = nullptr;
                cache->keptCount[sizeClass] = 0;
            }
            cache->heap.store(nullptr, std::memory_order_release);
            cache->open.store(nullptr, std::memory_order_release);
            cache->next = nullptr;
            cache->previous = nullptr;
            cache = next;
        }
        m_caches = nullptr;
    }
    std::free(m_pageMemory);
    // The area was given to the block, which starts at its first byte.
    void* area = m_block.IsInitialised() ? const_cast<void*>(m_block.GetStart()) : nullptr;
    m_block.Release();
    std::free(area);
}

KyEngineHeap& KyEngineHeap::GetInstance()
{
    // Placement into static storage: the heap is never destroyed, since
    // objects released during static destruction still return blocks to it.
    static KyEngineHeap* const s_heap = [] {
        KyEngineHeap* heap = new (s_instanceStorage) KyEngineHeap(kDefaultSize);
        s_instance.store(heap, std::memory_order_release);
        return heap;
    }();
    return *s_heap;
}

KyEngineHeap* KyEngineHeap::PeekInstance()
{
    return s_instance.load(std::memory_order_acquire);
}

inline KyEngineHeap::ThreadCache* KyEngineHeap::LastCacheOfThisThread() const
{
    ThreadCacheHead* cache = t_lastCache;
    if (cache->heap.load(std::memory_order_relaxed) != this)
        return nullptr;
    // Through a reference: the result is known not to be null.
    return &static_cast<ThreadCache&>(*cache);
}

KyEngineHeap::ThreadCache* KyEngineHeap::CacheOfThisThread(bool create)
{
    if (ThreadCache* cache = LastCacheOfThisThread())
        return cache;
    if (t_cachesGone)
        return nullptr;
    KyEngineHeapThreadCaches::Slot* slots = t_caches.slots;
    for (int i = 0; i < KyEngineHeapThreadCaches::kSlotCount; ++i)
    {
        // A destroyed heap's caches name no heap, so a heap made in its
        // place never takes one of them for its own.
        if (slots[i].cache != nullptr && slots[i].cache->heap.load(std::memory_order_acquire) == this)
        {
            t_lastCache = slots[i].cache;
            return slots[i].cache;
        }
    }
    if (!create || !IsUsable())
        return nullptr;

    for (int i = 0; i < KyEngineHeapThreadCaches::kSlotCount; ++i)
    {
        KyEngineHeapThreadCaches::Slot& slot = slots[i];
        // A cache whose heap was destroyed is no longer in any list: free it here.
        if (slot.cache != nullptr && slot.cache->heap.load(std::memory_order_acquire) == nullptr)
        {
            if (t_lastCache == slot.cache)
                t_lastCache = &s_noCache;
            slot.cache->~ThreadCache();
            std::free(slot.cache);
            slot = KyEngineHeapThreadCaches::Slot();
        }
        if (slot.cache == nullptr)
        {
            ThreadCache* cache = CreateCache();
            if (cache != nullptr)
            {
                slot.cache = cache;
                t_lastCache = cache;
            }
            return cache;
        }
    }
    return nullptr;
}

KyEngineHeap::ThreadCache* KyEngineHeap::CreateCache()
{
    // From the system allocator: the cache must not come from the heap it serves.
    void* memory = std::malloc(sizeof(ThreadCache));
    if (memory == nullptr)
        return nullptr;
    ThreadCache* cache = new (memory) ThreadCache();
    cache->asymmetric = UseAsymmetricFlags();
    cache->open.store(cache->asymmetric ? this : nullptr, std::memory_order_relaxed);
    cache->tag = m_block.GetThreadTag();
    cache->firstStamp = s_nextCacheSerial.fetch_add(1, std::memory_order_relaxed) << kStampSerialShift;
    cache->stamp.store(cache->firstStamp, std::memory_order_relaxed);
    cache->heap.store(this, std::memory_order_relaxed);

    std::lock_guard<std::mutex> registry(s_cacheRegistryLock);
    cache->next = m_caches;
    if (m_caches != nullptr)
        m_caches->previous = cache;
    m_caches = cache;
    return cache;
}

void KyEngineHeap::ReturnOldestHalf(ThreadCache& cache, int32_t sizeClass)
{
    ClassStack& stack = cache.classes[sizeClass];
    void** entries = stack.entries;
    const int32_t count = stack.Count();
    const int32_t half = count / 2;
    // Blocks of the thread's pages go back to their pages, the others to the
    // shared heap. (A page may go back meanwhile: the others are gathered in
    // the leaving half's own slots first.)
    int32_t shared = 0;
    for (int32_t i = 0; i < half; ++i)
    {
        void* block = entries[i];
        if (Page* page = OwnPageOf(cache, block))
        {
            PutBackOnPage(*page, block);
            ListOrReturnPage(cache, *page);
        }
        else
        {
            entries[shared++] = block;
        }
    }
    if (shared > 0)
    {
        HeapLock lock(*this);
        for (int32_t i = 0; i < shared; ++i)
        {
            m_block.UnmarkCached(entries[i]);
            m_block.Free(entries[i]);
        }
    }
    std::memmove(entries, entries + half, size_t(count - half) * sizeof(void*));
    stack.top = entries + (count - half);
}

void KyEngineHeap::ReturnAllLocked(ThreadCache& cache)
{
    FlushRemoteLocked(cache);
    for (int32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
    {
        ClassStack& stack = cache.classes[sizeClass];
        for (void** entry = stack.entries; entry != stack.top; ++entry)
        {
            void* block = *entry;
            if (Page* page = OwnPageOf(cache, block))
            {
                PutBackOnPage(*page, block);
                continue;
            }
            m_block.UnmarkCached(block);
            m_block.Free(block);
        }
        stack.top = stack.entries;
    }
    ReturnPagesLocked(cache);
}

void KyEngineHeap::RetireCache(ThreadCache& cache)
{
    // Under the registry lock, on the owner's thread: nobody else holds the busy flag.
    cache.Acquire();
    {
        HeapLock lock(*this);
        ReturnAllLocked(cache);
        m_allocationCount += cache.Served();
    }
    // Closed for good: its owner ends.
    cache.open.store(nullptr, std::memory_order_release);
    if (cache.previous != nullptr)
        cache.previous->next = cache.next;
    else
        m_caches = cache.next;
    if (cache.next != nullptr)
        cache.next->previous = cache.previous;
    cache.next = nullptr;
    cache.previous = nullptr;
    cache.heap.store(nullptr, std::memory_order_release);
}

void KyEngineHeap::ReturnCachedBlocks()
{
    std::lock_guard<std::mutex> registry(s_cacheRegistryLock);
    for (ThreadCache* cache = m_caches; cache != nullptr; cache = cache->next)
    {
        // The owner holds the flag only for one operation, which may wait for
        // the heap lock but never for the registry lock.
        cache->Acquire();
        {
            HeapLock lock(*this);
            ReturnAllLocked(*cache);
        }
        cache->Release();
    }
}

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

void* KyEngineHeap::AllocFromPage(ThreadCache& cache, int32_t sizeClass)
{
    Page* page = cache.current[sizeClass];
    if (page == nullptr || page->freeCount == 0)
    {
        page = NextPage(cache, sizeClass);
        if (page == nullptr)
            return nullptr;
    }
    --page->freeCount;
    void* pointer = page->freeHead;
    if (pointer != nullptr)
        page->freeHead = m_block.GetCachedLink(pointer);
    else
        pointer = BlockAt(*page, page->fresh++);
    m_block.SetCachedLink(pointer, reinterpret_cast<void*>(cache.NextStamp()));
    m_block.UnmarkCached(pointer);
    return pointer;
}

KyEngineHeap::Page* KyEngineHeap::NextPage(ThreadCache& cache, int32_t sizeClass)
{
    // The current page is empty: another of the class's pages with blocks to
    // give, then blocks released on other threads, then a new page.
    if (Page* page = cache.available[sizeClass])
    {
        cache.UnlistAvailable(*page);
        cache.current[sizeClass] = page;
        return page;
    }
    if (cache.remotePending.load(std::memory_order_relaxed))
    {
        // Blocks other threads released onto the cache's pages leave them
        // under the lock and go back on the pages' lists after it, so that
        // others' batches wait for the lock only briefly.
        Page* detached;
        {
            HeapLock lock(*this);
            detached = DetachRemoteLocked(cache);
        }
        TakeBackDetached(cache, detached);
        if (Page* page = cache.current[sizeClass]; page != nullptr && page->freeCount > 0)
            return page;
        if (Page* page = cache.available[sizeClass])
        {
            cache.UnlistAvailable(*page);
            cache.current[sizeClass] = page;
            return page;
        }
    }
    HeapLock lock(*this);
    Page* page = MakePageLocked(cache, sizeClass);
    if (page == nullptr)
        return nullptr;
    cache.current[sizeClass] = page;
    return page;
}

KyEngineHeap::Page* KyEngineHeap::MakePageLocked(ThreadCache& cache, int32_t sizeClass)
{
    static_assert(offsetof(Page, remoteListed) < 64, "what releases read fills the first cache line");
    static_assert(kMaxPageSlots <= UINT16_MAX, "block numbers fit the page's fields");
    static_assert(sizeof(Page) == 128, "a page's description fills two cache lines");
    const int32_t classBytes = (sizeClass + 1) * kAlignment;
    const int32_t stride = m_block.GetHeaderSize() + classBytes;
    // The blocks leave room for a free block before the page's end, so that
    // pages taken one after another from the tail sit side by side.
    int32_t count = std::min((kPageBytes - 2 * m_block.GetHeaderSize()) / stride, kMaxPageSlots);
    char* first = static_cast<char*>(m_block.AllocRun(classBytes, count, kPageBytes));
    if (first == nullptr)
        return nullptr;
    // The run starts on a page of the area, whose description serves no
    // thread: no block of the area page was one of a thread's page.
    Page* page = &DescriptionOf(first);

    page->stack = &cache.classes[sizeClass];
    page->limit = uint16_t(count * stride);
    page->quickLimit.store(kChecksOwnPageReleases ? 0 : page->limit, std::memory_order_relaxed);
    page->count = uint16_t(count);
    page->reciprocal = uint32_t((uint64_t(1) << 32) / uint32_t(stride) + 1);
    page->sizeClass = uint8_t(sizeClass);
    page->freeHead = nullptr;
    page->fresh = 0;
    page->freeCount = uint16_t(count);
    page->listed = false;
    page->kept = false;
    page->nextInClass = nullptr;
    page->previousInClass = nullptr;
    page->remoteHead = nullptr;
    page->remoteTail = nullptr;
    page->remoteCount = 0;
    page->remoteListed.store(false, std::memory_order_relaxed);
    page->nextRemote = nullptr;
    page->collected = nullptr;
    page->collectedTail = nullptr;
    page->collectedCount = 0;
    page->previousPage = nullptr;
    page->nextPage = cache.pages;
    if (cache.pages != nullptr)
        cache.pages->previousPage = page;
    cache.pages = page;
    // Last: from here on the page's blocks are found to be a thread's.
    page->owner.store(&cache, std::memory_order_release);
    return page;
}

void KyEngineHeap::PutBackOnPage(Page& page, void* pointer)
{
    m_block.SetCachedLink(pointer, page.freeHead);
    page.freeHead = pointer;
    ++page.freeCount;
}

void KyEngineHeap::ListOrReturnPage(ThreadCache& cache, Page& page)
{
    if (&page == cache.current[page.sizeClass])
        return;
    if (!page.listed)
        cache.ListAvailable(page);
    if (page.freeCount == page.count)
    {
        // Every block is back. The class keeps a few such pages, so that a
        // class whose blocks come and go does not make and return a page
        // each time; others return to the shared heap.
        if (page.kept)
            return;
        if (cache.keptCount[page.sizeClass] < kKeptPagesPerClass && cache.keptTotal < kKeptPagesPerThread)
        {
            page.kept = true;
            ++cache.keptCount[page.sizeClass];
            ++cache.keptTotal;
            return;
        }
        HeapLock lock(*this);
        ReturnPageLocked(cache, page);
    }
}

void KyEngineHeap::FreeLocked(void* pointer)
{
    if (Page* page = PageOf(pointer))
    {
        const int32_t slot = SlotOf(*page, pointer);
        if (slot >= 0)
        {
            // A block of a thread's page waits there until its owner
            // collects it; a marked one is not handed out.
            int32_t tag = 0;
            if (m_block.GetCacheableSize(pointer, tag) < 0)
                return;  // released already
            m_block.MarkCached(pointer);
            QueueOnPageLocked(*page, pointer);
            return;
        }
    }
    m_block.Free(pointer);
}

void KyEngineHeap::QueueOnPageLocked(Page& page, void* pointer)
{
    ThreadCache* owner = page.owner.load(std::memory_order_relaxed);
    ++page.remoteCount;
    // Linked as the page's own list is: the blocks go on it in one step.
    // (The number the block was handed out under leaves its header; a later
    // batch holding the block again finds it marked.)
    m_block.SetCachedLink(pointer, page.remoteHead);
    if (page.remoteHead == nullptr)
        page.remoteTail = pointer;
    page.remoteHead = pointer;
    if (!page.remoteListed.load(std::memory_order_relaxed))
    {
        page.remoteListed.store(true, std::memory_order_relaxed);
        page.quickLimit.store(0, std::memory_order_relaxed);
        page.nextRemote = owner->remotePages;
        owner->remotePages = &page;
    }
    owner->remotePending.store(true, std::memory_order_relaxed);
}

void KyEngineHeap::FlushRemoteLocked(ThreadCache& cache)
{
    // A block still handed out under the number it had when this thread
    // released it goes to its page. One released meanwhile elsewhere (a
    // second release) is ignored: marked as cached while it is not handed
    // out (also when its owner holds it), and when it was handed out again
    // since: by a cache under another number (no number is given twice), by
    // the shared heap itself with none. A page that went back to the shared heap
    // meanwhile left the block a used block there. (Every block of a page
    // is a used block with its header, so a block's place on a page tells
    // its header is one; elsewhere the header is checked.)
    for (int32_t i = 0; i < cache.remoteOutCount; ++i)
    {
        void* pointer = cache.remoteOut[i];
        const void* stamp = reinterpret_cast<void*>(cache.remoteOutStamp[i]);
        Page* page = PageOf(pointer);
        if (page != nullptr && SlotOf(*page, pointer) >= 0)
        {
            if (m_block.IsMarkedCached(pointer) || m_block.GetCachedLink(pointer) != stamp)
                continue;
            m_block.MarkCached(pointer);
            QueueOnPageLocked(*page, pointer);
            continue;
        }
        int32_t tag = 0;
        if (m_block.GetCacheableSize(pointer, tag) < 0 || m_block.GetCachedLink(pointer) != stamp)
            continue;
        m_block.Free(pointer);
    }
    cache.remoteOutCount = 0;
}

KyEngineHeap::Page* KyEngineHeap::DetachRemoteLocked(ThreadCache& cache)
{
    // Under the lock, by the owner or whoever holds its cache. Every block
    // waiting on a page leaves it here. The blocks stay marked as cached
    // until they are handed out again, so that a second release meanwhile
    // is still ignored, under the lock and on the owner's thread alike.
    Page* detached = nullptr;
    for (Page* page = cache.remotePages; page != nullptr;)
    {
        Page* next = page->nextRemote;
        page->collected = page->remoteHead;
        page->collectedTail = page->remoteTail;
        page->nextCollected = detached;
        detached = page;
        page->remoteHead = nullptr;
        page->remoteTail = nullptr;
        page->remoteListed.store(false, std::memory_order_relaxed);
        page->quickLimit.store(kChecksOwnPageReleases ? 0 : page->limit, std::memory_order_relaxed);
        page->collectedCount = page->remoteCount;
        page->remoteCount = 0;
        page->nextRemote = nullptr;
        page = next;
    }
    cache.remotePages = nullptr;
    cache.remotePending.store(false, std::memory_order_relaxed);
    return detached;
}

void KyEngineHeap::TakeBackDetached(ThreadCache& cache, Page* detached)
{
    // The owner (or whoever holds its cache), with or without the lock: only
    // the owner's side of the pages changes. Each page's collected blocks go
    // in front of its list at once, linked as they are.
    while (detached != nullptr)
    {
        Page* page = detached;
        detached = page->nextCollected;
        page->nextCollected = nullptr;
        if (page->collected != nullptr)
        {
            m_block.SetCachedLink(page->collectedTail, page->freeHead);
            page->freeHead = page->collected;
            page->freeCount = uint16_t(page->freeCount + page->collectedCount);
        }
        page->collected = nullptr;
        page->collectedTail = nullptr;
        page->collectedCount = 0;
        if (page != cache.current[page->sizeClass] && !page->listed && page->freeCount > 0)
            cache.ListAvailable(*page);
    }
}

void KyEngineHeap::CollectRemoteLocked(ThreadCache& cache)
{
    TakeBackDetached(cache, DetachRemoteLocked(cache));
}

void KyEngineHeap::ReturnPageLocked(ThreadCache& cache, Page& page)
{
    // Blocks still handed out stay used blocks of the shared heap; the
    // others, marked as cached, go back.
    for (int32_t slot = 0; slot < page.count; ++slot)
    {
        void* pointer = BlockAt(page, slot);
        if (!m_block.IsMarkedCached(pointer))
            continue;
        m_block.UnmarkCached(pointer);
        m_block.Free(pointer);
    }
    if (cache.current[page.sizeClass] == &page)
        cache.current[page.sizeClass] = nullptr;
    cache.UnlistAvailable(page);
    if (page.previousPage != nullptr)
        page.previousPage->nextPage = page.nextPage;
    else
        cache.pages = page.nextPage;
    if (page.nextPage != nullptr)
        page.nextPage->previousPage = page.previousPage;
    page.owner.store(nullptr, std::memory_order_relaxed);
    page.previousPage = nullptr;
    page.nextPage = nullptr;
}

void KyEngineHeap::ReturnPagesLocked(ThreadCache& cache)
{
    CollectRemoteLocked(cache);
    while (cache.pages != nullptr)
        ReturnPageLocked(cache, *cache.pages);
}

void* KyEngineHeap::AllocFirst(int32_t request, AllocFailure& failure, ThreadCache* refill, int32_t sizeClass)
{
    HeapLock lock(*this);
    if (m_allocationCount++ == 0)
        m_firstThread = uint64_t(pthread_self());
    void* pointer = AllocShared(request, failure);
    if (pointer != nullptr && refill != nullptr)
    {
        // More blocks of the class for the cache, while the lock is held
        // anyway. They stay used blocks marked as cached, as released ones
        // do; a refill that finds no room stops without a report.
        const int32_t classBytes = (sizeClass + 1) * kAlignment;
        ClassStack& stack = refill->classes[sizeClass];
        const int32_t room = std::min(RefillOf(sizeClass), stack.Room());
        void* extra[kRefillCount];
        int32_t taken = 0;
        AllocFailure ignored;
        while (taken < room)
        {
            void* block = AllocShared(classBytes, ignored);
            if (block == nullptr)
                break;
            m_block.MarkCached(block);
            extra[taken++] = block;
        }
        // The last pushed is taken first: hand them out in address order.
        for (int32_t i = taken; i-- > 0;)
            stack.Push(extra[i]);
    }
    return pointer;
}

void* KyEngineHeap::AllocShared(int32_t request, AllocFailure& failure)
{
    // A block of the shared heap carries no page number: a batch that holds
    // an earlier release of the same memory, handed out from a page then,
    // does not take it for its own.
    void* pointer = m_block.Alloc(request, &failure);
    if (pointer != nullptr)
        m_block.SetCachedLink(pointer, nullptr);
    return pointer;
}

// The owner, entered: the last block the class's stack holds, handed out
// under the next number, which also counts the request.
[[gnu::always_inline]] inline void* KyEngineHeap::PopCached(ThreadCache& cache, void* pointer)
{
    KyMemoryBlock::SetCachedLinkWith<kPageHeaderBytes>(pointer, reinterpret_cast<void*>(cache.NextStamp()));
    KyMemoryBlock::UnmarkCachedWith<kPageHeaderBytes>(pointer);
    return pointer;
}

void* KyEngineHeap::AllocCached(size_t bytes)
{
    ThreadCache* cache = LastCacheOfThisThread();
    if (cache == nullptr || !cache->TryEnterOf(this))
        return nullptr;
    const int32_t sizeClass = int32_t(ClassOf(bytes));
    ClassStack& stack = cache->classes[sizeClass];
    void* pointer = nullptr;
    if (!stack.IsEmpty())
        pointer = PopCached(*cache, stack.Pop());
    else if (sizeClass < kPageClassCount)
        pointer = AllocFromPage(*cache, sizeClass);
    cache->Leave();
    return pointer;
}

void* KyEngineHeap::AllocEmptyClass(ThreadCache& cache, int32_t sizeClass, size_t bytes, size_t alignment,
                                    bool throwOnFailure)
{
    // A block of the class's pages, still without the lock while they have
    // blocks to give; else the shared heap.
    void* pointer = sizeClass < kPageClassCount ? AllocFromPage(cache, sizeClass) : nullptr;
    cache.Leave();
    if (pointer != nullptr)
        return pointer;
    return AllocGlobalUncached(bytes, alignment, throwOnFailure);
}

void* KyEngineHeap::TryAlloc(size_t bytes, AllocFailure* failure)
{
    if (bytes <= size_t(kCachedSizeLimit))
    {
        if (void* pointer = AllocCached(bytes))
            return pointer;
    }
    AllocFailure local;
    // Larger requests still go through the block so that the failure carries its figures.
    int32_t request = bytes > size_t(INT32_MAX) ? INT32_MAX : int32_t(bytes);
    void* pointer = nullptr;
    bool tried = false;
    if (bytes <= size_t(kCachedSizeLimit))
    {
        ThreadCache* cache = LastCacheOfThisThread();
        if (cache == nullptr)
            cache = CacheOfThisThread(true);
        if (cache != nullptr && cache->TryEnterOf(this))
        {
            int32_t sizeClass = int32_t(ClassOf(bytes));
            ClassStack& stack = cache->classes[sizeClass];
            if (!stack.IsEmpty())
                pointer = PopCached(*cache, stack.Pop());
            else if (sizeClass < kPageClassCount)
            {
                pointer = AllocFromPage(*cache, sizeClass);
            }
            if (pointer != nullptr)
            {
                cache->Leave();
                return pointer;
            }
            // The cache's class is empty: the shared heap serves this request
            // and refills the class in the same lock.
            pointer = AllocFirst(request, local, cache, sizeClass);
            cache->Leave();
            tried = true;
        }
    }
    if (!tried)
        pointer = AllocFirst(request, local, nullptr, 0);
    if (pointer == nullptr)
    {
        // What the caches hold may make room: take it back before giving up.
        ReturnCachedBlocks();
        HeapLock lock(*this);
        pointer = AllocShared(request, local);
    }
    if (pointer == nullptr && failure != nullptr)
        *failure = local;
    return pointer;
}

void* KyEngineHeap::Alloc(size_t bytes)
{
    AllocFailure failure;
    void* pointer = TryAlloc(bytes, &failure);
    if (pointer == nullptr)
        ReportFailure(failure);
    return pointer;
}

[[gnu::always_inline]] inline void KyEngineHeap::FreeCached(void* pointer, size_t offset)
{
    // The common cases: a block of one of the calling thread's pages, with
    // room in its class, a block of no page (by its header) and a block of
    // another thread's page (to a batch). Everything else goes to FreeOwned,
    // with nothing done.
    // The last used cache is read through its head, which is never null;
    // entering it also tells that it is this heap's.
    ThreadCacheHead* head = t_lastCache;
    // The page's description is found from the address alone; it is read
    // only once the cache is entered.
    Page* page = &DescriptionAt(offset);
    if (!head->TryEnterOf(this))
        return FreeOwned(pointer);
    ThreadCache* cache = &static_cast<ThreadCache&>(*head);
    const ThreadCache* owner = page->owner.load(std::memory_order_relaxed);
    if (owner == cache) [[likely]]
    {
        // The start of a block of the page, while its release need not read
        // the block's mark (see ChecksRelease; FreeOwned reads it): the
        // block goes to its class's cache as it is.
        const int32_t slot = SlotAt(*page, offset, page->quickLimit.load(std::memory_order_relaxed));
        ClassStack& stack = *page->stack;
        void** top = stack.top;
        if (slot >= 0 && top != stack.end) [[likely]]
        {
            KyMemoryBlock::MarkCachedWith<kPageHeaderBytes>(pointer);
            // The class's next request hands this block out, and its caller
            // writes the block's first bytes, which need not share the
            // header's line: they are fetched now, not then.
            __builtin_prefetch(pointer, 1);
            *top = pointer;
            stack.top = top + 1;
            cache->Leave();
            return;
        }
    }
    else
    {
        if (owner == nullptr)
            return FreeByHeader(*cache, pointer);
        return FreeOfOtherPage(*cache, pointer);
    }
    cache->Leave();
    FreeOwned(pointer);
}

bool KyEngineHeap::Free(void* pointer)
{
    const size_t offset = uintptr_t(pointer) - uintptr_t(m_pageBase);
    if (offset >= m_areaBytes)
        return false;
    FreeCached(pointer, offset);
    return true;
}

void KyEngineHeap::FreeOwned(void* pointer)
{
    // A thread that has never allocated gets no cache for its releases.
    ThreadCache* cache = LastCacheOfThisThread();
    if (cache == nullptr)
        cache = CacheOfThisThread(KyMemoryBlock::GetThreadIndex() >= 0);
    if (cache != nullptr && cache->TryEnterOf(this))
    {
        Page* page = PageOf(pointer);
        if (page != nullptr && page->owner.load(std::memory_order_relaxed) != cache)
            return FreeOfOtherPage(*cache, pointer);
        const int32_t slot = page != nullptr ? SlotOf(*page, pointer) : -1;
        if (slot >= 0)
        {
            // Handed out unless marked (see FreeCached).
            if (!ChecksRelease(*page) || !m_block.IsMarkedCached(pointer))
            {
                // Last in, first out through the class's entries, as other blocks.
                m_block.MarkCached(pointer);
                const int32_t sizeClass = page->sizeClass;
                if (cache->classes[sizeClass].IsFull())
                    ReturnOldestHalf(*cache, sizeClass);
                cache->classes[sizeClass].Push(pointer);
            }
            cache->Leave();
            return;
        }
        return FreeByHeader(*cache, pointer);
    }

    HeapLock lock(*this);
    FreeLocked(pointer);
}

void KyEngineHeap::FreeOfOtherPage(ThreadCache& cache, void* pointer)
{
    // A block of another thread's page goes to its page with a batch, under
    // the lock (where it is checked: the page may go back meanwhile, so
    // nothing of it is read here). The caller holds the block: its header
    // tells the number it was handed out under. A block the shared heap
    // served itself carries none and never waits in a batch.
    const size_t offsetInPage = size_t(static_cast<char*>(pointer) - m_pageBase) & (kPageBytes - 1);
    if (offsetInPage >= size_t(kPageHeaderBytes))
    {
        if (void* stamp = m_block.GetCachedLink(pointer))
        {
            cache.remoteOut[cache.remoteOutCount] = pointer;
            cache.remoteOutStamp[cache.remoteOutCount] = reinterpret_cast<uintptr_t>(stamp);
            if (++cache.remoteOutCount == kRemoteBatch)
            {
                HeapLock lock(*this);
                FlushRemoteLocked(cache);
            }
            cache.Leave();
            return;
        }
    }
    FreeByHeader(cache, pointer);
}

void KyEngineHeap::FreeByHeader(ThreadCache& cache, void* pointer)
{
    int32_t tag = 0;
    int32_t size = m_block.GetCacheableSize(pointer, tag);
    if (size < 0)
    {
        // Not the start of a used block, or released already: ignored.
        cache.Leave();
        return;
    }
    if (size <= kCachedSizeLimit && tag == cache.tag)
    {
        int32_t sizeClass = int32_t(ClassOf(size_t(size)));
        ClassStack& stack = cache.classes[sizeClass];
        if (stack.IsFull())
            ReturnOldestHalf(cache, sizeClass);
        m_block.MarkCached(pointer);
        stack.Push(pointer);
        cache.Leave();
        return;
    }
    cache.Leave();
    HeapLock lock(*this);
    FreeLocked(pointer);
}

template <bool kProcessWide>
[[gnu::always_inline]] inline void* KyEngineHeap::AllocGlobalInline(size_t bytes, size_t alignment,
                                                                    bool throwOnFailure)
{
    // Every call out of here is the last thing done, so the common case
    // saves no registers.
    // (A request of no bytes goes past the cache: the class of the others
    // is then one shift of bytes - 1.)
    if (bytes - 1 < size_t(kCachedSizeLimit) && alignment <= size_t(kAlignment)) [[likely]]
    {
        // The last used cache is read through its head, which is never
        // null; entering it also tells that it is this heap's.
        ThreadCacheHead* head = t_lastCache;
        if (head->TryEnterOf(this)) [[likely]]
        {
            ThreadCache* cache = &static_cast<ThreadCache&>(*head);
            const size_t sizeClass = (bytes - 1) >> 5;
            ClassStack& stack = cache->classes[sizeClass];
            void** top = stack.top;
            if (top != stack.entries) [[likely]]
            {
                stack.top = top - 1;
                void* pointer = PopCached(*cache, top[-1]);
                cache->Leave();
                return pointer;
            }
            return AllocEmptyClass(*cache, int32_t(sizeClass), bytes, alignment, throwOnFailure);
        }
    }
    if constexpr (kProcessWide)
        return AllocProcessWideUncached(bytes, alignment, throwOnFailure);
    else
        return AllocGlobalUncached(bytes, alignment, throwOnFailure);
}

void* KyEngineHeap::AllocGlobal(size_t bytes, size_t alignment, bool throwOnFailure)
{
    return AllocGlobalInline<false>(bytes, alignment, throwOnFailure);
}

void* KyEngineHeap::AllocProcessWideUncached(size_t bytes, size_t alignment, bool throwOnFailure)
{
    // The first request of the process (and any made while the heap is
    // being created) creates the heap.
    if (s_instance.load(std::memory_order_acquire) == nullptr) [[unlikely]]
        return GetInstance().AllocGlobal(bytes, alignment, throwOnFailure);
    return ProcessWideHeap()->AllocGlobalUncached(bytes, alignment, throwOnFailure);
}

void* KyEngineHeap::AllocProcessWide(size_t bytes, size_t alignment, bool throwOnFailure)
{
    // Until the heap exists no thread's cache names it, so the request
    // reaches the uncached path, which creates it.
    return ProcessWideHeap()->AllocGlobalInline<true>(bytes, alignment, throwOnFailure);
}

void* KyEngineHeap::NewProcessWide(size_t bytes)
{
    // The alignment known here spares the request its test.
    return ProcessWideHeap()->AllocGlobalInline<true>(bytes, __STDCPP_DEFAULT_NEW_ALIGNMENT__, true);
}

void* KyEngineHeap::AllocGlobalUncached(size_t bytes, size_t alignment, bool throwOnFailure)
{
    for (;;)
    {
        void* pointer;
        AllocFailure failure;
        bool fromSystem = alignment > size_t(kAlignment) || !IsUsable();
        if (fromSystem)
            pointer = SystemAlloc(bytes, alignment);
        else
            pointer = TryAlloc(bytes, &failure);
        if (pointer != nullptr)
            return pointer;

        if (!fromSystem)
            ReportFailure(failure);
        if (!throwOnFailure)
            return nullptr;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

[[gnu::always_inline]] inline void KyEngineHeap::FreeGlobalInline(void* pointer)
{
    // As Owns: the offset also finds the page.
    const size_t offset = uintptr_t(pointer) - uintptr_t(m_pageBase);
    if (offset >= m_areaBytes) [[unlikely]]
    {
        if (pointer != nullptr)
            std::free(pointer);
    }
    else
    {
        FreeCached(pointer, offset);
    }
}

void KyEngineHeap::FreeGlobal(void* pointer)
{
    FreeGlobalInline(pointer);
}

void KyEngineHeap::FreeProcessWide(void* pointer)
{
    // Until the heap exists its storage is zeroed: an area of no bytes owns
    // no pointer, so every release goes to the system allocator. A non-null
    // pointer from the heap implies the heap exists.
    ProcessWideHeap()->FreeGlobalInline(pointer);
}

int32_t KyEngineHeap::GetAllocationSize(const void* pointer)
{
    // A block a cache holds, of a page or not, is marked as cached: not in use.
    HeapLock lock(*this);
    return m_block.GetAllocationSize(pointer);
}

int32_t KyEngineHeap::GetFreeBytes()
{
    ReturnCachedBlocks();
    HeapLock lock(*this);
    return m_block.GetFreeBytes();
}

int32_t KyEngineHeap::GetLargestFreeBlock()
{
    ReturnCachedBlocks();
    HeapLock lock(*this);
    return m_block.GetLargestFreeBlock();
}

uint32_t KyEngineHeap::GetUsedBytes()
{
    ReturnCachedBlocks();
    HeapLock lock(*this);
    return m_block.GetUsedBytes();
}

uint64_t KyEngineHeap::GetAllocationCount()
{
    std::lock_guard<std::mutex> registry(s_cacheRegistryLock);
    uint64_t count = 0;
    for (ThreadCache* cache = m_caches; cache != nullptr; cache = cache->next)
        count += cache->Served();
    HeapLock lock(*this);
    return count + m_allocationCount;
}

bool KyEngineHeap::CheckConsistency()
{
    // Cache owners mark and unmark their blocks without the heap lock: every
    // cache is held still while the headers are read.
    std::lock_guard<std::mutex> registry(s_cacheRegistryLock);
    for (ThreadCache* cache = m_caches; cache != nullptr; cache = cache->next)
        cache->Acquire();
    bool consistent;
    {
        HeapLock lock(*this);
        consistent = m_block.CheckConsistency();
    }
    for (ThreadCache* cache = m_caches; cache != nullptr; cache = cache->next)
        cache->Release();
    return consistent;
}

int32_t KyEngineHeap::PrintStatistics(int32_t tag)
{
    Report report;  // on the stack: printing allocates, so it waits until the lock is released
    bool gathered;
    ReturnCachedBlocks();
    {
        HeapLock lock(*this);
        gathered = m_block.GatherReport(report);
    }
    if (!gathered)
        return 0;
    KyMemoryBlock::PrintReport(report, tag);
    return tag;
}

void KyEngineHeap::ReportFailure(const AllocFailure& failure)
{
    // Logging allocates: under a heap lock it could wait for itself.
    KY_ASSERT(t_lockedHeap == nullptr);
    if (t_reportingFailure)
        return;
    t_reportingFailure = true;
    try
    {
        LogAllocFailure(failure);
    }
    catch (...)
    {
        // Logging ran out of memory as well: the caller's failure stands on its own.
    }
    t_reportingFailure = false;
}
