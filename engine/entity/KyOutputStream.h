#pragma once

#include <cstdint>

// The binary writer of snapshots, creation data, network events and message
// bodies. Writers provide WriteU8 only; the wider writes are built here from
// it, least significant byte first, so the format is little-endian with no
// alignment, padding, length prefixes or type tags: a reader must know the
// sequence of widths. Signed values go as their two's-complement bits and
// floats as their 32-bit pattern through WriteU32. Writers are destroyed as
// their own type (no virtual destructor).
class KyOutputStream
{
public:
    virtual void WriteU8(uint8_t value) = 0;
    virtual void WriteU16(uint16_t value)
    {
        WriteU8(static_cast<uint8_t>(value));
        WriteU8(static_cast<uint8_t>(value >> 8));
    }
    virtual void WriteU32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            WriteU8(static_cast<uint8_t>(value >> shift));
    }
    virtual void WriteU64(uint64_t value)
    {
        for (int shift = 0; shift < 64; shift += 8)
            WriteU8(static_cast<uint8_t>(value >> shift));
    }

protected:
    KyOutputStream() = default;
    KyOutputStream(const KyOutputStream&) = default;
    KyOutputStream& operator=(const KyOutputStream&) = default;
    ~KyOutputStream() = default;
};
