/*
 * Checks how level files and chunk files become data, by writing small XML files among the
 * fixture's design files and loading them back through the real loaders. LoadLevel wraps its text
 * in a "level" element and fills m_data; LoadChunks writes its text unchanged and fills m_chunks.
 * Both return the loader's own result, so a test first asserts the outcome and then reads the
 * fields or the logged errors. The rule seen throughout is that a faulty entry is dropped while
 * its neighbours are kept, and that a load fails once nothing usable is left of what it needs.
 */
#include "game/level/KyLevelFileReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "game/data/KyDesignDataTestSupport.h"
#include "game/level/KyLevelChunkSerializer.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelSectionData.h"

namespace
{
class LevelFileReaderTest : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        KyDesignDataTest::SetUp();
        // The names sit at indices 0 and 3 with a gap between them. A tag's bit follows its index,
        // so tagA is 1 << 0 = 0x1 and tagD is 1 << 3 = 0x8; bits counted by place in the text
        // would give 0x3 for "tagA,tagD" and fail the mask checks.
        m_library.SetChunkTagName(0, "tagA");
        m_library.SetChunkTagName(3, "tagD");
    }
    bool LoadLevel(const std::string& body)
    {
        WriteFile("design/level/test.xml", "<level>" + body + "</level>");
        // A fresh value for each load, so that a field set by an earlier load in the same test
        // cannot pass for a default.
        m_data = KyLevelFileData();
        return KyLevelFileReader::Load(&m_resources, &m_library, "test.xml", m_data);
    }
    // Does not empty m_chunks first: a second load in one test starts with whatever the first one
    // left there.
    bool LoadChunks(const std::string& text)
    {
        WriteFile("design/level/chunks.xml", text);
        return KyLevelChunkSerializer::Load(&m_resources, "chunks.xml", m_chunks);
    }

    KyLevelLibrary m_library;
    KyLevelFileData m_data;
    std::vector<KyLevelChunkData> m_chunks;
};

// The smallest plane that loads: it needs both a chunk set and a map width. Tests of other
// elements append it, because a level without a valid plane fails as a whole.
constexpr const char* kPlane = "<planes><plane><chunkset>city</chunkset><mapwidth>4</mapwidth></plane></planes>";

TEST_F(LevelFileReaderTest, DefaultsAndSoundtrackModes)
{
    ASSERT_TRUE(LoadLevel(kPlane));
    EXPECT_STREQ(m_data.soundtrack.CStr(), "default");
    EXPECT_EQ(m_data.soundtrackMode, 0);
    EXPECT_FLOAT_EQ(m_data.backgroundBlurSize, 2.0f);
    EXPECT_FLOAT_EQ(m_data.outroCreditsOverlayStartTime, -1.0f);
    ASSERT_EQ(m_data.planes.size(), 1u);
    const KyLevelPlaneData& plane = m_data.planes[0];
    EXPECT_TRUE(plane.applyTint);
    EXPECT_FLOAT_EQ(plane.cameraScale[0], 1.0f);
    EXPECT_FLOAT_EQ(plane.cameraScale[1], 1.0f);
    EXPECT_EQ(plane.mapWidth, 4u);

    struct Case
    {
        const char* body;
        const char* soundtrack;
        int32_t mode;
    };
    // The mode is matched with its letter case: "bossindex" gives 1, while "BossIndex" is unknown
    // and gives -1 rather than the default 0. An empty element counts as absent, for the name as
    // well as for the mode, so both keep their defaults.
    const Case cases[] = {
        {"<soundtrack></soundtrack><soundtrackmode>sequence</soundtrackmode>", "default", 0},
        {"<soundtrack>boss</soundtrack><soundtrackmode>bossindex</soundtrackmode>", "boss", 1},
        {"<soundtrackmode>BossIndex</soundtrackmode>", "default", -1},
        {"<soundtrackmode></soundtrackmode>", "default", 0},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(LoadLevel(std::string(c.body) + kPlane)) << c.body;
        EXPECT_STREQ(m_data.soundtrack.CStr(), c.soundtrack) << c.body;
        EXPECT_EQ(m_data.soundtrackMode, c.mode) << c.body;
    }
}

TEST_F(LevelFileReaderTest, ReadsEveryPartOfAFullLevel)
{
    // Most lists here mix good entries with one that lacks a required element or holds an
    // unreadable value. The load must still succeed, and the sizes checked below count just the
    // good entries.
    ASSERT_TRUE(LoadLevel(
        "<ambient>wind</ambient><ceilingy>-40</ceilingy><bgblursize>3.5</bgblursize>"
        "<initfauxaliens><min>2</min><max>5</max></initfauxaliens><ambfauxaliens>4</ambfauxaliens>"
        "<ambfauxaliengroupspawnchance><chance>0.5</chance><chance>x</chance><chance>1</chance>"
        "</ambfauxaliengroupspawnchance>"
        "<tintlerp>0.25</tintlerp><tints><tint><tintcolor><x>1</x><y>0.5</y><z>0</z></tintcolor>"
        "<tintlerp>1</tintlerp></tint></tints>"
        "<weather><system>rain</system><system><id>snow</id><chance>0.5</chance>"
        "<planeoverrides><planeoverride><planeid>back</planeid><chunkset>snowy</chunkset></planeoverride>"
        "</planeoverrides><ambientparams><ambientparam><value>1</value></ambientparam>"
        "<ambientparam><id>cold</id><value>2</value></ambientparam></ambientparams></system>"
        "<system><chance>1</chance></system></weather>"
        "<selectionvars><selectionvar><name>v</name><min>0</min><max>2</max></selectionvar>"
        "<selectionvar><name>w</name><min>1</min></selectionvar></selectionvars>"
        "<entities><entity><filename>extra.xml</filename></entity><entity/></entities>"
        "<planes><plane><id>front</id><chunkset>city</chunkset><chunksets><chunkset>other</chunkset></chunksets>"
        "<mapwidth>8</mapwidth><layer>2</layer><applytint>false</applytint><mapwidthlimit>100</mapwidthlimit>"
        "<parallax><camerascale><x>0.5</x><y>0.25</y></camerascale><z>-3</z></parallax>"
        "<runs><run><tag>tagA,tagD,nope,,</tag><minruns>1</minruns><maxruns>2</maxruns>"
        "<minlength>3</minlength><maxlength>4</maxlength></run></runs></plane>"
        "<plane><id>back</id><chunksets><chunkset>a</chunkset><chunkset>b</chunkset></chunksets>"
        "<chunksetvar>v</chunksetvar><mapwidth>8</mapwidth><duplicate><sourceplane>front</sourceplane>"
        "<replacements><replacement><from>x</from><to>&lt;random chunk in set&gt;</to></replacement>"
        "</replacements></duplicate></plane>"
        "<plane><chunkset>city</chunkset></plane></planes>"));
    EXPECT_STREQ(m_data.ambient.CStr(), "wind");
    EXPECT_FLOAT_EQ(m_data.ceilingY, -40.0f);
    EXPECT_FLOAT_EQ(m_data.backgroundBlurSize, 3.5f);
    // A range is kept as a minimum and a span, not as two ends: min 2 and max 5 give 2 and 5 - 2 =
    // 3. A plain number such as 4 is a range of one value, with span 0.
    EXPECT_EQ(m_data.initialFauxAliens.minimum, 2);
    EXPECT_EQ(m_data.initialFauxAliens.span, 3);
    EXPECT_EQ(m_data.ambientFauxAliens.minimum, 4);
    EXPECT_EQ(m_data.ambientFauxAliens.span, 0);
    // The "x" is no number and is left out without a placeholder, so the third chance moves up to
    // index 1.
    EXPECT_EQ(m_data.fauxAlienGroupSpawnChances, (std::vector<float>{0.5f, 1.0f}));
    // A top-level "tintlerp" alone still gives a tint of colour 0, 0, 0.
    ASSERT_EQ(m_data.tints.size(), 2u);
    EXPECT_FLOAT_EQ(m_data.tints[0].lerp, 0.25f);
    EXPECT_FLOAT_EQ(m_data.tints[0].color.x, 0.0f);
    EXPECT_FLOAT_EQ(m_data.tints[1].color.y, 0.5f);
    // A system may be plain text ("rain") or an element with an id ("snow"). The third has a
    // chance but no name, and is dropped.
    ASSERT_EQ(m_data.weather.size(), 2u);
    EXPECT_STREQ(m_data.weather[0].name.CStr(), "rain");
    EXPECT_STREQ(m_data.weather[1].name.CStr(), "snow");
    ASSERT_EQ(m_data.weather[1].planeOverrides.size(), 1u);
    EXPECT_STREQ(m_data.weather[1].planeOverrides[0].chunkSet.CStr(), "snowy");
    ASSERT_EQ(m_data.weather[1].ambientParams.size(), 1u);
    EXPECT_STREQ(m_data.weather[1].ambientParams[0].name.CStr(), "cold");
    // The variable "w" has a minimum but no maximum. It is dropped and reported, not given a
    // default.
    ASSERT_EQ(m_data.selectionVars.size(), 1u);
    EXPECT_EQ(m_data.selectionVars[0].maximum, 2);
    EXPECT_TRUE(HasError("Failed to find tag max"));
    EXPECT_TRUE(HasError("Failed to find tag filename"));
    ASSERT_EQ(m_data.entityFiles.size(), 1u);

    // The plane without "mapwidth" is dropped; the single "chunkset" wins over "chunksets".
    ASSERT_EQ(m_data.planes.size(), 2u);
    EXPECT_TRUE(HasError("Failed to find tag mapwidth"));
    const KyLevelPlaneData& front = m_data.planes[0];
    EXPECT_STREQ(front.id.CStr(), "front");
    ASSERT_EQ(front.chunkSets.size(), 1u);
    EXPECT_STREQ(front.chunkSets[0].CStr(), "city");
    EXPECT_FALSE(front.applyTint);
    EXPECT_EQ(front.layer, 2u);
    EXPECT_FLOAT_EQ(front.cameraScale[0], 0.5f);
    EXPECT_FLOAT_EQ(front.cameraScale[1], 0.25f);
    EXPECT_EQ(front.z, -3);
    ASSERT_EQ(front.runs.size(), 1u);
    // tagA and tagD give 0x1 | 0x8 = 0x9; the unknown "nope" and the empty names after the last
    // commas add no bit.
    EXPECT_EQ(front.runs[0].tagBits, 0x9u);
    EXPECT_EQ(front.runs[0].maxLength, 4u);
    const KyLevelPlaneData& back = m_data.planes[1];
    EXPECT_EQ(back.chunkSets.size(), 2u);
    EXPECT_STREQ(back.chunkSetVar.CStr(), "v");
    EXPECT_STREQ(back.duplicate.sourcePlane.CStr(), "front");
    ASSERT_EQ(back.duplicate.replacements.size(), 1u);
    // The XML parser has already turned the escaped brackets into plain ones, so replacement texts
    // are compared in this form.
    EXPECT_STREQ(back.duplicate.replacements[0].to.CStr(), "<random chunk in set>");
}

TEST_F(LevelFileReaderTest, FailuresAreReported)
{
    // The only plane invalid: Load fails.
    EXPECT_FALSE(LoadLevel("<planes><plane><chunkset>city</chunkset></plane></planes>"));
    // An empty set name, an empty list of sets and a width that is no number each make a plane as
    // invalid as a missing width does.
    EXPECT_FALSE(LoadLevel("<planes><plane><chunkset></chunkset><mapwidth>3</mapwidth></plane></planes>"));
    EXPECT_FALSE(LoadLevel("<planes><plane><chunksets/><mapwidth>3</mapwidth></plane></planes>"));
    EXPECT_FALSE(LoadLevel("<planes><plane><chunkset>a</chunkset><mapwidth>x</mapwidth></plane></planes>"));
    // Three stages fail with three messages: text that does not parse, a sound document with the
    // wrong root element, and a file that is not there.
    WriteFile("design/level/bad.xml", "<level><planes>");
    EXPECT_FALSE(KyLevelFileReader::Load(&m_resources, &m_library, "bad.xml", m_data));
    EXPECT_TRUE(HasError("Failed to parse XML document."));
    WriteFile("design/level/bad.xml", "<levels/>");
    EXPECT_FALSE(KyLevelFileReader::Load(&m_resources, &m_library, "bad.xml", m_data));
    EXPECT_TRUE(HasError("Failed to find level tag."));
    EXPECT_FALSE(KyLevelFileReader::Load(&m_resources, &m_library, "none.xml", m_data));
    EXPECT_TRUE(HasError("Failed to load level file none.xml."));
    EXPECT_FALSE(KyLevelFileReader::Load(&m_resources, nullptr, "test.xml", m_data));
    EXPECT_FALSE(KyLevelFileReader::Load(nullptr, &m_library, "test.xml", m_data));
}

TEST_F(LevelFileReaderTest, TagMasks)
{
    struct Case
    {
        const char* text;
        uint32_t mask;
    };
    // The text is split at commas and each piece must equal a tag name exactly. In "tagA, tagD"
    // the second piece is " tagD" with its leading space, which matches nothing, so 0x1 remains.
    // Empty pieces are skipped.
    const Case cases[] = {{"tagA,tagD", 0x9}, {"tagD", 0x8}, {"tagA, tagD", 0x1}, {",,tagA,", 0x1},
                          {"TAGA", 0}, {"", 0}, {"tagAtagD", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KyLevelFileReader::ParseTagMask(&m_library, c.text), c.mask) << c.text;
    EXPECT_EQ(KyLevelFileReader::ParseTagMask(nullptr, "tagA"), 0u);
}

TEST_F(LevelFileReaderTest, ChunkFilesReadChunksInstancesAndOverrides)
{
    ASSERT_TRUE(LoadChunks(
        "<levelchunks version=\"7\"><levelchunk name=\"a\"><min><x>-5</x><y>0</y></min><max><x>5</x><y>9</y></max>"
        "<objects><prefab><id>ground</id><entityoverrideid>o1</entityoverrideid>"
        "<transform><x>1</x><y>2</y><scalex>3</scalex><rotation>90</rotation></transform><z>4</z></prefab>"
        "<prefab><instancename>bad</instancename></prefab><prefab><id>spawn</id></prefab></objects>"
        "<entityoverridedata><entityoverride id=\"o1\"><entities><deletedentities>2</deletedentities></entities>"
        "</entityoverride><entityoverride><entities/></entityoverride></entityoverridedata></levelchunk>"
        "<levelchunk name=\"b\"><min><x>0</x></min><max><x>20</x></max><lefttags>2</lefttags>"
        "<maxinstances>3</maxinstances><weightscale>0.5</weightscale><objects/></levelchunk>"
        "<levelchunk name=\"nomax\"><min><x>0</x></min></levelchunk></levelchunks>"));
    // The chunk "nomax" is dropped because it has no "max"; the file still loads with the other
    // two.
    ASSERT_EQ(m_chunks.size(), 2u);
    const KyLevelChunkData& a = m_chunks[0];
    EXPECT_EQ(a.maxInstances, 1u);
    EXPECT_FLOAT_EQ(a.weightScale, 1.0f);
    // The prefab with an instance name but no id is dropped, so "spawn" follows "ground" at index
    // 1.
    ASSERT_EQ(a.prefabs.size(), 2u);
    EXPECT_STREQ(a.prefabs[0].prefabId.CStr(), "ground");
    EXPECT_FLOAT_EQ(a.prefabs[0].position[1], 2.0f);
    EXPECT_FLOAT_EQ(a.prefabs[0].scale[0], 3.0f);
    // Each missing part of a transform has its own default: with "scalex" alone, y stays 1. A
    // prefab without any transform gets position 0 and scale 1.
    EXPECT_FLOAT_EQ(a.prefabs[0].scale[1], 1.0f);
    EXPECT_EQ(a.prefabs[0].z, 4);
    EXPECT_FLOAT_EQ(a.prefabs[1].position[0], 0.0f);
    EXPECT_FLOAT_EQ(a.prefabs[1].scale[1], 1.0f);
    ASSERT_EQ(a.overrides.size(), 1u);
    // The pointer found leads into the chunk's own list, so it is good only while that list stays
    // unchanged. The override without an id was dropped, hence an empty id finds nothing.
    EXPECT_EQ(a.FindOverride("o1"), &a.overrides[0]);
    EXPECT_EQ(a.FindOverride(""), nullptr);
    EXPECT_TRUE(HasError("Failed to find tag id"));
    EXPECT_TRUE(HasError("Failed to find tag max"));
    const KyLevelChunkData& b = m_chunks[1];
    EXPECT_EQ(b.leftTags, 2u);
    EXPECT_EQ(b.maxInstances, 3u);
    EXPECT_FLOAT_EQ(b.weightScale, 0.5f);
    EXPECT_TRUE(b.prefabs.empty());

    // The override outlives the file's document and every other copy of the chunk.
    KyLevelEntityOverride kept;
    {
        std::vector<KyLevelChunkData> copy = m_chunks;
        // The references a and b refer to elements of m_chunks and must not be used after this
        // line.
        m_chunks.clear();
        kept = copy[0].overrides[0];
    }
    // The element belongs to the XML document, which the override holds by shared pointer. Were
    // the document not shared with the copy, this pointer would dangle here.
    ASSERT_NE(kept.element, nullptr);
    EXPECT_STREQ(kept.element->Name(), "entityoverride");
    EXPECT_STREQ(kept.element->FirstChildElement("entities")->FirstChildElement("deletedentities")->GetText(), "2");
}

TEST_F(LevelFileReaderTest, BrokenChunkFilesFailAndAppendNothing)
{
    // Each text fails for its own reason: a chunk whose listed prefabs all lack an id, unclosed
    // tags, a wrong root, and a "min" without "x". An empty "objects" element is different: chunk
    // "b" of the test above loads with one.
    const std::vector<std::string> bad = {
        "<levelchunks><levelchunk name=\"x\"><min><x>0</x></min><max><x>1</x></max>"
        "<objects><prefab/><prefab><id/></prefab></objects></levelchunk></levelchunks>",
        "<levelchunks><levelchunk>",
        "<chunks/>",
        "<levelchunks><levelchunk><min><q>1</q></min><max><x>1</x></max></levelchunk></levelchunks>",
    };
    for (const std::string& text : bad)
    {
        EXPECT_FALSE(LoadChunks(text)) << text;
        // Nothing empties the list between the rounds, so a chunk left behind by one text would
        // show up in the next rounds too.
        EXPECT_TRUE(m_chunks.empty()) << text;
    }
    EXPECT_TRUE(HasError("Failed to parse level chunk file chunks.xml"));
    EXPECT_FALSE(KyLevelChunkSerializer::Load(&m_resources, "missing.xml", m_chunks));
    EXPECT_TRUE(HasError("Failed to load level chunk file missing.xml"));
    // An empty file of chunks is no failure.
    EXPECT_TRUE(LoadChunks("<levelchunks/>"));
}
}  // namespace
