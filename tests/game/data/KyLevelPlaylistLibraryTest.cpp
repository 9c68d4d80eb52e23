/*
 * Loads a folder of level playlists into a library and checks which files are taken, which is
 * current and how they are found again. Reading begins with the default file, levels.xml, without
 * which nothing is loaded, and goes on through the numbered files until one is missing or does not
 * parse. Playlists are keyed by an id made from their content, so two files with equal content
 * count once. The tests write the files first, then load, and some load again into the same
 * library after adding files.
 */
#include "game/data/KyLevelPlaylistLibrarySerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"

namespace
{
constexpr const char* kFolder = "design\\playlists\\level";

class KyLevelPlaylistLibraryTest : public KyDesignDataTest
{
protected:
    // Every playlist has setup rules (their absence is an error of its own).
    void WritePlaylist(const char* file, const std::string& body)
    {
        // The search is for the exact opening tag, so a body that brings its own rules does not
        // get a second, empty element.
        const std::string rules = body.find("<setuprules>") == std::string::npos ? "<setuprules/>" : "";
        WriteFile(std::string("design/playlists/level/") + file, "<levels>" + rules + body + "</levels>");
    }
    // The library is kept between calls, so a test can load, add files and load again.
    void Load() { KyLevelPlaylistLibrarySerializer::LoadPlaylistLibrary(&m_resources, kFolder, &m_library); }
    // A placed level with its rich presence entry (the id is made of both).
    static std::string PlacedLevel(const std::string& file, const std::string& frame)
    {
        // The frame and the span of 1 make this a placed level, the kind that counts towards the
        // id. The frame text also serves as the rich presence id, so two calls with the same
        // arguments give the same content.
        return "<level><file>" + file + "</file><frame>" + frame + "</frame><span>1</span></level>" +
               "<richpresence><levels><level><file>" + file + "</file><id>" + frame +
               "</id></level></levels></richpresence>";
    }

    KyLevelPlaylistLibrary m_library;
};

TEST_F(KyLevelPlaylistLibraryTest, DefaultAndNumberedPlaylistsStopAtAGap)
{
    // Of the four objective playlist entries two remain: the repeated standard.xml is taken once
    // and the empty file name is skipped, which puts boss.xml at index 1.
    WritePlaylist("levels.xml", "<objectiveplaylists><objectiveplaylist><file>standard.xml</file></objectiveplaylist>"
                                "<objectiveplaylist><file>standard.xml</file></objectiveplaylist>"
                                "<objectiveplaylist><file/></objectiveplaylist>"
                                "<objectiveplaylist><file>boss.xml</file></objectiveplaylist></objectiveplaylists>"
                                "<level><file>city.lvl</file><frame>c</frame><span>1</span></level>"
                                "<richpresence><levels><level><file>city.lvl</file><id>c</id></level></levels>"
                                "</richpresence>");
    WritePlaylist("levels_1.xml", "<level><file>one.lvl</file><frame>o</frame><span>1</span></level>"
                                  "<richpresence><levels><level><file>one.lvl</file><id>o</id></level></levels>"
                                  "</richpresence>");
    // There is no levels_2.xml, so the sequence stops after levels_1.xml and this file is not
    // reached.
    WritePlaylist("levels_3.xml", "<level><file>three.lvl</file></level>");
    Load();
    EXPECT_EQ(m_library.GetPlaylistCount(), 2u);
    const KyLevelPlaylist* main = m_library.GetDefaultPlaylist();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->GetObjectivePlaylists().size(), 2u);
    EXPECT_STREQ(main->GetObjectivePlaylists()[1].CStr(), "boss.xml");
    ASSERT_EQ(main->GetLevels().size(), 1u);
    EXPECT_STREQ(main->GetLevels()[0].frame.CStr(), "c");
    EXPECT_EQ(m_library.GetPlaylistById(main->GetId()), main);
    // The numbered playlist was added last, so it is the current one.
    EXPECT_NE(m_library.GetCurrentPlaylistId(), main->GetId());
    const KyLevelPlaylist* current = m_library.GetPlaylistById(m_library.GetCurrentPlaylistId());
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->GetLevels()[0].file.CStr(), "one.lvl");
    uint32_t hash = 0;
    // The recorded name carries the file's number, with 0 for the default file.
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("levelplaylist0", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("levelplaylist1", hash));
    EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("levelplaylist3", hash));
    // Checked before the next lookup, because asking for an unknown id logs an error of its own.
    EXPECT_EQ(ErrorCount(), 0);
    EXPECT_EQ(m_library.GetPlaylistById(12345u), nullptr);
    EXPECT_TRUE(HasError("Failed to find level playlist with id 12345"));
}

TEST_F(KyLevelPlaylistLibraryTest, SameContentKeepsTheFirstAndMissingDefaultLoadsNothing)
{
    // The numbered file is valid, but without levels.xml it is not loaded.
    WritePlaylist("levels_1.xml", PlacedLevel("one.lvl", "o"));
    Load();
    EXPECT_EQ(m_library.GetPlaylistCount(), 0u);
    EXPECT_TRUE(HasError("Failed to load default level playlist file"));

    WritePlaylist("levels.xml", PlacedLevel("main.lvl", "m"));
    // The levels_1.xml from the first half is still on disk and has the same content as this file.
    // Equal content gives an equal id, so just one of the two is added and the total is two with
    // the default.
    WritePlaylist("levels_2.xml", PlacedLevel("one.lvl", "o"));
    Load();
    EXPECT_EQ(m_library.GetPlaylistCount(), 2u);
    // The one error is from the first load. The repeated content adds none.
    EXPECT_EQ(ErrorCount(), 1);
}

TEST_F(KyLevelPlaylistLibraryTest, ANumberedFileThatDoesNotParseEndsTheSequenceWithAMessage)
{
    WritePlaylist("levels.xml", PlacedLevel("main.lvl", "m"));
    // The elements are never closed, so the file exists but does not parse. Unlike a gap in the
    // numbers this is logged, yet the playlist loaded before it stays and levels_2.xml is not
    // reached.
    WriteFile("design/playlists/level/levels_1.xml", "<levels><level>");
    WritePlaylist("levels_2.xml", PlacedLevel("two.lvl", "t"));
    Load();
    EXPECT_EQ(m_library.GetPlaylistCount(), 1u);
    EXPECT_TRUE(HasError("Failed to parse level playlist file design\\playlists\\level\\levels_1.xml."));
    EXPECT_EQ(ErrorCount(), 1);
}

TEST_F(KyLevelPlaylistLibraryTest, PatrolIdsGetOneIdEachAcrossThePlaylists)
{
    // "cops" appears in both files and must share one id, and the empty id in the second file must
    // not get one. That leaves three: "vans", "cops" and "tanks".
    WritePlaylist("levels.xml", "<setuprules><patrols><patrol><id>vans</id></patrol><patrol><id>cops</id></patrol>"
                                "</patrols></setuprules>" + PlacedLevel("main.lvl", "m"));
    WritePlaylist("levels_1.xml", "<setuprules><patrols><patrol><id>cops</id></patrol><patrol><id/></patrol>"
                                  "<patrol><id>tanks</id></patrol></patrols></setuprules>");
    Load();
    ASSERT_EQ(m_library.GetPlaylistCount(), 2u);
    ASSERT_EQ(m_library.GetDefaultPlaylist()->GetPatrols().size(), 2u);
    EXPECT_STREQ(m_library.GetDefaultPlaylist()->GetPatrols()[1].id.CStr(), "cops");

    KyGameSessionIdRegistry registry;
    m_library.RegisterPatrolIds(registry);
    const int32_t category = KyLevelPlaylistLibrary::kPatrolIdCategory;
    EXPECT_EQ(registry.GetCount(category), 3u);
    for (const char* id : {"vans", "cops", "tanks"})
    {
        // The test fixes the range of ids, 1 to 3, but not which name gets which. Zero is not
        // given to a patrol, and each id must lead back to its own name.
        const uint8_t byte = registry.GetU8IdFromString(category, id);
        EXPECT_GE(byte, 1) << id;
        EXPECT_LE(byte, 3) << id;
        EXPECT_STREQ(registry.GetStringFromU8Id(category, byte), id);
    }
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(KyLevelPlaylistLibraryTest, BadDefaultFilesAreReported)
{
    // The text parses but has the wrong root, so two messages are expected: one naming the file
    // and one saying that the default playlist could not be loaded.
    WriteFile("design/playlists/level/levels.xml", "<playlist/>");
    Load();
    EXPECT_TRUE(HasError("Failed to find levels root tag in design\\playlists\\level\\levels.xml."));
    EXPECT_TRUE(HasError("Failed to load default level playlist file"));
    WriteFile("design/playlists/level/levels.xml", "<levels><level>");
    Load();
    EXPECT_EQ(m_library.GetPlaylistCount(), 0u);
    // A null folder and a null resource manager both end the load without adding a playlist.
    KyLevelPlaylistLibrarySerializer::LoadPlaylistLibrary(&m_resources, nullptr, &m_library);
    KyLevelPlaylistLibrarySerializer::LoadPlaylistLibrary(nullptr, kFolder, &m_library);
    EXPECT_EQ(m_library.GetPlaylistCount(), 0u);
}
}  // namespace
