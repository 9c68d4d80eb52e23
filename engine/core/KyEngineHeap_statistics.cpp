// The engine heap's figures and checks: block sizes, free and used bytes,
// request counts, the consistency check, statistics and failure reports.
#include "engine/core/KyEngineHeap.h"

#include "engine/core/KyEngineHeap_local.h"

using namespace KyEngineHeapLocal;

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
