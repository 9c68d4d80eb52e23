/*
 * Builds small chunk libraries in memory and checks what KyLevelMap makes of them: the chunk set
 * it picks, the row of cells it fills, the limits it respects and the duplicate it derives from
 * another map. A test adds chunks and sets first, then hands a plane to Create or CreateDuplicate
 * and reads the cells back as chunk names. Many outcomes show only in the log, so the exact log
 * texts are part of what is tested. Planes use seed 7 unless a test passes another, which keeps
 * the rows repeatable.
 */
#include "game/level/KyLevelMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap_local.h"
#include "game/level/KyLevelSectionData.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
uint32_t MapHash(const char* name) { return KyHash::Compute(name); }

class LevelMapTest : public ::testing::Test
{
protected:
    // Opens every log channel, since a message on a masked channel would be missing from the
    // counts the tests compare.
    void SetUp() override { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull); }

    // The defaults describe a plain chunk: no tags, plenty of instances, weight 1. Tags are bit
    // masks, so the 2 used below is bit 1, the one named by SetChunkTagName(1, ...). With min at
    // 0, max.x is the chunk's width.
    void AddChunk(const char* name, float width, uint32_t left = 0, uint32_t right = 0, uint32_t maxInstances = 100,
                  float weightScale = 1.0f)
    {
        KyLevelChunkMetadata chunk;
        chunk.name = name;
        chunk.chunkFile = "chunks.xml";
        chunk.min = Math::KyVector2(0.0f, 0.0f);
        chunk.max = Math::KyVector2(width, 10.0f);
        chunk.leftTags = left;
        chunk.rightTags = right;
        chunk.maxInstances = maxInstances;
        chunk.weightScale = weightScale;
        m_library.AddChunkMetadata(chunk);
    }
    void AddSet(const char* name, const std::vector<const char*>& chunks)
    {
        KyLevelChunkSet set;
        set.name = name;
        for (const char* chunk : chunks)
            set.chunkNames.emplace_back(chunk);
        m_library.AddChunkSet(set);
    }
    // The width counts cells, not units: 40 asks for 40 chunks however wide they are. The limit in
    // units is mapWidthLimit, which individual tests set.
    KyLevelPlaneData Plane(const char* set, uint32_t width, uint32_t seed = 7)
    {
        KyLevelPlaneData plane;
        plane.id = "front";
        plane.chunkSets.emplace_back(set);
        plane.mapWidth = width;
        plane.seed = seed;
        return plane;
    }
    std::vector<std::string> Names(const KyLevelMap& map) const
    {
        std::vector<std::string> names;
        for (uint32_t cell : map.GetCells())
        {
            const KyLevelChunkMetadata* chunk = m_library.FindChunkMetadata(cell);
            // A hash the library does not know becomes "-" instead of being dropped, so positions
            // in names match cell positions.
            names.push_back(chunk != nullptr ? chunk->name.CStr() : "-");
        }
        return names;
    }
    int Logged(const std::string& text) const { return m_log.Count(text); }

    // GoogleTest makes a new fixture object for each test, so chunks and captured log lines do not
    // carry over.
    KyLevelLibrary m_library;
    std::vector<KyLevelSelectionValue> m_values;
    KyCapturingLogListener m_log;
};

TEST_F(LevelMapTest, RefusesPlanesWithoutUsableChunkSets)
{
    AddChunk("a", 10);
    AddSet("city", {"a"});
    AddSet("empty", {});
    KyLevelMap map;
    KyLevelPlaneData plane = Plane("city", 3);
    // Only the set list is emptied; the library holds a usable "city", so the refusal comes from
    // the plane itself.
    plane.chunkSets.clear();
    EXPECT_FALSE(map.Create(&m_library, plane, m_values));
    EXPECT_EQ(Logged("Plane has no chunk sets."), 1);
    EXPECT_FALSE(map.Create(&m_library, Plane("nope", 3), m_values));
    EXPECT_EQ(Logged("Failed to find chunk set nope"), 1);
    EXPECT_FALSE(map.Create(&m_library, Plane("empty", 3), m_values));
    EXPECT_EQ(Logged("Chunk set empty has no chunks."), 1);
    EXPECT_FALSE(map.Create(nullptr, Plane("city", 3), m_values));

    // Width 0: an empty map, and no failure.
    EXPECT_TRUE(map.Create(&m_library, Plane("city", 0), m_values));
    // Success does not mean there are cells: after a true result a caller still has to ask
    // IsValid.
    EXPECT_FALSE(map.IsValid());
    // A width no level could hold is refused rather than allocated.
    EXPECT_FALSE(map.Create(&m_library, Plane("city", 100000000), m_values));
    EXPECT_FALSE(map.IsValid());
}

TEST_F(LevelMapTest, ChunkSetChosenBySelectionValueWithinTheList)
{
    AddChunk("a", 10);
    AddChunk("b", 10);
    AddSet("sa", {"a"});
    AddSet("sb", {"b"});
    KyLevelPlaneData plane = Plane("sa", 2);
    plane.chunkSets.emplace_back("sb");
    // Names the selection value that picks the set; it has to equal the name of an entry in
    // m_values.
    plane.chunkSetVar = "pick";
    struct Case
    {
        int32_t value;
        const char* set;
    };
    // The value is an index into the sets sa, sb. 1 picks sb and 0 picks sa; 2 and -1 lie outside
    // 0..1 and fall back to the first set instead of failing.
    for (const Case& c : {Case{1, "sb"}, Case{0, "sa"}, Case{2, "sa"}, Case{-1, "sa"}})
    {
        m_values = {KyLevelSelectionValue{KyStringFixed<64>("pick"), c.value}};
        KyLevelMap map;
        ASSERT_TRUE(map.Create(&m_library, plane, m_values)) << c.value;
        EXPECT_STREQ(map.GetChunkSetName().CStr(), c.set) << c.value;
    }
}

TEST_F(LevelMapTest, DefaultRunAvoidsEqualNeighboursAndFollowsTheSeed)
{
    // With two chunks and no equal neighbours the row can only alternate, whatever the weights, so
    // just two rows are possible. The last check of this test needs seeds 7 and 8 to give opposite
    // ones; another seed could well repeat the first row.
    AddChunk("a", 10, 0, 0, 1000, 1.0f);
    AddChunk("b", 10, 0, 0, 1000, 3.0f);
    AddSet("city", {"a", "b"});
    KyLevelMap map;
    ASSERT_TRUE(map.Create(&m_library, Plane("city", 40), m_values));
    EXPECT_EQ(Logged("Generated default chunk array with tag 0x0"), 1);
    const std::vector<std::string> names = Names(map);
    ASSERT_EQ(names.size(), 40u);
    for (size_t i = 0; i + 1 < names.size(); ++i)
        EXPECT_NE(names[i], names[i + 1]) << i;
    EXPECT_STREQ(map.GetPlaneId().CStr(), "front");

    KyLevelMap same;
    ASSERT_TRUE(same.Create(&m_library, Plane("city", 40), m_values));
    EXPECT_EQ(same.GetCells(), map.GetCells());
    KyLevelMap other;
    ASSERT_TRUE(other.Create(&m_library, Plane("city", 40, 8), m_values));
    EXPECT_NE(other.GetCells(), map.GetCells());
}

TEST_F(LevelMapTest, WeightsAndInstanceLimits)
{
    AddChunk("w0", 10, 0, 0, 5, -2.0f);
    AddChunk("w1", 10, 0, 0, 5, 0.0015f);
    AddChunk("w2", 10, 0, 0, 5, 300.0f);
    AddChunk("w3", 10, 0, 0, 5, 2.5f);
    // Left uninitialised on purpose of the check below: five hashes go in for six slots, so the 0
    // at the end has to be written by InitWeights.
    uint32_t weights[6];
    KyLevelMapDefs::InitWeights(&m_library, {MapHash("w0"), MapHash("w1"), MapHash("w2"), MapHash("w3"), MapHash("unknown")}, weights, 6);
    // A weight is the scale times 1000, cut to a whole number and kept within 0 and 256000: -2
    // gives 0, 0.0015 gives 1 (from 1.5), 300 would give 300000 and is capped, 2.5 gives 2500. An
    // unknown hash counts as scale 1 and gives 1000.
    EXPECT_EQ(std::vector<uint32_t>(weights, weights + 6), (std::vector<uint32_t>{0, 1, 256000, 2500, 1000, 0}));

    // One candidate at its limit: logged, and the run still fills every slot.
    AddChunk("only", 10, 0, 0, 1);
    AddSet("one", {"only"});
    KyLevelMap map;
    ASSERT_TRUE(map.Create(&m_library, Plane("one", 4), m_values));
    EXPECT_EQ(Names(map), (std::vector<std::string>{"only", "only", "only", "only"}));
    EXPECT_GE(Logged("so some chunks will exceed their max count. Generating run for tags 0x0, num choices=1"), 1);

    // Every chunk with max instances 0: no tag finds a chunk.
    AddChunk("never", 10, 0, 0, 0);
    AddSet("none", {"never"});
    // Naming bit 1 makes the generator look for chunks of tag 0x2 as well as 0x0, hence the two
    // separate messages below.
    m_library.SetChunkTagName(1, "t");
    KyLevelMap empty;
    // A default layer that cannot be filled is reported in the log only; Create still returns
    // true.
    EXPECT_TRUE(empty.Create(&m_library, Plane("none", 3), m_values));
    EXPECT_EQ(Logged("Failed to find valid chunks for allNonDefaultTags 0x0"), 1);
    EXPECT_EQ(Logged("Failed to find valid chunks for allNonDefaultTags 0x2"), 1);
    EXPECT_EQ(Logged("Failed to generate default layer for level."), 1);
}

TEST_F(LevelMapTest, TaggedRunsSitBetweenUntaggedNeighbours)
{
    m_library.SetChunkTagName(1, "road");
    AddChunk("u1", 10);
    AddChunk("u2", 10);
    // Edges that touch must carry the same tags, so these three can only form in, mid, out: 0 to
    // 2, any number of 2 to 2, then 2 to 0. The untagged chunks fit before "in" and after "out".
    AddChunk("in", 10, 0, 2);
    AddChunk("mid", 10, 2, 2);
    AddChunk("out", 10, 2, 0);
    AddSet("city", {"u1", "u2", "in", "mid", "out"});
    KyLevelPlaneData plane = Plane("city", 30);
    // Tag 2, two runs, three chunks each, which is why exactly two "in" are expected, each
    // followed by one "mid" and one "out".
    plane.runs.push_back(KyLevelPlaneRun{2, 2, 2, 3, 3});
    KyLevelMap map;
    ASSERT_TRUE(map.Create(&m_library, plane, m_values));
    const std::vector<std::string> names = Names(map);
    const size_t n = names.size();
    EXPECT_EQ(std::count(names.begin(), names.end(), "in"), 2);
    for (size_t i = 0; i < n; ++i)
        if (names[i] == "in")
        {
            // The row closes on itself, so the index wraps: a run that starts in cell 29 of 30
            // goes on in cells 0 and 1.
            EXPECT_EQ(names[(i + 1) % n], "mid") << i;
            EXPECT_EQ(names[(i + 2) % n], "out") << i;
        }
    EXPECT_EQ(Logged("Expected adjacent chunks to have same tags"), 0);

    // Without a (2, 2) group the runs are entry and exit only.
    AddSet("short", {"u1", "u2", "in", "out"});
    KyLevelPlaneData shortPlane = Plane("short", 30);
    // Six chunks are asked for, but with no "mid" to repeat, the run shrinks to two.
    shortPlane.runs.push_back(KyLevelPlaneRun{2, 1, 1, 6, 6});
    KyLevelMap shortMap;
    ASSERT_TRUE(shortMap.Create(&m_library, shortPlane, m_values));
    const std::vector<std::string> shortNames = Names(shortMap);
    ASSERT_EQ(std::count(shortNames.begin(), shortNames.end(), "in"), 1);
    const size_t at = size_t(std::find(shortNames.begin(), shortNames.end(), "in") - shortNames.begin());
    EXPECT_EQ(shortNames[(at + 1) % shortNames.size()], "out");

    // Run counts and lengths far beyond the row end in bounded work.
    KyLevelPlaneData huge = Plane("city", 30);
    huge.runs.push_back(KyLevelPlaneRun{2, 4000000000u, 4000000000u, 2, 29});
    KyLevelMap hugeMap;
    EXPECT_TRUE(hugeMap.Create(&m_library, huge, m_values));
    // The row keeps its 30 cells: runs take the place of untagged chunks and do not lengthen it.
    EXPECT_EQ(hugeMap.GetCellCount(), 30u);
}

TEST_F(LevelMapTest, WidthLimitTrimsAndPads)
{
    AddChunk("big", 10, 0, 0, 100);
    AddChunk("filler", 5, 0, 0, 1);
    AddSet("city", {"big", "filler"});
    KyLevelPlaneData plane = Plane("city", 10);
    // Ten cells of "big" would be 100 units wide, so the row has to be cut. Four of them make 40,
    // over the limit, and three make 30, below the 33 checked here. With "filler" allowed once,
    // three "big" and one "filler", 35 units, is the only mix that passes.
    plane.mapWidthLimit = 38.0f;
    KyLevelMap map;
    ASSERT_TRUE(map.Create(&m_library, plane, m_values));
    EXPECT_LE(map.GetMapWidth(&m_library), 38.0f);
    EXPECT_GE(map.GetMapWidth(&m_library), 33.0f);
    const std::vector<std::string> names = Names(map);
    EXPECT_LE(std::count(names.begin(), names.end(), "filler"), 1);
}

TEST_F(LevelMapTest, ARunThatCannotFitTheWidthLimitIsTakenBackWhole)
{
    m_library.SetChunkTagName(1, "road");
    AddChunk("u", 10);
    AddChunk("in", 100, 0, 2);
    AddChunk("out", 100, 2, 0);
    AddSet("city", {"u", "in", "out"});
    KyLevelPlaneData plane = Plane("city", 5);
    plane.mapWidthLimit = 60.0f;
    // The run needs "in" and "out", 200 units together, and can never fit into 60.
    plane.runs.push_back(KyLevelPlaneRun{2, 1, 1, 2, 2});
    KyLevelMap map;
    ASSERT_TRUE(map.Create(&m_library, plane, m_values));
    // The untagged chunks removed to make room come back with the row.
    const std::vector<std::string> names = Names(map);
    // Five cells were asked for, 50 units; a sixth chunk still fits the limit and pads the row to
    // exactly 60.
    EXPECT_EQ(std::count(names.begin(), names.end(), "u"), 6);
    EXPECT_EQ(names.size(), 6u);
    EXPECT_FLOAT_EQ(map.GetMapWidth(&m_library), 60.0f);
}

TEST_F(LevelMapTest, ValidationReportsIdenticalNeighbours)
{
    AddChunk("solo", 10);
    AddSet("city", {"solo"});
    KyLevelMap map;
    // In a row of one cell the chunk is its own neighbour, since the last cell touches the first.
    // Validation only logs this, so Create succeeds. Seed 99 differs from the default to show that
    // the message carries the plane's seed.
    ASSERT_TRUE(map.Create(&m_library, Plane("city", 1, 99), m_values));
    EXPECT_EQ(Logged("Identical chunks appear adjacent: 'solo'"), 1);
    EXPECT_EQ(Logged("Level validation errors occurred with seed 99"), 1);
}

TEST_F(LevelMapTest, DuplicatePlanesReplaceTheSourceChunks)
{
    AddChunk("a", 10, 0, 0, 100);
    AddChunk("b", 10, 0, 0, 100);
    AddChunk("r1", 10, 0, 0, 100);
    AddChunk("r2", 10, 0, 0, 100);
    AddChunk("zero", 10, 0, 0, 0);
    AddSet("front", {"a", "b"});
    AddSet("back", {"r1", "r2", "zero"});
    KyLevelMap source;
    // The cells are set by hand, so the positions of "a" (0, 2 and 3) and "b" (1) are known
    // without generating a row.
    source.SetCells({MapHash("a"), MapHash("b"), MapHash("a"), MapHash("a")});

    KyLevelPlaneData plane = Plane("back", 4);
    plane.id = "back";
    plane.cameraScale[0] = 0.5f;
    plane.duplicate.sourcePlane = "front";
    plane.duplicate.replacements.push_back({KyStringFixed<64>("a"), KyStringFixed<64>("<random chunk in set>")});
    KyLevelMap map;
    ASSERT_TRUE(map.CreateDuplicate(&m_library, plane, &source, m_values));
    std::vector<std::string> names = Names(map);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[1], "-");  // no rule for "b"
    // "zero" belongs to the set too, but its instance limit of 0 keeps it out of the random
    // choice.
    for (size_t i : {0u, 2u, 3u})
        EXPECT_TRUE(names[i] == "r1" || names[i] == "r2") << names[i];
    // The source map was never given a plane id, so this name comes from the plane's duplicate
    // settings.
    EXPECT_STREQ(map.GetSourcePlaneName().CStr(), "front");
    EXPECT_FLOAT_EQ(map.GetCameraScale()[0], 0.5f);

    // The wildcard covers the rest; a target with max instances 0 is refused.
    plane.duplicate.replacements.push_back({KyStringFixed<64>("<any chunk>"), KyStringFixed<64>("zero")});
    ASSERT_TRUE(map.CreateDuplicate(&m_library, plane, &source, m_values));
    EXPECT_EQ(Names(map)[1], "-");
    EXPECT_EQ(Logged("Dest chunk zero in duplicate config has a max instance count of 0 so it won't be used"), 1);
    // Only the target changes, which shows that the wildcard itself matched and the refused chunk
    // had left the cell empty.
    plane.duplicate.replacements.back().to = "r2";
    ASSERT_TRUE(map.CreateDuplicate(&m_library, plane, &source, m_values));
    EXPECT_EQ(Names(map)[1], "r2");

    // No source plane or no valid source map: refused.
    KyLevelMap invalid;
    EXPECT_FALSE(map.CreateDuplicate(&m_library, plane, &invalid, m_values));
    EXPECT_FALSE(map.CreateDuplicate(&m_library, plane, nullptr, m_values));
    // The source map is valid again here, so the missing name alone causes the refusal.
    plane.duplicate.sourcePlane = "";
    EXPECT_FALSE(map.CreateDuplicate(&m_library, plane, &source, m_values));
}

TEST_F(LevelMapTest, CopiesKeepTheirOwnSlotsAndDuplicateConfig)
{
    KyLevelMap map;
    map.SetCells({1, 2});
    map.SetSourcePlaneName("front");
    KyLevelMap copy = map;
    // Clearing the original after the copy would empty the copy too if they shared storage.
    map.Clear();
    EXPECT_EQ(copy.GetCells(), (std::vector<uint32_t>{1, 2}));
    EXPECT_STREQ(copy.GetSourcePlaneName().CStr(), "front");
    EXPECT_FALSE(map.IsValid());
    // An index past the last slot gives 0, the value for no chunk, instead of reading beyond the
    // cells.
    EXPECT_EQ(copy.GetChunkHash(5), 0u);
}
}  // namespace
