/*
 * Tests the sealing of save data under a per-user key. A container is the payload, zero padding up
 * to a multiple of 16, and a closing 8-byte info block with a pad count and a checksum, all
 * enciphered with a key built from the user id and the container length. Seal and Open take the
 * normal path, while EncipherRaw and PutU32 build containers whose info block the test chooses
 * itself. The checksum seed and key material are static settings shared by all calls, so the
 * fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/resource/storage/KyBlowfish.h"
#include "engine/resource/storage/KyStorageEncrypt.h"
#include "engine/resource/storage/KyUtilEncrypt.h"

namespace
{
constexpr uint64_t kPlayerId = 0x0110000100ABCDEFull;
// One more than kPlayerId, so even neighbouring ids have to produce different containers.
constexpr uint64_t kOtherId = 0x0110000100ABCDF0ull;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The input only borrows the vector's buffer, so the vector must outlive it and must not be
// resized in between; passing a temporary would leave a dangling pointer.
KyStorageEncryptInput InputOf(const std::vector<uint8_t>& bytes)
{
    KyStorageEncryptInput input;
    input.m_data = bytes.data();
    input.m_size = int32_t(bytes.size());
    return input;
}

std::vector<uint8_t> Seal(uint64_t id, const std::vector<uint8_t>& payload)
{
    KyStorageEncryptInput input = InputOf(payload);
    KyStorageEncryptOutput output;
    EXPECT_TRUE(KyStorageEncrypt::Encrypt(id, &input, &output));
    // The bytes are copied out first because FreeOutput releases the buffer and nulls the pointer.
    std::vector<uint8_t> sealed(output.m_data, output.m_data + output.m_size);
    KyStorageEncrypt::FreeOutput(&output);
    return sealed;
}

// Enciphers a plain container exactly as given, so that tests can forge the
// info block under the right key.
std::vector<uint8_t> EncipherRaw(uint64_t id, std::vector<uint8_t> plain)
{
    uint8_t key[KyStorageEncrypt::kKeySize];
    // The length is part of the key, so plain must already have its final container size here, and
    // a multiple of 8 to fit Blowfish's 64-bit blocks.
    KyStorageEncrypt::BuildKey(id, int32_t(plain.size()), key);
    KyBlowfish cipher;
    cipher.SetKey(key, KyStorageEncrypt::kKeySize);
    cipher.EncryptBuffer(plain.data(), plain.data(), int32_t(plain.size()));
    return plain;
}

// Writes the value low byte first, the order of the info block: 24 becomes 18 00 00 00 in hex. The
// caller must leave four bytes after offset.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

class KyStorageEncryptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Opens all log channels, since several tests count the messages that a refusal logs.
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        KyStorageEncrypt::ResetSettings();
    }
    void TearDown() override { KyStorageEncrypt::ResetSettings(); }

    // Opens a container; on success copies the payload out. A failure must leave the output cleared.
    bool Open(uint64_t id, const std::vector<uint8_t>& sealed, std::vector<uint8_t>* payload = nullptr)
    {
        KyStorageEncryptInput input = InputOf(sealed);
        KyStorageEncryptOutput output;
        output.m_data = reinterpret_cast<uint8_t*>(this);  // must be cleared on failure
        // A non-zero start value makes a Decrypt that returns false without clearing the output
        // show up below.
        output.m_size = 7;
        const bool opened = KyStorageEncrypt::Decrypt(id, &input, &output);
        if (!opened)
        {
            EXPECT_EQ(output.m_data, nullptr);
            EXPECT_EQ(output.m_size, 0);
            EXPECT_EQ(output.m_capacity, 0);
            return false;
        }
        if (payload)
            payload->assign(output.m_data, output.m_data + output.m_size);
        KyStorageEncrypt::FreeOutput(&output);
        return true;
    }

    KyCapturingLogListener m_log;
};
}  // namespace

TEST_F(KyStorageEncryptTest, ContainerLengthAndPadCountFollowThePayloadSize)
{
    struct Case
    {
        int32_t payload;
        int32_t length;
    };
    // The length is the payload plus 8 info bytes, rounded up to 16. A payload of 8 gives exactly
    // 16, while 9 gives 17 and so 32. The pad count therefore runs from 8 (24 in 32) to 23 (9 in
    // 32).
    const Case cases[] = {{1, 16}, {8, 16}, {9, 32}, {24, 32}, {25, 48}, {100, 112}};
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> payload(size_t(c.payload), 0x41);
        const std::vector<uint8_t> sealed = Seal(kPlayerId, payload);
        ASSERT_EQ(int32_t(sealed.size()), c.length) << c.payload;

        // Deciphered, the info block holds the pad count and the payload's checksum.
        uint8_t key[KyStorageEncrypt::kKeySize];
        KyStorageEncrypt::BuildKey(kPlayerId, c.length, key);
        KyBlowfish cipher;
        cipher.SetKey(key, KyStorageEncrypt::kKeySize);
        std::vector<uint8_t> plain(sealed.size());
        cipher.DecryptBuffer(sealed.data(), plain.data(), c.length);
        // For a payload of 100 the container is 112 bytes: the info block starts at 104, the pad
        // count is 12, and bytes 100 to 103 are the zero padding.
        const uint8_t* info = plain.data() + c.length - 8;
        const uint32_t pad = uint32_t(info[0]) | uint32_t(info[1]) << 8 | uint32_t(info[2]) << 16 |
                             uint32_t(info[3]) << 24;
        const uint32_t sum = uint32_t(info[4]) | uint32_t(info[5]) << 8 | uint32_t(info[6]) << 16 |
                             uint32_t(info[7]) << 24;
        EXPECT_EQ(int32_t(pad), c.length - c.payload);
        EXPECT_EQ(sum, KyStorageEncrypt::ComputeCheckSum(payload.data(), c.payload));
        EXPECT_EQ(std::memcmp(plain.data(), payload.data(), payload.size()), 0);
        // The pad count includes the info block, so the zero run stops 8 bytes before the end; for
        // payloads of 8 and 24 it is empty.
        for (int32_t i = c.payload; i < c.length - 8; ++i)
            EXPECT_EQ(plain[size_t(i)], 0) << "padding byte " << i;
    }
}

TEST_F(KyStorageEncryptTest, RoundTripLeavesZeroBytesBehindThePayload)
{
    const std::vector<uint8_t> payload = Bytes("<profile name=\"Ann\"/>");
    const std::vector<uint8_t> sealed = Seal(kPlayerId, payload);
    const std::vector<uint8_t> sealedCopy = sealed;

    KyStorageEncryptInput input = InputOf(sealed);
    KyStorageEncryptOutput output;
    ASSERT_TRUE(KyStorageEncrypt::Decrypt(kPlayerId, &input, &output));
    ASSERT_EQ(output.m_size, int32_t(payload.size()));
    EXPECT_EQ(output.m_capacity, int32_t(sealed.size()));
    EXPECT_EQ(std::memcmp(output.m_data, payload.data(), payload.size()), 0);
    // Decrypt has to wipe the pad count and checksum as well as the padding, so a text payload
    // always ends in a null. Here 21 bytes sit in a buffer of 32, which leaves 11 zeros.
    ASSERT_GE(output.m_capacity - output.m_size, 8);
    for (int32_t i = output.m_size; i < output.m_capacity; ++i)
        EXPECT_EQ(output.m_data[i], 0);
    KyStorageEncrypt::FreeOutput(&output);
    EXPECT_EQ(output.m_data, nullptr);
    EXPECT_EQ(sealed, sealedCopy);  // the input is left untouched

    // The same inputs give the same container; another id gives another.
    EXPECT_EQ(Seal(kPlayerId, payload), sealed);
    EXPECT_NE(Seal(kOtherId, payload), sealed);
}

TEST_F(KyStorageEncryptTest, AnotherPlayersContainerIsRefused)
{
    const std::vector<uint8_t> sealed = Seal(kPlayerId, Bytes("achievements: 12 of 40"));
    EXPECT_FALSE(Open(kOtherId, sealed));
    // The wrong key fails the pad count or the checksum; either way the open is refused.
    EXPECT_EQ(m_log.Count("failed to verify checksum"), 1);
}

TEST_F(KyStorageEncryptTest, EveryFlippedBitIsRefused)
{
    const std::vector<uint8_t> sealed = Seal(kPlayerId, Bytes("a save worth keeping"));
    // The 20-byte payload seals to 32 bytes, so 256 single-bit changes are tried. Bit 77, for
    // example, is mask 0x20 in byte 9.
    for (size_t bit = 0; bit < sealed.size() * 8; ++bit)
    {
        std::vector<uint8_t> damaged = sealed;
        damaged[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_FALSE(Open(kPlayerId, damaged)) << "bit " << bit;
    }
}

TEST_F(KyStorageEncryptTest, TruncatedAndOversizedContainersAreRefused)
{
    const std::vector<uint8_t> sealed = Seal(kPlayerId, Bytes("twenty-five bytes of data"));
    ASSERT_EQ(sealed.size(), 48u);
    // Every shorter length, including the ones that are no whole number of
    // blocks: a sanitizer build shows that nothing is read or written past
    // the buffers.
    for (size_t length = 1; length < sealed.size(); ++length)
    {
        // Cuts to 16 and 32 bytes have lengths that real containers can have, so the length alone
        // does not give them away. They are deciphered with a key built for the shorter length and
        // must fail on the info block.
        const std::vector<uint8_t> cut(sealed.begin(), sealed.begin() + long(length));
        EXPECT_FALSE(Open(kPlayerId, cut)) << length;
    }
    // The additions cover totals that are no multiple of 8 (49, 55, 148), one that is a multiple
    // of 8 but not of 16 (56), and one that is a possible container length (64).
    for (size_t extra : {1u, 7u, 8u, 16u, 100u})
    {
        std::vector<uint8_t> longer = sealed;
        longer.resize(sealed.size() + extra, 0x5A);
        EXPECT_FALSE(Open(kPlayerId, longer)) << extra;
    }
    EXPECT_GE(m_log.Count("invalid data params"), 1);  // the 1- to 8-byte cases
    EXPECT_GE(m_log.Count("invalid data"), 1);

    std::vector<uint8_t> empty;
    EXPECT_FALSE(Open(kPlayerId, empty));
}

TEST_F(KyStorageEncryptTest, ForgedPadCountsOutsideEightToTwentyThreeAreRefused)
{
    // Containers enciphered under the right key whose info block lies about
    // the padding: a pad count past the container, above 23, or below 8 (which
    // would overlap the payload and leave no room for a text terminator).
    const uint32_t badPads[] = {0, 1, 7, 24, 31, 32, 33, 255, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (uint32_t pad : badPads)
    {
        std::vector<uint8_t> plain(32, 0);
        // The checksum is computed for the payload size that the pad count claims. With pad 24
        // that is 8 bytes and the checksum is right, so only the range check can refuse it. Counts
        // above 32 would make the size negative and are treated as 0 here.
        const int32_t payloadSize = 32 - int32_t(pad > 32 ? 0 : pad);
        // Stopping at 24 keeps the letters out of the info block, which starts there in a 32-byte
        // container.
        for (int32_t i = 0; i < payloadSize && i < 24; ++i)
            plain[size_t(i)] = uint8_t('a' + i);
        // The pad count must go in before the checksum is computed: with pad 7 the claimed payload
        // is 25 bytes and already covers the first byte of this field.
        PutU32(plain, 24, pad);
        PutU32(plain, 28, KyStorageEncrypt::ComputeCheckSum(plain.data(), payloadSize > 0 ? payloadSize : 0));
        EXPECT_FALSE(Open(kPlayerId, EncipherRaw(kPlayerId, plain))) << pad;
    }
    // One message per entry shows that each container was turned away by the pad check and not
    // later by the checksum.
    EXPECT_EQ(m_log.Count("invalid pad bytes, decryption probably failed"), int(std::size(badPads)));

    // A hand-made container with a valid pad count and checksum opens.
    std::vector<uint8_t> plain(32, 0);
    std::memcpy(plain.data(), "sixteen bytes!!!", 16);
    // 16 payload bytes plus 16 of padding fill the 32; the padding count again includes the info
    // block.
    PutU32(plain, 24, 16);
    PutU32(plain, 28, KyStorageEncrypt::ComputeCheckSum(plain.data(), 16));
    std::vector<uint8_t> payload;
    ASSERT_TRUE(Open(kPlayerId, EncipherRaw(kPlayerId, plain), &payload));
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "sixteen bytes!!!");
}

TEST_F(KyStorageEncryptTest, CheckSumAndInfoBlockHelpers)
{
    EXPECT_EQ(KyStorageEncrypt::ComputeCheckSum(nullptr, 4), 0u);
    const uint8_t one = 0x00;
    EXPECT_EQ(KyStorageEncrypt::ComputeCheckSum(&one, 0), 0u);
    // First step: c = byte ^ (seed >> 8).
    const KyStorageEncryptSettings settings;
    // A zero byte drops out of the XOR, so the one-byte sum is just the shifted seed.
    EXPECT_EQ(KyStorageEncrypt::ComputeCheckSum(&one, 1), uint32_t(settings.m_checkSumSeed >> 8));
    const std::vector<uint8_t> ab = Bytes("ab");
    const std::vector<uint8_t> ba = Bytes("ba");
    // The checksum depends on byte order; a plain sum of the bytes would be equal for both strings
    // and miss swapped data.
    EXPECT_NE(KyStorageEncrypt::ComputeCheckSum(ab.data(), 2), KyStorageEncrypt::ComputeCheckSum(ba.data(), 2));

    uint8_t buffer[16] = {};
    EXPECT_EQ(KyStorageEncrypt::GetInfoPointer(buffer, 16), buffer + 8);
    // A container of 8 bytes would be all info block with no room for a payload, so there is no
    // valid pointer to return.
    EXPECT_EQ(KyStorageEncrypt::GetInfoPointer(buffer, 8), nullptr);
    EXPECT_EQ(KyStorageEncrypt::GetInfoPointer(nullptr, 16), nullptr);
    EXPECT_FALSE(KyStorageEncrypt::AppendCheckSum(buffer, 9, 16));  // payload would overlap the info block
    EXPECT_FALSE(KyStorageEncrypt::AppendCheckSum(buffer, 1, 8));
    // Eight bytes is the most a 16-byte container can carry. VerifyCheckSum below reads the info
    // block this call writes, and both work on plain bytes, before enciphering or after
    // deciphering.
    EXPECT_TRUE(KyStorageEncrypt::AppendCheckSum(buffer, 8, 16));
    EXPECT_TRUE(KyStorageEncrypt::VerifyCheckSum(buffer, 16));
    EXPECT_FALSE(KyStorageEncrypt::VerifyCheckSum(buffer, 8));
}

TEST_F(KyStorageEncryptTest, EmptyInputsAndOversizedPayloadsFail)
{
    const std::vector<uint8_t> payload = Bytes("x");
    KyStorageEncryptOutput output;
    KyStorageEncryptInput input;
    EXPECT_FALSE(KyStorageEncrypt::Encrypt(kPlayerId, &input, &output));
    input.m_data = payload.data();
    // The pointer is valid from here on, so the size alone must cause the refusals that follow.
    input.m_size = 0;
    EXPECT_FALSE(KyStorageEncrypt::Encrypt(kPlayerId, &input, &output));
    input.m_size = -5;
    EXPECT_FALSE(KyStorageEncrypt::Encrypt(kPlayerId, &input, &output));
    // Too large for a 32-bit container length: refused before anything is read.
    input.m_size = KyStorageEncrypt::kMaxPayloadSize + 1;
    EXPECT_FALSE(KyStorageEncrypt::Encrypt(kPlayerId, &input, &output));
    EXPECT_EQ(output.m_data, nullptr);  // a failed encipher leaves the output as it was
    // This is the largest multiple of 16 an int32_t can hold; the next one, 0x80000000, would
    // overflow.
    EXPECT_EQ(KyStorageEncrypt::GetContainerLength(KyStorageEncrypt::kMaxPayloadSize), 0x7FFFFFF0);
}

TEST_F(KyStorageEncryptTest, SettingsChangeKeysAndCheckSumsAndCanBeRestored)
{
    const std::vector<uint8_t> payload = Bytes("settings matter");
    const std::vector<uint8_t> withDefaults = Seal(kPlayerId, payload);
    const uint32_t defaultSum = KyStorageEncrypt::ComputeCheckSum(payload.data(), int32_t(payload.size()));

    KyStorageEncryptSettings custom;
    // Both settings change, so a container sealed with the defaults meets a different key as well
    // as a different checksum seed.
    custom.m_checkSumSeed = 0x1234;
    custom.m_keyMaterial[0] ^= 0xFF;
    KyStorageEncrypt::SetSettings(custom);
    EXPECT_EQ(KyStorageEncrypt::GetSettings().m_checkSumSeed, 0x1234);
    EXPECT_NE(KyStorageEncrypt::ComputeCheckSum(payload.data(), int32_t(payload.size())), defaultSum);
    EXPECT_NE(Seal(kPlayerId, payload), withDefaults);
    EXPECT_FALSE(Open(kPlayerId, withDefaults));  // written under other settings

    // A container does not record the settings it was written with, so a reader has to restore the
    // same ones before it can open it.
    KyStorageEncrypt::ResetSettings();
    std::vector<uint8_t> back;
    ASSERT_TRUE(Open(kPlayerId, withDefaults, &back));
    EXPECT_EQ(back, payload);
}

namespace
{
// The context is read without a null check, so the null-context case below relies on KyUtilEncrypt
// refusing before it calls the resolver.
uint64_t IdFromContext(const void* context) { return *static_cast<const uint64_t*>(context); }
}

TEST_F(KyStorageEncryptTest, UserLayerNeedsAContextWithAnId)
{
    // The resolver is static and the fixture does not reset it, hence the call with nullptr at the
    // end of the test.
    KyUtilEncrypt::SetUserIdResolver(&IdFromContext);
    const std::vector<uint8_t> payload = Bytes("profile");
    KyStorageEncryptInput input = InputOf(payload);

    uint64_t player = kPlayerId;
    KyStorageEncryptOutput sealed;
    ASSERT_TRUE(KyUtilEncrypt::Encrypt(&player, &input, &sealed));
    KyStorageEncryptInput sealedInput;
    sealedInput.m_data = sealed.m_data;
    sealedInput.m_size = sealed.m_size;
    KyStorageEncryptOutput opened;
    ASSERT_TRUE(KyUtilEncrypt::Decrypt(&player, &sealedInput, &opened));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(opened.m_data), size_t(opened.m_size)), "profile");
    KyStorageEncrypt::FreeOutput(&opened);

    // An id of 0 counts as no user, and both directions must refuse it just as Encrypt refuses a
    // null context.
    uint64_t noId = 0;
    KyStorageEncryptOutput untouched;
    EXPECT_FALSE(KyUtilEncrypt::Encrypt(&noId, &input, &untouched));
    EXPECT_FALSE(KyUtilEncrypt::Encrypt(nullptr, &input, &untouched));
    EXPECT_EQ(untouched.m_data, nullptr);
    // The two directions differ on failure: Encrypt leaves the output as it was, while Decrypt
    // clears it. The 3 makes that clearing visible.
    opened.m_size = 3;
    EXPECT_FALSE(KyUtilEncrypt::Decrypt(&noId, &sealedInput, &opened));
    EXPECT_EQ(opened.m_size, 0);
    // Two refused Encrypt calls and one refused Decrypt make three.
    EXPECT_EQ(m_log.Count("failed to build encryption key for user"), 3);
    // Freed only now because sealedInput borrows this buffer up to the last Decrypt.
    KyStorageEncrypt::FreeOutput(&sealed);
    KyUtilEncrypt::SetUserIdResolver(nullptr);
}
