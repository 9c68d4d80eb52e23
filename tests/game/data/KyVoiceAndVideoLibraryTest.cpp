/*
 * Tests two loaders that read lists of media from XML. The voice loader fills a library that is
 * then searched by name hash or by group hash, the latter with a random pick. The video loader
 * keeps nothing the tests look at: it hands each entry to a registered target, here a recorder
 * that turns calls into strings. That target must be registered before a load and is cleared in
 * TearDown.
 */
#include "engine/media/KyVideoLibrary.h"
#include "game/data/KyVoiceLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/media/KyVideoListTypes.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
class KyVoiceLibraryTest : public KyDesignDataTest
{
protected:
    // Successive calls load into the same library, which is how the tests see what a failed or
    // later load does to voices already there.
    bool LoadText(const std::string& text)
    {
        WriteFile("design/audio/voices.xml", text);
        return KyVoiceLibrarySerializer::LoadVoiceBanks(kPath, &m_resources, &m_library);
    }
    bool Load(const std::string& voices)
    {
        return LoadText("<voicelibrary><voices>" + voices + "</voices></voicelibrary>");
    }

    static constexpr const char* kPath = "design\\audio\\voices.xml";
    KyVoiceLibrary m_library;
};

TEST_F(KyVoiceLibraryTest, NamesGroupsAndRandomVoices)
{
    ASSERT_TRUE(Load("<voice><name>Ann</name><group>A</group><shortscream>s</shortscream><longscream>l</longscream>"
                     "<ambient>m</ambient></voice><voice><name>ANN</name><group>B</group></voice>"
                     "<voice><name>b2</name><group>B</group></voice><voice><name>b3</name><group>B</group></voice>"
                     "<voice><name>loner</name></voice><voice><group>A</group></voice>"));
    // Six entries go in and five stay. The nameless one is dropped, while ANN is reported as a
    // conflict but kept, and neither makes the load fail.
    ASSERT_EQ(m_library.GetVoices().size(), 5u);
    EXPECT_TRUE(HasError("Name conflict in voice library: ANN"));
    EXPECT_TRUE(HasError("Failed to find tag name"));
    // "Ann" and "ANN" have the same hash. The first to claim it keeps the name lookup.
    const KyVoiceData* ann = m_library.FindVoice(KyHash::Compute("ann"));
    ASSERT_NE(ann, nullptr);
    EXPECT_STREQ(ann->name.CStr(), "Ann");
    EXPECT_STREQ(ann->ambient.CStr(), "m");

    KyRandNumManager* random = KyRandNumManager::GetInstance();
    // The generator is a shared instance that may have been used before, so draws are compared
    // with this starting count instead of with zero.
    const uint32_t draws = random->GetDrawCount();
    // A group of one returns its voice without drawing.
    EXPECT_EQ(m_library.GetRandomVoice(KyHash::Compute("a")), ann);
    // A voice without a group is filed under 0xFFFFFFFF. "loner" is alone there, so this pick
    // needs no draw either.
    EXPECT_EQ(m_library.GetRandomVoice(0xFFFFFFFFu)->name, KyStringFixed<64>("loner"));
    EXPECT_EQ(random->GetDrawCount(), draws);
    // The conflicting name still belongs to its group; three voices draw once per call.
    std::vector<std::string> seen;
    // If the three voices are equally likely, 30 picks miss ANN with a chance of (2/3)^30, about 5
    // in a million, so the check below is stable in practice.
    for (int i = 0; i < 30; ++i)
    {
        const KyVoiceData* voice = m_library.GetRandomVoice(KyHash::Compute("B"));
        ASSERT_NE(voice, nullptr);
        EXPECT_STREQ(voice->group.CStr(), "B");
        seen.emplace_back(voice->name.CStr());
    }
    EXPECT_EQ(random->GetDrawCount(), draws + 30);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "ANN"), seen.end());
    EXPECT_EQ(m_library.GetRandomVoice(KyHash::Compute("C")), nullptr);
    // Unlike the status effect library, loading voices adds nothing to the load verification data.
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);
}

TEST_F(KyVoiceLibraryTest, FailedReadsKeepTheVoicesAndTheirLookups)
{
    // The voice is alone in its group, so the random pick in the checks below has a fixed answer.
    ASSERT_TRUE(Load("<voice><name>keep</name><group>g</group></voice>"));
    const std::string path = kPath;
    ExpectBadFiles(
        {{"", "Failed to load voice settings file " + path + "."},
         {"<voicelibrary><voices>", "Failed to parse XML document for " + path + "."},
         {"<voices/>", "Failed to parse XML document for " + path + "."},
         {"<voicelibrary><voices><voice><group>x</group></voice><voice/></voices></voicelibrary>",
          "Failed to find tag name"}},
        [&](const std::string& text) { EXPECT_FALSE(LoadText(text)); },
        [&] {
            // The lookups still point at live voices.
            ASSERT_NE(m_library.FindVoice(KyHash::Compute("keep")), nullptr);
            // Name and group lookups are separate routes to the voices, so a failed read could
            // break one and not the other. Both are checked.
            EXPECT_STREQ(m_library.GetRandomVoice(KyHash::Compute("g"))->name.CStr(), "keep");
        });
    // Without "voices" the voices stay.
    EXPECT_TRUE(LoadText("<voicelibrary/>"));
    EXPECT_NE(m_library.FindVoice(KyHash::Compute("keep")), nullptr);
    // A second file replaces the voices and the lookups with them.
    ASSERT_TRUE(Load("<voice><name>other</name><group>g</group></voice>"));
    EXPECT_EQ(m_library.FindVoice(KyHash::Compute("keep")), nullptr);
    // Both files use group "g". A stale group list could still offer "keep", so the pick has to
    // come from the new file alone.
    EXPECT_STREQ(m_library.GetRandomVoice(KyHash::Compute("g"))->name.CStr(), "other");
    EXPECT_FALSE(KyVoiceLibrarySerializer::LoadVoiceBanks(kPath, nullptr, &m_library));
}

// Records what the video list hands over.
class RecordingVideoTarget : public KyVideoMetadataTarget
{
public:
    // Each call becomes "id|file|0 or 1", which lets one vector comparison check content, order
    // and count together.
    void AddVideoMetadata(const char* id, const char* fileName, bool subtitles) override
    {
        m_videos.push_back(std::string(id) + "|" + fileName + "|" + (subtitles ? "1" : "0"));
    }
    bool AddInternalBinkVideoMetadata(const char* id, bool subtitles) override
    {
        // The word "internal" takes the place of the file name, so the two kinds of call stay
        // distinguishable.
        m_videos.push_back(std::string(id) + "|internal|" + (subtitles ? "1" : "0"));
        return true;
    }

    std::vector<std::string> m_videos;
};

class KyVideoLibraryTest : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        KyDesignDataTest::SetUp();
        // The registry holds a pointer to a member of this fixture, so TearDown has to take it out
        // before the member is destroyed.
        KyVideoMetadataTargets::Set(&m_target);
    }
    void TearDown() override
    {
        KyVideoMetadataTargets::Set(nullptr);
        KyDesignDataTest::TearDown();
    }
    // Nothing is returned here: tests judge a load by what reached the recorder and by the errors
    // logged.
    void LoadText(const std::string& text)
    {
        WriteFile("design/video/video.xml", text);
        KyVideoLibrary::LoadVideoMetadata(kPath, &m_resources);
    }

    static constexpr const char* kPath = "design\\video\\video.xml";
    RecordingVideoTarget m_target;
};

TEST_F(KyVideoLibraryTest, VideosReachTheVideoManager)
{
    LoadText("<videos><video id=\"intro\" filename=\"intro.ogv\" subtitles=\"true\"/>"
             "<video id=\"logo\" binklogo=\"1\"/><video id=\"nofile\"/><video filename=\"x.ogv\"/>"
             "<video id=\"odd\" filename=\"odd.ogv\" subtitles=\"yes\"/></videos>");
    // Five entries give three calls. "logo" needs no file name because of its binklogo attribute,
    // and "yes" is not read as true, so "odd" arrives with 0. The entries without a file name or
    // id are reported and skipped.
    EXPECT_EQ(m_target.m_videos, (std::vector<std::string>{"intro|intro.ogv|1", "logo|internal|0", "odd|odd.ogv|0"}));
    EXPECT_TRUE(HasError("Video metadata missing a filename"));
    EXPECT_TRUE(HasError("Video metadata missing an ID"));
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);

    KyVideoMetadataTargets::Set(nullptr);
    LoadText("<videos><video id=\"late\" filename=\"late.ogv\"/></videos>");
    EXPECT_TRUE(HasError("KyVideoManager does not exist. Cannot parse metadata."));
    // The count is still the 3 from the first load: with no target registered, the load reports an
    // error and "late" goes nowhere.
    EXPECT_EQ(m_target.m_videos.size(), 3u);
}

TEST_F(KyVideoLibraryTest, BadFilesRegisterNothing)
{
    const std::string path = kPath;
    // The last case is well-formed XML whose root is itself a video. It is refused as well, since
    // entries have to sit inside a list.
    ExpectBadFiles(
        {{"", "failed to load file '" + path + "'"},
         {"<videos><video id=\"a\" filename=\"a\">", "failed to load file '" + path + "'"},
         {"<video id=\"a\" filename=\"a\"/>", "could not find 'video' in file '" + path + "'"}},
        [&](const std::string& text) { LoadText(text); }, [&] { EXPECT_TRUE(m_target.m_videos.empty()); });
}
}  // namespace
