#include "engine/core/KyEngineHeap.h"

#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

using namespace KyMemoryBlockDefs;

namespace
{
constinit std::atomic<KyEngineHeap*> s_instance{nullptr};
alignas(KyEngineHeap) unsigned char s_instanceStorage[sizeof(KyEngineHeap)];

constinit thread_local bool t_reportingFailure = false;

void* SystemAlloc(size_t bytes, size_t alignment)
{
    if (bytes == 0)
        bytes = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(bytes);
    void* pointer = nullptr;
    return posix_memalign(&pointer, alignment, bytes) == 0 ? pointer : nullptr;
}
}

KyEngineHeap::KyEngineHeap(int32_t size)
    : m_allocationCount(0)
    , m_firstThread(0)
{
    m_block.Init(size, nullptr, kAlignment);
}

KyEngineHeap::~KyEngineHeap()
{
    m_block.Release();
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

void* KyEngineHeap::TryAlloc(size_t bytes, AllocFailure* failure)
{
    AllocFailure local;
    // Larger requests still go through the block so that the failure carries its figures.
    int32_t request = bytes > size_t(INT32_MAX) ? INT32_MAX : int32_t(bytes);
    void* pointer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_allocationCount++ == 0)
            m_firstThread = uint64_t(pthread_self());
        pointer = m_block.Alloc(request, &local);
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

bool KyEngineHeap::Free(void* pointer)
{
    if (pointer == nullptr || !Owns(pointer))
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_block.Free(pointer);
    return true;
}

void* KyEngineHeap::AllocGlobal(size_t bytes, size_t alignment, bool throwOnFailure)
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

void KyEngineHeap::FreeGlobal(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (!Free(pointer))
        std::free(pointer);
}

int32_t KyEngineHeap::GetAllocationSize(const void* pointer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_block.GetAllocationSize(pointer);
}

int32_t KyEngineHeap::GetFreeBytes()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_block.GetFreeBytes();
}

int32_t KyEngineHeap::GetLargestFreeBlock()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_block.GetLargestFreeBlock();
}

uint32_t KyEngineHeap::GetUsedBytes()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_block.GetUsedBytes();
}

uint64_t KyEngineHeap::GetAllocationCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_allocationCount;
}

bool KyEngineHeap::CheckConsistency()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_block.CheckConsistency();
}

int32_t KyEngineHeap::PrintStatistics(int32_t tag)
{
    Report report;  // on the stack: printing allocates, so it waits until the lock is released
    bool gathered;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        gathered = m_block.GatherReport(report);
    }
    if (!gathered)
        return 0;
    KyMemoryBlock::PrintReport(report, tag);
    return tag;
}

void KyEngineHeap::ReportFailure(const AllocFailure& failure)
{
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
