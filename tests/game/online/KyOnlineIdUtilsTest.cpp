/*
 * Checks the online id helpers through ids built field by field. The first test sets the rule
 * check against plain conversion, the second pins the decimal text and its parsing, and the third
 * covers comparison by value and the player id record. The tests share no state, so each can run
 * alone.
 */
#include <gtest/gtest.h>

#include "game/online/KyOnlineIdUtils.h"

namespace
{
// Packs the fields by shift and OR without masking, so a type above 15 or an instance above
// 0xFFFFF would spill into the field above it. MakeId(1, 1, 1, 12345) gives 0x0110000100003039.
constexpr KyOnlineId MakeId(uint32_t universe, uint32_t type, uint32_t instance, uint32_t account)
{
    return (uint64_t(universe) << 56) | (uint64_t(type) << 52) | (uint64_t(instance) << 32) | account;
}
}  // namespace

TEST(KyOnlineIdUtilsTest, OnlyIdsThatFollowTheAccountRulesGetText)
{
    struct Case
    {
        KyOnlineId id;
        bool valid;
    };
    const Case cases[] = {
        {MakeId(1, 1, 1, 12345), true},   // individual
        {MakeId(1, 1, 2, 12345), false},  // individual on another instance
        {MakeId(1, 1, 1, 0), false},      // individual without an account
        {0, false},
        {MakeId(4, 1, 1, 7), true},   // last universe
        {MakeId(5, 1, 1, 7), false},  // universe out of range
        {MakeId(0, 1, 1, 7), false},
        {MakeId(1, 11, 0, 7), false},  // type out of range
        {MakeId(1, 7, 0, 9), true},    // clan
        {MakeId(1, 7, 1, 9), false},
        {MakeId(1, 7, 0, 0), false},
        {MakeId(1, 3, 5, 9), true},  // game server, any instance
        {MakeId(1, 3, 5, 0), false},
        {MakeId(1, 8, 0x80000, 0), true},  // a lobby: no further rule
        {MakeId(1, 10, 0, 0), true},
    };
    for (const Case& c : cases)
    {
        // For a valid id the expected text comes from ToString, so this loop tests only which ids
        // get text; the digits themselves are pinned by the next test.
        const KyStringFixed<64> text = KyOnlineIdUtils::ToStringIfValid(&c.id);
        if (c.valid)
            EXPECT_STREQ(text.CStr(), KyOnlineIdUtils::ToString(&c.id).CStr()) << std::hex << c.id;
        else
            EXPECT_TRUE(text.IsEmpty()) << std::hex << c.id;
    }
    EXPECT_TRUE(KyOnlineIdUtils::ToStringIfValid(nullptr).IsEmpty());
}

TEST(KyOnlineIdUtilsTest, TextRoundTripsAndStopsAtTheFirstNonDigit)
{
    const KyOnlineId zero = 0;
    EXPECT_STREQ(KyOnlineIdUtils::ToString(&zero).CStr(), "0");
    // The largest 64-bit value fails if either direction goes through a signed or 32-bit number.
    const KyOnlineId big = 0xFFFFFFFFFFFFFFFFull;
    EXPECT_STREQ(KyOnlineIdUtils::ToString(&big).CStr(), "18446744073709551615");
    EXPECT_EQ(KyOnlineIdUtils::FromString(KyOnlineIdUtils::ToString(&big).CStr()), big);
    const KyOnlineId individual = MakeId(1, 1, 1, 0xDEADBEEF);
    EXPECT_EQ(KyOnlineIdUtils::FromString(KyOnlineIdUtils::ToString(&individual).CStr()), individual);
    EXPECT_EQ(KyOnlineIdUtils::FromString("12345"), 12345u);
    EXPECT_EQ(KyOnlineIdUtils::FromString("12345abc"), 12345u);
    // Text without a leading digit, empty text and null all give 0, so a zero result cannot tell
    // these cases apart.
    EXPECT_EQ(KyOnlineIdUtils::FromString("x12345"), 0u);
    EXPECT_EQ(KyOnlineIdUtils::FromString(""), 0u);
    EXPECT_EQ(KyOnlineIdUtils::FromString(nullptr), 0u);
}

TEST(KyOnlineIdUtilsTest, ComparisonsAndTheIdRecord)
{
    const KyOnlineId zero = 0, one = 1, otherOne = 1;
    EXPECT_FALSE(KyOnlineIdUtils::AreEqual(&zero, nullptr));
    EXPECT_FALSE(KyOnlineIdUtils::AreEqual(nullptr, &zero));
    EXPECT_TRUE(KyOnlineIdUtils::AreEqual(&one, &otherOne));
    EXPECT_FALSE(KyOnlineIdUtils::AreEqual(&one, &zero));
    // Ids that differ only in their high half.
    const KyOnlineId high = 1ull << 40 | 1;
    // high is 0x10000000001, whose low 32 bits equal those of one; a comparison cut to 32 bits
    // would call them equal.
    EXPECT_FALSE(KyOnlineIdUtils::AreEqual(&one, &high));

    const std::list<KyOnlineId> ids = {5, high, 9};
    EXPECT_TRUE(KyOnlineIdUtils::ListContains(ids, &high));
    EXPECT_FALSE(KyOnlineIdUtils::ListContains(ids, &one));
    EXPECT_FALSE(KyOnlineIdUtils::ListContains({}, &zero));

    KyNetPlayerId record;
    EXPECT_EQ(record.m_onlineId, 0u);
    EXPECT_EQ(record.m_index, -1);
    EXPECT_FALSE(record.m_valid);
    record.Set(&high, 2);
    EXPECT_EQ(record.m_onlineId, high);
    EXPECT_EQ(record.m_index, 2);
    EXPECT_TRUE(record.m_valid);
    // A null id stores 0 yet leaves the record valid, so m_valid does not promise a nonzero id.
    record.Set(nullptr, 3);
    EXPECT_EQ(record.m_onlineId, 0u);
    EXPECT_TRUE(record.m_valid);
}
