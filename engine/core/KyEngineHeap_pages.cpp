// The engine heap's pages: making them, listing and returning them, and the
// blocks that other threads release onto them.
#include "engine/core/KyEngineHeap.h"

#include "engine/core/KyEngineHeap_local.h"

using namespace KyEngineHeapLocal;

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
