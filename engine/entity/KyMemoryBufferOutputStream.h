#pragma once

#include <cstdint>

#include "engine/entity/KyOutputStream.h"

// An output stream over a fixed buffer that its caller owns: bytes are stored
// while they fit and dropped once the buffer is full (or there is no buffer).
// A dropped byte is remembered, so a writer whose record did not fit can tell
// and refuse to send a truncated body.
class KyMemoryBufferOutputStream final : public KyOutputStream
{
public:
    KyMemoryBufferOutputStream(uint8_t* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    void WriteU8(uint8_t value) override
    {
        if (m_buffer == nullptr || m_length >= m_capacity)
        {
            ++m_dropped;
            return;
        }
        m_buffer[m_length++] = value;
    }

    uint8_t* GetBuffer() const { return m_buffer; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetLength() const { return m_length; }
    // Bytes written after the buffer was full; 0 while everything fitted.
    uint32_t GetDroppedCount() const { return m_dropped; }
    bool HasOverflowed() const { return m_dropped != 0; }

private:
    uint8_t* m_buffer;
    uint32_t m_capacity;
    uint32_t m_length = 0;
    uint32_t m_dropped = 0;
};
