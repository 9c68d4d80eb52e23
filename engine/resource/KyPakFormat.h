#pragma once

#include <cstdint>

// Byte layout of a resource package ("*.pak"), shared by the resource manager
// and the package writer. All numbers are little-endian.
//
// Header, 32 bytes: "PKZQ", version 3, then the masked words entry count, data
// base, names offset and names size, the package id (not masked) and a
// reserved word. The directory follows: one 32-byte entry per resource, holding
// the masked words name hash, data offset (relative to the data base), full
// size, stored size and name offset, a masked flags byte and 11 reserved bytes.
// Names are zero-terminated and scrambled with the name table.
namespace KyPakFormat
{
constexpr char kIdentifier[4] = {'P', 'K', 'Z', 'Q'};
constexpr uint32_t kVersion = 3;
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kEntrySize = 32;

// Header word offsets.
constexpr uint32_t kHeaderIdentifier = 0;
constexpr uint32_t kHeaderVersion = 4;
constexpr uint32_t kHeaderEntryCount = 8;
constexpr uint32_t kHeaderDataBase = 12;
constexpr uint32_t kHeaderNamesOffset = 16;
constexpr uint32_t kHeaderNamesSize = 20;
constexpr uint32_t kHeaderPackageId = 24;

// Directory entry field offsets.
constexpr uint32_t kEntryNameHash = 0;
constexpr uint32_t kEntryDataOffset = 4;
constexpr uint32_t kEntryFullSize = 8;
constexpr uint32_t kEntryStoredSize = 12;
constexpr uint32_t kEntryNameOffset = 16;
constexpr uint32_t kEntryFlags = 20;

constexpr uint8_t kFlagCompressed = 1 << 0;
constexpr uint8_t kFlagEnciphered = 1 << 1;

// Exclusive-or masks: the first four serve the four masked header words and the
// first four entry words, the fifth the entry's name offset.
constexpr uint32_t kWordMasks[5] = {0xE7D6063Eu, 0xE14B0DA1u, 0xF8CA9BC1u, 0xC9B78C72u, 0x3E890EBAu};
constexpr uint8_t kFlagsMask = 0x63;

// Subtracted from a stored name's bytes, position modulo 24, to unscramble it.
// Every value is at most 0x80, so no printable ASCII name scrambles to a zero byte.
constexpr uint32_t kNameTableSize = 24;
constexpr uint8_t kNameTable[kNameTableSize] = {0x50, 0x1C, 0x2E, 0x43, 0x7D, 0x63, 0x67, 0x5B,
                                                0x4A, 0x31, 0x39, 0x30, 0x33, 0x58, 0x4A, 0x46,
                                                0x59, 0x74, 0x5B, 0x30, 0x47, 0x2E, 0x0F, 0x45};

inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void WriteU32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// Masking is an exclusive or, so each function both masks and unmasks.
inline void ToggleHeaderMask(uint8_t* header)
{
    for (uint32_t i = 0; i < 4; ++i)
    {
        uint8_t* word = header + kHeaderEntryCount + 4 * i;
        WriteU32(word, ReadU32(word) ^ kWordMasks[i]);
    }
}

inline void ToggleEntryMask(uint8_t* entry)
{
    for (uint32_t i = 0; i < 5; ++i)
    {
        uint8_t* word = entry + 4 * i;
        WriteU32(word, ReadU32(word) ^ kWordMasks[i]);
    }
    entry[kEntryFlags] ^= kFlagsMask;
}
}  // namespace KyPakFormat
