/*
 * Pins down how the KySerialize readers turn XML elements into numbers, flags, texts, vectors,
 * ranges and lists. A reader reports through its return value whether it read something, and the
 * tests check the target as well, since a failed read usually has to leave it as it was. Targets
 * are therefore seeded with values the document doesn't contain. Some checks reuse a target from
 * an earlier read, so their order matters.
 */
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "engine/core/KyXMLUtils.h"

namespace
{
std::string Wrap(const char* inner) { return std::string("<v>") + inner + "</v>"; }

// Leading spaces and a sign are accepted and parsing stops at the first other character, so 12abc
// gives 12. A number beyond 32 bits still counts as read and is clamped to the nearest limit.
TEST(KySerializeTest, IntegersReadALeadingNumberAndOtherwiseLeaveTheTarget)
{
    struct Case
    {
        const char* xml;
        bool read;
        int32_t value;
    };
    const Case cases[] = {
        {"<v>12</v>", true, 12},        {"<v>12abc</v>", true, 12},   {"<v>  -7</v>", true, -7},
        {"<v>+3</v>", true, 3},         {"<v>abc</v>", false, 99},    {"<v></v>", false, 99},
        {"<v/>", false, 99},            {"<v>-</v>", false, 99},      {"<v>99999999999</v>", true, 2147483647},
        {"<v>-99999999999</v>", true, -2147483647 - 1},
    };
    for (const Case& c : cases)
    {
        KyXmlFixture xml(c.xml);
        // 99 appears in no document as a number, so finding it afterwards means that the reader
        // didn't write.
        int32_t value = 99;
        EXPECT_EQ(KySerialize::FromXML(xml.Root(), value), c.read) << c.xml;
        EXPECT_EQ(value, c.value) << c.xml;
    }
    int32_t untouched = 5;
    EXPECT_FALSE(KySerialize::FromXML(static_cast<const tinyxml2::XMLElement*>(nullptr), untouched));
    EXPECT_EQ(untouched, 5);
}

TEST(KySerializeTest, NarrowAndWideIntegersFollowTheirWidth)
{
    KyXmlFixture big("<v>300</v>");
    int8_t s8 = 0;
    EXPECT_TRUE(KySerialize::FromXML(big.Root(), s8));
    // Narrow types keep the low bits instead of clamping: 300 - 256 = 44.
    EXPECT_EQ(s8, int8_t(300));
    int16_t s16 = 0;
    KyXmlFixture wide("<v>70000</v>");
    EXPECT_TRUE(KySerialize::FromXML(wide.Root(), s16));
    // 70000 - 65536 = 4464.
    EXPECT_EQ(s16, int16_t(70000));

    KyXmlFixture negative("<v>-2</v>");
    uint32_t u32 = 0;
    EXPECT_TRUE(KySerialize::FromXML(negative.Root(), u32));
    // A negative number wraps in an unsigned target: 4294967296 - 2.
    EXPECT_EQ(u32, 4294967294u);

    KyXmlFixture large("<v>123456789012</v>");
    int64_t s64 = 0;
    uint64_t u64 = 0;
    // This number needs more than 32 bits, so the 64-bit readers can't go through the 32-bit one,
    // which would clamp it to 2147483647.
    EXPECT_TRUE(KySerialize::FromXML(large.Root(), s64));
    EXPECT_TRUE(KySerialize::FromXML(large.Root(), u64));
    EXPECT_EQ(s64, 123456789012LL);
    EXPECT_EQ(u64, 123456789012ULL);
}

// An exponent belongs to the number and digits before the point are optional: 1e2x reads as 100
// and stops at the x. Text that starts with no number leaves the target at -1.
TEST(KySerializeTest, FloatsReadTheLongestNumberPrefix)
{
    struct Case
    {
        const char* xml;
        bool read;
        float value;
    };
    const Case cases[] = {{"<v>2.5</v>", true, 2.5f}, {"<v> 1e2x</v>", true, 100.0f}, {"<v>.5</v>", true, 0.5f},
                          {"<v>x1</v>", false, -1.0f}, {"<v/>", false, -1.0f}};
    for (const Case& c : cases)
    {
        KyXmlFixture xml(c.xml);
        float value = -1.0f;
        EXPECT_EQ(KySerialize::FromXML(xml.Root(), value), c.read) << c.xml;
        EXPECT_FLOAT_EQ(value, c.value) << c.xml;
    }
}

// A number from 0 up is a flag, with 0 as false and anything greater as true. -1, yes and True are
// refused, and the target then keeps its value.
TEST(KySerializeTest, FlagsAcceptPositiveNumbersAndTheExactWords)
{
    struct Case
    {
        const char* text;
        bool read;
        bool value;
    };
    // The target starts as the opposite of the expected value when read, else as "untouched" true.
    const Case cases[] = {{"1", true, true},     {"7", true, true},      {"true", true, true},
                          {"0", true, false},    {"false", true, false}, {"-1", false, true},
                          {"yes", false, true},  {"True", false, true},  {"", false, true}};
    for (const Case& c : cases)
    {
        KyXmlFixture xml(Wrap(c.text).c_str());
        bool value = c.read ? !c.value : true;
        EXPECT_EQ(KySerialize::FromXML(xml.Root(), value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(KySerializeTest, TextsBecomeEmptyForAnEmptyElementAndStayForAMissingOne)
{
    KyXmlFixture xml("<r><a>name</a><b/></r>");
    KyStringFixed<64> text("before");
    EXPECT_TRUE(KySerialize::FromXML(xml.Child("a"), text));
    EXPECT_STREQ(text.CStr(), "name");
    // False doesn't mean unchanged here: an empty element clears the text, while a null element
    // returns the same false and leaves it alone.
    EXPECT_FALSE(KySerialize::FromXML(xml.Child("b"), text));
    EXPECT_STREQ(text.CStr(), "");
    text = "kept";
    EXPECT_FALSE(KySerialize::FromXML(static_cast<const tinyxml2::XMLElement*>(nullptr), text));
    EXPECT_STREQ(text.CStr(), "kept");
}

TEST(KySerializeTest, RequiredChildrenLogTheMissingTag)
{
    // The capture keeps every line of the test, so each missing child below has a tag of its own;
    // a repeated tag could be satisfied by an earlier message.
    KyResourceLogCapture log;
    KyXmlFixture xml("<r><a>x</a></r>");
    KyStringFixed<64> text("kept");
    EXPECT_FALSE(KySerialize::FromXML(xml.Root(), "missing", text));
    EXPECT_STREQ(text.CStr(), "kept");
    EXPECT_TRUE(log.Has(kLogError, "Failed to find tag missing"));
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), "a", text));
    EXPECT_STREQ(text.CStr(), "x");

    KyXmlFixture numbers("<r><count>12</count></r>");
    uint32_t count = 3;
    EXPECT_FALSE(KySerialize::FromXML(numbers.Root(), "total", count));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(log.Has(kLogError, "Failed to find tag total"));
    EXPECT_TRUE(KySerialize::FromXML(numbers.Root(), "count", count));
    EXPECT_EQ(count, 12u);
    KyValueRange<uint32_t> range{5, 5};
    EXPECT_FALSE(KySerialize::FromXML(numbers.Root(), "range", range));
    EXPECT_EQ(range.base, 5u);
    EXPECT_TRUE(log.Has(kLogError, "Failed to find tag range"));
    // The element holds a plain 12 without min or max, which makes a range of base 12 and span 0.
    EXPECT_TRUE(KySerialize::FromXML(numbers.Root(), "count", range));
    EXPECT_EQ(range.base, 12u);
    EXPECT_EQ(range.span, 0u);

    // A null parent answers false without a message.
    const size_t lines = log.m_lines.size();
    int32_t number = 1;
    EXPECT_FALSE(KySerialize::FromXML(nullptr, "a", number));
    EXPECT_EQ(log.m_lines.size(), lines);
}

TEST(KySerializeTest, VectorsReadTheirComponents)
{
    KyXmlFixture onlyY("<v><y>3</y></v>");
    Math::KyVector2 v2(7.0f, 7.0f);
    // One component that reads is enough, and the others then become 0 rather than keeping the old
    // 7.
    EXPECT_TRUE(KySerialize::FromXML(onlyY.Root(), v2));
    EXPECT_EQ(v2.x, 0.0f);
    EXPECT_EQ(v2.y, 3.0f);
    KyXmlFixture none("<v><z>1</z></v>");
    v2 = Math::KyVector2(7.0f, 7.0f);
    // A 2D vector ignores z, so nothing reads and the target stays. The same document succeeds for
    // the 3D vector below.
    EXPECT_FALSE(KySerialize::FromXML(none.Root(), v2));
    EXPECT_EQ(v2.x, 7.0f);

    Math::KyVector3 v3(5.0f, 5.0f, 5.0f);
    EXPECT_TRUE(KySerialize::FromXML(none.Root(), v3));
    EXPECT_EQ(v3.x, 0.0f);
    EXPECT_EQ(v3.y, 0.0f);
    EXPECT_EQ(v3.z, 1.0f);
}

TEST(KySerializeTest, ValueRangesNeedAMaxOnceAMinReads)
{
    KyResourceLogCapture log;
    KyXmlFixture single("<v>4</v>");
    KyValueRange<uint32_t> range{9, 9};
    EXPECT_TRUE(KySerialize::FromXML(single.Root(), range));
    EXPECT_EQ(range.base, 4u);
    EXPECT_EQ(range.span, 0u);

    KyXmlFixture both("<v><min>2</min><max>6</max></v>");
    KyValueRange<float> frange;
    EXPECT_TRUE(KySerialize::FromXML(both.Root(), frange));
    EXPECT_FLOAT_EQ(frange.base, 2.0f);
    // The span is the distance from min to max, 6 - 2 = 4, not the max itself.
    EXPECT_FLOAT_EQ(frange.span, 4.0f);

    KyXmlFixture noMax("<v><min>2</min></v>");
    KyValueRange<int32_t> irange{9, 9};
    EXPECT_FALSE(KySerialize::FromXML(noMax.Root(), irange));
    // The min of 2 did read, yet base is still 9: the range is written only once both ends are
    // known.
    EXPECT_EQ(irange.base, 9);
    EXPECT_TRUE(log.Has(kLogError, "Failed to find tag max"));

    KyXmlFixture badMax("<v><min>2</min><max>x</max></v>");
    // A max that is present but is no number fails like a missing one, again without a partial
    // write.
    EXPECT_FALSE(KySerialize::FromXML(badMax.Root(), irange));
    EXPECT_EQ(irange.base, 9);
    EXPECT_EQ(irange.span, 9);
}

TEST(KySerializeTest, FromToRangesTakeOneValueOrEachEndThatReads)
{
    KyXmlFixture single("<v>3</v>");
    KyFromToRange<int32_t> range{1, 1};
    EXPECT_TRUE(KySerialize::FromXML(single.Root(), range));
    EXPECT_EQ(range.m_from, 3);
    EXPECT_EQ(range.m_to, 3);
    KyXmlFixture onlyTo("<v><to>8</to></v>");
    // Unlike a value range, this one accepts a single end. The from of 3 is left over from the
    // read above, so these two steps can't be swapped.
    EXPECT_TRUE(KySerialize::FromXML(onlyTo.Root(), range));
    EXPECT_EQ(range.m_from, 3);
    EXPECT_EQ(range.m_to, 8);
    // The from element exists but holds no number, and there is no to, so neither end reads.
    KyXmlFixture neither("<v><from>x</from></v>");
    EXPECT_FALSE(KySerialize::FromXML(neither.Root(), range));
}

TEST(KySerializeTest, ListsKeepTheItemsThatReadInDocumentOrder)
{
    KyXmlFixture xml("<r><l><i>1</i><i>2</i><i>x</i><i>4</i><i>5</i></l><e/><bad><i>x</i></bad></r>");
    // The 9 must be gone after the read: a list replaces the content and doesn't append to it. The
    // x is skipped without failing the rest.
    std::vector<float> values{9.0f};
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), "l", "i", values));
    EXPECT_EQ(values, (std::vector<float>{1, 2, 4, 5}));
    // A missing list leaves the vector; an empty list empties it.
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), "missing", "i", values));
    EXPECT_EQ(values.size(), 4u);
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), "e", "i", values));
    EXPECT_TRUE(values.empty());
    // A list that has items of which none reads is a failure, whereas a missing or an empty list
    // is not.
    EXPECT_FALSE(KySerialize::FromXML(xml.Root(), "bad", "i", values));

    KyXmlFixture texts("<r><l><i>a</i><i/><i>c</i></l></r>");
    std::vector<KyStringFixed<64>> names;
    EXPECT_TRUE(KySerialize::FromXML(texts.Root(), "l", "i", names));
    // An empty text item returns false from its reader and is skipped like a bad number, so c
    // moves up to index 1.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[1].CStr(), "c");
}

TEST(KySerializeTest, HashesAndFloatsRoundTrip)
{
    KyXmlFixture xml("<v>12345</v>");
    KyHash hash;
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), hash));
    // The digits are taken as the hash value itself; the text isn't hashed.
    EXPECT_EQ(hash.GetValue(), 12345u);

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("v");
    document.InsertEndChild(element);
    EXPECT_TRUE(KySerialize::ToXML(0.1f, element));
    // 0.1 has no exact float; the nearest is about 0.10000000149. Nine significant digits are
    // enough to get the same float back, and this text has eleven.
    EXPECT_STREQ(element->GetText(), "0.10000000149");
}

}  // namespace
