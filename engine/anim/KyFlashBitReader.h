#pragma once

#include <cstdint>

// Reads the fields of one tag body: little-endian bytes, and bit fields most
// significant bit first. Every read is checked against the end of the body:
// a read past it yields zeros and marks the reader as overrun, so a handler
// parses its whole record first and applies it only when nothing overran.
class KyFlashBitReader
{
public:
    KyFlashBitReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(data != nullptr ? size : 0) {}

    bool IsOverrun() const { return m_overrun; }
    uint32_t GetPosition() const { return m_position; }
    uint32_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }
    const uint8_t* Current() const { return m_data + (m_position < m_size ? m_position : m_size); }

    void AlignByte()
    {
        if (m_bitCount != 0)
        {
            m_bitCount = 0;
        }
    }
    uint8_t U8()
    {
        AlignByte();
        if (m_position >= m_size)
        {
            m_overrun = true;
            return 0;
        }
        return m_data[m_position++];
    }
    uint16_t U16()
    {
        const uint16_t low = U8();
        return uint16_t(low | (uint16_t(U8()) << 8));
    }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | (uint32_t(U16()) << 16);
    }
    void Skip(uint32_t count)
    {
        AlignByte();
        if (count > Remaining())
        {
            m_overrun = true;
            m_position = m_size;
            return;
        }
        m_position += count;
    }
    // A zero-terminated string inside the body; null (and overrun) when the
    // body ends before its terminator.
    const char* String()
    {
        AlignByte();
        for (uint32_t i = m_position; i < m_size; ++i)
        {
            if (m_data[i] == 0)
            {
                const char* text = reinterpret_cast<const char*>(m_data + m_position);
                m_position = i + 1;
                return text;
            }
        }
        m_overrun = true;
        m_position = m_size;
        return nullptr;
    }
    // Takes the bits a byte still holds in one step (a matrix field spans up
    // to four bytes); a field longer than 32 bits keeps its last 32.
    uint32_t UBits(uint32_t count)
    {
        uint32_t value = 0;
        while (count != 0)
        {
            if (m_bitCount == 0)
            {
                if (m_position >= m_size)
                {
                    m_overrun = true;
                    return 0;
                }
                m_bits = m_data[m_position++];
                m_bitCount = 8;
            }
            const uint32_t take = count < m_bitCount ? count : m_bitCount;
            m_bitCount -= take;
            count -= take;
            value = (value << take) | ((uint32_t(m_bits) >> m_bitCount) & ((1u << take) - 1u));
        }
        return value;
    }
    int32_t SBits(uint32_t count)
    {
        if (count == 0)
            return 0;
        const uint32_t value = UBits(count);
        if (count < 32 && (value & (1u << (count - 1))) != 0)
            return int32_t(value | ~((1u << count) - 1u));
        return int32_t(value);
    }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
    uint8_t m_bits = 0;
    uint32_t m_bitCount = 0;
    bool m_overrun = false;
};
