/*
 * Serves the network layer's allocations from one KyMemoryBlock, with all state guarded by g_lock.
 * The first Create builds the block, later ones only add an owner, and the last Destroy deletes
 * it. Without a block, Alloc returns null and Free does nothing.
 */
#include "net/KyNetMemoryPool.h"

#include <new>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyMemoryBlock.h"

namespace
{
KyCriticalSection g_lock;
KyMemoryBlock* g_block = nullptr;
int32_t g_owners = 0;
int32_t g_live = 0;
uint32_t g_reserveRefusals = 0;
}

bool KyNetMemoryPool::Create()
{
    KyScopedLock lock(g_lock);
    if (g_block == nullptr)
    {
        KyMemoryBlock* block = new KyMemoryBlock();
        // No owner is counted on failure, so a failed Create needs no matching Destroy.
        if (!block->Init(kSize, nullptr, kAlignment))
        {
            delete block;
            return false;
        }
        g_block = block;
        g_live = 0;
        g_reserveRefusals = 0;
    }
    ++g_owners;
    return true;
}

void KyNetMemoryPool::Destroy()
{
    KyScopedLock lock(g_lock);
    if (g_owners > 0 && --g_owners == 0)
    {
        // Takes everything still allocated with it, so packets and peers must be gone before the
        // last owner leaves.
        delete g_block;
        g_block = nullptr;
        g_live = 0;
    }
}

bool KyNetMemoryPool::Exists()
{
    KyScopedLock lock(g_lock);
    return g_block != nullptr;
}

void* KyNetMemoryPool::Alloc(size_t size, bool mayUseReserve)
{
    // Also keeps the later cast to int32_t in range.
    if (size > size_t(kSize))
        return nullptr;
    KyMemoryBlockDefs::AllocFailure failure;
    void* memory = nullptr;
    {
        KyScopedLock lock(g_lock);
        if (g_block == nullptr)
            return nullptr;
        // The block takes its size rounded to the alignment and a header.
        const uint64_t taken = ((uint64_t(size) + kAlignment - 1) / kAlignment + 1) * kAlignment;
        // Example: 100 bytes take 160, four units of 32 plus one for the header. Without the
        // reserve, use may reach 10 - 6 = 4 MiB.
        if (!mayUseReserve && g_block->GetUsedBytes() + taken > uint64_t(kSize - kSessionReserve))
        {
            ++g_reserveRefusals;
            return nullptr;
        }
        memory = g_block->Alloc(int32_t(size), &failure);
        if (memory)
            ++g_live;
    }
    if (memory == nullptr)
        KyMemoryBlockDefs::LogAllocFailure(failure);  // outside the lock
    return memory;
}

void KyNetMemoryPool::Free(void* block)
{
    if (block == nullptr)
        return;
    KyScopedLock lock(g_lock);
    // Pointers from elsewhere, or freed after the heap is gone, are ignored and leave the live
    // count alone.
    if (g_block == nullptr || !g_block->Contains(block))
        return;
    g_block->Free(block);
    --g_live;
}

int32_t KyNetMemoryPool::GetLiveAllocationCount()
{
    KyScopedLock lock(g_lock);
    return g_live;
}

uint32_t KyNetMemoryPool::GetUsedBytes()
{
    KyScopedLock lock(g_lock);
    return g_block ? g_block->GetUsedBytes() : 0;
}

uint32_t KyNetMemoryPool::GetPeakUsedBytes()
{
    KyScopedLock lock(g_lock);
    return g_block ? g_block->GetPeakUsedBytes() : 0;
}

uint32_t KyNetMemoryPool::GetReserveRefusalCount()
{
    KyScopedLock lock(g_lock);
    return g_reserveRefusals;
}

void KyNetMemoryPool::PrintUsage()
{
    KyScopedLock lock(g_lock);
    if (g_block)
        g_block->PrintStatistics(0);
}
