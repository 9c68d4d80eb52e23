#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// The network layer's own heap: packets, their buffers, peers and queue nodes
// come from one 10 MiB block with 32-byte alignment, under a lock, so that
// network traffic never fragments the engine heap. Create and Destroy pair up
// (a count of owners keeps the heap while any owner lives).
namespace KyNetMemoryPool
{
constexpr int32_t kSize = 10 * 1024 * 1024;
constexpr int32_t kAlignment = 32;

bool Create();
void Destroy();
bool Exists();
// Null when the heap does not exist or is exhausted.
void* Alloc(size_t size);
void Free(void* block);
int32_t GetLiveAllocationCount();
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
