// Large texts (profiles, preferences) travel as one game message; what comes
// back from another machine is outside input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KyUtilCompress.h"
#include "net/KyLargeTextMessage.h"
#include "net/KyNetLog.h"
#include "net/KyNetSystemMsgs.h"
#include "tests/net/KyNetTestSupport.h"

namespace
{
std::string LargeTextSample(uint32_t length, uint32_t seed)
{
    // XML-like text with some repetition and some noise, as profiles are.
    std::mt19937 random(seed);
    std::string text;
    text.reserve(length);
    while (text.size() < length)
    {
        text += "<item id=\"" + std::to_string(random() % 1000) + "\" value=\"";
        for (int i = 0; i < 8; ++i)
            text += char('a' + random() % 26);
        text += "\"/>\n";
    }
    text.resize(length);
    return text;
}

uint32_t MessageSize(const uint8_t* message) { return KyNetSystemMsg::HeaderSize(KyNetBytes::GetU32(message)); }

void* RefuseAllocation(size_t) { return nullptr; }
void FreeNothing(void*) {}
}  // namespace

TEST(KyLargeTextMessage, TextsFromEmptyToFourMebibytesRoundTrip)
{
    for (uint32_t length : {0u, 1u, 100u, 65536u, 1000001u, KyLargeTextMessage::kMaxTextSize})
    {
        SCOPED_TRACE(length);
        const std::string text = LargeTextSample(length, length);
        uint8_t* message = KyLargeTextMessage::Create(42, text.data(), length);
        ASSERT_NE(message, nullptr);
        const uint32_t header = KyNetBytes::GetU32(message);
        EXPECT_EQ(KyNetSystemMsg::HeaderType(header), 42u);
        EXPECT_EQ(header & 0x800000u, 0u);
        EXPECT_EQ(KyNetBytes::GetU32(message + 4), length);
        const uint32_t compressed = KyNetBytes::GetU32(message + 8);
        EXPECT_NE(compressed, 0u);  // the compressed form is used whenever deflating works
        EXPECT_EQ(MessageSize(message), 12 + compressed);

        uint32_t got = 0;
        const char* back = KyLargeTextMessage::GetText(message, MessageSize(message), got);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(got, length);
        EXPECT_EQ(back[length], '\0');
        EXPECT_TRUE(std::memcmp(back, text.data(), length) == 0);
        KyLargeTextMessage::Destroy(message);
    }
    KyLargeTextMessage::ReleaseScratch();
}

TEST(KyLargeTextMessage, ATextOverFourMebibytesIsRefused)
{
    KyNetTestLog log;
    const std::string text(KyLargeTextMessage::kMaxTextSize + 1, 'x');
    EXPECT_EQ(KyLargeTextMessage::Create(1, text.data(), uint32_t(text.size())), nullptr);
    EXPECT_EQ(log.Count("Data too big to send ( 4194305 > 4194304 )"), 1);
}

TEST(KyLargeTextMessage, ACompressionFailureSendsThePlainText)
{
    KyNetTestLog log;
    const std::string text = LargeTextSample(5000, 7);
    KyUtilCompress::SetAllocator(&RefuseAllocation, &FreeNothing);
    uint8_t* message = KyLargeTextMessage::Create(3, text.data(), uint32_t(text.size()));
    KyUtilCompress::SetAllocator(nullptr, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(log.Count("Failed to compress data, sending uncompressed."), 1);
    EXPECT_EQ(KyNetBytes::GetU32(message + 8), 0u);
    EXPECT_EQ(MessageSize(message), 12 + text.size());
    EXPECT_EQ(std::memcmp(message + 12, text.data(), text.size()), 0);

    std::vector<uint8_t> out(text.size() + 1, 0xEE);
    uint32_t length = uint32_t(out.size());
    EXPECT_TRUE(KyLargeTextMessage::UncompressData(message, MessageSize(message), out.data(), length));
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(std::memcmp(out.data(), text.data(), text.size()), 0);
    KyLargeTextMessage::Destroy(message);
    KyLargeTextMessage::ReleaseScratch();
}

// Reading checks the room it is given and the bytes that arrived before it
// copies or inflates anything.
TEST(KyLargeTextMessage, ReadingRefusesWhatDoesNotFit)
{
    KyNetTestLog log;
    const std::string text = LargeTextSample(3000, 9);
    uint8_t* packed = KyLargeTextMessage::Create(3, text.data(), uint32_t(text.size()));
    ASSERT_NE(packed, nullptr);
    const uint32_t packedSize = MessageSize(packed);
    std::vector<uint8_t> plain(12 + text.size());
    KyNetBytes::PutU32(plain.data(), KyNetSystemMsg::MakeHeader(3, uint32_t(plain.size())));
    KyNetBytes::PutU32(plain.data() + 4, uint32_t(text.size()));
    std::memcpy(plain.data() + 12, text.data(), text.size());

    struct Case
    {
        const char* what;
        const uint8_t* message;
        uint32_t size;
        uint32_t room;
        bool ok;
    } cases[] = {
        {"compressed, exact room plus one", packed, packedSize, uint32_t(text.size()) + 1, true},
        {"room equal to the text is too small", packed, packedSize, uint32_t(text.size()), false},
        {"compressed payload cut short", packed, packedSize - 1, 8000, false},
        {"plain text cut short", plain.data(), uint32_t(plain.size()) - 1, 8000, false},
        {"plain, whole", plain.data(), uint32_t(plain.size()), 8000, true},
        {"shorter than the fixed part", plain.data(), 11, 8000, false},
        {"no room at all", plain.data(), uint32_t(plain.size()), 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out(8000, 0xEE);
        uint32_t length = c.room;
        EXPECT_EQ(KyLargeTextMessage::UncompressData(c.message, c.size, out.data(), length), c.ok);
        EXPECT_EQ(length, c.ok ? text.size() : 0u);
        if (c.room != 0)
        {
            EXPECT_EQ(out[0], c.ok ? uint8_t(text[0]) : 0);
        }
    }

    // A compressed payload whose inflated size differs from the text length.
    std::vector<uint8_t> lying(packed, packed + packedSize);
    KyNetBytes::PutU32(lying.data() + 4, uint32_t(text.size()) - 1);
    std::vector<uint8_t> out(8000);
    uint32_t length = 8000;
    EXPECT_FALSE(KyLargeTextMessage::UncompressData(lying.data(), packedSize, out.data(), length));
    EXPECT_EQ(log.Count("There seems to a be an uncompress size mismatch"), 1);

    // Corrupted zlib data.
    std::vector<uint8_t> broken(packed, packed + packedSize);
    for (uint32_t i = 12 + KyUtilCompress::kHeaderSize + 2; i < packedSize; i += 3)
        broken[i] ^= 0x5A;
    length = 8000;
    EXPECT_FALSE(KyLargeTextMessage::UncompressData(broken.data(), packedSize, out.data(), length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(log.Count("Error uncompressing data"), 1);
    KyLargeTextMessage::Destroy(packed);
    KyLargeTextMessage::ReleaseScratch();
}
