// The node map's grid records and its counting generator: the summary's
// cells and their indices, the direction names, the generator's seeding and
// its draws; and the build's promises over a table of seeds and playlists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"

namespace
{
using Node = KyNodeMapMenuNeighborhood::Node;

// Cells are stored row by row, with index = y * width + x, followed by a single cell that stands
// for the whole top row.
TEST(KyNodeMapGridRecordsTest, TheSummaryIndexesBlockCellsAndOneTopCell)
{
    KyNodeMapSummary summary;
    summary.Resize(8, 5);
    // 8 columns by 5 block rows make 40 cells, and the shared top cell makes 41.
    ASSERT_EQ(summary.cells.size(), 41u);
    for (uint16_t cell : summary.cells)
        EXPECT_EQ(cell, 0x00FF) << "a new cell is unreachable and names no level";
    summary.cells[3] = 0x0102;
    // The width stays at 8, so index 3 still means column 3 of row 0 after the growth; the last
    // index is now 8 * 6 = 48.
    summary.Resize(8, 6);
    EXPECT_EQ(summary.cells[3], 0x0102) << "growing keeps the cells held";
    EXPECT_EQ(summary.cells[48], 0x00FF);
    struct Case
    {
        int32_t x, y, index;
    };
    // With 8 columns, (2, 3) gives 3 * 8 + 2 = 26. Row 6 is the top row, so both of its ends give
    // 48. A column or row outside the grid gives -1 rather than wrapping into a neighbouring row.
    for (const Case& c : {Case{0, 0, 0}, Case{7, 0, 7}, Case{2, 3, 26}, Case{0, 6, 48}, Case{7, 6, 48},
                          Case{0, 7, -1}, Case{8, 0, -1}, Case{-1, 2, -1}, Case{3, -1, -1}})
    {
        EXPECT_EQ(summary.GetIndex(c.x, c.y), c.index) << c.x << "," << c.y;
        // -9 lies outside the grid, so a call that returned true without writing its outputs would
        // fail the comparisons below.
        int32_t x = -9;
        int32_t y = -9;
        if (c.index < 0)
            continue;
        ASSERT_TRUE(summary.GetCoordinates(c.index, x, y));
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(x, c.y == 6 ? 0 : c.x) << "the top cell reads back as column 0";
    }
    int32_t x = 0;
    int32_t y = 0;
    // 49 is the size of the grid and so one past its last cell.
    EXPECT_FALSE(summary.GetCoordinates(49, x, y));
    EXPECT_FALSE(summary.GetCoordinates(-1, x, y));
}

TEST(KyNodeMapGridRecordsTest, DirectionNamesReadBackAndUnknownNamesAreTheCentre)
{
    struct Case
    {
        const char* name;
        int32_t index;
    };
    // Matching is exact and case-sensitive: "Up" falls back to 0. Since "center" is 0 as well, a
    // caller can't tell an unknown name from the centre by the result.
    for (const Case& c : {Case{"center", 0}, Case{"up", 1}, Case{"right", 2}, Case{"left", 3}, Case{"down", 0},
                          Case{"Up", 0}, Case{"", 0}})
        EXPECT_EQ(KyNodeMapSummary::DirectionFromName(c.name), c.index) << c.name;
    EXPECT_EQ(KyNodeMapSummary::DirectionFromName(nullptr), 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(KyNodeMapSummary::DirectionFromName(KyNodeMapSummary::DirectionName(i)), i);
    // An index out of range gives an empty string, not null; EXPECT_STREQ would fail on null.
    EXPECT_STREQ(KyNodeMapSummary::DirectionName(4), "");
    EXPECT_STREQ(KyNodeMapSummary::DirectionName(-1), "");
}

TEST(KyNodeMapGridRecordsTest, TheGeneratorSeedsLikeEveryPeerAndDrawsOnlyWhenThereIsAChoice)
{
    KyNodeMapMenuNeighborhood::Generator generator;
    generator.Reseed(4357);
    // Fixed values pin the sequence itself. Comparing two generators with each other would miss a
    // change that altered both alike.
    EXPECT_EQ(generator.NextUInt32(), 3510405877u);
    EXPECT_EQ(generator.NextUInt32(), 4290933890u);
    EXPECT_EQ(generator.NextUInt32(), 2191955339u);
    struct Case
    {
        int32_t n;
        uint32_t draws;
    };
    // For n of 1 or less the index must be 0 and nothing is drawn; a larger n costs one draw. The
    // count is exact for each case because Reseed also sets it back to zero.
    for (const Case& c : {Case{-3, 0}, Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{9, 1}})
    {
        generator.Reseed(77);
        const int32_t index = generator.RandIndex(c.n);
        EXPECT_EQ(generator.GetDrawCount(), c.draws) << c.n;
        EXPECT_GE(index, 0);
        // The bound of at least 1 leaves 0 as the sole valid index for -3 and 0.
        EXPECT_LT(index, std::max(c.n, 1));
    }
}

// The build's promises, for every seed and playlist of the table: the same
// inputs give the same map and draws; empty blocks keep off the edge
// columns; the HQ spans the top row.
class KyNodeMapBuildTableTest : public ::testing::Test
{
protected:
    struct Playlist
    {
        const char* name;
        std::vector<KyLevelPlaylistLevel> levels;
        int32_t lockboxes;
        int32_t empties;
        int32_t width;
        // Counts the HQ row too: a height of 6 means 5 block rows with the HQ above them.
        int32_t height;
    };
    // Writes one entry per node in the order of the node list, so equal texts mean the same nodes
    // in the same order, with equal places, frames, spans and lockbox flags.
    static std::string Describe(const KyNodeMapMenuNeighborhood& map)
    {
        std::string text;
        for (const Node& node : map.GetNodes())
            text += std::to_string(node.gridX) + "," + std::to_string(node.gridY) + " " + node.frame.CStr() + " " +
                    std::to_string(node.span) + (node.lockbox ? "L;" : ";");
        return text;
    }
    void Build(const Playlist& playlist, uint32_t seed, KyNodeMapMenuNeighborhood& map)
    {
        // Replacing the whole record drops the level pointers of an earlier build, which would
        // otherwise pile up in the list.
        m_configure = KyNodeConfigureInfo(playlist.width);
        m_configure.hqLevelFile = "hq.xml";
        m_configure.lockboxCount = playlist.lockboxes;
        m_configure.lockboxRange = {1, 4};
        m_configure.emptyNodeCount = playlist.empties;
        m_configure.emptyNodeRowRange = {1, 4};
        // The loop must bind by reference: the record keeps the address of each level, so the
        // playlist has to outlive the build.
        for (const KyLevelPlaylistLevel& level : playlist.levels)
            m_configure.levels.push_back(&level);
        // Seeding comes before the build, so the draw count read afterwards belongs to this build
        // alone.
        map.GetGenerator().Reseed(seed);
        map.PrepareToBuild(playlist.width, playlist.height);
        map.Build(m_playlist, m_info, m_configure);
    }

    KyNodeConfigureInfo m_configure{8};
    KyGameUserNodeMapInfo m_info;
    KyLevelPlaylist m_playlist;
};

TEST_F(KyNodeMapBuildTableTest, EverySeedAndPlaylistKeepsTheLayoutsPromises)
{
    const std::vector<Playlist> playlists = {
        {"narrow streets",
         {KyNodeMapTestLevel("street", 1, 100, false), KyNodeMapTestLevel("park", -1, 100, false),
          KyNodeMapTestLevel("vault", 1, 100, true)},
         2, 3, 8, 6},
        {"wide plazas",
         {KyNodeMapTestLevel("street", 1, 60, false), KyNodeMapTestLevel("plaza", 2, 30, false),
          KyNodeMapTestLevel("mall", 3, 10, false), KyNodeMapTestLevel("lot", -1, 50, false),
          KyNodeMapTestLevel("vault", 1, 100, true)},
         3, 4, 8, 6},
        {"largest grid",
         {KyNodeMapTestLevel("street", 1, 100, false), KyNodeMapTestLevel("plaza", 2, 40, false),
          KyNodeMapTestLevel("park", -1, 100, false), KyNodeMapTestLevel("vault", 1, 100, true)},
         4, 6, 16, 16},
    };
    for (const Playlist& playlist : playlists)
        for (uint32_t seed : {1u, 4357u, 99991u, 0xDEADBEEFu})
        {
            SCOPED_TRACE(std::string(playlist.name) + " seed " + std::to_string(seed));
            KyNodeMapMenuNeighborhood map(0);
            Build(playlist, seed, map);
            const uint32_t draws = map.GetGenerator().GetDrawCount();
            // A second, fresh map shows that the result depends on the inputs and not on state
            // left in the first map.
            KyNodeMapMenuNeighborhood again(0);
            Build(playlist, seed, again);
            EXPECT_EQ(Describe(again), Describe(map));
            EXPECT_EQ(again.GetGenerator().GetDrawCount(), draws);
            const int32_t width = map.GetGridWidth();
            // Also the index of the HQ row: for a height of 6 the blocks fill rows 0 to 4 and the
            // HQ lies in row 5.
            const int32_t rows = map.GetGridHeight() - 1;
            const Node* hq = map.GetNode(width - 1, rows);
            ASSERT_NE(hq, nullptr);
            // Both ends of the row must return the same node, not two nodes that look alike.
            EXPECT_EQ(hq, map.GetNode(0, rows));
            EXPECT_EQ(hq->gridY, rows);
            EXPECT_EQ(hq->span, width);
            EXPECT_STREQ(hq->levelFile.CStr(), "hq.xml");
            int32_t empties = 0;
            for (const Node& node : map.GetNodes())
            {
                // The HQ has to count as a level node, because a node as wide as the grid could
                // not pass the edge checks below.
                if (node.levelNode)
                    continue;
                ++empties;
                EXPECT_GT(node.gridX, 0) << Describe(map);
                // The last column covered is gridX + span - 1. In a grid 8 wide, a span of 2 may
                // start at column 5 and end at 6, but not start at 6.
                EXPECT_LT(node.gridX + node.span - 1, width - 1) << Describe(map);
            }
            // Without this, a map with no empty blocks would pass the loop without checking
            // anything.
            EXPECT_GT(empties, 0);
        }
}

TEST_F(KyNodeMapBuildTableTest, GridsWithoutRowsOrBeyondSixteenByFifteenAreRefused)
{
    const Playlist streets = {"streets", {KyNodeMapTestLevel("street", 1, 100, false)}, 0, 0, 0, 0};
    struct Case
    {
        int32_t width, height;
        const char* error;
    };
    // The messages give the block rows, one less than the height passed in: height 17 is reported
    // as 16, over the limit of 15, while 16 x 16 has 15 and is built.
    for (const Case& c : {Case{4, 1, "Invalid nodemap dimensions (4, 0) to build neighborhood"},
                          Case{0, 6, "Invalid nodemap dimensions (0, 5) to build neighborhood"},
                          Case{17, 6, "Refused a node map of 17 x 5"}, Case{8, 17, "Refused a node map of 8 x 16"},
                          Case{16, 16, nullptr}})
    {
        Playlist playlist = streets;
        playlist.width = c.width;
        playlist.height = c.height;
        KyCapturingLogListener log;
        KyNodeMapMenuNeighborhood map(0);
        Build(playlist, 5, map);
        if (c.error == nullptr)
        {
            // 240 blocks of one node each, plus the HQ, make 241.
            EXPECT_EQ(map.GetNodes().size(), size_t(16 * 15 + 1)) << "the largest grid is built";
            continue;
        }
        EXPECT_EQ(log.Count(c.error), 1) << c.width << " x " << c.height;
        EXPECT_TRUE(map.GetNodes().empty());
        // A refusal comes before the first draw, so the generator stays as Reseed left it.
        EXPECT_EQ(map.GetGenerator().GetDrawCount(), 0u);
    }
}

TEST_F(KyNodeMapBuildTableTest, TheGridIsReadFromTheMapAreasCells)
{
    // An area of 10 columns and 7 block rows (the HQ row comes on top).
    auto area = [](const char* name) {
        // The column is read from the second character and the row from the fifth. For "x03y05",
        // atoi stops at the 'y' and gives 3, then reads 5.
        const int32_t x = std::atoi(name + 1);
        const int32_t y = std::atoi(name + 4);
        return name[0] == 'x' && x >= 0 && x < 10 && y >= 0 && y < 7;
    };
    KyNodeMapMenuNeighborhood map(0);
    ASSERT_TRUE(map.PrepareToBuild(area));
    EXPECT_EQ(map.GetGridWidth(), 10);
    EXPECT_EQ(map.GetGridHeight(), 8);
    KyCapturingLogListener log;
    EXPECT_FALSE(map.PrepareToBuild([](const char*) { return false; }));
    EXPECT_EQ(log.Count("Failed to get node map dimensions"), 1);
    EXPECT_FALSE(map.PrepareToBuild(static_cast<KyMovieClipObject*>(nullptr)));
    // The same listener is still counting, so a total of 1 means the null clip added no second
    // message.
    EXPECT_EQ(log.Count("Failed to get node map dimensions"), 1) << "no area: refused without a message";
}
}  // namespace
