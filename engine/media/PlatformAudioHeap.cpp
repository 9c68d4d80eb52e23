/*
 * Serves the mixer's memory requests from a single KyMemoryBlock held in s_heap. Create builds the
 * block, publishes it and then installs three hook functions, which forward to Alloc, Realloc and
 * Free; Destroy takes the hooks out before it deletes the block. Code here that touches s_heap
 * does so under s_allocatorLock, and refusals are logged after the lock is let go. Without a heap,
 * requests answer null and Free does nothing.
 */
#include "engine/media/PlatformAudioHeap.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyMemoryBlock.h"
#include "platform/audio/PlatformAudioMemory.h"

namespace
{
// Created at program start, so that the mixer's threads can take it at any time.
KyCriticalSection s_allocatorLock;
KyMemoryBlock* s_heap = nullptr;

class AllocatorGuard
{
public:
    AllocatorGuard() { s_allocatorLock.Enter(); }
    ~AllocatorGuard() { s_allocatorLock.Leave(); }
};

// Takes a block under the lock held by the caller; fills failure when the heap refuses.
void* AllocLocked(size_t bytes, KyMemoryBlockDefs::AllocFailure& failure, bool& failed)
{
    // Separates a refusal from a missing heap: both answer null, but only a refusal has figures to
    // log.
    failed = false;
    if (s_heap == nullptr)
        return nullptr;
    // The heap counts in int32_t, so a larger request must stop here: on a 64-bit build
    // 0x100000010 bytes would be cast to 16 and come back as a far too small block.
    if (bytes > size_t(INT32_MAX))
    {
        failure.usedBytes = int32_t(s_heap->GetUsedBytes());
        failure.size = s_heap->GetSize();
        failure.requested = INT32_MAX;
        failure.largestFreeBlock = s_heap->GetLargestFreeBlock();
        failure.freeBlockCount = s_heap->GetFreeBlockCount();
        failed = true;
        return nullptr;
    }
    void* block = s_heap->Alloc(int32_t(bytes), &failure);
    failed = block == nullptr;
    return block;
}

void* HookAlloc(size_t bytes, void*)
{
    return PlatformAudioHeap::Alloc(bytes);
}
void* HookRealloc(void* block, size_t bytes, void*)
{
    return PlatformAudioHeap::Realloc(block, bytes);
}
void HookFree(void* block, void*)
{
    PlatformAudioHeap::Free(block);
}
}  // namespace

bool PlatformAudioHeap::Create(int32_t size)
{
    KyMemoryBlock* heap = new KyMemoryBlock();
    if (!heap->Init(size, nullptr, kAlignment))
    {
        delete heap;
        return false;
    }
    {
        AllocatorGuard lock;
        if (s_heap != nullptr)
        {
            delete heap;
            return false;
        }
        // Published before the hooks go in, since the mixer may call them as soon as Install has
        // taken them.
        s_heap = heap;
    }
    const PlatformAudioMemoryHooks hooks{HookAlloc, HookRealloc, HookFree, nullptr};
    if (!PlatformAudioMemory::Install(&hooks))
    {
        AllocatorGuard lock;
        s_heap = nullptr;
        delete heap;
        return false;
    }
    return true;
}

bool PlatformAudioHeap::Destroy()
{
    if (!Exists())
        return true;
    // Only our own hooks can be installed while the heap exists, so a refusal
    // means blocks of the heap are still out.
    if (!PlatformAudioMemory::Install(nullptr))
        return false;
    AllocatorGuard lock;
    delete s_heap;
    s_heap = nullptr;
    return true;
}

bool PlatformAudioHeap::Exists()
{
    AllocatorGuard lock;
    return s_heap != nullptr;
}

const KyMemoryBlock* PlatformAudioHeap::Get()
{
    AllocatorGuard lock;
    return s_heap;
}

void* PlatformAudioHeap::Alloc(size_t bytes)
{
    KyMemoryBlockDefs::AllocFailure failure;
    bool failed = false;
    void* block;
    {
        AllocatorGuard lock;
        block = AllocLocked(bytes, failure, failed);
    }
    if (failed)
        KyMemoryBlockDefs::LogAllocFailure(failure);
    return block;
}

void* PlatformAudioHeap::Realloc(void* block, size_t bytes)
{
    if (block == nullptr)
        return Alloc(bytes);
    KyMemoryBlockDefs::AllocFailure failure;
    bool failed = false;
    void* fresh = nullptr;
    {
        // One lock spans allocation, copy and free; AllocLocked is called rather than Alloc, which
        // would enter the lock again.
        AllocatorGuard lock;
        if (s_heap == nullptr)
            return nullptr;
        if (bytes == 0)
        {
            s_heap->Free(block);
            return nullptr;
        }
        fresh = AllocLocked(bytes, failure, failed);
        if (fresh != nullptr)
        {
            // A negative size would become huge as size_t, hence the floor of 0. An old block of
            // 100 bytes grown to 200 copies 100; shrunk to 40 it copies 40.
            const size_t old = size_t(std::max(s_heap->GetAllocationSize(block), 0));
            std::memcpy(fresh, block, std::min(bytes, old));
            s_heap->Free(block);
        }
    }
    if (failed)
        KyMemoryBlockDefs::LogAllocFailure(failure);
    return fresh;
}

void PlatformAudioHeap::Free(void* block)
{
    AllocatorGuard lock;
    if (s_heap != nullptr)
        s_heap->Free(block);
}
