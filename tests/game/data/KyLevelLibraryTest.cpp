/*
 * Loads a level library in two stages and checks what is kept, dropped or refused at each.
 * LoadConfig reads the chunk sets, the names and the lists of chunk and prefab files; the metadata
 * loaders then open the files on those lists, so the config has to be loaded first. A successful
 * config replaces the earlier contents, while a failed one leaves them alone. Metadata loading is
 * more lenient: a bad file or entry is passed over and the rest still load.
 */
#include "game/data/KyLevelLibrarySerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyLevelLibrary.h"

namespace
{
constexpr const char* kLibraryConfig = "design\\level\\levellibrary.xml";

class KyLevelLibraryTest : public KyDesignDataTest
{
protected:
    // Returns the loader's own result, because tests need to tell a refused config from one that
    // loaded with some entries dropped.
    bool LoadConfig(const std::string& body)
    {
        WriteFile("design/level/levellibrary.xml", "<levellibrary version=\"3\">" + body + "</levellibrary>");
        return KyLevelLibrarySerializer::LoadConfig(&m_resources, kLibraryConfig, &m_library);
    }
    // Call after LoadConfig: both loaders take their file names from the library. The names are
    // relative to the level directory, so "a.xml" is found as design/level/a.xml.
    void LoadAll()
    {
        KyLevelLibrarySerializer::LoadChunkMetadata(&m_resources, &m_library);
        KyLevelLibrarySerializer::LoadPrefabMetadata(&m_resources, &m_library);
    }
    // Chunks are found by the hash of their name, and null means that no such chunk was kept.
    const KyLevelChunkMetadata* Chunk(const char* name) const
    {
        return m_library.FindChunkMetadata(KyHash::Compute(name));
    }

    KyLevelLibrary m_library;
};

TEST_F(KyLevelLibraryTest, ConfigListsSetsAndNames)
{
    // This config mixes good and faulty entries and must still load. The empty and repeated anims
    // are dropped. The set "dropped" is lost because its tint has no tintcolor tag, while "bare"
    // is kept with no tints.
    ASSERT_TRUE(LoadConfig("<validanims><anim>a.anim</anim><anim/><anim>a.anim</anim></validanims>"
                           "<chunkfiles><chunkfile>c.xml</chunkfile></chunkfiles>"
                           "<prefabfiles><prefabfile>p.xml</prefabfile></prefabfiles>"
                           "<chunksets><chunkset name=\"city\"><chunks><chunk name=\"c1\"/><chunk/></chunks>"
                           "<tints><tint><tintlerp>0.5</tintlerp><tintcolor><x>1</x><z>3</z></tintcolor></tint>"
                           "<tint><tintlerp>x</tintlerp><tintcolor/></tint></tints></chunkset>"
                           "<chunkset name=\"bare\"/>"
                           "<chunkset name=\"dropped\"><tints><tint><tintlerp>1</tintlerp></tint></tints></chunkset>"
                           "</chunksets>"
                           "<chunktagnames><chunktagname index=\"2\">road</chunktagname>"
                           "<chunktagname index=\"32\">far</chunktagname><chunktagname index=\"x\">bad</chunktagname>"
                           "<chunktagname index=\"5\"/></chunktagnames>"
                           "<tintnamearray><tintname index=\"1\"><name>dusk</name></tintname>"
                           "<tintname index=\"3\"/></tintnamearray>"));
    EXPECT_EQ(m_library.GetValidAnims().size(), 1u);
    ASSERT_EQ(m_library.GetChunkSets().size(), 2u);
    const KyLevelChunkSet& city = m_library.GetChunkSets()[0];
    EXPECT_STREQ(city.name.CStr(), "city");
    // The chunk without a name is kept, as an empty name in its place, unlike the empty anim
    // above.
    ASSERT_EQ(city.chunkNames.size(), 2u);
    EXPECT_TRUE(city.chunkNames[1].IsEmpty());
    // The tint whose lerp is "x" is skipped without costing the set, whereas a missing color tag
    // drops the whole set.
    ASSERT_EQ(city.tints.size(), 1u);
    EXPECT_FLOAT_EQ(city.tints[0].color.z, 3.0f);
    // The color gives x and z but no y, and the absent part reads as 0.
    EXPECT_FLOAT_EQ(city.tints[0].color.y, 0.0f);
    EXPECT_TRUE(m_library.GetChunkSets()[1].tints.empty());
    EXPECT_TRUE(HasError("Failed to find tag tintcolor"));
    // The slot comes from the index attribute, not from the position in the list. An unset slot
    // such as 5, or an index as high as 40, gives an empty string rather than null.
    EXPECT_STREQ(m_library.GetChunkTagName(2), "road");
    EXPECT_STREQ(m_library.GetChunkTagName(5), "");
    EXPECT_STREQ(m_library.GetTintName(1), "dusk");
    EXPECT_STREQ(m_library.GetChunkTagName(40), "");

    // A second config clears a tag name that the first set.
    ASSERT_TRUE(LoadConfig("<chunktagnames><chunktagname index=\"2\"/></chunktagnames>"));
    EXPECT_STREQ(m_library.GetChunkTagName(2), "");
    // The second config has no chunkfiles tag, so the list from the first is emptied, not kept.
    EXPECT_TRUE(m_library.GetChunkFiles().empty());
}

TEST_F(KyLevelLibraryTest, FailedConfigsLeaveTheLibrary)
{
    // This one chunk file is the marker: its count must still be 1 after every failure below.
    ASSERT_TRUE(LoadConfig("<chunkfiles><chunkfile>c.xml</chunkfile></chunkfiles>"));
    // Unlike an empty anim, an empty chunk or prefab file name fails the whole config. So does a
    // nameless chunk set with an empty tint, although a named set with a faulty tint is merely
    // dropped.
    const char* bodies[] = {
        "<chunkfiles><chunkfile/></chunkfiles>",
        "<prefabfiles><prefabfile></prefabfile></prefabfiles>",
        "<chunksets><chunkset><tints><tint/></tints></chunkset></chunksets>",
    };
    for (const char* body : bodies)
    {
        EXPECT_FALSE(LoadConfig(body)) << body;
        EXPECT_EQ(m_library.GetChunkFiles().size(), 1u) << body;
    }
    // The remaining failures are an unclosed document, a wrong root tag, a file that does not
    // exist and a null resource manager.
    WriteFile("design/level/levellibrary.xml", "<levellibrary><chunkfiles>");
    EXPECT_FALSE(KyLevelLibrarySerializer::LoadConfig(&m_resources, kLibraryConfig, &m_library));
    WriteFile("design/level/levellibrary.xml", "<library/>");
    EXPECT_FALSE(KyLevelLibrarySerializer::LoadConfig(&m_resources, kLibraryConfig, &m_library));
    EXPECT_FALSE(KyLevelLibrarySerializer::LoadConfig(&m_resources, "design\\level\\none.xml", &m_library));
    EXPECT_FALSE(KyLevelLibrarySerializer::LoadConfig(nullptr, kLibraryConfig, &m_library));
    EXPECT_EQ(m_library.GetChunkFiles().size(), 1u);
}

TEST_F(KyLevelLibraryTest, ChunkAndPrefabMetadata)
{
    // missing.xml is never written and broken.xml is left unclosed. b.xml is listed after the
    // missing one, so its duplicate error further down proves that loading went on past the gap.
    ASSERT_TRUE(LoadConfig("<chunkfiles><chunkfile>a.xml</chunkfile><chunkfile>missing.xml</chunkfile>"
                           "<chunkfile>b.xml</chunkfile><chunkfile>broken.xml</chunkfile></chunkfiles>"
                           "<prefabfiles><prefabfile>p.xml</prefabfile></prefabfiles>"));
    // "street" is complete. "nomax" has no max and the min of "badmin" lacks y, so both chunks are
    // dropped.
    WriteFile("design/level/a.xml",
              "<levelchunks version=\"1\"><levelchunk name=\"street\"><min><x>0</x><y>-1</y></min>"
              "<max><x>512</x><y>256</y></max><lefttags>3</lefttags><objects><prefab><id>lamp</id></prefab>"
              "<prefab><id>car</id></prefab><prefab><id>lamp</id></prefab><prefab><id/></prefab></objects>"
              "</levelchunk><levelchunk name=\"nomax\"><min><x>0</x><y>0</y></min></levelchunk>"
              "<levelchunk name=\"badmin\"><min><x>1</x></min><max><x>1</x><y>1</y></max></levelchunk></levelchunks>");
    // "STREET" has the same key as "street". Its values differ from the defaults, so any that
    // slipped into the first entry would show up in the checks.
    WriteFile("design/level/b.xml", "<levelchunks><levelchunk name=\"STREET\"><min><x>9</x><y>9</y></min>"
                                    "<max><x>9</x><y>9</y></max><maxinstances>4</maxinstances>"
                                    "<weightscale>0.5</weightscale></levelchunk></levelchunks>");
    WriteFile("design/level/broken.xml", "<levelchunks><levelchunk>");
    // Just the first prefab is kept. The others have an empty name, an empty anim, no nextserial,
    // or a repeated id with an unreadable serial. A hotspot with x alone is accepted, unlike a
    // chunk min with x alone.
    WriteFile("design/level/p.xml",
              "<levelprefabs><levelprefab><id>lamp</id><name>Lamp</name><nextserial>4</nextserial>"
              "<hotspot><x>2</x></hotspot><anims><anim>lamp.anim</anim></anims></levelprefab>"
              "<levelprefab><id>noname</id><name/><nextserial>1</nextserial></levelprefab>"
              "<levelprefab><id>emptyanims</id><name>E</name><nextserial>1</nextserial><anims><anim/></anims>"
              "</levelprefab><levelprefab><id>noserial</id><name>N</name></levelprefab>"
              "<levelprefab><id>LAMP</id><name>Second</name><nextserial>x</nextserial></levelprefab>"
              "</levelprefabs>");
    LoadAll();
    const KyLevelChunkMetadata* street = Chunk("street");
    ASSERT_NE(street, nullptr);
    // The entry remembers the listed name of the file it came from, without the directory.
    EXPECT_STREQ(street->chunkFile.CStr(), "a.xml");
    EXPECT_FLOAT_EQ(street->min.y, -1.0f);
    EXPECT_FLOAT_EQ(street->max.x, 512.0f);
    EXPECT_EQ(street->leftTags, 3u);
    // Neither value is given in a.xml, so these are defaults; 4 and 0.5 would mean that the
    // duplicate had overwritten the entry.
    EXPECT_EQ(street->maxInstances, 1u);
    EXPECT_FLOAT_EQ(street->weightScale, 1.0f);
    // Four prefab tags give two ids: the second lamp and the empty id are left out, and first-seen
    // order is kept.
    ASSERT_EQ(street->prefabIds.size(), 2u);
    EXPECT_STREQ(street->prefabIds[1].CStr(), "car");
    EXPECT_EQ(m_library.GetChunkMetadataCount(), 1u);
    EXPECT_TRUE(HasError("Failed to find tag max"));
    EXPECT_TRUE(HasError("Trying to add a duplicate entry in chunk metadata for chunk name STREET"));

    const KyLevelPrefabMetadata* lamp = m_library.FindPrefabMetadata(KyHash::Compute("lamp"));
    ASSERT_NE(lamp, nullptr);
    // Still 4, so the later "LAMP" did not replace the first entry.
    EXPECT_EQ(lamp->nextSerial, 4u);
    EXPECT_FLOAT_EQ(lamp->hotspot.x, 2.0f);
    EXPECT_STREQ(lamp->prefabFile.CStr(), "p.xml");
    EXPECT_EQ(m_library.GetPrefabMetadataCount(), 1u);
    EXPECT_TRUE(HasError("Failed to find tag nextserial"));
}
}  // namespace
