#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/entity/KyOutputStream.h"

// An output stream appending to a growable byte array that it owns; it never
// drops a byte. Users read the bytes in place (GetData, GetSize) and copy what
// they need; a user that knows the size reserves it once beforehand. The
// first kInlineBytes bytes are held in the stream itself (a network event's
// body fits), so that a short-lived stream allocates nothing; past them the
// array grows as a vector's does (doubling), held bare so that this header,
// included by many files, needs no standard containers.
class KyMemoryOutputStream final : public KyOutputStream
{
public:
    static constexpr size_t kInlineBytes = 160;

    KyMemoryOutputStream() = default;
    ~KyMemoryOutputStream()
    {
        if (m_data != m_inline)
            delete[] m_data;
    }

    KyMemoryOutputStream(const KyMemoryOutputStream&) = delete;
    KyMemoryOutputStream& operator=(const KyMemoryOutputStream&) = delete;

    void WriteU8(uint8_t value) override
    {
        if (m_size == m_capacity)
            Grow(m_size != 0 ? 2 * m_size : 1);
        m_data[m_size++] = value;
    }

    // Allocates exactly the capacity (when larger than the current one),
    // keeping the bytes written.
    void Reserve(size_t capacity)
    {
        if (capacity > m_capacity)
            Grow(capacity);
    }

    const uint8_t* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }
    size_t GetCapacity() const { return m_capacity; }

private:
    // Moves the bytes to a new array of the capacity.
    void Grow(size_t capacity);

    uint8_t m_inline[kInlineBytes];
    uint8_t* m_data = m_inline;
    size_t m_size = 0;
    size_t m_capacity = kInlineBytes;
};
