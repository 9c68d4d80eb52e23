#pragma once

#include <cstdint>

// Blowfish: 16 rounds, 64-bit blocks, keys of 1 to 56 bytes. Buffers are
// enciphered block by block (no chaining, no initial vector); each block's two
// halves are little-endian 32-bit words in the buffer, left half first.
class KyBlowfish
{
public:
    static constexpr int32_t kBlockSize = 8;
    static constexpr int32_t kMaxKeyLength = 56;
    // The longest buffer whose rounded-up length still fits in 32 bits.
    static constexpr int32_t kMaxBufferLength = 0x7FFFFFF8;

    KyBlowfish();

    // Runs the key schedule. Key bytes are used cyclically; a null key or a
    // length outside 1-56 leaves the cipher with the initial tables.
    void SetKey(const uint8_t* key, int32_t length);

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    // Both read exactly length bytes from in and write length rounded up to a
    // whole block to out; a short last block is read as if zero-filled. out
    // must hold the rounded-up length; in and out may be the same buffer.
    // Return the bytes written (0, and nothing done, for a null buffer or a
    // length outside 1 to kMaxBufferLength).
    int32_t EncryptBuffer(const uint8_t* in, uint8_t* out, int32_t length) const;
    int32_t DecryptBuffer(const uint8_t* in, uint8_t* out, int32_t length) const;

    // 0 for a length outside 1 to kMaxBufferLength.
    static int32_t RoundUpToBlocks(int32_t length);

    // The word layout of the buffers: 32 bits, little-endian.
    static uint32_t LoadWord(const uint8_t* bytes);
    static void StoreWord(uint8_t* bytes, uint32_t value);

private:
    uint32_t Feistel(uint32_t x) const;
    // The sixteen rounds with the P-array read forwards (encipher) or
    // backwards, on kBlocks independent blocks side by side: each round waits
    // on its table reads, so the rounds of several blocks overlap.
    template <bool kBackwards, int kBlocks>
    void Rounds(uint32_t* left, uint32_t* right) const;
    int32_t ProcessBuffer(const uint8_t* in, uint8_t* out, int32_t length, bool encrypt) const;

    uint32_t m_p[18];
    uint32_t m_s[4][256];
};
