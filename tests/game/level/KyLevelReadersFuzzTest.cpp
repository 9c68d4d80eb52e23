/*
 * Feeds randomly damaged level, chunk, prefab and playlist XML to the game's readers and checks
 * what comes out when a read succeeds. Mutate damages a valid text, the test writes the result
 * where a resource manager can find it, and the reader then tries to load it. Level data goes on
 * into maps and chunk data into prefab entities, so the code behind the readers meets the odd
 * values too. The generators have fixed seeds, so a failing iteration comes back on the next run,
 * but adding or moving a draw changes the files after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntity.h"
#include "game/level/KyLevelChunkSerializer.h"
#include "game/level/KyLevelFileReader.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/level/KyLevelPrefabSerializer.h"
#include "game/level/KyLevelSectionData.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/game/level/KyLevelCreationTestSupport.h"

// Seeded mutations of valid level, chunk and prefab files: every reader either
// reads what it can or refuses with its message, and what it read can be
// turned into maps and entities, without a crash, a hang or a leak.
namespace
{
using FuzzGenerator = KyRandNumGenerator<KyRandomSeed>;

// The names here have to agree with the fixture: city is the chunk set it registers, road the tag
// it names, and v the selection variable the test sets to 1. Plane back duplicates plane front,
// which stands first so that its map exists when the duplicate is made.
constexpr const char* kFuzzLevel =
    "<level><soundtrack>city</soundtrack><soundtrackmode>bossindex</soundtrackmode><bgblursize>2</bgblursize>"
    "<initfauxaliens><min>2</min><max>5</max></initfauxaliens><tints><tint><tintcolor><x>1</x><y>0</y><z>0</z>"
    "</tintcolor><tintlerp>0.5</tintlerp></tint></tints><weather><system><id>rain</id><planeoverrides>"
    "<planeoverride><planeid>front</planeid><chunkset>city</chunkset></planeoverride></planeoverrides></system>"
    "</weather><selectionvars><selectionvar><name>v</name><min>0</min><max>1</max></selectionvar></selectionvars>"
    "<planes><plane><id>front</id><chunksets><chunkset>city</chunkset><chunkset>city</chunkset></chunksets>"
    "<chunksetvar>v</chunksetvar><mapwidth>12</mapwidth><mapwidthlimit>90</mapwidthlimit><runs><run><tag>road</tag>"
    "<minruns>1</minruns><maxruns>3</maxruns><minlength>2</minlength><maxlength>4</maxlength></run></runs></plane>"
    "<plane><id>back</id><chunkset>city</chunkset><mapwidth>12</mapwidth><duplicate><sourceplane>front</sourceplane>"
    "<replacements><replacement><from>&lt;any chunk&gt;</from><to>&lt;random chunk in set&gt;</to></replacement>"
    "</replacements></duplicate><parallax><camerascale><x>0.5</x><y>1</y></camerascale></parallax></plane></planes>"
    "</level>";
// Prefab p is defined in kFuzzPrefabs, and the instance finds override o, at the end of the same
// chunk, through its entityoverrideid. The override's entity with serial 1 matches one of the
// prefab's entities, while serial -1 matches none there.
constexpr const char* kFuzzChunks =
    "<levelchunks version=\"1\"><levelchunk name=\"a\"><min><x>0</x><y>0</y></min><max><x>10</x><y>5</y></max>"
    "<objects><prefab><id>p</id><entityoverrideid>o</entityoverrideid><transform><x>1</x><y>2</y></transform>"
    "<z>3</z></prefab></objects><entityoverridedata><entityoverride id=\"o\"><entities>"
    "<deletedentities>2</deletedentities><entity serial=\"1\"><enemyspawn serial=\"1\"><list><item serial=\"1\">"
    "<v>2</v></item><item serial=\"-1\"><v>3</v></item></list></enemyspawn><deletedcomponents>4</deletedcomponents>"
    "</entity><entity serial=\"-1\"><enemyspawn serial=\"1\"/></entity></entities></entityoverride>"
    "</entityoverridedata></levelchunk></levelchunks>";
constexpr const char* kFuzzPrefabs =
    "<levelprefabs><levelprefab><id>p</id><entities><entity serial=\"1\"><enemyspawn serial=\"1\"><list>"
    "<item serial=\"1\"><v>1</v></item></list><box><x>1</x></box></enemyspawn><entityproperties><zoffset>2</zoffset>"
    "<ignoretint>1</ignoretint></entityproperties></entity><entity serial=\"2\"><graphic serial=\"1\">"
    "<asset>none</asset><frame>x</frame></graphic></entity></entities></levelprefab></levelprefabs>";

std::string Mutate(const std::string& source, FuzzGenerator& random)
{
    static const char kBytes[] = "<>/=\"&;-0123456789 abcxyz\n";
    std::string text = source;
    const uint32_t ops = 1 + random.Draw() % 4;
    // Cutting at position 0 or erasing a short text leaves nothing, and the next position would
    // then be a remainder by zero; the empty check ends the loop first.
    for (uint32_t op = 0; op < ops && !text.empty(); ++op)
    {
        const size_t at = random.Draw() % text.size();
        // Spans run from 1 to 24 and may reach past the end; substr and erase both stop at the end
        // of the text, and their start is below its size, so neither throws.
        const size_t span = 1 + random.Draw() % 24;
        switch (random.Draw() % 6)
        {
        case 0:
            text.resize(at);
            break;
        case 1:
            text[at] = kBytes[random.Draw() % (sizeof(kBytes) - 1)];
            break;
        case 2:
            text.insert(at, text.substr(random.Draw() % text.size(), span));
            break;
        case 3:
            text.erase(at, span);
            break;
        case 4:
            // The largest unsigned and the smallest signed 32-bit values. Inside a number they
            // join the digits around them, so 12 can become 142949672952, far beyond either type.
            text.insert(at, random.Draw() % 2 == 0 ? "4294967295" : "-2147483648");
            break;
        default:
            text.insert(at, "99999999");
            break;
        }
    }
    return text;
}

class LevelReadersFuzzTest : public KyLevelCreationTest::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_library.SetChunkTagName(1, "road");
        const char* names[] = {"a", "b", "c"};
        const uint32_t tags[][2] = {{0, 0}, {0, 2}, {2, 0}};
        KyLevelChunkSet set;
        set.name = "city";
        for (int i = 0; i < 3; ++i)
        {
            KyLevelChunkMetadata chunk;
            chunk.name = names[i];
            chunk.chunkFile = "chunks.xml";
            chunk.max = Math::KyVector2(10.0f, 5.0f);
            chunk.leftTags = tags[i][0];
            chunk.rightTags = tags[i][1];
            chunk.maxInstances = 4;
            m_library.AddChunkMetadata(chunk);
            set.chunkNames.emplace_back(names[i]);
        }
        m_library.AddChunkSet(set);
    }

    KyLevelLibrary m_library;
};

TEST_F(LevelReadersFuzzTest, MutatedFilesReadSanelyOrAreRefused)
{
    FuzzGenerator random;
    random.Reseed(20261215u);
    constexpr uint32_t kIterations = 200;
    KyLevelPrefabSerializer prefabs;
    for (uint32_t i = 0; i < kIterations; ++i)
    {
        WriteFile("design/level/level.xml", Mutate(kFuzzLevel, random));
        WriteFile("design/level/chunks.xml", Mutate(kFuzzChunks, random));
        WriteFile("design/level/prefabs.xml", Mutate(kFuzzPrefabs, random));

        KyLevelFileData level;
        if (KyLevelFileReader::Load(&m_resources, &m_library, "level.xml", level))
        {
            std::vector<KyLevelMap> maps(level.planes.size());
            // Value 1 lies inside v's range of 0 to 1 in the valid text; a mutation may rename v
            // or move the range, and map creation then has to cope with a value that doesn't fit.
            const std::vector<KyLevelSelectionValue> values = {KyLevelSelectionValue{KyStringFixed<64>("v"), 1}};
            for (size_t p = 0; p < level.planes.size(); ++p)
            {
                level.planes[p].seed = i;
                // Duplicates are made from map 0, whatever plane name they give as their source.
                // If damage turns the first plane into a duplicate, map 0 is passed as its own
                // source.
                if (level.planes[p].duplicate.sourcePlane.IsEmpty())
                    maps[p].Create(&m_library, level.planes[p], values);
                else if (!maps.empty())
                    maps[p].CreateDuplicate(&m_library, level.planes[p], &maps[0], values);
                // Holds for damaged widths and run counts too: 99999999 in mapwidth must not turn
                // into that many cells.
                EXPECT_LE(maps[p].GetCellCount(), 4096u);
            }
        }

        std::vector<KyLevelChunkData> chunks;
        const bool chunksRead = KyLevelChunkSerializer::Load(&m_resources, "chunks.xml", chunks);
        // A refused chunk file must leave the list empty, or the loop below would place half-read
        // chunks. The other way round isn't required: a file that reads well may hold no chunks.
        EXPECT_TRUE(chunksRead || chunks.empty());
        prefabs.LoadPrefabFilesBlocking(&m_resources, {KyStringFixed<64>("prefabs.xml")});
        KySmartPointer<KyEntity> root(new KyEntity());
        for (const KyLevelChunkData& chunk : chunks)
            for (const KyLevelChunkPrefabInstance& instance : chunk.prefabs)
                prefabs.CreatePrefabEntities(instance.prefabId.CStr(), 1, root.Get(),
                                             chunk.FindOverride(instance.entityOverrideId.CStr()),
                                             Math::KyVector2(instance.position[0], instance.position[1]),
                                             Math::KyVector2(instance.scale[0], instance.scale[1]), instance.rotation,
                                             instance.z);
        // Entities placed in this iteration are destroyed and then released here, so they don't
        // pile up over the 200 rounds. The order matters: the release deals with what the
        // destruction has left pending.
        KyLevelCreationTest::DestroyTree(root.Get());
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
}

// lockboxcount runs from 5 down to 2 here, so the ordered-range check on a loaded playlist depends
// on the reader putting the two ends in order. Modifier fog names the progressive rule p, and p
// excludes fog, so a mutation can break one side of the pair.
constexpr const char* kFuzzPlaylist =
    "<levels><setuprules><startrow>2</startrow><startrow_newuser><perflevel>3</perflevel><frame>a</frame>"
    "</startrow_newuser><lockboxcount><min>5</min><max>2</max></lockboxcount><lockboxspace>2</lockboxspace>"
    "<placeempty><count><min>1</min><max>2</max></count></placeempty><placelimit><group><id>g</id><limit>2</limit>"
    "</group></placelimit><modifierplacement><modplacementrule><id>r</id><rowrange><min>1</min><max>4</max>"
    "</rowrange><modifierset><set><levelmodifier><name>fog</name><disabledbyprogressiverules><name>p</name>"
    "</disabledbyprogressiverules></levelmodifier></set></modifierset><skipnodes><nodeframe>x</nodeframe>"
    "</skipnodes></modplacementrule><progressivemodplacementrule><name>p</name><initialpercent>5</initialpercent>"
    "<excludes><exclude><type>levelmodifier</type><levelmodifier>fog</levelmodifier></exclude></excludes>"
    "<variants><set><levelmodifier><name>hot</name></levelmodifier></set></variants></progressivemodplacementrule>"
    "</modifierplacement><patrols><patrol><id>a</id><count><min>1</min><max>3</max></count><startrow>2</startrow>"
    "</patrol></patrols><hazards><hazard><id>lava</id><levelmodifier><name>burn</name></levelmodifier></hazard>"
    "</hazards><addextraicon><range>1</range><icon>i</icon><modifiers><name>fog</name></modifiers></addextraicon>"
    "</setuprules><objectiveplaylists><objectiveplaylist><file>a.xml</file></objectiveplaylist>"
    "</objectiveplaylists><objectiveplaylistplacementrules><objectiveplaylistplacementrule><objectiveplaylists>"
    "<objectiveplaylist><file>a.xml</file><weight>2</weight></objectiveplaylist></objectiveplaylists>"
    "</objectiveplaylistplacementrule></objectiveplaylistplacementrules><bosses><boss><objectiveplaylist>b"
    "</objectiveplaylist><postlockboxlevel>l</postlockboxlevel></boss></bosses><richpresence><levels><level>"
    "<file>c.lvl</file><id>r</id></level></levels></richpresence><hq><file>hq.lvl</file></hq><level><file>c.lvl"
    "</file><frame>c</frame><weight>5</weight><span>1</span><rowrange><min>0</min><max>3</max></rowrange>"
    "<enemycategoryblacklist><entry>x</entry></enemycategoryblacklist></level></levels>";

// Mutated playlist files: each read either succeeds with ordered ranges or is
// refused, and the reader is free again after every call.
TEST(LevelPlaylistFuzzTest, MutatedPlaylistsReadSanelyOrAreRefused)
{
    FuzzGenerator random;
    random.Reseed(20261216u);
    constexpr uint32_t kIterations = 300;
    for (uint32_t i = 0; i < kIterations; ++i)
    {
        // Folder, resource manager and playlist are new in each round, so nothing read earlier can
        // hide a refused file. The folder is declared first and thus goes last, after the manager
        // that scanned it.
        KyTempFolder folder;
        folder.Write("levels.xml", Mutate(kFuzzPlaylist, random));
        KyResourceManager resources;
        resources.ScanForResources(folder.Path().c_str(), folder.Path().c_str(), 0);
        KyLevelPlaylist playlist;
        if (KyLevelPlaylistSerializer::LoadPlaylistFile(&resources, "levels.xml", 0, &playlist))
        {
            EXPECT_LE(playlist.m_lockboxCount.min, playlist.m_lockboxCount.max);
            for (const KyLevelPlaylistLevel& level : playlist.GetLevels())
                EXPECT_LE(level.rowRange.min, level.rowRange.max);
            for (const KyModPlacementRule& rule : playlist.m_modPlacementRules)
                EXPECT_LE(rule.guardRange.min, rule.guardRange.max);
            // The stored id must equal one computed afresh from the contents, so the reader has to
            // set it after its last change to the playlist.
            EXPECT_EQ(playlist.GetId(), playlist.ComputeId());
        }
    }
    // Never left busy, whatever a call met.
    KyTempFolder folder;
    // Now the unchanged text, which has to load. A reader left marked as busy by one of the 300
    // rounds would refuse it.
    folder.Write("levels.xml", kFuzzPlaylist);
    KyResourceManager resources;
    resources.ScanForResources(folder.Path().c_str(), folder.Path().c_str(), 0);
    KyLevelPlaylist playlist;
    EXPECT_TRUE(KyLevelPlaylistSerializer::LoadPlaylistFile(&resources, "levels.xml", 0, &playlist));
    // One level, c.lvl: the hq entry and the level inside richpresence are not counted.
    EXPECT_EQ(playlist.GetLevels().size(), 1u);
}
}  // namespace
