// Global new and delete served by the process-wide engine heap. Linked only
// into the executables of builds that enable the engine heap; sanitizer builds
// keep the system allocator so that AddressSanitizer sees every block.
//
// Throwing forms log the out-of-memory figures and then throw std::bad_alloc
// (after running an installed new-handler); non-throwing forms log and return
// null. Alignments above the heap's 32 bytes come from the system allocator,
// and every delete routes by address: blocks of the heap's area go back to
// the heap, anything else to free().

#include <cstddef>
#include <new>

#include "engine/core/KyEngineHeap.h"

namespace
{
void* HeapNew(std::size_t bytes, std::size_t alignment)
{
    return KyEngineHeap::AllocProcessWide(bytes, alignment, true);
}

void* HeapNewNoThrow(std::size_t bytes, std::size_t alignment) noexcept
{
    try
    {
        return KyEngineHeap::AllocProcessWide(bytes, alignment, false);
    }
    catch (...)
    {
        return nullptr;
    }
}

void HeapDelete(void* pointer) noexcept
{
    KyEngineHeap::FreeProcessWide(pointer);
}

constexpr std::size_t kDefaultAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}

void* operator new(std::size_t bytes)
{
    return KyEngineHeap::NewProcessWide(bytes);
}

void* operator new[](std::size_t bytes)
{
    return KyEngineHeap::NewProcessWide(bytes);
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    return HeapNewNoThrow(bytes, kDefaultAlignment);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return HeapNewNoThrow(bytes, kDefaultAlignment);
}

void* operator new(std::size_t bytes, std::align_val_t alignment)
{
    return HeapNew(bytes, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t bytes, std::align_val_t alignment)
{
    return HeapNew(bytes, static_cast<std::size_t>(alignment));
}

void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return HeapNewNoThrow(bytes, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return HeapNewNoThrow(bytes, static_cast<std::size_t>(alignment));
}

void operator delete(void* pointer) noexcept
{
    HeapDelete(pointer);
}

void operator delete[](void* pointer) noexcept
{
    HeapDelete(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    HeapDelete(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    HeapDelete(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    HeapDelete(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    HeapDelete(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    HeapDelete(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    HeapDelete(pointer);
}

void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    HeapDelete(pointer);
}

void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    HeapDelete(pointer);
}

void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    HeapDelete(pointer);
}

void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    HeapDelete(pointer);
}
