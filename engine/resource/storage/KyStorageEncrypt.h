#pragma once

#include <cstdint>

// The constants every enciphered container is written and read with. Files
// written under other values cannot be read back. Start-up may install other
// values with KyStorageEncrypt::SetSettings before the first save or load
// (tests do so to show that the values take effect).
struct KyStorageEncryptSettings
{
    static constexpr int32_t kKeyMaterialSize = 24;

    // The checksum's 16-bit state: its seed, and the multiplier and increment
    // of each step.
    uint16_t m_checkSumSeed = 0x3A7C;
    uint16_t m_checkSumMultiplier = 0xCE6D;
    uint16_t m_checkSumIncrement = 0x58BF;
    // Mixed with the player's id and the container length into each key.
    uint8_t m_keyMaterial[kKeyMaterialSize] = {
        0x6B, 0x1D, 0xE4, 0x93, 0x27, 0xB0, 0x5A, 0xC8, 0x0F, 0x71, 0x3E, 0xA2,
        0xD9, 0x44, 0x86, 0x15, 0xFB, 0x60, 0x2C, 0x9E, 0x57, 0xE1, 0x08, 0xB3,
    };
};

// Plain bytes handed to the cipher; the caller keeps them.
struct KyStorageEncryptInput
{
    const uint8_t* m_data = nullptr;
    int32_t m_size = 0;
};

// A buffer made by the cipher (new[]); the caller owns it afterwards and gives
// it back with KyStorageEncrypt::FreeOutput. m_size counts the payload bytes,
// m_capacity the bytes allocated.
struct KyStorageEncryptOutput
{
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
};

// The container of the player files kept enciphered (profiles, achievements):
//   [payload n][zero bytes][pad count p = T - n, u32 LE][checksum of the payload, u32 LE]
// with T = (n + 23) & ~15, all of it enciphered with Blowfish under a 24-byte
// key built from the player's id and T. Opening one verifies the pad count
// (8 to 23) and the checksum, so another player's file or a damaged file is
// refused instead of read as garbage.
class KyStorageEncrypt
{
public:
    static constexpr int32_t kInfoSize = 8;
    static constexpr int32_t kKeySize = 24;
    static constexpr int32_t kMinPadBytes = 8;
    static constexpr int32_t kMaxPadBytes = 23;
    // The largest payload whose container length fits in 32 bits.
    static constexpr int32_t kMaxPayloadSize = 0x7FFFFFF0 - 23;

    // Builds a container of the input for the id into a new buffer: output
    // {buffer, T, T}. False for a null or empty input, a payload above
    // kMaxPayloadSize or a failed allocation; the output is then unchanged.
    static bool Encrypt(uint64_t id, const KyStorageEncryptInput* input, KyStorageEncryptOutput* output);

    // Opens a container enciphered for the id into a new buffer: output
    // {buffer, payload size, capacity}; at least 8 zero bytes follow the
    // payload inside the buffer. False (output cleared) when the container
    // does not verify. The input is left untouched.
    static bool Decrypt(uint64_t id, const KyStorageEncryptInput* input, KyStorageEncryptOutput* output);

    // Deterministic: the same id and length always give the same key.
    static void BuildKey(uint64_t id, int32_t containerLength, uint8_t key[kKeySize]);

    // Writes the info block for a payload of n bytes at the end of a T-byte
    // container. False when the container has no room for the payload and the
    // info block.
    static bool AppendCheckSum(uint8_t* buffer, int32_t payloadSize, int32_t containerLength);
    static bool VerifyCheckSum(const uint8_t* buffer, int32_t containerLength);
    // buffer + T - 8, or null for a null buffer or T of 8 or less.
    static uint8_t* GetInfoPointer(const uint8_t* buffer, int32_t containerLength);
    static uint32_t ComputeCheckSum(const uint8_t* bytes, int32_t count);

    // The container length for a payload (0 when the payload is empty or too large).
    static int32_t GetContainerLength(int32_t payloadSize);

    static KyStorageEncryptSettings GetSettings();
    static void SetSettings(const KyStorageEncryptSettings& settings);
    // Back to the built-in values.
    static void ResetSettings();

    // Frees the output's buffer and zeroes the record; null does nothing.
    static void FreeOutput(KyStorageEncryptOutput* output);
};
