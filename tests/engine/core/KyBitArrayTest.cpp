#include <gtest/gtest.h>

#include "engine/core/KyBitArray.h"
#include "engine/core/KySerialize.h"

#include <tinyxml2.h>

#include <string>
#include <vector>

TEST(KyBitArrayTest, BitsMapToWordsAndStayInRange)
{
    KyBitArray<512> bits;
    for (uint32_t word : bits.m_words)
        EXPECT_EQ(word, 0u);

    bits.Set(0);
    bits.Set(33);
    bits.Set(511);
    EXPECT_EQ(bits.m_words[0], 1u);
    EXPECT_EQ(bits.m_words[1], 2u);
    EXPECT_EQ(bits.m_words[15], 0x80000000u);
    EXPECT_TRUE(bits.Test(33));
    EXPECT_FALSE(bits.Test(32));

    KyBitArray<512> before = bits;
    bits.Set(512);
    bits.Set(600);
    bits.Set(static_cast<uint32_t>(-1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bits.m_words[i], before.m_words[i]);

    for (uint32_t bit = 0; bit < 512; ++bit)
        bits.Set(bit);
    EXPECT_TRUE(bits.Test(511));
    EXPECT_FALSE(bits.Test(512));
    EXPECT_FALSE(bits.Test(static_cast<uint32_t>(-1)));

    bits.Clear();
    for (uint32_t bit = 0; bit < 512; ++bit)
        ASSERT_FALSE(bits.Test(bit));
}

TEST(KyBitArrayTest, SetFromListReplacesTheSet)
{
    KyBitArray<512> bits;
    bits.Set(7);
    bits.SetFromList(std::vector<uint32_t>{0, 31, 32, 511, 512, 9000, 31});
    for (uint32_t bit : {0u, 31u, 32u, 511u})
        EXPECT_TRUE(bits.Test(bit)) << bit;
    EXPECT_FALSE(bits.Test(7));  // cleared first
    int count = 0;
    for (uint32_t bit = 0; bit < 512; ++bit)
        count += bits.Test(bit) ? 1 : 0;
    EXPECT_EQ(count, 4);
    bits.SetFromList(std::vector<int32_t>{});
    EXPECT_EQ(bits.m_words[0], 0u);
    EXPECT_EQ(bits.m_words[15], 0u);
}

TEST(KyBitArrayTest, CountAnyResetAndClearOfOneFlag)
{
    KyBitArray<512> bits;
    EXPECT_EQ(bits.CountSetBits(), 0);
    EXPECT_FALSE(bits.Any());
    for (uint32_t bit : {0u, 31u, 32u, 511u})
        bits.Set(bit);
    EXPECT_EQ(bits.CountSetBits(), 4);
    EXPECT_TRUE(bits.Any());
    bits.Clear(31);
    bits.Clear(600);  // beyond the set: nothing
    EXPECT_EQ(bits.CountSetBits(), 3);
    EXPECT_FALSE(bits.Test(31));
    EXPECT_TRUE(bits.Test(511));
    bits.Reset();
    EXPECT_EQ(bits.CountSetBits(), 0);
    EXPECT_FALSE(bits.Any());
}

TEST(KyBitArrayTest, UnionKeepsBothSets)
{
    KyBitArray<512> into;
    KyBitArray<512> other;
    into.Set(5);
    other.Set(3);
    other.Set(480);
    into.Union(other);
    EXPECT_TRUE(into.Test(3));
    EXPECT_TRUE(into.Test(5));
    EXPECT_TRUE(into.Test(480));
    EXPECT_EQ(into.CountSetBits(), 3);
    EXPECT_EQ(other.CountSetBits(), 2);  // the other set is only read

    const KyBitArray<512> before = into;
    into.Union(KyBitArray<512>());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(into.m_words[i], before.m_words[i]);
}

namespace
{
// An element "flags" whose "set" children hold the given texts.
tinyxml2::XMLElement* KyBitArrayTestFlags(tinyxml2::XMLDocument& doc, const std::vector<std::string>& texts)
{
    tinyxml2::XMLElement* root = doc.NewElement("flags");
    doc.InsertEndChild(root);
    for (const std::string& text : texts)
        root->InsertNewChildElement("set")->SetText(text.c_str());
    return root;
}
}  // namespace

TEST(KyBitArrayTest, XmlFormIsSixteenSetWords)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = KyBitArrayTestFlags(doc, {});
    KyBitArray<512> bits;
    bits.Set(0);
    bits.Set(33);
    bits.Set(511);
    ASSERT_TRUE(bits.WriteXml(root));
    std::vector<std::string> texts;
    for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        EXPECT_STREQ(child->Name(), "set");
        texts.push_back(child->GetText() ? child->GetText() : "");
    }
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[0], "1");
    EXPECT_EQ(texts[1], "2");
    EXPECT_EQ(texts[2], "0");
    EXPECT_EQ(texts[15], "2147483648");

    KyBitArray<512> read;
    read.Set(100);  // every word is overwritten by its child
    ASSERT_TRUE(read.ReadXml(root));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(read.m_words[i], bits.m_words[i]) << i;

    tinyxml2::XMLDocument emptyDoc;
    tinyxml2::XMLElement* emptyRoot = KyBitArrayTestFlags(emptyDoc, {});
    ASSERT_TRUE(KyBitArray<512>().WriteXml(emptyRoot));
    KyBitArray<512> empty;
    empty.Set(7);
    ASSERT_TRUE(empty.ReadXml(emptyRoot));
    EXPECT_FALSE(empty.Any());

    EXPECT_FALSE(bits.WriteXml(nullptr));
    EXPECT_FALSE(read.ReadXml(nullptr));
    tinyxml2::XMLElement* orphan = doc.NewElement("orphan");  // not in the document's tree, still its own
    EXPECT_TRUE(bits.WriteXml(orphan));
}

TEST(KyBitArrayTest, ReadXmlTakesAtMostSixteenWordsAndKeepsTheRest)
{
    struct Case
    {
        std::vector<std::string> texts;
        uint32_t word0, word2, word15;  // expected after reading into a set whose words are all 0x10
    };
    std::vector<std::string> twenty(20, "4294967295");
    twenty[16] = "0";
    const Case cases[] = {
        {{"4294967295"}, 0xFFFFFFFFu, 0x10u, 0x10u},
        {{"1", "2", "3"}, 1u, 3u, 0x10u},
        {twenty, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        // Words that are not numbers are outside input: they keep their value.
        {{"many", "", "-x"}, 0x10u, 0x10u, 0x10u},
        {{" 9 ", "7", "12abc"}, 9u, 12u, 0x10u},
    };
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* root = KyBitArrayTestFlags(doc, c.texts);
        root->InsertNewChildElement("other")->SetText("1");
        KyBitArray<512> bits;
        for (uint32_t& word : bits.m_words)
            word = 0x10u;
        ASSERT_TRUE(bits.ReadXml(root));
        EXPECT_EQ(bits.m_words[0], c.word0) << c.texts.size();
        EXPECT_EQ(bits.m_words[2], c.word2) << c.texts.size();
        EXPECT_EQ(bits.m_words[15], c.word15) << c.texts.size();
    }
    tinyxml2::XMLDocument doc;
    KyBitArray<512> bits;
    ASSERT_TRUE(bits.ReadXml(KyBitArrayTestFlags(doc, {"4294967295"})));
    for (uint32_t bit = 0; bit < 32; ++bit)
        EXPECT_TRUE(bits.Test(bit)) << bit;
    EXPECT_FALSE(bits.Test(32));
    EXPECT_EQ(bits.CountSetBits(), 32);
}

TEST(KyBitArrayTest, ToXMLChildWritesUnsignedText)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("profile");
    doc.InsertEndChild(root);
    EXPECT_TRUE(KySerialize::ToXMLChild(4294967295u, root, "seen"));
    ASSERT_NE(root->FirstChildElement("seen"), nullptr);
    EXPECT_STREQ(root->FirstChildElement("seen")->GetText(), "4294967295");
    EXPECT_FALSE(KySerialize::ToXMLChild(1u, nullptr, "seen"));
}
