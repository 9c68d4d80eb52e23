/*
 * Checks the cipher on two levels: single blocks against published vectors, then whole buffers
 * against the single-block calls. Each cipher object gets its key before it is used, apart from
 * the one that shows the state without a key. The buffer tests also fix the byte order, the zero
 * filling of a short last block and the return value, which is the number of bytes written or 0
 * when nothing is done.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/resource/storage/KyBlowfish.h"

namespace
{
// Key bytes are in the order SetKey reads them; each block is held as two 32-bit halves, so byte
// order plays no part here.
struct BlockVector
{
    uint8_t key[8];
    uint32_t plainLeft, plainRight;
    uint32_t cipherLeft, cipherRight;
};

// Published Blowfish test vectors (8-byte keys).
const BlockVector kVectors[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00000000u, 0x00000000u, 0x4EF99745u, 0x6198DD78u},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x51866FD5u, 0xB85ECB8Au},
    {{0x30, 0, 0, 0, 0, 0, 0, 0}, 0x10000000u, 0x00000001u, 0x7D856F9Au, 0x613063F2u},
    {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, 0x11111111u, 0x11111111u, 0x61F9C380u, 0x2281B096u},
    {{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}, 0x01234567u, 0x89ABCDEFu, 0x0ACEAB0Fu, 0xC6A0A28Du},
};
}  // namespace

TEST(KyBlowfishTest, MatchesPublishedVectorsBothWays)
{
    for (const BlockVector& v : kVectors)
    {
        KyBlowfish cipher;
        cipher.SetKey(v.key, 8);
        uint32_t left = v.plainLeft;
        uint32_t right = v.plainRight;
        // Both block calls change their arguments in place, so the decryption below starts from
        // the result of this call.
        cipher.EncryptBlock(left, right);
        EXPECT_EQ(left, v.cipherLeft);
        EXPECT_EQ(right, v.cipherRight);
        cipher.DecryptBlock(left, right);
        EXPECT_EQ(left, v.plainLeft);
        EXPECT_EQ(right, v.plainRight);
    }
}

TEST(KyBlowfishTest, BufferBlocksAreLittleEndianWordsLeftFirst)
{
    const BlockVector& v = kVectors[4];
    KyBlowfish cipher;
    cipher.SetKey(v.key, 8);
    // The vector's left word 0x01234567 is stored lowest byte first as 67 45 23 01, followed by
    // the right word. The expected output is laid out the same way.
    const uint8_t plain[8] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89};
    uint8_t out[8];
    ASSERT_EQ(cipher.EncryptBuffer(plain, out, 8), 8);
    const uint8_t expected[8] = {0x0F, 0xAB, 0xCE, 0x0A, 0x8D, 0xA2, 0xA0, 0xC6};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
}

// Buffers of up to ten blocks (whole or with a short last block), enciphered
// in place and into another buffer, give each block exactly what the block
// calls give it, and decipher back.
TEST(KyBlowfishTest, EveryBlockOfALongBufferIsTheBlockCallsAnswer)
{
    // Blowfish repeats the key bytes to fill its key words. As 18 is not a multiple of 4, the
    // repeat falls in the middle of a word.
    const uint8_t key[18] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 22, 33, 44, 55, 66, 77, 88};
    KyBlowfish cipher;
    cipher.SetKey(key, 18);
    for (int32_t length = 1; length <= 80; ++length)
    {
        SCOPED_TRACE(length);
        const int32_t rounded = KyBlowfish::RoundUpToBlocks(length);
        // Sized to whole blocks and zero-filled, so the bytes past length already hold what the
        // cipher fills in. For length 11 the size is 16 and the last five bytes stay 0.
        std::vector<uint8_t> plain(size_t(rounded), 0);
        for (int32_t i = 0; i < length; ++i)
            plain[size_t(i)] = uint8_t(i * 37 + length);
        std::vector<uint8_t> expected(static_cast<size_t>(rounded));
        // Each block is enciphered on its own, so a match also proves that no block depends on the
        // one before it.
        for (int32_t at = 0; at < rounded; at += KyBlowfish::kBlockSize)
        {
            uint32_t left = KyBlowfish::LoadWord(&plain[size_t(at)]);
            uint32_t right = KyBlowfish::LoadWord(&plain[size_t(at) + 4]);
            cipher.EncryptBlock(left, right);
            KyBlowfish::StoreWord(&expected[size_t(at)], left);
            KyBlowfish::StoreWord(&expected[size_t(at) + 4], right);
        }
        std::vector<uint8_t> out(static_cast<size_t>(rounded));
        ASSERT_EQ(cipher.EncryptBuffer(plain.data(), out.data(), length), rounded);
        EXPECT_EQ(out, expected);
        std::vector<uint8_t> inPlace = plain;
        ASSERT_EQ(cipher.EncryptBuffer(inPlace.data(), inPlace.data(), length), rounded);
        EXPECT_EQ(inPlace, expected);
        // Deciphering takes the rounded length, because the last block can only be undone whole.
        // The result therefore includes the zero tail.
        ASSERT_EQ(cipher.DecryptBuffer(inPlace.data(), inPlace.data(), rounded), rounded);
        EXPECT_EQ(inPlace, plain);
    }
}

TEST(KyBlowfishTest, ShortLastBlockReadsOnlyItsBytesAndIsZeroFilled)
{
    const uint8_t key[5] = {1, 2, 3, 4, 5};
    KyBlowfish cipher;
    cipher.SetKey(key, 5);
    // Exactly 11 input bytes: a sanitizer build catches any read beyond them.
    std::vector<uint8_t> input = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The four extra bytes are guards that reveal a write past the 16 bytes of output.
    std::vector<uint8_t> out(16 + 4, 0xAA);
    EXPECT_EQ(cipher.EncryptBuffer(input.data(), out.data(), 11), 16);
    EXPECT_EQ(out[16], 0xAA);  // nothing written after the rounded length

    // Filled with a non-zero value, so the zeros checked below must come from deciphering.
    std::vector<uint8_t> back(16, 0x55);
    EXPECT_EQ(cipher.DecryptBuffer(out.data(), back.data(), 16), 16);
    EXPECT_EQ(std::memcmp(back.data(), input.data(), 11), 0);
    for (int i = 11; i < 16; ++i)
        EXPECT_EQ(back[size_t(i)], 0) << i;

    // In place works, and degenerate lengths do nothing.
    std::vector<uint8_t> inPlace(input.begin(), input.end());
    inPlace.resize(16, 0);
    cipher.EncryptBuffer(inPlace.data(), inPlace.data(), 16);
    // Filling up with zeros by hand gives the same 16 bytes as passing the 11 bytes alone.
    EXPECT_EQ(std::memcmp(inPlace.data(), out.data(), 16), 0);
    EXPECT_EQ(cipher.EncryptBuffer(input.data(), out.data(), 0), 0);
    EXPECT_EQ(cipher.DecryptBuffer(input.data(), out.data(), -8), 0);
    EXPECT_EQ(cipher.DecryptBuffer(nullptr, out.data(), 8), 0);
    // A length above the limit gives 0 instead of a rounded size, so callers must treat 0 as a
    // refusal.
    EXPECT_EQ(KyBlowfish::RoundUpToBlocks(KyBlowfish::kMaxBufferLength + 1), 0);
}

TEST(KyBlowfishTest, KeyChangesTheCipherAndInvalidKeysKeepInitialTables)
{
    const uint8_t keyA[24] = {1};
    const uint8_t keyB[24] = {2};
    KyBlowfish a, b, none, tooLong;
    a.SetKey(keyA, 24);
    b.SetKey(keyB, 24);
    // Blowfish keys end at 56 bytes, so 57 is the shortest length that is too long.
    uint8_t longKey[57] = {};
    tooLong.SetKey(longKey, 57);
    uint32_t la = 0, ra = 0, lb = 0, rb = 0, ln = 0, rn = 0, lt = 0, rt = 0;
    a.EncryptBlock(la, ra);
    b.EncryptBlock(lb, rb);
    none.EncryptBlock(ln, rn);
    tooLong.EncryptBlock(lt, rt);
    EXPECT_FALSE(la == lb && ra == rb);
    // The object that never got a key and the one whose key was refused encipher alike, so a
    // refused key leaves a new object's tables unchanged.
    EXPECT_EQ(ln, lt);
    EXPECT_EQ(rn, rt);
}
