/*
 * Gathers a reply body piece by piece, first in the inline array and, once that is too small, in a
 * heap block that grows as needed.
 */
#include "platform/http/PlatformHttpBodyBuffer.h"

#include <algorithm>
#include <cstring>

bool PlatformHttpBodyBuffer::Append(const uint8_t* bytes, uint32_t count, uint64_t contentLength)
{
    if (count == 0)
        return true;
    // Added in 64 bits, so a total beyond 32 bits is refused instead of wrapping.
    const uint64_t newSize = uint64_t(m_size) + count;
    if (newSize > UINT32_MAX)
        return false;
    if (m_heap == nullptr && newSize <= kInnerSize)
    {
        std::memcpy(m_inner + m_size, bytes, count);
        m_size = uint32_t(newSize);
        return true;
    }
    if (m_heap == nullptr || m_capacity < newSize)
    {
        uint64_t capacity = newSize;
        // The first block uses the announced length, capped, as a size hint; later ones at least
        // double, so capacity 1000 needing 1001 becomes 2000.
        if (m_heap == nullptr)
            capacity = std::max(newSize, std::min(contentLength, kMaxPreallocation));
        else
            capacity = std::max(newSize, uint64_t(m_capacity) * 2);
        capacity = std::min<uint64_t>(capacity, UINT32_MAX);
        auto* block = static_cast<uint8_t*>(m_allocator.Allocate(uint32_t(capacity)));
        if (block == nullptr)
            return false;
        std::memcpy(block, GetData(), m_size);
        m_bytesMoved += m_size;
        if (m_heap)
            m_allocator.Free(m_heap);
        m_heap = block;
        m_capacity = uint32_t(capacity);
    }
    std::memcpy(m_heap + m_size, bytes, count);
    m_size = uint32_t(newSize);
    return true;
}

void PlatformHttpBodyBuffer::Reset()
{
    if (m_heap)
        m_allocator.Free(m_heap);
    // A null heap pointer sends the next Append back to the inline array.
    m_heap = nullptr;
    m_capacity = 0;
    m_size = 0;
}
