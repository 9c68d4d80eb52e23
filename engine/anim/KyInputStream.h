#pragma once

#include <cstdint>

// The reader of little-endian binary data (animation files, snapshots,
// message bodies). Implementations provide IsEndOfStream and ReadU8; the wider
// reads are built here from ReadU8, least significant byte first. There is no
// error state: reading past the end yields zero bytes, so a read that starts
// with too few bytes left returns what remained in its low part.
class KyInputStream
{
public:
    virtual ~KyInputStream() = default;

    virtual bool IsEndOfStream() const = 0;
    virtual uint8_t ReadU8() = 0;
    virtual uint16_t ReadU16()
    {
        const uint16_t low = ReadU8();
        const uint16_t high = ReadU8();
        return static_cast<uint16_t>(low | (high << 8));
    }
    virtual uint32_t ReadU32()
    {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= uint32_t(ReadU8()) << shift;
        return value;
    }
    virtual uint64_t ReadU64()
    {
        const uint64_t low = ReadU32();
        const uint64_t high = ReadU32();
        return low | (high << 32);
    }
};
