/*
 * Writes decal and story files into a temporary data folder, loads them through their readers and
 * checks what the two libraries hold. Each fixture keeps one library for the whole test, so a
 * second load in a test shows whether the reader adds, replaces or leaves the contents. Entries
 * that lack a required tag or repeat an earlier one are dropped one by one, while a file that
 * cannot be loaded or parsed changes nothing. Neither reader adds an entry to the verification
 * registry.
 */
#include "game/data/KyDecalLibrary.h"
#include "game/data/KyStoryLibraryReader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyStoryLibrary.h"

namespace
{
class KyDecalLibraryTest : public KyDesignDataTest
{
protected:
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/decals.xml", text);
        KyDecalLibrarySerializer::Load(kPath, &m_resources, &m_library);
    }
    void Load(const std::string& templates) { LoadText("<decals><templates>" + templates + "</templates></decals>"); }

    // The same file as in WriteFile, but with backslashes, as the reader is asked for it; the
    // expected error texts quote this form.
    static constexpr const char* kPath = "design\\global\\decals.xml";
    KyDecalLibrary m_library;
};

TEST_F(KyDecalLibraryTest, TemplatesMaterialsAndFlags)
{
    // Six templates go in and two are kept. The others fail for want of an id or a receiver type,
    // for having no usable material, or for repeating an id.
    Load("<template><id>Splat</id><receivertype>ground</receivertype><cooldown>0.5</cooldown><materials>"
         "<material><clip>plain</clip></material>"
         "<material><name>dirt</name><clip>c</clip><mask>false</mask><movieclipdecal>1</movieclipdecal>"
         "<zoffset>-3</zoffset></material><material><name>x</name></material><material><clip/></material>"
         "</materials></template>"
         "<template><id>bare</id><receivertype>wall</receivertype><materials/></template>"
         "<template><id>allbad</id><receivertype>wall</receivertype><materials><material/></materials></template>"
         "<template><id>norecv</id></template><template><receivertype>wall</receivertype></template>"
         "<template><id>SPLAT</id><receivertype>other</receivertype></template>");
    ASSERT_EQ(m_library.GetCount(), 2u);
    const KyDecalTemplate* splat = m_library.GetTemplate(0);
    ASSERT_NE(splat, nullptr);
    // The id is stored as a hash that ignores case, so the later "SPLAT" collides with "Splat".
    // The first one wins, which is why the receiver type below is still "ground".
    EXPECT_EQ(m_library.GetTemplateId(0), KyHash::Compute("splat"));
    EXPECT_STREQ(splat->receiverType.CStr(), "ground");
    EXPECT_FLOAT_EQ(splat->coolDown, 0.5f);
    // Two of the four materials are dropped, because each needs a clip with text in it.
    ASSERT_EQ(splat->materials.size(), 2u);
    // A material without a name is kept and carries 0xFFFFFFFF in place of a name hash.
    EXPECT_EQ(splat->materials[0].material, 0xFFFFFFFFu);
    // With neither flag tag the result is 0b101. The second material, with mask false and
    // movieclipdecal 1, gives 0b110: bit 0 goes off, bit 1 comes on and bit 2 stays.
    EXPECT_EQ(splat->materials[0].flags, 0b101);
    EXPECT_EQ(splat->materials[1].material, KyHash::Compute("dirt"));
    EXPECT_EQ(splat->materials[1].flags, 0b110);
    EXPECT_EQ(splat->materials[1].depthOffset, -3);
    EXPECT_TRUE(m_library.GetTemplate(1)->materials.empty());
    // An index past the end is allowed and gives null here and 0xFFFFFFFF for the id.
    EXPECT_EQ(m_library.GetTemplate(2), nullptr);
    EXPECT_EQ(m_library.GetTemplateId(2), 0xFFFFFFFFu);
    for (const char* message : {"Failed to find tag clip", "Failed to find tag receivertype", "Failed to find tag id",
                                "Decal template id 'SPLAT' is already in use."})
        EXPECT_TRUE(HasError(message)) << message;
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);
}

TEST_F(KyDecalLibraryTest, BadFilesLeaveTheLibraryAsItWas)
{
    // No materials section is given, and the template is still stored.
    Load("<template><id>keep</id><receivertype>ground</receivertype></template>");
    const std::string path = kPath;
    ExpectBadFiles(
        {{"", "Failed to load decal library file " + path + "."},
         {"<decals><templates>", "Failed to parse XML document for " + path + "."}},
        [&](const std::string& text) { LoadText(text); }, [&] { EXPECT_EQ(m_library.GetCount(), 1u); });
    const int errors = ErrorCount();
    // A wrong root, or a template placed outside the templates element, is passed over without an
    // error, so such a file shows no sign in the log that nothing was read.
    LoadText("<templates><template><id>a</id><receivertype>r</receivertype></template></templates>");
    LoadText("<decals><template><id>a</id><receivertype>r</receivertype></template></decals>");
    EXPECT_EQ(m_library.GetCount(), 1u);
    EXPECT_EQ(ErrorCount(), errors);
    // Reading a file does not end the loading state; the flag is still set after all these calls.
    EXPECT_TRUE(m_library.IsLoading());
}

class KyStoryLibraryTest : public KyDesignDataTest
{
protected:
    bool LoadText(const std::string& text)
    {
        WriteFile("design/playlists/story/story.xml", text);
        return KyStoryLibraryReader::LoadPlaylist(kPath, &m_resources, &m_library);
    }
    const std::vector<KyStringFixed<64>>& Entries() const { return m_library.GetHqDoorPlaylistEntries(); }

    static constexpr const char* kPath = "design\\playlists\\story\\story.xml";
    KyStoryLibrary m_library;
};

TEST_F(KyStoryLibraryTest, HqDoorLevelsInOrderWithoutRepeats)
{
    // Five elements give three entries. The empty one is skipped and the second "hq" is refused
    // with an error, but "HQ" is kept, as these names are compared with their case, unlike decal
    // ids.
    ASSERT_TRUE(LoadText("<story><hqdoorlevels><hqdoorlevel>hq</hqdoorlevel><hqdoorlevel/>"
                         "<hqdoorlevel>HQ</hqdoorlevel><hqdoorlevel>hq</hqdoorlevel><hqdoorlevel>yard</hqdoorlevel>"
                         "</hqdoorlevels></story>"));
    ASSERT_EQ(Entries().size(), 3u);
    EXPECT_STREQ(Entries()[1].CStr(), "HQ");
    EXPECT_STREQ(Entries()[2].CStr(), "yard");
    EXPECT_TRUE(HasError("The story playlist entry 'hq' is already present"));
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);

    // A story without the list empties the library; a file without a story leaves it.
    ASSERT_TRUE(LoadText("<story/>"));
    EXPECT_TRUE(Entries().empty());
    ASSERT_TRUE(LoadText("<story><hqdoorlevels><hqdoorlevel>a</hqdoorlevel></hqdoorlevels></story>"));
    // A missing story node is only a warning, and the call still returns true, so the return value
    // does not tell whether the library was filled.
    EXPECT_TRUE(LoadText("<stories/>"));
    EXPECT_TRUE(HasWarning("There is no story node in design\\playlists\\story\\story.xml."));
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(KyStoryLibraryTest, BadFilesLeaveTheLibraryAsItWas)
{
    ASSERT_TRUE(LoadText("<story><hqdoorlevels><hqdoorlevel>a</hqdoorlevel></hqdoorlevels></story>"));
    const std::string path = kPath;
    // Unlike the decal reader, this one also reports the failure by returning false, which the
    // first lambda checks for each file.
    ExpectBadFiles(
        {{"", "Failed to story playlist file " + path + "."},
         {"<story><hqdoorlevels>", "Failed to parse XML document for " + path + "."}},
        [&](const std::string& text) { EXPECT_FALSE(LoadText(text)); }, [&] { EXPECT_EQ(Entries().size(), 1u); });
    // A null resource manager or a null library is refused with false.
    EXPECT_FALSE(KyStoryLibraryReader::LoadPlaylist(kPath, nullptr, &m_library));
    EXPECT_FALSE(KyStoryLibraryReader::LoadPlaylist(kPath, &m_resources, nullptr));
}
}  // namespace
