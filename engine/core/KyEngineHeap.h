#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/core/KyMemoryBlock.h"

// The engine heap: a KyMemoryBlock over one area, behind one lock, with a
// small cache per thread in front of it. The process-wide instance (512 MiB,
// created on first use) serves global new/delete in builds that link
// KyEngineHeapOverride.cpp; private instances serve tests and tools.
//
// Thread caches: a block of up to kCachedSizeLimit usable bytes that a thread
// releases goes to that thread's cache (one stack per size class, bounded),
// and the thread's next request of that class takes it back without the
// lock. A request that finds its class empty takes a few more blocks of the
// class from the shared heap under the same lock (not so the few classes
// above kFewCachedSizeStart). A cached block stays a used block of the shared heap, marked as
// cached, so releasing it again is still ignored. When a class is full, the
// older half of it returns to the shared heap under one lock. Everything the
// caches hold returns to the shared heap when their thread ends, before the
// heap reports running out of memory, and before every query of the heap's
// figures (used and free bytes, largest free block, the statistics report),
// so those figures are the ones the shared heap alone would show. The peak
// figures count cached blocks as in use: they may exceed the shared heap's by
// at most what the caches held at the time.
//
// Pages: the small classes (up to kPageSizeLimit bytes) are served from
// pages of the thread's own, kPageBytes of the area each, holding adjacent
// blocks of one class. Each block of a page is a used block of the shared
// heap with its own header, so sizes and figures are those of blocks taken
// one by one. A page's class and owner are kept beside the page (found from
// the block's address, which also tells a block's start from a pointer into
// it); a page block that is not handed out carries the cached mark in its
// header wherever it waits, so that a release reads and writes only the
// header's mark: handing a block out neither finds its page nor computes
// its place there. A release of a block of one of the thread's own pages
// goes to the class's cache as other blocks do, and from there back to its
// page when the class is full. A page hands out its released blocks, then
// its untouched ones; a class whose page is empty moves on to another of
// its pages with blocks to give, then to a new page. A block of another
// thread's page released on this thread waits in the thread's cache until
// kRemoteReleaseBatch such blocks go to their pages under one lock; there
// each waits, marked, until the owner collects it. A
// block a cache hands out carries a number in its header's spare room, never
// given twice (each cache numbers from a range of its own, and a block the
// shared heap hands out itself carries none), so that a batch ignores a block released
// elsewhere meanwhile (a second release) and perhaps handed out again since,
// also after its page went back to the shared heap. Of the pages whose blocks all came
// back, each class keeps its current one and kKeptPagesPerClass more (a
// thread keeps 32 at most); the others go back to the shared heap, and every
// page goes back whenever the caches do (above).
//
// The lock is a plain mutex and a leaf: nothing taken under it allocates,
// logs or takes another lock. Logging allocates and takes the log manager's
// lock, and a thread that holds that lock may itself be waiting for the heap,
// so out-of-memory figures are gathered under the heap lock and logged after
// it is released.
class KyEngineHeap
{
public:
    static constexpr int32_t kDefaultSize = 0x20000000;  // 512 MiB
    static constexpr int32_t kAlignment = 32;
    // Blocks up to this usable size go through the thread caches. (Going
    // further, to 8 KiB, made batches of small blocks on four threads slower:
    // the cache's arrays grow with every class.)
    static constexpr int32_t kCachedSizeLimit = 4608;
    // Classes above this usable size hold only kFewCachedBlocks blocks each and
    // take no extra blocks when empty: enough for buffers just over a memory
    // page (a 4 KiB file and its terminating zero) that come and go one at a
    // time, without letting a thread sit on much memory.
    static constexpr int32_t kFewCachedSizeStart = 4096;
    static constexpr int32_t kFewCachedBlocks = 4;
    // Blocks up to this usable size come from the threads' pages (31
    // blocks of the largest class fill one): their releases read no header
    // and their requests take no lock, also on several threads at once.
    static constexpr int32_t kPageSizeLimit = 2048;
    // (64 KiB rather than 16: the descriptions of the pages of many small
    // blocks, which every release reads, then stay in the nearest cache.)
    static constexpr int32_t kPageBytes = 64 * 1024;
    // Pages whose blocks all came back that a class keeps (see Pages).
    static constexpr int32_t kKeptPagesPerClass = 4;
    // Blocks of other threads' pages a thread releases go to their pages in
    // batches of this many.
    static constexpr int32_t kRemoteReleaseBatch = 32;
    // Whether a second release of a block of the releasing thread's own pages
    // is recognised and ignored. It is a debug check: reading the block's
    // header on release waits for memory the request that follows does not
    // need, so release builds take such a block without it, unless blocks
    // released on other threads wait on its page (a release by the owner of
    // one of those is ignored in every build). Every other release (a block
    // of no page, of another thread's page, or one that goes through the
    // lock) is checked in every build.
#ifdef NDEBUG
    static constexpr bool kChecksOwnPageReleases = false;
#else
    static constexpr bool kChecksOwnPageReleases = true;
#endif

    explicit KyEngineHeap(int32_t size = kDefaultSize);
    ~KyEngineHeap();

    KyEngineHeap(const KyEngineHeap&) = delete;
    KyEngineHeap& operator=(const KyEngineHeap&) = delete;

    // The process-wide heap: created by the first call (safe against concurrent
    // first use, usable during static initialisation) and never destroyed, so
    // that objects released at program exit still find it.
    static KyEngineHeap& GetInstance();
    // The process-wide heap if it exists, without creating it.
    static KyEngineHeap* PeekInstance();

    // False when the area could not be obtained from the system allocator.
    bool IsUsable() const { return m_areaBytes != 0; }

    // Null without logging; the figures of a failure go to the record when given.
    void* TryAlloc(size_t bytes, KyMemoryBlockDefs::AllocFailure* failure = nullptr);
    // Null after logging the out-of-memory figures (outside the lock).
    void* Alloc(size_t bytes);
    // False (and nothing done) for null and for pointers outside this heap's area.
    bool Free(void* pointer);
    // True when the pointer lies in this heap's area. Needs no lock: the area never moves.
    bool Owns(const void* pointer) const { return uintptr_t(pointer) - uintptr_t(m_pageBase) < m_areaBytes; }

    // Global allocation as the replaceable operator new does it. Alignments
    // above kAlignment, and every request when the area could not be obtained,
    // go to the system allocator. On exhaustion the figures are logged; then a
    // throwing request runs the installed new-handler and tries again, or
    // throws std::bad_alloc when there is none, and a non-throwing one returns null.
    void* AllocGlobal(size_t bytes, size_t alignment, bool throwOnFailure);
    // Global release: blocks of this heap return to it, any other non-null
    // pointer to the system allocator.
    void FreeGlobal(void* pointer);
    // AllocGlobal and FreeGlobal on the process-wide heap, as the replaceable
    // operators call them: one call each, the heap found without a guard.
    // A release before the heap exists goes to the system allocator.
    static void* AllocProcessWide(size_t bytes, size_t alignment, bool throwOnFailure);
    // AllocProcessWide as the plain operator new calls it: the default
    // alignment, throwing on failure.
    static void* NewProcessWide(size_t bytes);
    static void FreeProcessWide(void* pointer);

    int32_t GetAllocationSize(const void* pointer);
    int32_t GetFreeBytes();
    int32_t GetLargestFreeBlock();
    int32_t GetSize() const { return m_block.GetSize(); }
    uint32_t GetUsedBytes();
    uint64_t GetAllocationCount();
    // Heap consistency check, for tests and debugging.
    bool CheckConsistency();
    // Returns every block the threads' caches hold to the shared heap.
    void ReturnCachedBlocks();
    // True while the calling thread holds this heap's lock (for contract checks).
    bool IsLockHeldByCurrentThread() const;

    // Snapshot under the lock, printed after it. Returns the tag (0 without a heap).
    int32_t PrintStatistics(int32_t tag);

    // Logs the figures unless this thread is already logging one (so a failure
    // inside the logging itself cannot recurse); never throws.
    static void ReportFailure(const KyMemoryBlockDefs::AllocFailure& failure);

    // The start of a thread's cache (defined with the heap's code).
    struct ThreadCacheHead;

private:
    struct ThreadCache;
    struct ClassStack;
    struct Page;
    class HeapLock;
    friend struct KyEngineHeapThreadCaches;

    // The shared heap's first try at a request, counted; with a cache (held
    // by its owner) it also refills the request's class of that cache.
    void* AllocFirst(int32_t request, KyMemoryBlockDefs::AllocFailure& failure, ThreadCache* refill,
                     int32_t sizeClass);
    // Under the lock: a block of the shared heap, carrying no page number.
    void* AllocShared(int32_t request, KyMemoryBlockDefs::AllocFailure& failure);
    // A block of the request's class from the calling thread's cache (or,
    // for the page classes, its pages), or null: no cache, or nothing to give.
    // PopCached hands out an entry taken off the entered cache's stack.
    void* AllocCached(size_t bytes);
    void* PopCached(ThreadCache& cache, void* entry);
    // A request whose class of the entered cache is empty; leaves the cache.
    [[gnu::noinline]] void* AllocEmptyClass(ThreadCache& cache, int32_t sizeClass, size_t bytes, size_t alignment,
                                            bool throwOnFailure);
    // AllocGlobal and FreeGlobal, inlined into each of their callers; the
    // process-wide heap's requests past the cache go by the static
    // AllocProcessWideUncached, which creates the heap first if need be.
    template <bool kProcessWide>
    void* AllocGlobalInline(size_t bytes, size_t alignment, bool throwOnFailure);
    [[gnu::noinline]] static void* AllocProcessWideUncached(size_t bytes, size_t alignment, bool throwOnFailure);
    void FreeGlobalInline(void* pointer);
    // Global allocation past the calling thread's cache.
    [[gnu::noinline]] void* AllocGlobalUncached(size_t bytes, size_t alignment, bool throwOnFailure);
    // Free of a pointer in this heap's area, offset bytes from its start: its
    // common cases (see the definition), else FreeOwned.
    void FreeCached(void* pointer, size_t offset);
    [[gnu::noinline]] void FreeOwned(void* pointer);
    // The entered cache takes a block of no page of its own thread's tag, as
    // its header tells; anything else goes to the shared heap. Leaves the cache.
    [[gnu::noinline]] void FreeByHeader(ThreadCache& cache, void* pointer);
    // The entered cache's thread releases a block in a page of another
    // thread's: a batch takes it (see FlushRemoteLocked), or FreeByHeader.
    // Leaves the cache.
    [[gnu::noinline]] void FreeOfOtherPage(ThreadCache& cache, void* pointer);
    // The cache this thread used last, when it is this heap's; else null.
    ThreadCache* LastCacheOfThisThread() const;
    ThreadCache* CacheOfThisThread(bool create);
    ThreadCache* CreateCache();
    void ReturnOldestHalf(ThreadCache& cache, int32_t sizeClass);
    void ReturnAllLocked(ThreadCache& cache);
    void RetireCache(ThreadCache& cache);

    // Pages (see the class comment). The description of the page of the
    // area that holds pointer (in the area), whether or not it serves a
    // thread; the page whose blocks may include pointer, or null.
    Page& DescriptionOf(const void* pointer) const;
    Page& DescriptionAt(size_t offset) const;  // offset of a pointer from the area's start
    Page* PageOf(const void* pointer) const;
    // The memory of the block of page at slot.
    void* BlockAt(const Page& page, int32_t slot) const;
    // The page of the cache's own whose block starts at pointer, or null.
    Page* OwnPageOf(const ThreadCache& cache, const void* pointer) const;
    static bool ChecksRelease(const Page& page);
    // The index of the block of page that starts at pointer, or -1.
    int32_t SlotOf(const Page& page, const void* pointer) const;
    static int32_t SlotAt(const Page& page, size_t offset, uint32_t limit);
    [[gnu::noinline]] void* AllocFromPage(ThreadCache& cache, int32_t sizeClass);
    Page* NextPage(ThreadCache& cache, int32_t sizeClass);
    Page* MakePageLocked(ThreadCache& cache, int32_t sizeClass);
    // The owner (or whoever holds its cache): a released block goes back on
    // its page's list; a page with blocks to give is listed, and one whose
    // blocks all came back is kept for its class or returns to the shared
    // heap (under the lock).
    void PutBackOnPage(Page& page, void* pointer);
    void ListOrReturnPage(ThreadCache& cache, Page& page);
    // Under the lock: a release that does not go to the releasing thread's cache.
    void FreeLocked(void* pointer);
    // Under the lock: a block of page, marked as cached, waits there for the page's owner.
    void QueueOnPageLocked(Page& page, void* pointer);
    // Under the lock: the blocks of other threads' pages the cache's thread released.
    void FlushRemoteLocked(ThreadCache& cache);
    void CollectRemoteLocked(ThreadCache& cache);
    // The two halves of CollectRemoteLocked: under the lock the pages' waiting
    // blocks leave them; with or without it they go back on the pages' lists.
    Page* DetachRemoteLocked(ThreadCache& cache);
    void TakeBackDetached(ThreadCache& cache, Page* detached);
    void ReturnPageLocked(ThreadCache& cache, Page& page);
    void ReturnPagesLocked(ThreadCache& cache);

    // What every request and release reads, first and together.
    char* m_pageBase;             // start of the area; page p covers kPageBytes from m_pageBase + p * kPageBytes
    size_t m_areaBytes;           // managed bytes from m_pageBase; 0 while the heap is not usable
    Page* m_pages;                // one description per page of the area (zeroed memory of the system allocator)
    void* m_pageMemory;           // what m_pages lies in
    std::mutex m_lock;
    KyMemoryBlock m_block;
    uint64_t m_allocationCount;   // under m_lock: requests the shared heap served; kept for debugging
    uint64_t m_firstThread;       // id of the thread of the first allocation; kept for debugging
    ThreadCache* m_caches;        // the threads' caches of this heap, under the cache registry lock
};
