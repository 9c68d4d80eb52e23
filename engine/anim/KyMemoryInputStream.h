#pragma once

#include <cstdint>

#include "engine/anim/KyInputStream.h"

// An input stream over a block of memory it does not own; the caller keeps the
// block alive while the stream reads.
class KyMemoryInputStream final : public KyInputStream
{
public:
    KyMemoryInputStream(const void* data, uint32_t size)
        : m_position(0), m_size(data != nullptr ? size : 0), m_data(static_cast<const uint8_t*>(data))
    {
    }

    bool IsEndOfStream() const override { return m_position >= m_size; }
    // The next byte, or 0 without moving at the end.
    uint8_t ReadU8() override { return m_position < m_size ? m_data[m_position++] : 0; }

    uint32_t GetPosition() const { return m_position; }
    uint32_t GetSize() const { return m_size; }

private:
    uint32_t m_position;
    uint32_t m_size;
    const uint8_t* m_data;
};
