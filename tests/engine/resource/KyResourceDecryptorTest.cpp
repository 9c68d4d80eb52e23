#include "engine/resource/KyResourceDecryptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/resource/KyPakFormat.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tools/KyPakWriter.h"

namespace
{
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(KyResourceDecryptorTest, SixteenClearBytesRoundTripThroughThirtyTwo)
{
    const std::vector<uint8_t> clear = Bytes("0123456789abcdef");
    std::vector<uint8_t> stored = KyPakWriter::Encipher(clear.data(), clear.size(), 0x12345678u);
    ASSERT_EQ(stored.size(), 32u);
    EXPECT_NE(std::memcmp(stored.data(), clear.data(), clear.size()), 0);

    ASSERT_TRUE(KyResourceDecryptor::Decrypt(stored.data(), 32, 0x12345678u));
    EXPECT_EQ(KyPakFormat::ReadU32(KyResourceDecryptor::GetInfoPointer(stored.data(), 32)), 16u);
    EXPECT_EQ(KyResourceDecryptor::GetClearDataSize(stored.data(), 32), 16u);
    EXPECT_EQ(std::memcmp(stored.data(), clear.data(), 16), 0);
}

TEST(KyResourceDecryptorTest, PaddingCoversEveryClearLength)
{
    for (size_t n = 0; n <= 40; ++n)
    {
        SCOPED_TRACE(n);
        std::vector<uint8_t> clear(n);
        for (size_t i = 0; i < n; ++i)
            clear[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> stored = KyPakWriter::Encipher(clear.data(), clear.size(), 0xCAFEu);
        const uint32_t length = static_cast<uint32_t>(stored.size());
        EXPECT_EQ(length % 16, 0u);
        EXPECT_GE(length - n, 8u);
        EXPECT_LE(length - n, 23u);
        ASSERT_TRUE(KyResourceDecryptor::Decrypt(stored.data(), length, 0xCAFEu));
        ASSERT_EQ(KyResourceDecryptor::GetClearDataSize(stored.data(), length), n);
        EXPECT_TRUE(std::equal(clear.begin(), clear.end(), stored.begin()));
    }
}

TEST(KyResourceDecryptorTest, AnyChangedByteOrWrongHashFailsTheChecksum)
{
    const std::vector<uint8_t> clear = Bytes("The quick brown fox jumps over the lazy dog");
    const std::vector<uint8_t> original = KyPakWriter::Encipher(clear.data(), clear.size(), 77u);
    const uint32_t length = static_cast<uint32_t>(original.size());
    for (uint32_t position : {0u, 7u, length / 2, length - 5, length - 1})
    {
        SCOPED_TRACE(position);
        KyResourceLogCapture log;
        std::vector<uint8_t> stored = original;
        stored[position] ^= 0x01;
        EXPECT_FALSE(KyResourceDecryptor::Decrypt(stored.data(), length, 77u));
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_EQ(log.m_lines[0].text.rfind("invalid checksum ", 0), 0u) << log.m_lines[0].text;
        EXPECT_EQ(log.m_lines[0].function, "KyResourceDecryptor::Decrypt");
    }
    KyResourceLogCapture log;
    std::vector<uint8_t> stored = original;
    EXPECT_FALSE(KyResourceDecryptor::Decrypt(stored.data(), length, 78u));
    EXPECT_EQ(log.Count("invalid checksum"), 1);
}

TEST(KyResourceDecryptorTest, KeyDependsOnHashAndOnLengthBands)
{
    using Key = uint8_t[KyResourceDecryptorSettings::kKeyLength];
    auto keyOf = [](uint32_t length, uint32_t hash) {
        Key key;
        KyResourceDecryptor::BuildKey(length, hash, key);
        return std::vector<uint8_t>(key, key + sizeof(key));
    };
    // Bits 4-5 of the length pick the base key, bits 6-7 the hash positions.
    EXPECT_NE(keyOf(32, 1), keyOf(32, 2));
    EXPECT_NE(keyOf(32, 1), keyOf(48, 1));
    EXPECT_NE(keyOf(32, 1), keyOf(96, 1));
    EXPECT_EQ(keyOf(32, 1), keyOf(40, 1));   // same bands
    EXPECT_EQ(keyOf(32, 1), keyOf(288, 1));  // bands repeat every 256 bytes

    // The hash's bytes go, least significant first, to the listed positions.
    const KyResourceDecryptorSettings& settings = KyResourceDecryptorSettings::Get();
    const std::vector<uint8_t> key = keyOf(0x50, 0xA1B2C3D4u);  // base key 1, positions 1
    std::vector<uint8_t> expected(settings.m_baseKeys[1], settings.m_baseKeys[1] + 18);
    const uint8_t hashBytes[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    for (int i = 0; i < 4; ++i)
        expected[settings.m_keyPositions[1][i]] = hashBytes[i];
    EXPECT_EQ(key, expected);
}

// Key schedules are kept per key: entries of many keys (more than are kept at
// once), each deciphered again after the others and on several threads at
// once, all come out right.
TEST(KyResourceDecryptorTest, ManyKeysOnSeveralThreadsDecipherRight)
{
    constexpr uint32_t kKeys = 600;
    std::vector<std::vector<uint8_t>> clear(kKeys);
    std::vector<std::vector<uint8_t>> stored(kKeys);
    for (uint32_t i = 0; i < kKeys; ++i)
    {
        clear[i] = Bytes("entry " + std::to_string(i) + std::string(i % 40, '.'));
        stored[i] = KyPakWriter::Encipher(clear[i].data(), clear[i].size(), 0x9E3779B9u * (i + 1));
    }
    std::atomic<int> wrong{0};
    auto decipherAll = [&](uint32_t start) {
        for (int pass = 0; pass < 2; ++pass)
        {
            for (uint32_t n = 0; n < kKeys; ++n)
            {
                const uint32_t i = (start + n) % kKeys;
                std::vector<uint8_t> copy = stored[i];
                const bool ok = KyResourceDecryptor::Decrypt(copy.data(), uint32_t(copy.size()), 0x9E3779B9u * (i + 1));
                if (!ok || KyResourceDecryptor::GetClearDataSize(copy.data(), uint32_t(copy.size())) != clear[i].size() ||
                    std::memcmp(copy.data(), clear[i].data(), clear[i].size()) != 0)
                    wrong.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back(decipherAll, t * 150);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);

    // A key's entry with another hash still fails after the key was used.
    std::vector<uint8_t> copy = stored[3];
    KyResourceLogCapture log;
    EXPECT_FALSE(KyResourceDecryptor::Decrypt(copy.data(), uint32_t(copy.size()), 0x9E3779B9u * 5));
}

TEST(KyResourceDecryptorTest, RefusesBuffersThatWouldBeOverrun)
{
    KyResourceLogCapture log;
    uint8_t small[12] = {};
    EXPECT_FALSE(KyResourceDecryptor::Decrypt(small, 4, 1));
    EXPECT_TRUE(log.Has(kLogError, "invalid data"));
    EXPECT_FALSE(KyResourceDecryptor::Decrypt(nullptr, 16, 1));
    // Not a whole number of blocks: the last block would run past the buffer.
    std::memset(small, 0xAB, sizeof(small));
    EXPECT_FALSE(KyResourceDecryptor::Decrypt(small, 12, 1));
    EXPECT_TRUE(log.Has(kLogError, "invalid data length 12 (not whole 8-byte blocks)"));
    for (uint8_t byte : small)
        EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(KyResourceDecryptor::GetInfoPointer(small, 7), nullptr);
    EXPECT_EQ(KyResourceDecryptor::GetClearDataSize(small, 7), 7u);
}

TEST(KyResourceDecryptorTest, ImplausiblePadCountsCountTheWholeBuffer)
{
    const struct
    {
        uint32_t length;
        uint32_t pad;
        uint32_t clear;
        bool logs;
    } kCases[] = {
        {32, 16, 16, false}, {32, 8, 24, false}, {32, 23, 9, false}, {32, 24, 32, true},
        {32, 7, 32, true},   {16, 20, 16, true}, {32, 0xFFFFFFFF, 32, true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pad);
        KyResourceLogCapture log;
        std::vector<uint8_t> buffer(c.length, 0);
        KyPakFormat::WriteU32(buffer.data() + c.length - 8, c.pad);
        EXPECT_EQ(KyResourceDecryptor::GetClearDataSize(buffer.data(), c.length), c.clear);
        EXPECT_EQ(log.Has(kLogError, "invalid pad data " + std::to_string(int32_t(c.pad)) + " bytes"), c.logs);
    }
}

TEST(KyResourceDecryptorTest, ChecksumFollowsTheRunningValue)
{
    KyResourceDecryptorSettings settings = KyResourceDecryptorSettings::GetDefaults();
    settings.m_checksumSeed = 0x0100;
    settings.m_checksumMultiplier = 3;
    settings.m_checksumAddend = 5;
    // r = 0x0100: t = 0x10 ^ 0x01 = 0x11, r = (0x11 + 0x100) * 3 + 5 = 0x338;
    // t = 0x20 ^ 0x03 = 0x23, sum = 0x34.
    const uint8_t bytes[2] = {0x10, 0x20};
    EXPECT_EQ(KyResourceDecryptor::ComputeChecksum(bytes, 2, settings), 0x34u);
    EXPECT_EQ(KyResourceDecryptor::ComputeChecksum(bytes, 0, settings), 0u);

    // With the built-in values over 1000 bytes the running value wraps at 16
    // bits many times; the sum is the one packages were written with.
    std::vector<uint8_t> longer(1000);
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] = uint8_t(i * 131 + 17);
    EXPECT_EQ(KyResourceDecryptor::ComputeChecksum(longer.data(), uint32_t(longer.size()),
                                                   KyResourceDecryptorSettings::GetDefaults()),
              0x1E5D3u);
}

TEST(KyResourceDecryptorSettingsTest, SettingsFileOverridesNamedValuesOnly)
{
    KyTempFolder folder;
    const std::string good = folder.Write("keys.txt",
                                          "# deployment keys\n"
                                          "key2 = 000102030405060708090a0b0c0d0e0f1011\n"
                                          "positions3 = 17 0 4 9\n"
                                          "checksum_seed = 0x1234\n"
                                          "checksum_addend = 77\n");
    KyResourceDecryptorSettings settings;
    ASSERT_TRUE(KyResourceDecryptorSettings::LoadFromFile(good.c_str(), settings));
    const KyResourceDecryptorSettings& defaults = KyResourceDecryptorSettings::GetDefaults();
    EXPECT_EQ(settings.m_baseKeys[2][17], 0x11);
    EXPECT_EQ(settings.m_baseKeys[2][18], 0x00);
    EXPECT_EQ(std::memcmp(settings.m_baseKeys[0], defaults.m_baseKeys[0], 24), 0);
    EXPECT_EQ(settings.m_keyPositions[3][0], 17);
    EXPECT_EQ(settings.m_keyPositions[3][3], 9);
    EXPECT_EQ(settings.m_checksumSeed, 0x1234);
    EXPECT_EQ(settings.m_checksumMultiplier, defaults.m_checksumMultiplier);
    EXPECT_EQ(settings.m_checksumAddend, 77);

    for (const char* bad : {"key0 = 0011\n", "positions0 = 1 2 3 18\n", "positions0 = 1 2 3\n",
                            "checksum_seed = 70000\n", "unknown = 1\n", "no equals sign\n"})
    {
        SCOPED_TRACE(bad);
        KyResourceLogCapture log;
        const std::string path = folder.Write("bad.txt", std::string("checksum_seed = 1\n") + bad);
        KyResourceDecryptorSettings untouched = defaults;
        EXPECT_FALSE(KyResourceDecryptorSettings::LoadFromFile(path.c_str(), untouched));
        EXPECT_EQ(untouched.m_checksumSeed, defaults.m_checksumSeed);
        EXPECT_TRUE(log.Has(kLogError, "invalid line 2 in resource key settings '" + path + "'"));
    }
}

TEST(KyResourceDecryptorSettingsTest, ReplacedSettingsChangeTheCipher)
{
    const KyResourceDecryptorSettings saved = KyResourceDecryptorSettings::Get();
    const std::vector<uint8_t> clear = Bytes("settings matter");
    std::vector<uint8_t> stored = KyPakWriter::Encipher(clear.data(), clear.size(), 5);

    KyResourceDecryptorSettings other = saved;
    other.m_baseKeys[(stored.size() >> 4) & 3][0] ^= 0xFF;
    ASSERT_TRUE(KyResourceDecryptorSettings::Set(other));
    std::vector<uint8_t> copy = stored;
    {
        KyResourceLogCapture log;
        EXPECT_FALSE(KyResourceDecryptor::Decrypt(copy.data(), uint32_t(copy.size()), 5));
    }
    other.m_keyPositions[0][0] = 18;
    EXPECT_FALSE(KyResourceDecryptorSettings::Set(other));

    ASSERT_TRUE(KyResourceDecryptorSettings::Set(saved));
    EXPECT_TRUE(KyResourceDecryptor::Decrypt(stored.data(), uint32_t(stored.size()), 5));
}
}  // namespace
