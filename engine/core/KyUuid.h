#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// A 128-bit identifier of game data (profiles, rewards, loot items): 16 bytes in
// the order they were produced, then a valid flag. A default KyUuid is all zero
// and invalid. Copied whole; the layout is kept as it is for saves and peers.
class KyUuid
{
public:
    KyUuid();

    // Fills the bytes with a new random (RFC 4122 version 4) identifier and marks
    // it valid. When the system cannot supply random bytes the UUID is left as it
    // was and false is returned.
    bool Create();

    // False when either UUID is invalid; else whether all 16 bytes match.
    bool Equals(const KyUuid& other) const;
    bool operator==(const KyUuid& other) const { return Equals(other); }

    // 32 lower-case hex digits, two per byte in byte order, whatever the valid flag.
    KyStringFixed<64> ToString() const;

    // Exactly 32 hex digits (either case) give the 16 bytes, high digit first, and a
    // valid UUID. Any other length, a null text or any character that is not a hex
    // digit gives the all-zero, invalid UUID.
    static KyUuid FromString(const char* text);

    bool IsValid() const { return m_valid; }

    uint8_t m_data[16];
    bool m_valid;
};
