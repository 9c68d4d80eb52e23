#pragma once

#include <cstdint>

// The values the resource cipher is built from, shared by the reader and the
// package writer. The built-in values are the defaults; a deployment that
// ships packages made with other values names a settings file in the
// environment variable KY_RESOURCE_DECRYPTOR_SETTINGS, read once on first use:
//
//   # comment
//   key0 = 36 hex digits (18 bytes; key1 ... key3 likewise)
//   positions0 = 2 7 11 16 (four key positions 0-17; positions1 ... positions3)
//   checksum_seed = 0x1234 (decimal or 0x hex, 16 bits; also
//                           checksum_multiplier and checksum_addend)
//
// Lines left out keep their defaults; a file with any unreadable line is
// refused whole (logged) and the defaults stay.
struct KyResourceDecryptorSettings
{
    static constexpr int32_t kKeyCount = 4;
    static constexpr int32_t kKeyLength = 18;
    // Base keys are kept as rows of 24 bytes of which the first 18 are used.
    static constexpr int32_t kKeyRowLength = 24;
    static constexpr int32_t kPositionCount = 4;

    uint8_t m_baseKeys[kKeyCount][kKeyRowLength];
    uint8_t m_keyPositions[kKeyCount][kPositionCount];
    uint16_t m_checksumSeed;
    uint16_t m_checksumMultiplier;
    uint16_t m_checksumAddend;

    // The built-in values.
    static const KyResourceDecryptorSettings& GetDefaults();
    // The values in use: the defaults, or the environment's settings file.
    static const KyResourceDecryptorSettings& Get();
    // Replaces the values in use (start-up and tests; not while resources load).
    // False, and nothing changed, when a key position is outside the key.
    static bool Set(const KyResourceDecryptorSettings& settings);
    // Reads a settings file over a copy of the defaults; false (logged) when the
    // file cannot be read or a line is unreadable.
    static bool LoadFromFile(const char* path, KyResourceDecryptorSettings& out);

    bool IsValid() const;
};

// Deciphers enciphered package entries in place and proves them whole. The
// stored form is the clear data, padding and an 8-byte info block {pad count,
// checksum} (little-endian), enciphered with Blowfish in 8-byte blocks under a
// key built from the stored length and the entry's name hash.
class KyResourceDecryptor
{
public:
    static constexpr uint32_t kInfoSize = 8;
    static constexpr uint32_t kMaxPadCount = 23;

    // True when data deciphered in place and its checksum holds. A length that
    // is not a whole number of 8-byte blocks is refused before anything is read.
    static bool Decrypt(uint8_t* data, uint32_t length, uint32_t nameHash);
    // The clear data's length: length minus the pad count. Without an info block,
    // or with a pad count that cannot be right (below 8, above 23 or above the
    // length), it logs and returns length itself.
    static uint32_t GetClearDataSize(const uint8_t* data, uint32_t length);
    // The last 8 bytes, or null (logged) for a null buffer or one shorter than 8 bytes.
    static uint8_t* GetInfoPointer(uint8_t* data, uint32_t length);
    static const uint8_t* GetInfoPointer(const uint8_t* data, uint32_t length);

    // The cipher key of a stored length and name hash.
    static void BuildKey(uint32_t length, uint32_t nameHash, uint8_t (&key)[KyResourceDecryptorSettings::kKeyLength],
                         const KyResourceDecryptorSettings& settings = KyResourceDecryptorSettings::Get());
    // The checksum over count bytes (the checksum word already zeroed by the caller).
    static uint32_t ComputeChecksum(const uint8_t* data, uint32_t count,
                                    const KyResourceDecryptorSettings& settings = KyResourceDecryptorSettings::Get());
};
