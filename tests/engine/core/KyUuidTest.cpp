/*
 * Checks the creation, comparison and text form of 16-byte identifiers that carry a validity flag
 * beside their bytes. Equality depends on the flag as well as on the bytes. ToString gives 32
 * lowercase hex digits without separators, and FromString turns such text back into an equal
 * identifier or reports bad text through the flag.
 */
#include "engine/core/KyUuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(KyUuidTest, DefaultIsInvalidAndNeverEqual)
{
    const KyUuid a;
    const KyUuid b;
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(a.Equals(a));  // invalid: not even equal to itself
    EXPECT_STREQ(a.ToString().CStr(), "00000000000000000000000000000000");
}

TEST(KyUuidTest, CreateGivesDistinctVersion4Ids)
{
    KyUuid a;
    KyUuid b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    EXPECT_TRUE(a.IsValid());
    const KyUuid copy = a;
    EXPECT_TRUE(a.Equals(copy));
    EXPECT_TRUE(a == copy);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_EQ(a.m_data[6] >> 4, 4);        // version 4
    EXPECT_EQ(a.m_data[8] & 0xC0, 0x80);   // RFC 4122 variant
}

TEST(KyUuidTest, EqualityNeedsBothValid)
{
    KyUuid a;
    ASSERT_TRUE(a.Create());
    KyUuid b = a;
    // The bytes still match here, so the flag alone must make the comparison fail, from either
    // side.
    b.m_valid = false;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(b.Equals(a));
    b = a;
    // Flipping one bit of the last byte shows that the comparison reaches the end of the data.
    b.m_data[15] ^= 1;
    EXPECT_FALSE(a.Equals(b));
}

TEST(KyUuidTest, TextRoundTrip)
{
    KyUuid a;
    ASSERT_TRUE(a.Create());
    const KyStringFixed<64> text = a.ToString();
    // The length must be settled first: strchr also finds the terminating zero, so the loop would
    // accept the end of a shorter text.
    ASSERT_EQ(text.Length(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_NE(std::strchr("0123456789abcdef", text.CStr()[i]), nullptr);
    const KyUuid parsed = KyUuid::FromString(text.CStr());
    EXPECT_TRUE(parsed.IsValid());
    EXPECT_TRUE(parsed.Equals(a));
}

TEST(KyUuidTest, FromStringReadsBothCasesHighDigitFirst)
{
    const KyUuid uuid = KyUuid::FromString("00112233445566778899AaBbCcDdEeFf");
    ASSERT_TRUE(uuid.IsValid());
    const uint8_t expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(uuid.m_data, expected, 16), 0);
    EXPECT_STREQ(uuid.ToString().CStr(), "00112233445566778899aabbccddeeff");
}

TEST(KyUuidTest, FromStringRejectsWrongLengthAndNonHex)
{
    const char* kBad[] = {
        nullptr,
        "",
        "0011223344556677889aabbccddeeff",    // 31 characters
        "00112233445566778899aabbccddeeff0",  // 33 characters
        "0011223344556677889gaabbccddeeff",   // 'g'
        "00112233-44556677-8899aabbccddee",   // separators
        " 0112233445566778899aabbccddeeff",   // blank
    };
    for (const char* text : kBad)
    {
        SCOPED_TRACE(text ? text : "(null)");
        const KyUuid uuid = KyUuid::FromString(text);
        EXPECT_FALSE(uuid.IsValid());
        const uint8_t zero[16] = {};
        // Bytes read before the bad character must not remain: the text with 'g' has nine good
        // pairs ahead of it, yet the result is all zero.
        EXPECT_EQ(std::memcmp(uuid.m_data, zero, 16), 0);
    }
}
}
