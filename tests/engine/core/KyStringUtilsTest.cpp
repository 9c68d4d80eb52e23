/*
 * Checks the static text helpers of KyStringUtils against literal results: comparing, truncating
 * copies, searching, parsing and formatting numbers, splitting, joining, and converting between
 * UTF-8 and UTF-16. Many tests run a local table of cases through one helper and stream the input
 * into the failure message. The helpers at the top bring results into comparable form: ToU16 turns
 * UTF-16 pointers into strings and Hex prints raw bytes. ExactBytes and ExactUnits give inputs
 * without slack behind them, which makes a read one element too far visible. The tests share no
 * state, so their order does not matter.
 */
#include "engine/core/KyStringUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Comparing the resulting strings compares contents, where two char16_t pointers would compare
// addresses. Null becomes an empty string because std::u16string must not be built from a null
// pointer.
std::u16string ToU16(const char16_t* text) { return text == nullptr ? std::u16string() : std::u16string(text); }

// A heap copy of exactly these bytes (no terminator added), so that
// AddressSanitizer reports any read past them.
std::unique_ptr<char[]> ExactBytes(const char* bytes, size_t count)
{
    std::unique_ptr<char[]> copy(new char[count]);
    std::memcpy(copy.get(), bytes, count);
    return copy;
}

// The UTF-16 counterpart of ExactBytes. The count is in units, so memcpy needs it multiplied: 2
// units copy 4 bytes, and a read of a third unit leaves the allocation.
std::unique_ptr<char16_t[]> ExactUnits(const char16_t* units, size_t count)
{
    std::unique_ptr<char16_t[]> copy(new char16_t[count]);
    std::memcpy(copy.get(), units, count * sizeof(char16_t));
    return copy;
}

// Prints the bytes up to the terminator, so "\xC3\xA9" gives "C3 A9" and a failed check shows the
// encoding. The walk is over unsigned char because a negative plain char would be promoted to a
// negative int and print as FFFFFFC3.
std::string Hex(const char* bytes)
{
    std::string out;
    // Two digits, the blank and the terminator fill these four places exactly.
    char part[4];
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p != 0; ++p)
    {
        std::snprintf(part, sizeof(part), "%02X ", *p);
        out += part;
    }
    // Drops the blank after the last byte. An empty input adds nothing, and pop_back on an empty
    // string is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

} // namespace

TEST(KyStringUtilsCompare, ByteOrderAndFoldedCase)
{
    EXPECT_EQ(KyStringUtils::Compare("abc", "abc"), 0);
    EXPECT_EQ(KyStringUtils::Compare("abc", "abd"), -1);
    EXPECT_EQ(KyStringUtils::Compare("b", "abc"), 1);
    EXPECT_EQ(KyStringUtils::Compare("\xff", "a"), 1); // bytes are unsigned
    // Without folding, 'A' (0x41) sorts before 'a' (0x61).
    EXPECT_EQ(KyStringUtils::Compare("ABC", "abc"), -1);

    EXPECT_EQ(KyStringUtils::CompareNoCase("Hello", "hELLO"), 0);
    // Folding decides this one: 'a' comes before 'b', while the plain bytes 'a' (0x61) and 'B'
    // (0x42) would give 1.
    EXPECT_EQ(KyStringUtils::CompareNoCase("apple", "Banana"), -1);
    EXPECT_EQ(KyStringUtils::CompareNoCase("abc", "ab"), 1);
    EXPECT_EQ(KyStringUtils::CompareNoCaseN("HelloWorld", "helloThere", 5), 0);
    // The sixth character is the first to differ, and 'w' sorts after 't'. With a limit of 5 it
    // was not looked at.
    EXPECT_EQ(KyStringUtils::CompareNoCaseN("HelloWorld", "helloThere", 6), 1);
    // The limit exceeds both texts, so the terminators have to end the comparison.
    EXPECT_EQ(KyStringUtils::CompareNoCaseN("ab", "ab", 10), 0);
}

TEST(KyStringUtilsCopy, TruncatingCopiesAlwaysTerminate)
{
    char buffer[6];
    // The size counts the terminator: 6 places hold five characters and the zero.
    KyStringUtils::CopyTruncate(buffer, sizeof(buffer), "abcdefgh");
    EXPECT_STREQ(buffer, "abcde");
    KyStringUtils::CopyTruncate(buffer, sizeof(buffer), "ab");
    EXPECT_STREQ(buffer, "ab");
    // The size is that of the whole buffer, not of the free part. "ab" and the terminator use
    // three of 6 places, so "cde" still fits and "fg" is dropped.
    KyStringUtils::AppendTruncate(buffer, sizeof(buffer), "cdefg");
    EXPECT_STREQ(buffer, "abcde");
    KyStringUtils::AppendTruncate(buffer, sizeof(buffer), "x");
    EXPECT_STREQ(buffer, "abcde");

    char untouched = 'u';
    // With size 0 there is no room even for the terminator, so the single byte must stay as it is.
    KyStringUtils::CopyTruncate(&untouched, 0, "abc");
    EXPECT_EQ(untouched, 'u');

    // The size is in units, 4 here and not the 8 bytes of sizeof. The fill of x leaves no zero in
    // the array, so a terminator found later must have been written by the copy.
    char16_t wide[4] = {u'x', u'x', u'x', u'x'};
    KyStringUtils::CopyWideTruncate(wide, 4, u"abcdef");
    EXPECT_EQ(ToU16(wide), u"abc");
    KyStringUtils::CopyWideTruncate(wide, 4, u"z");
    EXPECT_EQ(ToU16(wide), u"z");
}

TEST(KyStringUtilsSearch, FindHelpersAndGuards)
{
    EXPECT_EQ(KyStringUtils::FindChar("a,b,c", ',', 0), 1);
    // The start is where the search begins, but the result still counts from the beginning of the
    // text: 3, not 1.
    EXPECT_EQ(KyStringUtils::FindChar("a,b,c", ',', 2), 3);
    EXPECT_EQ(KyStringUtils::FindChar("a,b,c", ',', 4), -1);
    // A negative start finds nothing; it is not treated as 0.
    EXPECT_EQ(KyStringUtils::FindChar("a,b,c", ',', -1), -1);
    EXPECT_EQ(KyStringUtils::FindChar("", ',', 0), -1);
    EXPECT_EQ(KyStringUtils::FindChar(nullptr, ',', 0), -1);
    EXPECT_EQ(KyStringUtils::FindFirstNotOf("   x ", ' ', 0), 3);
    // Only the trailing blank is left from index 4, and the terminator does not count as a
    // character that differs.
    EXPECT_EQ(KyStringUtils::FindFirstNotOf("   x ", ' ', 4), -1);
    EXPECT_EQ(KyStringUtils::IndexOfChar("path/file", '/'), 4);
    EXPECT_EQ(KyStringUtils::IndexOfChar("path", '/'), -1);
    EXPECT_EQ(KyStringUtils::FindCharPointer("path", '/'), nullptr);
    EXPECT_EQ(KyStringUtils::Length("four"), 4);

    // An array, not a pointer to the literal, because the text is changed in place and literals
    // must not be written to.
    char text[] = "MiXeD 123";
    KyStringUtils::ToLowerInPlace(text);
    EXPECT_STREQ(text, "mixed 123");
}

TEST(KyStringUtilsParse, NumbersFollowTheRuntimeRules)
{
    struct IntCase
    {
        const char* text;
        int64_t asInt;
        uint32_t asUInt;
    };
    // The columns part at the limits. ToInt is held at INT32_MIN and INT32_MAX. ToUInt is held at
    // 4294967295, but a minus sign on a value that fits negates it modulo 2^32: "-1" gives
    // 4294967295 and "-4294967295" gives 1. Leading blanks are skipped, parsing stops at the first
    // character that is no digit, and a blank after the sign leaves no number at all.
    const IntCase cases[] = {
        {"42", 42, 42u},
        {"  17abc", 17, 17u},
        {"abc", 0, 0u},
        {"", 0, 0u},
        {"-1", -1, 4294967295u},
        {"+8", 8, 8u},
        {"4294967295", INT32_MAX, 4294967295u},
        {"4294967296", INT32_MAX, 4294967295u},
        {"-4294967295", INT32_MIN, 1u},
        {"-99999999999", INT32_MIN, 4294967295u},
        {"- 5", 0, 0u},
    };
    for (const IntCase& c : cases)
    {
        EXPECT_EQ(KyStringUtils::ToInt(c.text), c.asInt) << c.text;
        EXPECT_EQ(KyStringUtils::ToUInt(c.text), c.asUInt) << c.text;
    }

    // Too large for 32 bits, so a detour through ToInt would show as INT32_MIN.
    EXPECT_EQ(KyStringUtils::ToInt64("-9000000000"), INT64_C(-9000000000));
    // The exponent is part of the number and the x ends it: 2.5 * 100 = 250.
    EXPECT_DOUBLE_EQ(KyStringUtils::ToFloat(" 2.5e2x"), 250.0);
    EXPECT_DOUBLE_EQ(KyStringUtils::ToFloat("x2"), 0.0);
    EXPECT_EQ(KyStringUtils::ParseHex("ff"), 255u);
    EXPECT_EQ(KyStringUtils::ParseHex("0xDEADbeef"), 0xDEADBEEFu);
    // Nine digits do not fit in 32 bits. The result is held at the maximum; keeping the low eight
    // digits would give 0x23456789.
    EXPECT_EQ(KyStringUtils::ParseHex("123456789"), 0xFFFFFFFFu);
    EXPECT_EQ(KyStringUtils::ParseHex("zz"), 0u);

    struct BoolCase
    {
        const char* text;
        bool expected;
    };
    // The whole text has to be "1" or "true" in whatever case. Blanks are not trimmed, "01" is not
    // read as a number, and null counts as false.
    const BoolCase bools[] = {
        {"1", true},   {"true", true},   {"TRUE", true}, {"tRuE", true}, {"01", false},
        {"0", false},  {"yes", false},   {" true", false}, {"true ", false}, {"", false},
        {nullptr, false},
    };
    for (const BoolCase& c : bools)
        EXPECT_EQ(KyStringUtils::ParseBool(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(KyStringUtilsFormat, FormatBufferReportsTheNeededLength)
{
    char buffer[8];
    EXPECT_EQ(KyStringUtils::FormatBuffer(buffer, sizeof(buffer), "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");
    // The result is the length the full text needs, as with snprintf: 10, although only seven
    // characters and the terminator were stored. A result not below the buffer size therefore
    // means the text was cut.
    EXPECT_EQ(KyStringUtils::FormatBuffer(buffer, sizeof(buffer), "%s", "0123456789"), 10);
    EXPECT_STREQ(buffer, "0123456");
    // A null buffer with size 0 only measures.
    EXPECT_EQ(KyStringUtils::FormatBuffer(nullptr, 0, "%s", "abc"), 3);
}

TEST(KyStringUtilsFormat, ByteSizes)
{
    struct Case
    {
        uint64_t bytes;
        const char* expected;
    };
    // The unit follows from the byte count before rounding. 1048575 is still below 1 MB, so it
    // prints as 1023.999 KB rounded to "1024.00KB" and does not move up. GB is the largest unit:
    // UINT64_MAX is just under 2^64, and 2^64 / 2^30 = 17179869184.
    const Case cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1048575, "1024.00KB"},
        {1048576, "1.00MB"},
        {1073741823, "1024.00MB"},
        {1073741824, "1.00GB"},
        {UINT64_C(1) << 32, "4.00GB"},
        {UINT64_MAX, "17179869184.00GB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(KyStringUtils::FormatByteSize(c.bytes).CStr(), c.expected) << c.bytes;

    // Each call owns its text, so two sizes in one expression stay apart.
    char line[64];
    // The temporaries live until the end of the full expression, so both CStr() pointers are still
    // valid while snprintf reads them.
    std::snprintf(line, sizeof(line), "%s/%s", KyStringUtils::FormatByteSize(1).CStr(),
                  KyStringUtils::FormatByteSize(2048).CStr());
    EXPECT_STREQ(line, "1B/2.00KB");
}

TEST(KyStringUtilsFormat, PlayTimes)
{
    struct Case
    {
        float seconds;
        const char* hms;
        const char* ms;
    };
    // Fractions are cut, not rounded: 59.9 shows 59 seconds. The minutes of the short form run
    // past 59, so 3661 seconds are 61:01. Both forms stop at 999 in their first field: 59999 = 999
    // * 60 + 59 and 3599999 = 999 * 3600 + 59 * 60 + 59. The value 1e20 exceeds 64-bit integers,
    // so it must be limited before a conversion to an integer, which would be undefined.
    const Case cases[] = {
        {0.0f, "00:00:00", "00:00"},
        {59.9f, "00:00:59", "00:59"},
        {600.0f, "00:10:00", "10:00"},
        {3661.0f, "01:01:01", "61:01"},
        {36000.0f, "10:00:00", "600:00"},
        {59998.0f, "16:39:58", "999:58"},
        {59999.0f, "16:39:59", "999:59"},
        {3599998.0f, "999:59:58", "999:59"},
        {3599999.0f, "999:59:59", "999:59"},
        {1e20f, "999:59:59", "999:59"},
    };
    for (const Case& c : cases)
    {
        // The two outputs have different KyStringFixed sizes, so the formatters must accept more
        // than one string type.
        KyStringFixed<64> hms;
        KyStringFixed<0> ms;
        KyStringUtils::FormatHoursMinutesSeconds(c.seconds, hms);
        KyStringUtils::FormatMinutesSeconds(c.seconds, ms);
        EXPECT_STREQ(hms.CStr(), c.hms) << c.seconds;
        EXPECT_STREQ(ms.CStr(), c.ms) << c.seconds;
    }
}

TEST(KyStringUtilsFormat, HexDecodeTakesExactlyTwoDigitsPerByte)
{
    uint8_t out[4] = {};
    EXPECT_TRUE(KyStringUtils::HexDecode("000fA0fF", out, 4));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x00, 0x0f, 0xa0, 0xff}));
    struct Case
    {
        const char* text;
        const char* why;
    };
    // The last three have the right length of eight, so it is their characters that must be
    // refused: a letter beyond f, the x of a prefix, and a blank. The first texts are null, one
    // digit short and one digit long.
    const Case refused[] = {
        {nullptr, "null"},     {"000fa0f", "short"}, {"000fa0ff0", "long"},
        {"000fa0fg", "not hex"}, {"0x0fa0ff", "prefix"}, {"000f a0f", "blank"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(KyStringUtils::HexDecode(c.text, out, 4)) << c.why;
    // No bytes from an empty text is a success, not an error.
    EXPECT_TRUE(KyStringUtils::HexDecode("", out, 0));
}

TEST(KyStringUtilsFormat, HexAndGroupedNumbers)
{
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    // The old content shows whether HexEncode replaces the string or appends to it. Encoding zero
    // bytes further down must clear it too.
    KyStringFixed<64> hex("old");
    KyStringUtils::HexEncode(bytes, 4, hex);
    EXPECT_STREQ(hex.CStr(), "000fa0ff");
    KyStringUtils::HexEncode(bytes, 0, hex);
    EXPECT_STREQ(hex.CStr(), "");

    struct Case
    {
        uint32_t value;
        const char16_t* separator;
        const char* grouping;
        const char16_t* expected;
    };
    // The bytes of the grouping are group sizes counted from the right: "\3\2" on 1234567 takes
    // 567, then 34, then 12. An empty grouping behaves like groups of three, and a null separator
    // leaves the digits ungrouped.
    const Case cases[] = {
        {0, u",", "", u"0"},
        {999, u",", "\3", u"999"},
        {1000, u",", "\3", u"1,000"},
        {1234567, u",", "", u"1,234,567"},
        {4294967295u, u".", "\3\3", u"4.294.967.295"},
        {1234567, u",", "\3\2", u"12,34,567"},        // the last size repeats
        {1234567, u",", "\3\x7f", u"1234,567"},       // CHAR_MAX ends grouping
        {1234567, u"\u202f", "\3", u"1\u202f234\u202f567"},
        {1234567, nullptr, "\3", u"1234567"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToU16(KyStringUtils::FormatNumberGrouped(c.value, c.separator, c.grouping).CStr()),
                  ToU16(c.expected))
            << c.value;

    // The user locale decides the separator; the digits stay in order.
    EXPECT_EQ(ToU16(KyStringUtils::FormatNumberLocalized(999).CStr()), u"999");
    std::u16string localized = ToU16(KyStringUtils::FormatNumberLocalized(1234567).CStr());
    std::u16string digits;
    // Keeping only 0 to 9 drops the locale's separator, whichever it is, so the check does not
    // depend on the machine's settings. The 999 above is too short for a group of three.
    for (char16_t c : localized)
    {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    EXPECT_EQ(digits, u"1234567");
}

TEST(KyStringUtilsText, SplitSkipsEmptyPieces)
{
    struct Case
    {
        const char* text;
        const char* separators;
        std::vector<std::string> expected;
    };
    // Each character of the separators splits on its own, so "; " cuts at a semicolon and at a
    // blank. Blanks that are no separators stay in the piece. With no separators the result is no
    // pieces, not the whole text.
    const Case cases[] = {
        {",a,,b,", ",", {"a", "b"}},
        {"a;b c", "; ", {"a", "b", "c"}},
        {"one", ",", {"one"}},
        {",,,", ",", {}},
        {"", ",", {}},
        {"a,b", "", {}},
        {" keep blanks , x", ",", {" keep blanks ", " x"}},
        {"a-very-long-piece-that-will-not-fit-in-a-pointer-word,b", ",",
         {"a-very-long-piece-that-will-not-fit-in-a-pointer-word", "b"}},
    };
    for (const Case& c : cases)
    {
        std::vector<KyStringFixed<0>> pieces;
        // Split has to append: this element must survive, which is why the expected size is one
        // larger and the pieces start at index 1.
        pieces.emplace_back("pre-existing");
        KyStringUtils::Split(c.text, pieces, c.separators);
        // ASSERT ends the test on a wrong count, since the loop below would otherwise index past
        // the vector.
        ASSERT_EQ(pieces.size(), c.expected.size() + 1) << c.text;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_STREQ(pieces[i + 1].CStr(), c.expected[i].c_str()) << c.text;
    }

    // A std::list has no indexing, so Split must fill its container without relying on it.
    std::list<KyStringFixed<64>> list;
    KyStringUtils::Split("x|y", list, "|");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list.back().CStr(), "y");

    std::vector<KyWStringFixed<0>> wide;
    KyStringUtils::Split(u"  \u00e9t\u00e9  hiver ", wide, u" ");
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(ToU16(wide[0].CStr()), u"\u00e9t\u00e9");
    EXPECT_EQ(ToU16(wide[1].CStr()), u"hiver");
}

TEST(KyStringUtilsText, JoinCsvFieldsQuotesEveryField)
{
    EXPECT_STREQ(KyStringUtils::JoinCsvFields(std::vector<KyStringFixed<64>>{}).CStr(), "");

    std::vector<KyStringFixed<64>> fields;
    fields.emplace_back("a\"b");
    fields.emplace_back("c");
    // Quotes inside a field are doubled and the field is enclosed: a"b becomes "a""b".
    EXPECT_STREQ(KyStringUtils::JoinCsvFields(fields).CStr(), "\"a\"\"b\",\"c\"");

    const std::vector<const char*> texts = {"", "x,y", "\"\""};
    // The last field is two quotes: doubled they are four, and the enclosing pair makes six. The
    // empty field still yields a pair of quotes, unlike an empty list, which yields no text.
    EXPECT_STREQ(KyStringUtils::JoinCsvFields(texts).CStr(), "\"\",\"x,y\",\"\"\"\"\"\"");
}

TEST(KyStringUtilsText, SanitizeGlyphMarkup)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // A caret turns into a blank only when b or B and an opening parenthesis follow, so the length
    // stays the same. In "^^b(" the first caret is followed by another caret and stays. "^b" and
    // "^" end before the pattern is complete, and the check must stop at the terminator.
    const Case cases[] = {
        {"^b(A)", " b(A)"},
        {"^B(X) and ^b(Y)", " B(X) and  b(Y)"},
        {"^x(", "^x("},
        {"^b", "^b"},
        {"^", "^"},
        {"^^b(", "^ b("},
        {"name^b(", "name b("},
    };
    for (const Case& c : cases)
    {
        char buffer[32];
        KyStringUtils::CopyTruncate(buffer, sizeof(buffer), c.text);
        KyStringUtils::SanitizeGlyphMarkup(buffer);
        EXPECT_STREQ(buffer, c.expected) << c.text;
    }
}

TEST(KyStringUtilsUnicode, Utf8ToUtf16)
{
    char16_t out[16];
    const char* text = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x80Z";
    // Six characters give 7 units: the emoji takes a surrogate pair and the stray continuation
    // byte 0x80 becomes one '*'. The terminator is written but not counted, and it ends the walk
    // before the byte count of 64 is reached.
    EXPECT_EQ(KyStringUtils::Utf8ToUtf16(text, 64, out, 16), 7);
    EXPECT_EQ(ToU16(out), u"A\u00e9\u20ac\U0001F600*Z");

    // The byte count ends the walk, also in the middle of a sequence.
    EXPECT_EQ(KyStringUtils::Utf8ToUtf16(text, 4, out, 16), 2);
    EXPECT_EQ(ToU16(out), u"A\u00e9");

    // The output count: the terminator takes the last place and a surrogate
    // pair is never split.
    EXPECT_EQ(KyStringUtils::Utf8ToUtf16(text, 64, out, 3), 2);
    EXPECT_EQ(ToU16(out), u"A\u00e9");
    // Five places leave four for text. After A, é and € one is free, too few for the pair, so the
    // result is 3.
    EXPECT_EQ(KyStringUtils::Utf8ToUtf16(text, 64, out, 5), 3);
    EXPECT_EQ(ToU16(out), u"A\u00e9\u20ac");

    // A lead byte followed by the terminator: nothing past it is read.
    for (const char* cut : {"\xe2", "\xe2\x82", "\xf0\x9f\x98", "\xc3"})
    {
        const size_t len = std::strlen(cut) + 1;
        std::unique_ptr<char[]> bytes = ExactBytes(cut, len);
        // The count of 1000 is far more than was allocated, so only the terminator can stop the
        // read.
        EXPECT_EQ(KyStringUtils::Utf8ToUtf16(bytes.get(), 1000, out, 16), 0);
        EXPECT_EQ(out[0], 0);
        // Not terminated at all, cut by the byte count.
        std::unique_ptr<char[]> unterminated = ExactBytes(cut, len - 1);
        // Here the byte count is the only limit, as the copy ends with the lead or continuation
        // byte.
        EXPECT_EQ(KyStringUtils::Utf8ToUtf16(unterminated.get(), static_cast<int32_t>(len - 1), out, 16), 0);
    }

    out[0] = u'q';
    // An output of size 0 gets no terminator either.
    KyStringUtils::Utf8ToUtf16("abc", 3, out, 0);
    EXPECT_EQ(out[0], u'q');
}

TEST(KyStringUtilsUnicode, Utf16ToUtf8)
{
    char out[16];
    // A count of -1 means up to the terminator. The result is in bytes, without the terminator.
    EXPECT_EQ(KyStringUtils::Utf16ToUtf8(out, 16, u"\u20ac", -1), 3);
    EXPECT_EQ(Hex(out), "E2 82 AC");

    // A character is written only when it and the terminator fit.
    std::memset(out, 'x', sizeof(out));
    // The euro sign needs three bytes and the terminator a fourth, so in 3 places only the
    // terminator is written. The fill of x above makes that write visible.
    EXPECT_EQ(KyStringUtils::Utf16ToUtf8(out, 3, u"\u20ac", -1), 0);
    EXPECT_EQ(out[0], 0);
    // a and é take three bytes, the terminator the fourth, and the euro sign is left out whole.
    EXPECT_EQ(KyStringUtils::Utf16ToUtf8(out, 4, u"a\u00e9\u20ac", -1), 3);
    EXPECT_EQ(Hex(out), "61 C3 A9");
    out[0] = 'x';
    EXPECT_EQ(KyStringUtils::Utf16ToUtf8(out, 0, u"a", -1), 0);
    EXPECT_EQ(out[0], 'x');

    // Surrogate pairs join into one four-byte sequence; lone halves become U+FFFD.
    EXPECT_EQ(KyStringUtils::Utf16ToUtf8(out, 16, u"\U0001F600", -1), 4);
    EXPECT_EQ(Hex(out), "F0 9F 98 80");
    // A low half with nothing before it and a high half right before the terminator: 3 + 1 + 3 = 7
    // bytes.
    const char16_t lone[] = {0xDC00, u'a', 0xD800, 0};
    EXPECT_EQ(KyStringUtils::Utf16ToUtf8(out, 16, lone, -1), 7);
    EXPECT_EQ(Hex(out), "EF BF BD 61 EF BF BD");

    // The count cuts a pair: the high half is never joined with a unit
    // beyond the count, which is not read.
    std::unique_ptr<char16_t[]> cut = ExactUnits(u"a\U0001F600", 2);
    EXPECT_EQ(KyStringUtils::Utf16ToUtf8(out, 16, cut.get(), 2), 4);
    EXPECT_EQ(Hex(out), "61 EF BF BD");
    EXPECT_EQ(KyStringUtils::Utf16ToUtf8(out, 16, u"abc", 2), 2);
    EXPECT_STREQ(out, "ab");
}

TEST(KyStringUtilsUnicode, RoundTrips)
{
    // The characters sit on the borders of the encoded lengths: U+07FF is the last of two bytes,
    // U+0800 and U+FFFF the first and last of three, U+10000 and U+10FFFF the first and last of
    // four.
    const char16_t* texts[] = {u"", u"plain", u"\u00e9t\u00e9 \u20ac\u0800\u07ff\uffff",
                               u"\U0001F600\U00010000\U0010FFFF mixed \u4e2d"};
    for (const char16_t* text : texts)
    {
        char utf8[64];
        const int32_t bytes = KyStringUtils::Utf16ToUtf8(utf8, sizeof(utf8), text, -1);
        char16_t back[64];
        // The byte count comes from the first conversion. For the empty text it is 0, and a
        // terminator must still be written because the array is not initialized.
        KyStringUtils::Utf8ToUtf16(utf8, bytes, back, 64);
        EXPECT_EQ(ToU16(back), ToU16(text));
    }
}

TEST(KyStringUtilsUnicode, WalkingCountingAndDecoding)
{
    // The characters start at bytes 0, 1, 3, 6 and 10, and the terminator is at 11. The pointer
    // checks below use these offsets.
    const char* text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z"; // a é € 😀 z
    EXPECT_EQ(KyStringUtils::Utf8CountChars(text), 5);
    EXPECT_EQ(KyStringUtils::Utf8Advance(text, 2), text + 3);
    EXPECT_EQ(KyStringUtils::Utf8Advance(text, 4), text + 10);
    EXPECT_EQ(KyStringUtils::Utf8Advance(text, 99), text + 11);
    // The end pointer is exclusive: bytes 1 to 5 hold é and €. A reversed range counts as empty.
    EXPECT_EQ(KyStringUtils::Utf8CountChars(text + 1, text + 6), 2);
    EXPECT_EQ(KyStringUtils::Utf8CountChars(text + 6, text + 1), 0);
    EXPECT_EQ(KyStringUtils::Utf8CountChars(nullptr), 0);

    EXPECT_EQ(KyStringUtils::Utf8DecodeChar(text), u'a');
    EXPECT_EQ(KyStringUtils::Utf8DecodeChar(text + 1), u'\u00e9');
    EXPECT_EQ(KyStringUtils::Utf8DecodeChar(text + 3), u'\u20ac');
    EXPECT_EQ(KyStringUtils::Utf8DecodeChar(text + 4), 0); // continuation byte

    // Truncated sequences: every walk ends at the terminator.
    for (const char* cut : {"\xe2", "\xe2\x82", "\xf0\x9f\x98", "\xc3", "a\xf0"})
    {
        const size_t len = std::strlen(cut) + 1;
        std::unique_ptr<char[]> bytes = ExactBytes(cut, len);
        EXPECT_EQ(KyStringUtils::Utf8Advance(bytes.get(), 5), bytes.get() + len - 1);
        EXPECT_GE(KyStringUtils::Utf8CountChars(bytes.get()), 1);
        // The result is ignored. The call starts at the last byte before the terminator, to see
        // that decoding does not read beyond the copy.
        KyStringUtils::Utf8DecodeChar(bytes.get() + len - 2);
        char16_t lead = KyStringUtils::Utf8DecodeChar(bytes.get());
        // Leaves out "a\xf0", which starts with a complete character. The cast matters because a
        // signed char holding 0xE2 is negative and would fail the comparison.
        if (static_cast<unsigned char>(cut[0]) >= 0xC0)
        {
            EXPECT_EQ(lead, 0xFFFD);
        }
    }
}

TEST(KyStringUtilsUnicode, InsertAndErase)
{
    char buffer[16];
    KyStringUtils::CopyTruncate(buffer, sizeof(buffer), "a\xc3\xa9z"); // a é z
    // The position counts characters, not bytes: 2 is behind é, at byte 3.
    KyStringUtils::Utf8InsertAt(buffer, sizeof(buffer), "\xe2\x82\xac", 2);
    EXPECT_STREQ(buffer, "a\xc3\xa9\xe2\x82\xacz");
    KyStringUtils::Utf8InsertAt(buffer, sizeof(buffer), "!", 4); // at the end
    EXPECT_STREQ(buffer, "a\xc3\xa9\xe2\x82\xacz!");
    KyStringUtils::Utf8InsertAt(buffer, sizeof(buffer), "<", 99); // beyond: at the start
    EXPECT_STREQ(buffer, "<a\xc3\xa9\xe2\x82\xacz!");

    // 9 bytes + terminator in use: 6 free. The text is cut at a character
    // boundary, never inside the second euro sign.
    KyStringUtils::Utf8InsertAt(buffer, sizeof(buffer), "x\xe2\x82\xac\xe2\x82\xac", 0);
    EXPECT_STREQ(buffer, "x\xe2\x82\xac<a\xc3\xa9\xe2\x82\xacz!");
    KyStringUtils::Utf8InsertAt(buffer, sizeof(buffer), "yy", 0); // exactly fills
    EXPECT_STREQ(buffer, "yyx\xe2\x82\xac<a\xc3\xa9\xe2\x82\xacz!");
    KyStringUtils::Utf8InsertAt(buffer, sizeof(buffer), "w", 0); // full: nothing
    EXPECT_EQ(std::strlen(buffer), 15u);

    // The result is the number of bytes removed: y, y, x and the euro sign are 1 + 1 + 1 + 3 = 6.
    EXPECT_EQ(KyStringUtils::Utf8Erase(buffer, 0, 4), 6);
    EXPECT_STREQ(buffer, "<a\xc3\xa9\xe2\x82\xacz!");
    // The two numbers are a first character and an exclusive end, not a start and a count: 2 to 3
    // removes only é. An end before the start removes nothing, and one past the text is held at
    // its end.
    EXPECT_EQ(KyStringUtils::Utf8Erase(buffer, 2, 3), 2);
    EXPECT_STREQ(buffer, "<a\xe2\x82\xacz!");
    EXPECT_EQ(KyStringUtils::Utf8Erase(buffer, 3, 1), 0);
    EXPECT_EQ(KyStringUtils::Utf8Erase(buffer, 2, 100), 5);
    EXPECT_STREQ(buffer, "<a");

    // A buffer with no terminator within its size has no room.
    char full[4] = {'a', 'b', 'c', 'd'};
    KyStringUtils::Utf8InsertAt(full, sizeof(full), "x", 0);
    EXPECT_EQ(std::memcmp(full, "abcd", 4), 0);
}

TEST(KyStringUtilsSetExtension, ReplacesOrAppendsTheFileNamesExtension)
{
    struct Case
    {
        const char* path;
        const char* extension;
        size_t size;
        const char* expected;
    };
    // Only a dot in the last path component starts an extension, after a slash or a backslash
    // alike, so "dir.v/file" gets one appended. An empty or null extension changes nothing. In the
    // last case 8 bytes hold "abc.", three letters and the terminator.
    const Case cases[] = {
        {"anims\\hero.swf", "vxa", 64, "anims\\hero.vxa"},
        {"dir.v/file", "xml", 64, "dir.v/file.xml"},
        {"dir.v\\file", "xml", 64, "dir.v\\file.xml"},
        {"name.", "xml", 64, "name.xml"},
        {"keep.txt", "", 64, "keep.txt"},
        {"keep.txt", nullptr, 64, "keep.txt"},
        {"abc", "long", 8, "abc.lon"},
    };
    for (const Case& c : cases)
    {
        char buffer[64];
        KyStringUtils::CopyTruncate(buffer, sizeof(buffer), c.path);
        // Only this call is told the smaller size; the path was copied with the full 64 bytes.
        KyStringUtils::SetExtension(buffer, c.size, c.extension);
        EXPECT_STREQ(buffer, c.expected) << c.path;
    }
}
