/*
 * These tests pin how typed values are read from and written to XML param elements, and which
 * error line each failure logs. Input is parsed into the fixture's document and handed to the
 * readers, while a capturing listener collects the log for Logged to search. The writers build
 * elements in a separate local document, and several tests read those back to show that both
 * directions agree. The recurring rule is that a missing value is reported only when it is
 * required, a malformed one is reported regardless, and the output variable keeps its old value on
 * failure.
 */
#include "engine/core/KyEngineXMLParsingUtils.h"

#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
using namespace KyEngineXMLParsingUtils;

// Holds the parsed input and the captured log for one test. gtest builds a new fixture object per
// test, so captured lines do not carry over from one test to the next.
class XMLParamTest : public ::testing::Test
{
protected:
    // Opens every channel in the mask, so that a message cannot be filtered out before the
    // listener sees it.
    XMLParamTest() { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }
    // The returned element belongs to m_doc, and the next Parse clears that document. Use the
    // pointer within the same statement, or at least before parsing again.
    const tinyxml2::XMLElement* Parse(const char* xml)
    {
        EXPECT_EQ(m_doc.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
        return m_doc.RootElement();
    }
    // Searches everything captured so far, not just the last line. The tests do not clear the
    // list, so a message that an earlier step already logged would satisfy a later check too.
    bool Logged(const std::string& text, const std::string& function) const
    {
        for (const auto& line : m_log.m_lines)
            if (line.text == text && line.function == function && line.level == kLogError && line.channel == "Default")
                return true;
        return false;
    }

    tinyxml2::XMLDocument m_doc;
    KyCapturingLogListener m_log;
};

TEST_F(XMLParamTest, TypedValuesReportMissingOnlyWhenRequiredAndMalformedAlways)
{
    uint32_t u = 5;
    EXPECT_TRUE(ExtractParamData(u, Parse("<param type='a' value='12'/>"), false));
    EXPECT_EQ(u, 12u);
    // A missing optional value returns false and stays silent, which is why the log must still be
    // empty afterwards. The same element with the flag set to true then produces the error.
    EXPECT_FALSE(ExtractParamData(u, Parse("<param type='a'/>"), false));
    EXPECT_TRUE(m_log.m_lines.empty());
    EXPECT_FALSE(ExtractParamData(u, Parse("<param type='a'/>"), true));
    EXPECT_TRUE(Logged("failed to find param(u32) \"value\"", "KyEngineXMLParsingUtils::ExtractParamData"));
    EXPECT_EQ(u, 12u);

    float f = 1.0f;
    // The value is optional here, yet "abc" is present and unreadable, so it is logged all the
    // same and f keeps 1.0.
    EXPECT_FALSE(ExtractParamData(f, Parse("<param value='abc'/>"), false));
    EXPECT_TRUE(Logged("failed to find param(Scalar) \"value\"", "KyEngineXMLParsingUtils::ExtractParamData"));
    EXPECT_EQ(f, 1.0f);

    int32_t s = 0;
    EXPECT_TRUE(ExtractParamData(s, Parse("<param value='-4'/>"), true));
    EXPECT_EQ(s, -4);
    bool b = false;
    // This overload takes the attribute name. The shorter one used above reads "value".
    EXPECT_TRUE(ExtractParamData(b, Parse("<param on='true'/>"), "on", true));
    EXPECT_TRUE(b);
    EXPECT_FALSE(ExtractParamData(b, Parse("<param on='maybe'/>"), "on", false));
    EXPECT_TRUE(Logged("failed to find param(bool) \"on\"", "KyEngineXMLParsingUtils::ExtractParamData"));

    KyStringFixed<64> text("keep");
    EXPECT_FALSE(ExtractParamData(text, Parse("<param/>"), true));
    EXPECT_TRUE(Logged("failed to find param(string) \"value\"", "KyEngineXMLParsingUtils::ExtractParamData"));
    EXPECT_STREQ(text.CStr(), "keep");
}

TEST_F(XMLParamTest, WideValuesJoinValueAndValueLong)
{
    uint64_t u = 0;
    EXPECT_TRUE(ExtractParamValue(u, Parse("<param value='1'/>"), true));
    EXPECT_EQ(u, 1u);
    // "value" holds the low 32 bits and "valuelong" the high 32: 1 + 1 * 4294967296 = 4294967297.
    // Without "valuelong" the high half is zero, as the call before shows.
    EXPECT_TRUE(ExtractParamValue(u, Parse("<param value='1' valuelong='1'/>"), true));
    EXPECT_EQ(u, 4294967297ull);
    int64_t s = 0;
    // Both halves are 0xFFFFFFFF, so all 64 bits are set, which reads as -1 in a signed type.
    EXPECT_TRUE(ExtractParamValue(s, Parse("<param value='4294967295' valuelong='4294967295'/>"), true));
    EXPECT_EQ(s, -1);
    EXPECT_FALSE(ExtractParamValue(s, Parse("<param/>"), true));
    EXPECT_TRUE(Logged("failed to find param(s64) \"value\"", "KyEngineXMLParsingUtils::ExtractParamValue"));
    EXPECT_EQ(s, -1);

    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("r");
    // NewElement only allocates the element within the document. It becomes part of the tree once
    // it is inserted.
    out.InsertEndChild(root);
    // 0x100000002 splits into low half 2 and high half 1, and reading the element back must join
    // them to the same number.
    tinyxml2::XMLElement* written = WriteParamValue(root, "seed", uint64_t(0x100000002ull));
    ASSERT_NE(written, nullptr);
    EXPECT_STREQ(written->Attribute("value"), "2");
    EXPECT_STREQ(written->Attribute("valuelong"), "1");
    uint64_t back = 0;
    EXPECT_TRUE(ExtractParamValue(back, FindParamOfType(root, "seed"), true));
    EXPECT_EQ(back, 0x100000002ull);
}

TEST_F(XMLParamTest, RangesSwapBoundsAndReportTheFailingOne)
{
    KyRandomRange range{9.0f, 9.0f};
    // The bounds come in the wrong order, so they are swapped before being stored as base and
    // spread: base 2, spread 5 - 2 = 3.
    EXPECT_TRUE(ExtractParamRangeValue(Parse("<param min='5' max='2'/>"), true, range));
    EXPECT_EQ(range.m_base, 2.0f);
    EXPECT_EQ(range.m_spread, 3.0f);
    // A lone "value" counts as a range of zero width, replacing the 2 and 3 left by the previous
    // call.
    EXPECT_TRUE(ExtractParamRangeValue(Parse("<param value='7'/>"), true, range));
    EXPECT_EQ(range.m_base, 7.0f);
    EXPECT_EQ(range.m_spread, 0.0f);

    float low = -1.0f, high = -1.0f;
    // The minimum is readable but the maximum is absent. Since low is still -1 at the end, neither
    // output may be written until both bounds have been read.
    EXPECT_FALSE(ExtractParamRangeValue(Parse("<param min='1'/>"), false, low, high));
    EXPECT_TRUE(m_log.m_lines.empty());
    EXPECT_FALSE(ExtractParamRangeValue(Parse("<param min='1'/>"), true, low, high));
    EXPECT_TRUE(Logged("failed to find param 'max", "KyEngineXMLParsingUtils::ExtractParamRangeValue"));
    // An unreadable bound is logged even though the range is optional, following the same rule as
    // single values.
    EXPECT_FALSE(ExtractParamRangeValue(Parse("<param min='x' max='3'/>"), false, low, high));
    EXPECT_TRUE(Logged("failed to find param 'min'", "KyEngineXMLParsingUtils::ExtractParamRangeValue"));
    EXPECT_EQ(low, -1.0f);
    EXPECT_EQ(high, -1.0f);

    KyBaseSpread<uint32_t> ints;
    EXPECT_TRUE(ExtractParamRangeValue(Parse("<param min='10' max='4000000000'/>"), true, ints));
    EXPECT_EQ(ints.m_base, 10u);
    // 4000000000 - 10 = 3999999990 does not fit a signed 32-bit integer, so both parsing and
    // subtraction have to stay unsigned.
    EXPECT_EQ(ints.m_spread, 3999999990u);
}

TEST_F(XMLParamTest, ParamsAreCreatedFoundAndTyped)
{
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("r");
    out.InsertEndChild(root);
    EXPECT_EQ(CreateParamOfType(root, ""), nullptr);
    EXPECT_TRUE(Logged("empty type string", "KyEngineXMLParsingUtils::CreateParamOfType"));
    // A null type name yields no element, and the log shows it as an empty name instead of failing
    // on the pointer.
    EXPECT_EQ(WriteParamValue(root, nullptr, int32_t(3)), nullptr);
    EXPECT_TRUE(Logged("failed to build attribute ''", "KyEngineXMLParsingUtils::WriteParamValue"));
    EXPECT_EQ(CreateParamOfType(nullptr, "x"), nullptr);

    WriteParamValue(root, "speed", 2.5f);
    // Differs from the previous param only in case. The lookup must return this one, with -1, so
    // FindParamOfType compares names exactly.
    WriteParamValue(root, "Speed", int32_t(-1));
    WriteParamValue(root, "name", KyStringFixed<64>("bob"));
    const tinyxml2::XMLElement* speed = FindParamOfType(root, "Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_STREQ(GetParamType(speed), "Speed");
    int32_t value = 0;
    EXPECT_TRUE(ExtractParamData(value, speed, true));
    EXPECT_EQ(value, -1);
    KyHash type;
    EXPECT_TRUE(ExtractParamType(type, speed));
    // The hash folds case, so the type "Speed" equals the hash of "speed" although the lookup by
    // name keeps the two apart.
    EXPECT_EQ(type, KyHash("speed"));
    // Parsing here replaces only the fixture's document. The element in speed lives in the local
    // one and stays valid.
    EXPECT_FALSE(ExtractParamType(type, Parse("<param/>")));
    EXPECT_TRUE(Logged("failed to find param(hash) \"type\"", "KyEngineXMLParsingUtils::ExtractParamType"));
    EXPECT_EQ(GetParamType(nullptr), nullptr);
}

TEST_F(XMLParamTest, FloatsAreWrittenWithSixDecimalsAndFlagsAsOneOrZero)
{
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("r");
    out.InsertEndChild(root);
    // The params are written while this table is initialized, from top to bottom. The third row
    // shows that a tiny negative number rounds to zero but keeps its sign.
    const struct
    {
        tinyxml2::XMLElement* param;
        const char* text;
    } cases[] = {
        {WriteParamValue(root, "a", 2.5f), "2.500000"},
        {WriteParamValue(root, "b", 0.46415892f), "0.464159"},
        {WriteParamValue(root, "c", -1e-7f), "-0.000000"},
        {WriteParamValue(root, "d", true), "1"},
        {WriteParamValue(root, "e", false), "0"},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.param, nullptr);
        EXPECT_STREQ(c.param->Attribute("value"), c.text);
    }
    // What was written reads back through the readers.
    float volume = 0.0f;
    EXPECT_TRUE(ExtractParamData(volume, FindParamOfType(root, "b"), true));
    // Six decimals round off at most about 0.0000005, so the value read back is close to the
    // original but need not be identical.
    EXPECT_NEAR(volume, 0.46415892f, 1e-6f);
    bool flag = false;
    EXPECT_TRUE(ExtractParamData(flag, FindParamOfType(root, "d"), true));
    EXPECT_TRUE(flag);
}
}  // namespace
