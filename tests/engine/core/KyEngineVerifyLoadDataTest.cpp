/*
 * The tests here pin how XML documents are reduced to 32-bit hashes and how a keyed registry of
 * those hashes folds into one combined value. Test documents go in as string literals, are parsed
 * with tinyxml2 and hashed, and the results are compared with chains rebuilt by hand from
 * KyHashUtils::HashLittle, where each result seeds the next call. The registry is static state, so
 * each test creates it before its body runs and destroys it afterwards. Two tests also destroy it
 * midway, to start over or to see what is left without it.
 */
#include "engine/core/KyEngineVerifyLoadData.h"

#include <gtest/gtest.h>

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHashUtils.h"

namespace
{
// Gives the hash of a document on its own, without touching the registry, so it serves as the
// reference for what a registered key should hold.
uint32_t HashOf(const char* xml)
{
    tinyxml2::XMLDocument document;
    document.Parse(xml);
    return KyEngineVerifyLoadData::HashDocument(document);
}

class KyEngineVerifyLoadDataTest : public ::testing::Test
{
protected:
    void SetUp() override { KyEngineVerifyLoadData::Create(); }
    void TearDown() override { KyEngineVerifyLoadData::Destroy(); }

    // The document dies when this returns, so later lookups can only succeed if the registry keeps
    // the hash and not the document.
    void Register(const char* key, const char* xml)
    {
        tinyxml2::XMLDocument document;
        document.Parse(xml);
        KyEngineVerifyLoadData::RegisterXML(key, document);
    }
};

TEST_F(KyEngineVerifyLoadDataTest, DocumentHashChainsNamesTextsAndAttributes)
{
    // Name, then text, then each attribute's name and value, element by element.
    uint32_t expected = 0;
    // Each string is hashed with the previous result as seed, which makes the outcome depend on
    // order. The terminating zero is not included in the length.
    auto chain = [&](const char* text) { expected = KyHashUtils::HashLittle(text, std::strlen(text), expected); };
    chain("r");
    chain("a");
    chain("k");
    chain("v");
    chain("b");
    chain("text");
    EXPECT_EQ(HashOf("<?xml version=\"1.0\"?><!-- c --><r><a k=\"v\"/><b>text</b></r>"), expected);

    // Comments and declarations add nothing where they change nothing the
    // readers read; values and names do.
    for (const char* commented : {"<r><!-- x --><a k=\"v\"/><b>text</b></r>", "<r><a k=\"v\"/><b><!-- x -->text</b></r>",
                                  "<r><a k=\"v\"/><b>text<!-- x --></b></r>"})
        EXPECT_EQ(HashOf("<r><a k=\"v\"/><b>text</b></r>"), HashOf(commented)) << commented;
    // Text that follows a child element is not the element's text.
    EXPECT_EQ(HashOf("<r><b><c/>text</b></r>"), HashOf("<r><b><c/>other</b></r>"));
    // One changed character in an attribute value must be enough to change the result.
    EXPECT_NE(HashOf("<r><a k=\"v\"/><b>text</b></r>"), HashOf("<r><a k=\"w\"/><b>text</b></r>"));
    EXPECT_NE(HashOf("<r><b>1</b></r>"), HashOf("<r><b>2</b></r>"));
}

TEST_F(KyEngineVerifyLoadDataTest, TheHashCoversExactlyTheTextTheReadersRead)
{
    // The readers take an element's first text (leading comments skipped) and
    // nothing after it: documents that read alike hash alike and documents
    // that read differently do not.
    const struct
    {
        const char* a;
        const char* b;
        bool readAlike;
    } cases[] = {
        {"<v>1<!--x-->2</v>", "<v>12</v>", false},
        {"<v>1<!--x-->2</v>", "<v>1</v>", true},
        {"<v><!--x-->12</v>", "<v>12</v>", true},
        {"<v><!--x-->1<!--y-->2</v>", "<v>12</v>", false},
        {"<v>12<!--x--></v>", "<v>12</v>", true},
    };
    // Each pair is checked twice: first that tinyxml2 really reads the two texts as the table
    // says, then that the hashes agree or differ in the same way. In the second row GetText stops
    // at "1" for both, so the trailing 2 must not reach the hash.
    for (const auto& c : cases)
    {
        tinyxml2::XMLDocument a, b;
        a.Parse(c.a);
        b.Parse(c.b);
        const char* textA = a.RootElement()->GetText();
        const char* textB = b.RootElement()->GetText();
        const bool readAlike = (textA == nullptr && textB == nullptr) ||
                               (textA != nullptr && textB != nullptr && std::strcmp(textA, textB) == 0);
        // A wrong flag in the table ends the test here, before the hash comparison could be judged
        // against it.
        ASSERT_EQ(readAlike, c.readAlike) << c.a << " / " << c.b;
        EXPECT_EQ(HashOf(c.a) == HashOf(c.b), c.readAlike) << c.a << " / " << c.b;
    }
}

TEST_F(KyEngineVerifyLoadDataTest, AKeyKeepsItsFirstHashUntilUnregistered)
{
    // The second call under the same key must not replace the entry: the stored hash stays that of
    // the document with 1.
    Register("globalsettings", "<settings><a>1</a></settings>");
    Register("globalsettings", "<settings><a>2</a></settings>");
    uint32_t stored = 0;
    ASSERT_TRUE(KyEngineVerifyLoadData::FindEntry("globalsettings", stored));
    EXPECT_EQ(stored, HashOf("<settings><a>1</a></settings>"));

    KyEngineVerifyLoadData::Unregister("globalsettings");
    Register("globalsettings", "<settings><a>2</a></settings>");
    ASSERT_TRUE(KyEngineVerifyLoadData::FindEntry("globalsettings", stored));
    EXPECT_EQ(stored, HashOf("<settings><a>2</a></settings>"));
    // Removing a key that was not registered must leave the other entry in place, hence the count
    // of 1.
    KyEngineVerifyLoadData::Unregister("absent");
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 1u);
}

TEST_F(KyEngineVerifyLoadDataTest, CombinedHashFollowsKeyOrderAndEveryDocument)
{
    const uint32_t seed = 0x1234u;
    const uint32_t empty = KyEngineVerifyLoadData::BuildCombinedHash(seed, 7);

    Register("a", "<x>1</x>");
    Register("b", "<y>2</y>");
    const uint32_t both = KyEngineVerifyLoadData::BuildCombinedHash(seed, 7);
    EXPECT_NE(both, empty);

    // The expected chain: value, count, then the document hashes by ascending key hash.
    auto word = [](uint32_t running, uint32_t w) {
        // The word is split into bytes low end first, so the expected value does not depend on the
        // byte order of the machine running the test.
        uint8_t bytes[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
        return KyHashUtils::HashLittle(bytes, 4, running);
    };
    uint32_t first = HashOf("<x>1</x>");
    uint32_t second = HashOf("<y>2</y>");
    // Entries are chained by the hash of their key, not by its spelling, so "a" may come after "b"
    // and the expected order has to be worked out at run time.
    if (KyHashUtils::HashString("b") < KyHashUtils::HashString("a"))
        std::swap(first, second);
    EXPECT_EQ(both, word(word(word(word(seed, 7), 2), first), second));

    // Registration order does not matter; content does.
    KyEngineVerifyLoadData::Destroy();
    KyEngineVerifyLoadData::Create();
    Register("b", "<y>2</y>");
    Register("a", "<x>1</x>");
    EXPECT_EQ(KyEngineVerifyLoadData::BuildCombinedHash(seed, 7), both);
    KyEngineVerifyLoadData::Unregister("b");
    Register("b", "<y>3</y>");
    EXPECT_NE(KyEngineVerifyLoadData::BuildCombinedHash(seed, 7), both);
}

TEST_F(KyEngineVerifyLoadDataTest, WithoutARegistryOnlyTheSeededValueCounts)
{
    // TearDown calls Destroy again after this, so destroying an absent registry has to be
    // harmless.
    KyEngineVerifyLoadData::Destroy();
    Register("a", "<x>1</x>");
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);
    const uint32_t value = 7;
    uint8_t bytes[4] = {7, 0, 0, 0};
    // Only the four bytes of the value 7 are hashed with seed 99. No entry count is chained here,
    // unlike in the combined hash above.
    EXPECT_EQ(KyEngineVerifyLoadData::ComputeHash(99, value), KyHashUtils::HashLittle(bytes, 4, 99));
    (void)value;
}
}  // namespace
