#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// The network layer's own heap: packets, their buffers, peers and queue nodes
// come from one 10 MiB block with 32-byte alignment, under a lock, so that
// network traffic never fragments the engine heap. Create and Destroy pair up
// (a count of owners keeps the heap while any owner lives).
//
// Part of the heap is kept for the machines in the session: what is taken on
// behalf of machines outside it (machines without a peer, joiners whose
// player is not there yet) stops kSessionReserve bytes short of the heap's
// size, so that strangers can never starve the players.
namespace KyNetMemoryPool
{
constexpr int32_t kSize = 10 * 1024 * 1024;
constexpr int32_t kAlignment = 32;
constexpr int32_t kSessionReserve = 6 * 1024 * 1024;

bool Create();
void Destroy();
bool Exists();
// Null when the heap does not exist or is exhausted; without mayUseReserve
// also (quietly) when the block would reach into the session's reserve.
void* Alloc(size_t size, bool mayUseReserve = true);
void Free(void* block);
int32_t GetLiveAllocationCount();
// Bytes in use (headers included) and the most ever in use since Create.
uint32_t GetUsedBytes();
uint32_t GetPeakUsedBytes();
// Requests refused because they would have reached into the reserve.
uint32_t GetReserveRefusalCount();
void PrintUsage();

// Constructs a T in the heap; null when the heap has no room.
template <class T, class... Args>
T* New(Args&&... args)
{
    void* memory = Alloc(sizeof(T));
    return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}
template <class T>
void Delete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    Free(object);
}
}
