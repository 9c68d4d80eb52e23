/*
 * Loads screen font libraries from XML and checks the colours that end up in the static
 * KyFlashTextColors table. Test text goes to a temporary folder, is found by a resource scan and
 * is then parsed by name. The colour table and the resource manager are shared by the whole
 * process, so the fixture empties the table before each test and puts it back afterwards.
 */
#include "engine/render/KyScreenFontLibraryXMLParser.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyFlashTextColors.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"

namespace
{
class KyScreenFontLibraryXMLParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each colour is saved before it is cleared. Starting from 0 lets a test tell a skipped
        // entry from a filled one.
        for (uint32_t i = 0; i < 32; ++i)
        {
            m_saved[i] = KyFlashTextColors::GetColor(i);
            KyFlashTextColors::SetColor(i, 0);
        }
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < 32; ++i)
            KyFlashTextColors::SetColor(i, m_saved[i]);
        // The colours were restored one at a time, so the count is brought back in line with them
        // afterwards.
        KyFlashTextColors::UpdateCount();
        // Drops the scanned entries, which may point into the temporary folder.
        KyResourceManager::GetInstance()->ClearResources();
    }
    // The file has to exist before the scan, and older resources are cleared so that a second call
    // in the same test finds the new text. Load takes the name with backslashes although the file
    // is written with forward slashes.
    bool LoadText(const std::string& xml)
    {
        m_data.Write("design/global/screenfont.xml", xml);
        KyResourceManager* resources = KyResourceManager::GetInstance();
        resources->ClearResources();
        resources->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        return KyScreenFontLibraryXMLParser::Load("design\\global\\screenfont.xml");
    }

    KyTempFolder m_data;
    uint32_t m_saved[32] = {};
};

TEST_F(KyScreenFontLibraryXMLParserTest, ColourEntriesFillTheTableAndBadOnesAreSkipped)
{
    KyResourceLogCapture log;
    ASSERT_TRUE(LoadText("<library><colortable>"
                         "<color index=\"1\" value=\"ff0000ff\"/>"
                         "<color index=\"2\" value=\"0x00ff00ff\"/>"
                         "<color index=\"31\" value=\"ABCDEF12\"/>"
                         "<color index=\"32\" value=\"ffffffff\"/>"
                         "<color value=\"ffffffff\"/>"
                         "<color index=\"-3\" value=\"ffffffff\"/>"
                         "<color index=\"4\"/>"
                         "<color index=\"5\" value=\"\"/>"
                         "<color index=\"6\" value=\"red\"/>"
                         "<color index=\"3\" value=\" 12zz\"/>"
                         "</colortable></library>"));
    EXPECT_EQ(KyFlashTextColors::GetColor(1), 0xFF0000FFu);
    EXPECT_EQ(KyFlashTextColors::GetColor(2), 0x00FF00FFu);
    // Leading space is skipped and reading stops at the first character that is not a hex digit,
    // so " 12zz" gives 0x12.
    EXPECT_EQ(KyFlashTextColors::GetColor(3), 0x12u);  // as "%x" reads it
    EXPECT_EQ(KyFlashTextColors::GetColor(31), 0xABCDEF12u);
    EXPECT_EQ(KyFlashTextColors::GetColor(4), 0u);
    EXPECT_EQ(KyFlashTextColors::GetColor(6), 0u);
    // Slots 1, 2, 3 and 31 hold colours, yet the count is 3: slot 31 lies beyond the empty slot 4
    // and is not included.
    EXPECT_EQ(KyFlashTextColors::GetCount(), 3u);
    EXPECT_TRUE(log.Has(kLogError, "failed invalid index 32"));
    // The missing index and the negative one, -3, are reported with the same message.
    EXPECT_EQ(log.Count("failed to find 'index' param"), 2);
    EXPECT_TRUE(log.Has(kLogError, "failed to find 'value' param in index 4"));
    EXPECT_TRUE(log.Has(kLogError, "failed to find 'value' param in index 5"));
    EXPECT_TRUE(log.Has(kLogError, "failed to find a hex number in 'value' param for index 6"));
    // Entries are numbered from 0 in file order, not by their index attribute: entry 3 is the one
    // with index 32, and entry 9 is the accepted " 12zz".
    for (int entry : {3, 4, 5, 6, 7, 8})
        EXPECT_TRUE(log.Has(kLogError, "failed to parse entry " + std::to_string(entry))) << entry;
    EXPECT_FALSE(log.Has(kLogError, "failed to parse entry 9"));
}

TEST_F(KyScreenFontLibraryXMLParserTest, MissingFileOrSectionsLeaveTheTableAlone)
{
    KyResourceLogCapture log;
    // A marker colour; the entries below would turn it into 0xFF if any of them were applied.
    KyFlashTextColors::SetColor(1, 0x11111111u);
    EXPECT_FALSE(LoadText("<other/>"));
    EXPECT_TRUE(log.Has(kLogError, "failed to find 'library' section"));
    EXPECT_FALSE(LoadText("<library><color index=\"1\" value=\"ff\"/></library>"));
    EXPECT_TRUE(log.Has(kLogError, "failed to find 'colortable' section"));
    // The colour entry itself is complete, but the unclosed document is rejected before it can
    // change the table.
    EXPECT_FALSE(LoadText("<library><colortable><color index=\"1\" value=\"ff\"/>"));  // cut
    EXPECT_FALSE(KyScreenFontLibraryXMLParser::Load("design\\global\\nothing.xml"));
    EXPECT_TRUE(log.Has(kLogError, "failed to load 'design\\global\\nothing.xml'"));
    EXPECT_EQ(KyFlashTextColors::GetColor(1), 0x11111111u);
}

// Reads the library from the source tree's data folder instead of a temporary one, so it depends
// on the contents of that file.
TEST_F(KyScreenFontLibraryXMLParserTest, TheGameLibraryLoads)
{
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    KyResourceManager* resources = KyResourceManager::GetInstance();
    resources->ClearResources();
    resources->ScanForResources(data.c_str(), data.c_str(), 0);
    ASSERT_TRUE(KyScreenFontLibraryXMLParser::Load("design\\global\\screenfont.xml"));
    EXPECT_EQ(KyFlashTextColors::GetColor(2), 0xFF4040FFu);
    // A lower bound, so colours can be added to the library without breaking the test.
    EXPECT_GE(KyFlashTextColors::GetCount(), 9u);
}
}  // namespace
