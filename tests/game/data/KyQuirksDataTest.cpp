/*
 * Loads quirks.xml texts into a quirk manager and checks the stored quirks, the errors and what a
 * refused file leaves behind. The manager lives as long as the fixture, so a later load in the
 * same test shows whether earlier quirks were kept. Quirks register no entry in the load
 * verification.
 */
#include "game/data/KyQuirksDataSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
constexpr const char* kQuirksPath = "design\\global\\quirks.xml";

class KyQuirksDataTest : public KyDesignDataTest
{
protected:
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/quirks.xml", text);
        KyQuirksDataSerializer::LoadQuirksData(kQuirksPath, &m_resources, &m_manager);
    }

    KyQuirksDataManager m_manager;
};

TEST_F(KyQuirksDataTest, QuirksWithTheirTextsAndDuplicateIds)
{
    LoadText("<quirks><metadata><quirk><id>Sharp</id><threshold>0.75</threshold><label>lab</label><line1>a</line1>"
             "<line2>b</line2><line3>c</line3></quirk><quirk><id>odd</id><threshold>many</threshold></quirk>"
             "<quirk><label>x</label></quirk><quirk><id/></quirk><quirk><id>SHARP</id></quirk></metadata></quirks>");
    // Five quirks go in. The one without an id tag, the one with an empty id and the second
    // "sharp" are dropped.
    ASSERT_EQ(m_manager.GetQuirks().size(), 2u);
    const KyQuirkMetaData* sharp = m_manager.FindQuirkMetaData(KyHash::Compute("sharp"));
    ASSERT_NE(sharp, nullptr);
    // Lookup goes by a hash that ignores case, but the text keeps the spelling of the file.
    EXPECT_STREQ(sharp->id.CStr(), "Sharp");
    EXPECT_FLOAT_EQ(sharp->threshold, 0.75f);
    EXPECT_STREQ(sharp->label.CStr(), "lab");
    EXPECT_STREQ(sharp->line3.CStr(), "c");
    // An unreadable threshold does not drop the quirk; it reads as 0 and logs nothing.
    EXPECT_FLOAT_EQ(m_manager.FindQuirkMetaData(KyHash::Compute("odd"))->threshold, 0.0f);
    EXPECT_TRUE(HasError("Failed to find tag id"));
    EXPECT_TRUE(HasError("Trying to add multple quirk metadata with quirk 'SHARP'."));
    // One error is for the missing id tag and one for the duplicate. The empty id is dropped
    // silently.
    EXPECT_EQ(ErrorCount(), 2);
}

TEST_F(KyQuirksDataTest, TheFileTakesNoPartInTheDesignHash)
{
    LoadText("<quirks><metadata><quirk><id>a</id></quirk></metadata></quirks>");
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);
}

TEST_F(KyQuirksDataTest, BadFilesKeepWhatWasRead)
{
    LoadText("<quirks><metadata><quirk><id>keep</id></quirk></metadata></quirks>");
    ExpectBadFiles(
        SectionReaderBadFiles(kQuirksPath, "quirks"), [&](const std::string& text) { LoadText(text); },
        [&] { EXPECT_EQ(m_manager.GetQuirks().size(), 1u); });
    // Quirks directly under the root are not read, and a file without metadata keeps the old ones.
    LoadText("<quirks><quirk><id>nometadata</id></quirk></quirks>");
    EXPECT_EQ(m_manager.GetQuirks().size(), 1u);
    KyQuirksDataSerializer::LoadQuirksData(kQuirksPath, nullptr, &m_manager);
    EXPECT_TRUE(HasError("Missing required manager"));
}
}  // namespace
