/*
 * These tests pin the hash functions to exact values, because a stored or compile-time hash is
 * only useful if it comes out the same everywhere. Three groups are covered: the case-folding name
 * hash KyHash, the general byte hashes in KyHashUtils, and the SHA-256 and HMAC functions in
 * KyDigestUtils. Expected values are published test vectors or are derived by hand from the
 * algorithm's steps. Small helpers turn digests into hex text so that they can be compared as
 * strings.
 */
#include "engine/core/KyHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/http/KyDigestUtils.h"
#include "engine/core/KyHashUtils.h"

namespace
{
// Writes the high four bits of each byte first, the usual order for printed digests.
std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i)
    {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// A failed digest is recorded as a test failure, but the helper still returns text, so the
// caller's comparison runs as well.
std::string Sha256Hex(const std::string& text)
{
    uint8_t digest[KyDigestUtils::kSha256Size];
    EXPECT_TRUE(KyDigestUtils::Sha256(text.data(), text.size(), digest));
    return Hex(digest, sizeof(digest));
}

std::string HmacHex(const std::string& key, const std::string& message)
{
    uint8_t digest[KyDigestUtils::kSha256Size];
    EXPECT_TRUE(KyDigestUtils::HmacSha256(key.data(), key.size(), message.data(), message.size(), digest));
    return Hex(digest, sizeof(digest));
}

// FNV-1 of "a" is 0x050C5D7E (published test vector), so the state after the
// multiply of the first byte is 0x050C5D7E ^ 0x61.
constexpr uint32_t kFirstByteState = 0x050C5D7Eu ^ 0x61u;

// Computed at compile time, as the static name hashes are.
constexpr KyHash kCompileTimeName("textures/foo.png");
// FNV-1 multiplies first and then XORs the byte in. The lower-case "a" is folded to 0x41
// beforehand, so the state 0x050C5D1F ^ 0x41 gives 0x050C5D5E, the number also checked at run time
// below.
static_assert(KyHash("a").GetValue() == (kFirstByteState ^ 0x41u));
static_assert(!KyHash().IsValid());
}

TEST(KyHash, FoldsCaseAndSlashDirection)
{
    EXPECT_EQ(KyHash("Textures\\Foo.PNG"), KyHash("textures/foo.png"));
    EXPECT_EQ(KyHash("Textures\\Foo.PNG"), kCompileTimeName);
    EXPECT_EQ(KyHash("a").GetValue(), 0x050C5D5Eu);  // FNV-1 of "A"
    EXPECT_NE(KyHash("ab"), KyHash("ba"));
    EXPECT_NE(KyHash("a/b"), KyHash("a|b"));
    // Only a-z fold: characters outside ASCII keep their case.
    EXPECT_NE(KyHash("\xC3\xA9"), KyHash("\xC3\x89"));
}

TEST(KyHash, NoNameIsInvalid)
{
    for (KyHash hash : {KyHash(), KyHash(nullptr), KyHash("")})
    {
        // The value with all bits set is reserved for "no name". A default hash, a null pointer
        // and an empty string all have to end up there.
        EXPECT_EQ(hash.GetValue(), 0xFFFFFFFFu);
        EXPECT_FALSE(hash.IsValid());
    }
    EXPECT_TRUE(KyHash("x").IsValid());
    EXPECT_EQ(KyHash(""), KyHash(nullptr));
}

TEST(KyHash, HighBytesAreSignExtended)
{
    // The byte 0xE9 enters as a signed char, -23, and widens to 0xFFFFFFE9, so it affects the
    // upper 24 bits too. 0x7F is the last byte that widens without this effect, and 0x80 the first
    // with it.
    EXPECT_EQ(KyHash("\xE9").GetValue(), kFirstByteState ^ 0xFFFFFFE9u);
    EXPECT_EQ(KyHash("\x7F").GetValue(), kFirstByteState ^ 0x7Fu);
    EXPECT_EQ(KyHash("\x80").GetValue(), kFirstByteState ^ 0xFFFFFF80u);
    // In the middle of a name too.
    uint32_t expected = (kFirstByteState ^ 0x41u) * KyHash::kPrime ^ 0xFFFFFFE9u;
    // The multiplication binds tighter than the XOR in the expected value, which is the order of
    // the FNV-1 step for the second byte.
    EXPECT_EQ(KyHash("a\xE9").GetValue(), expected);
}

TEST(KyHash, WorksAsAKey)
{
    std::unordered_map<KyHash, int, KyHashHasher> table;
    table[KyHash("Player")] = 1;
    table[KyHash("Enemy")] = 2;
    EXPECT_EQ(table[KyHash("PLAYER")], 1);
    // FromValue takes a finished hash value and does not hash it again, so a stored number can be
    // turned back into an equal key.
    EXPECT_EQ(KyHash::FromValue(KyHash("Enemy").GetValue()), KyHash("enemy"));
    EXPECT_TRUE(KyHash::FromValue(1) < KyHash::FromValue(2));
}

TEST(KyHashUtils, Lookup3PublishedValues)
{
    const char* text = "Four score and seven years ago";
    EXPECT_EQ(KyHashUtils::HashLittle("", 0, 0), 0xDEADBEEFu);
    // With no input the result is the starting state, a constant plus length plus seed: 0xDEADBEEF
    // + 0xDEADBEEF wraps in 32 bits to 0xBD5B7DDE.
    EXPECT_EQ(KyHashUtils::HashLittle("", 0, 0xDEADBEEFu), 0xBD5B7DDEu);
    EXPECT_EQ(KyHashUtils::HashLittle(text, 30, 0), 0x17770551u);
    EXPECT_EQ(KyHashUtils::HashLittle(text, 30, 1), 0xCD628161u);
    EXPECT_EQ(KyHashUtils::HashString(text), 0x17770551u);
    EXPECT_EQ(KyHashUtils::HashBytes(text, 30), 0x17770551u);
    // The seed comes first in this function but last in HashLittle. Swapping them does not give
    // the same call.
    EXPECT_EQ(KyHashUtils::HashBytesSeeded(1, text, 30), 0xCD628161u);
}

TEST(KyHashUtils, NullAndEmptyInput)
{
    // Null gives 0 while the empty string gives the ordinary hash of no bytes, so the two can be
    // told apart. A null pointer gives 0 even with a nonzero length or seed.
    EXPECT_EQ(KyHashUtils::HashString(nullptr), 0u);
    EXPECT_EQ(KyHashUtils::HashString(""), 0xDEADBEEFu);
    EXPECT_EQ(KyHashUtils::HashBytes(nullptr, 16), 0u);
    EXPECT_EQ(KyHashUtils::HashBytesSeeded(7, nullptr, 16), 0u);
}

TEST(KyHashUtils, EveryByteOfEveryLengthCounts)
{
    // Lengths around the 12-byte blocks: changing any one byte changes the
    // hash, and an unaligned copy of the key hashes the same.
    std::vector<uint8_t> storage(64);
    for (size_t length = 1; length <= 40; ++length)
    {
        std::vector<uint8_t> key(length);
        for (size_t i = 0; i < length; ++i)
            key[i] = uint8_t(i * 37 + 11);
        uint32_t base = KyHashUtils::HashBytes(key.data(), length);
        // An offset of 3 makes the copy unaligned for word reads. The longest key ends at byte 43
        // and stays within the 64 bytes.
        std::memcpy(storage.data() + 3, key.data(), length);
        EXPECT_EQ(KyHashUtils::HashBytes(storage.data() + 3, length), base) << length;
        for (size_t i = 0; i < length; ++i)
        {
            // Flips the top bit of one byte, and the second flip below restores it, so each round
            // changes exactly one byte of the original key.
            key[i] ^= 0x80;
            EXPECT_NE(KyHashUtils::HashBytes(key.data(), length), base) << length << " " << i;
            key[i] ^= 0x80;
        }
        EXPECT_NE(KyHashUtils::HashBytes(key.data(), length - 1), base) << length;
    }
}

TEST(KyHashUtils, FloatsHashOnAGrid)
{
    int32_t v4096 = 4096;
    // The float is turned into a 32-bit grid number with 4096 steps per unit, and the bytes of
    // that integer are hashed instead of the float's own.
    EXPECT_EQ(KyHashUtils::HashFloat(1.0f), KyHashUtils::HashBytes(&v4096, 4));
    EXPECT_EQ(KyHashUtils::HashFloatSeeded(9, 1.0f), KyHashUtils::HashBytesSeeded(9, &v4096, 4));
    // 0.2501 * 4096 is about 1024.4 and lands on step 1024 like 0.25, while 0.2505 * 4096 is about
    // 1026.1 and lands on 1026.
    EXPECT_EQ(KyHashUtils::HashFloat(0.25f), KyHashUtils::HashFloat(0.2501f));
    EXPECT_NE(KyHashUtils::HashFloat(0.25f), KyHashUtils::HashFloat(0.2505f));

    struct Case
    {
        float value;
        int32_t grid;
    };
    // Values beyond the 32-bit range must clamp to its ends and NaN must give 0, since converting
    // them directly to an integer is undefined in C++.
    const float inf = std::numeric_limits<float>::infinity();
    for (Case c : {Case{0.0f, 0}, Case{1.0f, 4096}, Case{-1.0f, -4095}, Case{0.25f, 1024},
                   Case{1e12f, INT32_MAX}, Case{-1e12f, INT32_MIN}, Case{inf, INT32_MAX},
                   Case{std::nanf(""), 0}})
        EXPECT_EQ(KyHashUtils::FloatGridValue(c.value), c.grid) << c.value;
}

TEST(KyDigestUtils, Sha256NistVectors)
{
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // This message has 56 bytes. With the padding byte and the 8-byte length it no longer fits one
    // 64-byte block, so it exercises the step into a second block.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

    uint8_t digest[KyDigestUtils::kSha256Size];
    ASSERT_TRUE(KyDigestUtils::Sha256(nullptr, 0, digest));
    EXPECT_EQ(Hex(digest, sizeof(digest)), Sha256Hex(""));
    // A null pointer is accepted only together with length zero. Otherwise the call has to report
    // failure.
    EXPECT_FALSE(KyDigestUtils::Sha256(nullptr, 5, digest));
}

TEST(KyDigestUtils, HmacSha256Rfc4231)
{
    EXPECT_EQ(HmacHex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(HmacHex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // The key of 131 bytes exceeds the 64-byte block, so this vector covers the path where the key
    // is hashed first.
    EXPECT_EQ(HmacHex(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(KyDigestUtils, KeysLongerThanTheBlockAreHashedFirst)
{
    // 65 bytes is the shortest length that is hashed first, and the 64-byte key below is the
    // longest that is not, so the two checks enclose the limit.
    std::string key(65, '\0');
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = char(i * 7 + 1);
    uint8_t keyDigest[KyDigestUtils::kSha256Size];
    ASSERT_TRUE(KyDigestUtils::Sha256(key.data(), key.size(), keyDigest));
    std::string digestKey(reinterpret_cast<const char*>(keyDigest), sizeof(keyDigest));

    // The long key and its own digest must act as the same key.
    EXPECT_EQ(HmacHex(key, "message"), HmacHex(digestKey, "message"));
    // A 64-byte key is used as it stands.
    std::string block = key.substr(0, 64);
    uint8_t blockDigest[KyDigestUtils::kSha256Size];
    ASSERT_TRUE(KyDigestUtils::Sha256(block.data(), block.size(), blockDigest));
    EXPECT_NE(HmacHex(block, "message"),
              HmacHex(std::string(reinterpret_cast<const char*>(blockDigest), sizeof(blockDigest)), "message"));

    uint8_t digest[KyDigestUtils::kSha256Size];
    // Null key and null message are valid with zero lengths and must match the result for empty
    // strings.
    EXPECT_TRUE(KyDigestUtils::HmacSha256(nullptr, 0, nullptr, 0, digest));
    EXPECT_EQ(Hex(digest, sizeof(digest)), HmacHex("", ""));
}
