/*
 * Checks the Base64 and Base32 conversions and the completion code against fixed vectors, a round
 * trip and malformed input. Results that may hold zero bytes are compared by length through
 * AsBytes, since a C string comparison would end at the first zero. Several outputs start out as
 * "stale" to show that a call replaces the old contents.
 */
#include "engine/core/KyEncodingUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
// Builds the string from the stored length, so zero bytes inside the text survive.
std::string AsBytes(const KyStringFixed<0>& text)
{
    return std::string(text.CStr(), static_cast<size_t>(text.Length()));
}

TEST(KyEncodingUtilsTest, Base64Rfc4648Vectors)
{
    const struct
    {
        const char* bytes;
        const char* text;
    } kVectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"Man", "TWFu"},
        {"Ma", "TWE="},
    };
    for (const auto& v : kVectors)
    {
        SCOPED_TRACE(v.bytes);
        // The empty vector depends on this: an encoder that returned early without clearing its
        // output would leave "stale" behind.
        KyStringFixed<0> encoded("stale");
        KyEncodingUtils::Base64Encode(v.bytes, std::strlen(v.bytes), encoded);
        EXPECT_STREQ(encoded.CStr(), v.text);

        KyStringFixed<0> decoded("stale");
        KyEncodingUtils::Base64Decode(v.text, decoded);
        EXPECT_EQ(AsBytes(decoded), v.bytes);
    }
}

TEST(KyEncodingUtilsTest, Base64KeepsZeroAndHighBytes)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    // Makes 259 bytes, which is 86 groups of three and one byte over, so the last group needs
    // padding. The expected length is (259 + 2) / 3 * 4 = 348.
    bytes.append(3, '\0');
    KyStringFixed<0> encoded;
    KyEncodingUtils::Base64Encode(bytes.data(), bytes.size(), encoded);
    EXPECT_EQ(encoded.Length(), static_cast<int32_t>((bytes.size() + 2) / 3 * 4));
    KyStringFixed<0> decoded;
    KyEncodingUtils::Base64Decode(encoded.CStr(), decoded);
    EXPECT_EQ(AsBytes(decoded), bytes);

    KyEncodingUtils::Base64Decode("AAEA/wA=", decoded);  // 00 01 00 FF 00
    // The explicit length 5 is needed because the literal begins with a zero byte and would
    // otherwise give an empty string.
    EXPECT_EQ(AsBytes(decoded), std::string("\x00\x01\x00\xFF\x00", 5));
}

TEST(KyEncodingUtilsTest, Base64DecodeStopsAtFirstForeignCharacter)
{
    const struct
    {
        const char* text;
        std::string bytes;
    } kCases[] = {
        {"TWFu*TWFu", "Man"},   // stops at '*'
        {"TWFu TWFu", "Man"},   // and at a blank
        {"TWE=TWFu", "Ma"},     // and at the first padding character
        {"TWFuT", "Man"},       // a last single character gives nothing
        {"TQ", "M"},            // two characters give one byte
        {"TWE", "Ma"},          // three give two
        {"", ""},
        {"====", ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.text);
        KyStringFixed<0> decoded("stale");
        KyEncodingUtils::Base64Decode(c.text, decoded);
        EXPECT_EQ(AsBytes(decoded), c.bytes);
    }
    KyStringFixed<0> decoded("stale");
    // A null text counts as empty input and still clears the output.
    KyEncodingUtils::Base64Decode(nullptr, decoded);
    EXPECT_EQ(decoded.Length(), 0);
}

TEST(KyEncodingUtilsTest, Base32CrockfordVectors)
{
    // Bits are taken from the top in fives and the last group is filled with zeros, without
    // padding characters. For "f", 0x66 is 01100 110, giving 12 (C) and 11000, 24 (R).
    const struct
    {
        std::string bytes;
        const char* text;
    } kVectors[] = {
        {"", ""},
        {"\xFF", "ZW"},
        {std::string(5, '\0'), "00000000"},
        {"f", "CR"},
        {"foobar", "CSQPYRK1E8"},
        {"\x12\x34\x56\x78\x9A", "28T5CY4T"},
        {std::string(5, '\xFF'), "ZZZZZZZZ"},
    };
    for (const auto& v : kVectors)
    {
        SCOPED_TRACE(v.text);
        EXPECT_STREQ(KyEncodingUtils::Base32Encode(v.bytes.data(), v.bytes.size()).CStr(), v.text);
    }
}

TEST(KyEncodingUtilsTest, Base32LongInputGrowsPastInlineBuffer)
{
    // 100 bytes are 800 bits, or 160 characters of five bits, well over the 64 in the string's
    // type. With every bit set, each character is Z, the digit for 31.
    const std::string bytes(100, '\xFF');
    const KyStringFixed<64> text = KyEncodingUtils::Base32Encode(bytes.data(), bytes.size());
    EXPECT_EQ(text.Length(), 160);
    EXPECT_EQ(std::string(text.CStr()), std::string(160, 'Z'));
}

TEST(KyEncodingUtilsTest, CompletionCode)
{
    const KyStringFixed<64> code = KyEncodingUtils::BuildCompletionCode(0x0123456789ABCDEFull, "word");
    // An ASSERT, because the loop below reads 20 characters.
    ASSERT_EQ(code.Length(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(std::strchr("0123456789ABCDEFGHJKMNPQRSTVWXYZ", code.CStr()[i]), nullptr);
    // The same id and word must give the same code again.
    EXPECT_EQ(code, KyEncodingUtils::BuildCompletionCode(0x0123456789ABCDEFull, "word"));

    // Every input bit matters: different ids and words give different codes.
    std::set<std::string> codes;
    // 0 and 0x100000000 differ only above the low 32 bits, so a code that dropped the upper half
    // would repeat and leave fewer than the 12 codes of six ids with two words.
    const uint64_t ids[] = {0, 1, 2, 0x100000000ull, 0x0123456789ABCDEFull, ~0ull};
    for (uint64_t id : ids)
    {
        for (const char* word : {"word", "other"})
        {
            const KyStringFixed<64> c = KyEncodingUtils::BuildCompletionCode(id, word);
            EXPECT_EQ(c.Length(), 20);
            codes.insert(c.CStr());
        }
    }
    EXPECT_EQ(codes.size(), 12u);

    // A null word gives an empty code rather than one built from the id alone.
    EXPECT_EQ(KyEncodingUtils::BuildCompletionCode(1, nullptr).Length(), 0);
}
}
