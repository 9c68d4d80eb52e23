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

#include "engine/core/KyEngineHeap_local.h"

using namespace KyEngineHeapLocal;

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

// Each cache numbers the blocks it hands out from a range of its own (see kStampSerialShift).
constinit std::atomic<uint64_t> s_nextCacheSerial{1};
}  // namespace

namespace KyEngineHeapLocal
{
constinit thread_local bool t_reportingFailure = false;
constinit thread_local const KyEngineHeap* t_lockedHeap = nullptr;
constinit std::mutex s_cacheRegistryLock;
}  // namespace KyEngineHeapLocal

bool KyEngineHeap::IsLockHeldByCurrentThread() const
{
    return t_lockedHeap == this;
}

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
