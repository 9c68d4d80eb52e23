/*
 * Feeds small XML snippets to the readers and compares both the returned flag and the target
 * afterwards, since a failed read is mostly expected to leave the target alone. The writers are
 * tested the other way round, by printing the tree they build. The fixture shares one document and
 * one capturing log among the steps of a test, so log counts add up over the whole test. The last
 * test covers the path, attribute and child helpers that work directly on elements.
 */
#include "engine/core/KySerialize.h"

#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "engine/core/KyXMLUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
class SerializeTest : public ::testing::Test
{
protected:
    // A mask of all ones opens every log channel, so that no message is filtered out before the
    // tests count it.
    SerializeTest() { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }

    // The returned element belongs to m_doc, and the next Parse clears that document. Use an
    // element before parsing again, and never hold two from different calls.
    const tinyxml2::XMLElement* Parse(const char* xml)
    {
        EXPECT_EQ(m_doc.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
        return m_doc.RootElement();
    }
    // The printer's compact mode leaves out line breaks and indentation, so the expected text can
    // be written as one plain string.
    std::string Print(const tinyxml2::XMLNode* node)
    {
        tinyxml2::XMLPrinter printer(nullptr, true);
        node->Accept(&printer);
        return printer.CStr();
    }

    tinyxml2::XMLDocument m_doc;
    KyCapturingLogListener m_log;
};

TEST_F(SerializeTest, NumbersParseLikeScanfAndFailuresKeepTheTarget)
{
    int32_t s32 = 77;
    // Reading an integer stops at the first character that does not belong to it: "3.5" gives 3,
    // and "  12abc" gives 12 after the leading spaces are skipped.
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>3.5</v>"), s32));
    EXPECT_EQ(s32, 3);
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>  12abc</v>"), s32));
    EXPECT_EQ(s32, 12);
    // With no digits at all the read fails, and the 12 from the step before must survive this and
    // the two failures that follow.
    EXPECT_FALSE(KySerialize::FromXML(Parse("<v>abc</v>"), s32));
    EXPECT_EQ(s32, 12);
    EXPECT_FALSE(KySerialize::FromXML(Parse("<v/>"), s32));
    EXPECT_FALSE(KySerialize::FromXML(static_cast<const tinyxml2::XMLElement*>(nullptr), s32));
    EXPECT_EQ(s32, 12);

    int8_t s8 = 0;
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>300</v>"), s8));
    // Values too large for the type are cut to its low bits and still count as read: 300 - 256 =
    // 44, and below 65537 - 65536 = 1.
    EXPECT_EQ(s8, 44);
    int16_t s16 = 0;
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>65537</v>"), s16));
    EXPECT_EQ(s16, 1);
    uint64_t u64 = 0;
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>18446744073709551615</v>"), u64));
    EXPECT_EQ(u64, UINT64_MAX);
    int64_t s64 = 0;
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>-9000000000</v>"), s64));
    EXPECT_EQ(s64, -9000000000ll);
    KyHash hash;
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>1234</v>"), hash));
    EXPECT_EQ(hash.GetValue(), 1234u);
    // Unreadable, empty and null inputs were refused above, yet none of them logs; the caller
    // learns of it from the result alone.
    EXPECT_TRUE(m_log.m_lines.empty());
}

TEST_F(SerializeTest, NonFiniteNumbersAreRefusedAndKeepTheTarget)
{
    // The words are non-finite as written, while 1e39 and 0x1p200 are ordinary numbers that pass
    // the float limit of about 3.4e38 and would become infinite.
    for (const char* text : {"nan", "-nan", "NAN(123)", "inf", "-infinity", "1e39", "-1e39", "0x1p200"})
    {
        float value = 2.5f;
        const std::string xml = std::string("<v>") + text + "</v>";
        EXPECT_FALSE(KySerialize::FromXML(Parse(xml.c_str()), value)) << text;
        EXPECT_EQ(value, 2.5f) << text;
        EXPECT_EQ(m_log.Count(std::string("Refusing the non-finite value '") + text + "'"), 1) << text;
    }
    double wide = 2.5;
    EXPECT_FALSE(KySerialize::FromXML(Parse("<v>1e999</v>"), wide));
    EXPECT_FALSE(KySerialize::FromXML(Parse("<v>nan</v>"), wide));
    EXPECT_EQ(wide, 2.5);
    // The text refused for a float fits a double, so the limit depends on the type of the target.
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>1e39</v>"), wide));
    EXPECT_EQ(wide, 1e39);

    // Compound values: the refused part keeps its value.
    Math::KyVector2 v2(9.0f, 9.0f);
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v><x>nan</x><y>2</y></v>"), v2));
    // The vector's old 9 is gone: a component that is not read ends at 0, whether its tag is
    // missing or its value is refused.
    EXPECT_EQ(v2.x, 0.0f);
    EXPECT_EQ(v2.y, 2.0f);
    KyFromToRange<float> fromTo{1.0f, 2.0f};
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v><from>inf</from><to>3</to></v>"), fromTo));
    // A from-to range differs from the vector, as its refused bound keeps the value it had.
    EXPECT_EQ(fromTo.m_from, 1.0f);
    EXPECT_EQ(fromTo.m_to, 3.0f);
    KyXMLTransform transform;
    EXPECT_TRUE(KySerialize::FromXML(Parse("<t><rotation>nan</rotation><scalex>inf</scalex></t>"), transform));
    // Refused transform parts end at the defaults, 0 for the rotation and 1 for a scale, so a bad
    // number cannot collapse the scale to 0.
    EXPECT_EQ(transform.m_rotation, 0.0f);
    EXPECT_EQ(transform.m_scale.x, 1.0f);
    // Finite bounds too far apart for a float span.
    KyRandomRange range{1.0f, 0.0f};
    // Each bound fits a float, but the stored spread would be 3e38 + 3e38 = 6e38, which does not.
    EXPECT_FALSE(KySerialize::FromXML(Parse("<r><min>-3e38</min><max>3e38</max></r>"), range));
    EXPECT_FALSE(KySerialize::FromXML(Parse("<r><min>nan</min><max>3</max></r>"), range));
    EXPECT_EQ(range.m_base, 1.0f);
    EXPECT_EQ(range.m_spread, 0.0f);

    float stored = 4.0f;
    // 1e300 is finite as a double and is refused only because it does not fit the float it would
    // be stored in.
    EXPECT_FALSE(KySerialize::StoreFinite("huge", 1e300, stored));
    EXPECT_TRUE(KySerialize::StoreFinite("small", -3.0, stored));
    EXPECT_EQ(stored, -3.0f);
}

TEST_F(SerializeTest, BooleansAcceptNumbersAndExactWords)
{
    // Any number above zero reads as true, but -1 is refused. Words must match exactly, so "True"
    // fails on its capital letter.
    const struct
    {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {{"1", true, true},     {"7", true, true},      {"true", true, true},  {"0", true, false},
                 {"00", true, false},   {"false", true, false}, {"-1", false, false}, {"True", false, false},
                 {"yes", false, false}};
    for (const auto& c : cases)
    {
        // Starting from the opposite of the expected value means a reader that reports success
        // without writing is caught.
        bool value = !c.value;
        const std::string xml = std::string("<v>") + c.text + "</v>";
        const bool sentinel = value;
        EXPECT_EQ(KySerialize::FromXML(Parse(xml.c_str()), value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : sentinel) << c.text;
    }
}

TEST_F(SerializeTest, CompoundReadersFollowTheirDefaults)
{
    Math::KyVector2 v2(9.0f, 9.0f);
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v><y>2.5</y></v>"), v2));
    EXPECT_EQ(v2.x, 0.0f);
    EXPECT_EQ(v2.y, 2.5f);
    // With neither x nor y present the read fails, and the vector is left whole instead of being
    // zeroed.
    EXPECT_FALSE(KySerialize::FromXML(Parse("<v><z>1</z></v>"), v2));
    EXPECT_EQ(v2.y, 2.5f);

    Math::KyVector3 v3(9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v><z>4</z></v>"), v3));
    EXPECT_EQ(v3.x, 0.0f);
    EXPECT_EQ(v3.z, 4.0f);

    KyFromToRange<float> range{1.0f, 2.0f};
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v><to>8</to></v>"), range));
    EXPECT_EQ(range.m_from, 1.0f);
    EXPECT_EQ(range.m_to, 8.0f);
    // A plain number without child tags sets both ends of the range.
    EXPECT_TRUE(KySerialize::FromXML(Parse("<v>5</v>"), range));
    EXPECT_EQ(range.m_from, 5.0f);
    EXPECT_EQ(range.m_to, 5.0f);
    EXPECT_FALSE(KySerialize::FromXML(Parse("<v><x>1</x></v>"), range));

    KyXMLTransform transform;
    // The preset 33 shows that the reader does not keep old values for missing tags: the rotation
    // goes back to 0 and the absent scalex to 1.
    transform.m_rotation = 33.0f;
    EXPECT_TRUE(KySerialize::FromXML(Parse("<t><x>3</x><scaley>2</scaley></t>"), transform));
    EXPECT_EQ(transform.m_position.x, 3.0f);
    EXPECT_EQ(transform.m_scale.x, 1.0f);
    EXPECT_EQ(transform.m_scale.y, 2.0f);
    EXPECT_EQ(transform.m_rotation, 0.0f);
}

TEST_F(SerializeTest, MinMaxRangesNeedBothBounds)
{
    // The range is stored as its lower bound and a spread, not as two bounds: min 2 and max 7 give
    // base 2 and spread 7 - 2 = 5.
    KyRandomRange range{1.0f, 1.0f};
    EXPECT_TRUE(KySerialize::FromXML(Parse("<r><min>2</min><max>7</max></r>"), range));
    EXPECT_EQ(range.m_base, 2.0f);
    EXPECT_EQ(range.m_spread, 5.0f);
    EXPECT_TRUE(KySerialize::FromXML(Parse("<r><min>7</min><max>2</max></r>"), range));
    EXPECT_EQ(range.m_spread, -5.0f);  // not reordered
    EXPECT_TRUE(KySerialize::FromXML(Parse("<r>4</r>"), range));
    EXPECT_EQ(range.m_base, 4.0f);
    EXPECT_EQ(range.m_spread, 0.0f);

    EXPECT_FALSE(KySerialize::FromXML(Parse("<r><min>5</min></r>"), range));
    EXPECT_EQ(m_log.Count("Failed to find tag max"), 1);
    // The min of 5 reads well but the max does not, and the base is still 4 afterwards, so nothing
    // may be stored until both bounds are known.
    EXPECT_FALSE(KySerialize::FromXML(Parse("<r><min>5</min><max>x</max></r>"), range));
    EXPECT_EQ(range.m_base, 4.0f);

    KyBaseSpread<int32_t> ints;
    EXPECT_TRUE(KySerialize::FromXML(Parse("<r><min>-3</min><max>3</max></r>"), ints));
    EXPECT_EQ(ints.m_base, -3);
    EXPECT_EQ(ints.m_spread, 6);
}

TEST_F(SerializeTest, AntiAliasingSettingsReadAndWrite)
{
    // The level is the power of two of the sample count: 8 samples give level 3. A missing count,
    // or one such as 3 that is no power of two, still reads as success but turns the mode to 0.
    // For fxaa the count is ignored.
    const struct
    {
        const char* xml;
        bool ok;
        uint32_t mode;
        uint32_t level;
    } cases[] = {{"<a><type>none</type></a>", true, 0, 0},
                 {"<a><type>fxaa</type><samplecount>4</samplecount></a>", true, 2, 0},
                 {"<a><type>msaa</type><samplecount>8</samplecount></a>", true, 1, 3},
                 {"<a><type>msaa</type><samplecount>3</samplecount></a>", true, 0, 0},
                 {"<a><type>msaa</type></a>", true, 0, 0},
                 {"<a><type>ssaa</type></a>", false, 9, 9},
                 {"<a><type/></a>", false, 9, 9}};
    for (const auto& c : cases)
    {
        // The nines match no valid result, so they show that an unknown or empty type leaves the
        // setting untouched.
        KyAntiAliasingSetting setting{9, 9};
        EXPECT_EQ(KySerialize::FromXML(Parse(c.xml), setting), c.ok) << c.xml;
        EXPECT_EQ(setting.m_mode, c.mode) << c.xml;
        EXPECT_EQ(setting.m_level, c.level) << c.xml;
    }
    KyAntiAliasingSetting setting;
    EXPECT_FALSE(KySerialize::FromXML(Parse("<a/>"), setting));
    EXPECT_EQ(m_log.Count("Failed to find tag type"), 1);

    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("aa");
    out.InsertEndChild(root);
    EXPECT_TRUE(KySerialize::ToXML(KyAntiAliasingSetting{1, 4}, root));
    // Writing reverses the mapping: level 4 becomes 2^4 = 16 samples.
    EXPECT_EQ(Print(root), "<aa><type>msaa</type><samplecount>16</samplecount></aa>");
}

TEST_F(SerializeTest, WritersFormatValuesAndNamedChildrenAreRemovedOnFailure)
{
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("r");
    out.InsertEndChild(root);
    // The float is printed with 11 significant digits and the double with 20, more than the 9 and
    // 17 needed to read the same value back.
    EXPECT_TRUE(KySerialize::ToXML(0.1f, root, "f"));
    EXPECT_TRUE(KySerialize::ToXML(0.1, root, "d"));
    EXPECT_TRUE(KySerialize::ToXML(uint16_t(65535), root, "u16"));
    // An int8_t must come out as a number; streamed as a character it would be unreadable.
    EXPECT_TRUE(KySerialize::ToXML(int8_t(-5), root, "s8"));
    EXPECT_TRUE(KySerialize::ToXML(true, root, "b"));
    EXPECT_TRUE(KySerialize::ToXML(uint64_t(UINT64_MAX), root, "u64"));
    // A spread of 0 is written as one number, a form the reader accepts for both bounds. Otherwise
    // the max is base plus spread, here 2 + 1.5 = 3.5.
    EXPECT_TRUE(KySerialize::ToXML(KyRandomRange{2.0f, 0.0f}, root, "single"));
    EXPECT_TRUE(KySerialize::ToXML(KyRandomRange{2.0f, 1.5f}, root, "pair"));
    EXPECT_TRUE(KySerialize::ToXML(KyStringFixed<64>("text"), root, "s"));
    EXPECT_EQ(Print(root), "<r><f>0.10000000149</f><d>0.10000000000000000555</d><u16>65535</u16><s8>-5</s8>"
                           "<b>true</b><u64>18446744073709551615</u64><single>2</single>"
                           "<pair><min>2</min><max>3.5</max></pair><s>text</s></r>");

    EXPECT_FALSE(KySerialize::ToXML(int32_t(1), static_cast<tinyxml2::XMLElement*>(nullptr)));
    EXPECT_FALSE(KySerialize::ToXML(int32_t(1), nullptr, "x"));

    // This form returns an element that is not linked under the given parent, so the caller has to
    // insert it or delete it through the document, as the end of this test does.
    tinyxml2::XMLElement* transform = KySerialize::ToXML(KyXMLTransform{}, root);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->Parent(), nullptr);
    KyXMLTransform back;
    back.m_rotation = 5.0f;
    EXPECT_TRUE(KySerialize::FromXML(transform, back));
    EXPECT_EQ(back.m_scale.y, 1.0f);
    EXPECT_EQ(back.m_rotation, 0.0f);
    out.DeleteNode(transform);
}

TEST_F(SerializeTest, NamedChildReaderLogsMissingTags)
{
    const tinyxml2::XMLElement* root = Parse("<r><speed>4</speed></r>");
    float speed = 0.0f;
    EXPECT_TRUE(KySerialize::FromXML(root, "speed", speed));
    EXPECT_EQ(speed, 4.0f);
    EXPECT_FALSE(KySerialize::FromXML(root, "size", speed));
    ASSERT_EQ(m_log.m_lines.size(), 1u);
    EXPECT_EQ(m_log.m_lines[0].text, "Failed to find tag size");
    EXPECT_EQ(m_log.m_lines[0].function, "KySerialize::FromXML");
    EXPECT_EQ(m_log.m_lines[0].level, kLogError);

    KyStringFixed<64> name("old");
    // Strings differ from numbers here: an empty element reports failure but also clears the
    // target, so "old" is lost.
    EXPECT_FALSE(KySerialize::FromXML(Parse("<n/>"), name));
    EXPECT_EQ(name.Length(), 0);
}

// A tag that its writer leaves out at its default: missing, the target keeps
// its value and nothing is logged; present, it reads as the required form does
// (a text that does not read leaves the target too).
TEST_F(SerializeTest, OptionalNamedChildReaderKeepsTheDefaultWithoutAWord)
{
    const tinyxml2::XMLElement* root = Parse("<r><speed>4</speed><bad>x</bad><flag>true</flag></r>");
    float speed = 3.75f;
    float size = 1.5f;
    float bad = 2.0f;
    bool flag = false;
    EXPECT_TRUE(KySerialize::FromXMLOptional(root, "speed", speed));
    EXPECT_FALSE(KySerialize::FromXMLOptional(root, "size", size));
    EXPECT_FALSE(KySerialize::FromXMLOptional(root, "bad", bad));
    EXPECT_TRUE(KySerialize::FromXMLOptional(root, "flag", flag));
    EXPECT_FALSE(KySerialize::FromXMLOptional(static_cast<const tinyxml2::XMLElement*>(nullptr), "speed", size));
    EXPECT_FALSE(KySerialize::FromXMLOptional(root, nullptr, size));
    EXPECT_EQ(speed, 4.0f);
    EXPECT_EQ(size, 1.5f);
    EXPECT_EQ(bad, 2.0f);
    EXPECT_TRUE(flag);
    // Even the unreadable "bad" tag and the null arguments add no message; only the result tells
    // them apart from a good read.
    EXPECT_TRUE(m_log.m_lines.empty());
}

TEST_F(SerializeTest, PathsSkipRepeatedSlashesAndStopAtMissingNames)
{
    // The cast is needed because a child is added to the tree further down. The b directly under
    // root is a decoy that a search starting at the wrong level would find.
    tinyxml2::XMLElement* root =
        const_cast<tinyxml2::XMLElement*>(Parse("<root><b id='top'/><a><c/><b id='first'/><b id='second'/></a></root>"));
    // The doubled and the trailing slash count for nothing, and of the two b children of a the
    // first one wins.
    const tinyxml2::XMLElement* found = KyXMLUtils::FindElementByPath(root, "a//b/");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->Attribute("id"), "first");
    EXPECT_EQ(KyXMLUtils::FindElementByPath(root, "a/x/b"), nullptr);
    // An empty path has no step to take and yields the start element itself.
    EXPECT_EQ(KyXMLUtils::FindElementByPath(root, ""), root);

    EXPECT_STREQ(KyXMLUtils::GetAttribute(found, "id", "none"), "first");
    EXPECT_STREQ(KyXMLUtils::GetAttribute(found, "missing", "none"), "none");
    tinyxml2::XMLElement* added = KyXMLUtils::AddChildElement(root, "n");
    ASSERT_NE(added, nullptr);
    added->SetAttribute("k", "x7");
    // The default serves only an absent attribute. One that is present but is no number, such as
    // "x7", gives 0 and not 5.
    EXPECT_EQ(KyXMLUtils::GetIntAttribute(added, "k", 5), 0);
    EXPECT_EQ(KyXMLUtils::GetIntAttribute(added, "absent", 5), 5);
    EXPECT_EQ(root->LastChildElement(), added);
    EXPECT_EQ(KyXMLUtils::AddChildElement(nullptr, "n"), nullptr);
}
}  // namespace
