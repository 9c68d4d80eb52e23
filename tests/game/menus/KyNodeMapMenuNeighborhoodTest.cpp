// The node-map generator's layout: the same map and draw count from the same
// seed, lockboxes and empty blocks where their rules allow, the start row's
// count of levels, and the HQ across the last row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"

namespace
{
using Node = KyNodeMapMenuNeighborhood::Node;

// Runs the node-map generator over fixed seeds and checks the layouts it returns against the
// placement rules. A test lists its entries with AddLevel, sets limits in m_configure and calls
// Build, which feeds the entries, the playlist and the user's information to a fresh generator.
// ExpectConsistent then compares the block list with the cell lookup, and the test adds the checks
// for its own rule. The fixture keeps one map at a time, so a test has to copy what it wants to
// compare before it builds again.
class KyNodeMapNeighborhoodTest : public ::testing::Test
{
protected:
    // A level entry: a negative span is an empty filler block.
    void AddLevel(const char* frame, int32_t span, int32_t weight = 100, bool lockbox = false,
                  KyLevelPlaylistRange rows = {-1024, -1024})
    {
        KyLevelPlaylistLevel level = KyNodeMapTestLevel(frame, span, weight, lockbox);
        level.rowRange = rows;
        // The group id is the hash of the frame name, so a test can limit a single frame by using
        // the same hash as key in placementGroups, as the empty-block test does for "park".
        level.placeGroup = KyHash::Compute(frame);
        m_levels.push_back(level);
    }
    KyNodeMapMenuNeighborhood& Build(uint32_t seed, int32_t width, int32_t height)
    {
        // The configuration stores pointers into m_levels, so the list is refilled on every build;
        // entries added since the last one are then included and none appears twice.
        m_configure.levels.clear();
        for (const KyLevelPlaylistLevel& level : m_levels)
            m_configure.levels.push_back(&level);
        // This destroys the previous map: references and node pointers taken from an earlier Build
        // dangle from here on.
        m_built = std::make_unique<KyNodeMapMenuNeighborhood>(seed);
        // The size has to be set before Build. The height includes the HQ row, so a height of 6
        // gives block rows 0 to 4 and the HQ in row 5.
        m_built->PrepareToBuild(width, height);
        m_built->Build(m_playlist, m_info, m_configure);
        return *m_built;
    }
    // Every block covers exactly its own cells, and the HQ spans the last row.
    static void ExpectConsistent(const KyNodeMapMenuNeighborhood& map)
    {
        // Addresses are compared, not contents. A block at column 2 with span 2 must be the answer
        // for columns 2 and 3, so two overlapping blocks fail here because a cell can name just
        // one of them.
        for (const Node& node : map.GetNodes())
            for (int32_t column = node.gridX; column < node.gridX + node.span; ++column)
                EXPECT_EQ(map.GetNode(column, node.gridY), &node) << column << "," << node.gridY;
        const Node* hq = map.GetNode(0, map.GetGridHeight() - 1);
        // A failed ASSERT leaves this helper but not the calling test, which carries on with its
        // own checks.
        ASSERT_NE(hq, nullptr);
        EXPECT_STREQ(hq->frame.CStr(), "hq");
        EXPECT_EQ(hq->span, map.GetGridWidth());
        EXPECT_STREQ(hq->levelFile.CStr(), "hq.xml");
    }

    std::vector<KyLevelPlaylistLevel> m_levels;
    KyNodeConfigureInfo m_configure{8};
    KyGameUserNodeMapInfo m_info;
    KyLevelPlaylist m_playlist;
    std::unique_ptr<KyNodeMapMenuNeighborhood> m_built;

    void SetUp() override
    {
        // Room for 16 entries keeps those already added at their addresses when a test calls
        // AddLevel after a build, as m_configure still points at them until the next one.
        m_levels.reserve(16);
        m_configure.hqLevelFile = "hq.xml";
        // With difficulty 5 the lockbox test expects lockboxRange to apply; with 3 it expects
        // newUserLockboxRange.
        m_info.m_genDiff = 5;
    }
};

TEST_F(KyNodeMapNeighborhoodTest, TheSameSeedBuildsTheSameMapWithTheSameNumberOfDraws)
{
    AddLevel("street", 1);
    AddLevel("plaza", 2, 50);
    AddLevel("vault", 1, 100, true);
    AddLevel("park", -1);
    m_configure.lockboxCount = 2;
    m_configure.lockboxRange = {1, 3};
    m_configure.emptyNodeCount = 2;
    m_configure.emptyNodeRowRange = {1, 4};
    for (uint32_t seed : {1u, 77u, 123456u})
    {
        KyNodeMapMenuNeighborhood& first = Build(seed, 8, 6);
        ExpectConsistent(first);
        // The layout is kept as text, such as "2,1 plaza 2" for column, row, frame and span,
        // because the second Build destroys the first map.
        std::vector<std::string> layout;
        for (const Node& node : first.GetNodes())
            layout.push_back(std::to_string(node.gridX) + "," + std::to_string(node.gridY) + " " +
                             node.frame.CStr() + " " + std::to_string(node.span));
        const uint32_t draws = first.GetGenerator().GetDrawCount();
        EXPECT_GT(draws, 0u);
        KyNodeMapMenuNeighborhood& second = Build(seed, 8, 6);
        // Ends the test on a size difference, so the loop below cannot index past either list.
        ASSERT_EQ(second.GetNodes().size(), layout.size()) << seed;
        for (size_t i = 0; i < layout.size(); ++i)
        {
            const Node& node = second.GetNodes()[i];
            EXPECT_EQ(std::to_string(node.gridX) + "," + std::to_string(node.gridY) + " " + node.frame.CStr() + " " +
                          std::to_string(node.span),
                      layout[i]);
        }
        // Equal layouts do not prove equal draws, since a draw whose result is discarded leaves no
        // trace in the blocks; hence the separate check.
        EXPECT_EQ(second.GetGenerator().GetDrawCount(), draws) << "peers take the same number of draws";
    }
}

TEST_F(KyNodeMapNeighborhoodTest, LockboxesStayInTheirRowsAndApartAndNewUsersGetTheirOwnRows)
{
    AddLevel("street", 1);
    AddLevel("vault", 1, 100, true);
    m_configure.lockboxCount = 3;
    m_configure.lockboxSpace = 1;
    m_configure.lockboxRange = {2, 3};
    m_configure.newUserLockboxRange = {0, 1};  // raised to row 1
    struct Case
    {
        int32_t difficulty;
        int32_t lo, hi;
    };
    // Difficulty 5 expects rows 2 to 3. Difficulty 3 expects row 1 alone, because the lower bound
    // 0 of the new users' range is raised to 1.
    for (const Case& c : {Case{5, 2, 3}, Case{3, 1, 1}})
        for (uint32_t seed = 1; seed <= 30; ++seed)
        {
            m_info.m_genDiff = c.difficulty;
            KyNodeMapMenuNeighborhood& map = Build(seed, 8, 6);
            ExpectConsistent(map);
            std::vector<const Node*> lockboxes;
            for (const Node& node : map.GetNodes())
                if (node.lockbox)
                    lockboxes.push_back(&node);
            EXPECT_EQ(lockboxes.size(), 3u) << seed;
            for (const Node* box : lockboxes)
            {
                EXPECT_GE(box->gridY, c.lo);
                EXPECT_LE(box->gridY, c.hi);
                EXPECT_STREQ(box->frame.CStr(), "vault");
                for (const Node* other : lockboxes)
                {
                    // The inner loop meets the box itself too, and its distance of 0 would fail
                    // the check.
                    if (other == box)
                        continue;
                    // Distance is columns plus rows: boxes at (2,2) and (3,2) are 1 apart and
                    // fail, while (2,2) and (3,3) are 2 apart and pass. Comparing gridX is enough
                    // because "vault" covers one column.
                    EXPECT_GT(std::abs(other->gridX - box->gridX) + std::abs(other->gridY - box->gridY), 1);
                }
            }
        }
}

// Empty blocks never stand in the first or last column nor diagonally next
// to another; their place group's limit keeps the row fill from adding more.
TEST_F(KyNodeMapNeighborhoodTest, EmptyBlocksKeepOffTheEdgesAndOffEachOthersCorners)
{
    AddLevel("street", 1);
    AddLevel("park", -1);
    m_configure.emptyNodeCount = 4;
    m_configure.emptyNodeRowRange = {1, 4};
    m_configure.placementGroups[KyHash::Compute("park")] = 4;
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        KyNodeMapMenuNeighborhood& map = Build(seed, 8, 6);
        ExpectConsistent(map);
        int32_t empties = 0;
        for (const Node& node : map.GetNodes())
        {
            // Whatever has no levelNode counts as empty. The HQ must therefore have one, or its
            // column 0 would fail the edge check below.
            if (node.levelNode)
                continue;
            ++empties;
            EXPECT_GT(node.gridX, 0) << seed;
            EXPECT_LT(node.gridX, 7) << seed;
            // Just the four diagonal cells are looked at; empty blocks directly beside or above
            // each other are not ruled out here.
            for (int32_t dx : {-1, 1})
                for (int32_t dy : {-1, 1})
                {
                    const Node* corner = map.GetNode(node.gridX + dx, node.gridY + dy);
                    EXPECT_TRUE(corner == nullptr || corner->levelNode) << seed;
                }
        }
        EXPECT_EQ(empties, 4) << seed;
    }
}

TEST_F(KyNodeMapNeighborhoodTest, TheStartRowTakesItsCountOfLevelsFromTheNewUserFramesWhenAsked)
{
    AddLevel("street", 1);
    AddLevel("plaza", 1);
    m_configure.startRowNodeCount = 2;
    m_configure.newUserStartFrames = {KyStringFixed<64>("plaza")};
    struct Case
    {
        int32_t newUserLevel;
        bool onlyNewUserFrames;
    };
    // With 5 both start levels must be "plaza". With 4 either frame may be drawn, so that case
    // checks no more than the number of blocks.
    for (const Case& c : {Case{5, true}, Case{4, false}})
        for (uint32_t seed = 1; seed <= 20; ++seed)
        {
            m_configure.newUserPerformanceLevel = c.newUserLevel;
            KyNodeMapMenuNeighborhood& map = Build(seed, 6, 2);  // one block row: no row fill
            ExpectConsistent(map);
            ASSERT_EQ(map.GetNodes().size(), 3u) << "two start levels and the HQ";
            int32_t plaza = 0;
            for (const Node& node : map.GetNodes())
                if (node.gridY == 0)
                    plaza += std::string(node.frame.CStr()) == "plaza" ? 1 : 0;
            if (c.onlyNewUserFrames)
            {
                EXPECT_EQ(plaza, 2) << seed;
            }
        }
}

TEST_F(KyNodeMapNeighborhoodTest, EntriesThatDoNotFitOrHaveNoSpanAreNeverPlaced)
{
    AddLevel("wide", 3);
    AddLevel("nothing", 0);
    // "wide" needs three columns and the grid has two, while "nothing" has no span, so the block
    // rows stay bare and the HQ must still be placed.
    for (uint32_t seed = 1; seed <= 10; ++seed)
    {
        KyNodeMapMenuNeighborhood& map = Build(seed, 2, 4);
        ExpectConsistent(map);
        EXPECT_EQ(map.GetNodes().size(), 1u) << "only the HQ";
    }
    // Wide enough, the wide level fills the row in one block.
    AddLevel("street", 1, 0);  // weight 0: never placed at random
    // "wide" now fits exactly. "street" would fit too, so its weight of 0 is what keeps it out of
    // rows 0 and 1.
    KyNodeMapMenuNeighborhood& map = Build(3, 3, 3);
    ExpectConsistent(map);
    for (const Node& node : map.GetNodes())
        if (node.gridY < 2)
        {
            EXPECT_STREQ(node.frame.CStr(), "wide");
            EXPECT_EQ(node.span, 3);
        }
}

TEST_F(KyNodeMapNeighborhoodTest, AMapWithoutBlockRowsIsRefusedWithAnError)
{
    AddLevel("street", 1);
    // The listener has to exist before Build, as the message is logged during it.
    KyCapturingLogListener log;
    KyNodeMapMenuNeighborhood& map = Build(1, 4, 1);
    EXPECT_TRUE(map.GetNodes().empty());
    // The message gives the block rows, not the height passed in: a height of 1 less the HQ row
    // leaves 0.
    EXPECT_EQ(log.Count("Invalid nodemap dimensions (4, 0) to build neighborhood"), 1);
    EXPECT_EQ(map.GetNode(0, 0), nullptr);
}

// Neighbours of a wide block look along its span; sideways they skip the
// block's own cells.
TEST_F(KyNodeMapNeighborhoodTest, NeighboursLookAlongAWideBlocksSpan)
{
    AddLevel("wide", 2);
    AddLevel("street", 1);
    m_configure.startRowNodeCount = 0;
    KyNodeMapMenuNeighborhood& map = Build(9, 4, 3);
    ExpectConsistent(map);
    const Node* hq = map.GetNode(0, 2);
    for (const Node& node : map.GetNodes())
    {
        if (node.gridY != 1)
            continue;
        // Row 2 is the HQ, which spans the full width, so every block of row 1 has the same
        // neighbour that way.
        EXPECT_EQ(map.GetNeighbor(node.gridX, 1, KyNodeMapMenuNeighborhood::kTowardHq), hq);
        const Node* right = map.GetNeighbor(node.gridX, 1, KyNodeMapMenuNeighborhood::kRight);
        EXPECT_NE(right, &node);
        // On four columns, a block at column 1 with span 2 looks at column 3; one at column 2 with
        // span 2 ends at 4, the width, and has no neighbour.
        if (node.gridX + node.span < map.GetGridWidth())
            EXPECT_EQ(right, map.GetNode(node.gridX + node.span, 1));
        else
            EXPECT_EQ(right, nullptr) << "the grid's edge";
    }
    EXPECT_EQ(map.GetNeighbor(0, 0, KyNodeMapMenuNeighborhood::kLeft), nullptr);
}

// While the players choose where to start, left and right on an unvisited,
// marked start block skip to the next marked start block; elsewhere they go
// to the next block along the row.
TEST_F(KyNodeMapNeighborhoodTest, OnAMarkedStartBlockLeftAndRightGoToTheNextMarkedStartBlock)
{
    AddLevel("street", 1);
    m_configure.startRowNodeCount = 8;
    KyNodeMapMenuNeighborhood& map = Build(3, 8, 4);
    std::vector<Node*> start;
    for (Node& node : map.GetNodes())
        if (node.gridY == 0)
            start.push_back(&node);
    // Eight blocks of one column fill the row, so at(x) below returns the block of column x and
    // can be dereferenced.
    ASSERT_EQ(start.size(), 8u) << "a full start row of one-column streets";
    auto at = [&map](int32_t x) { return map.GetNode(x, 0); };
    // The lookup returns const nodes, but the map itself is not const, so writing through the cast
    // is allowed.
    for (int32_t x : {1, 4, 6})
        const_cast<Node*>(at(x))->marked = true;
    using N = KyNodeMapMenuNeighborhood;
    // With 1, 4 and 6 marked, a step right from 4 passes over 5, and a step left passes over 3 and
    // 2.
    EXPECT_EQ(map.GetNeighbor(4, 0, N::kRight), at(6));
    EXPECT_EQ(map.GetNeighbor(4, 0, N::kLeft), at(1));
    EXPECT_EQ(map.GetNeighbor(1, 0, N::kLeft), nullptr) << "no marked block further left";
    EXPECT_EQ(map.GetNeighbor(6, 0, N::kRight), nullptr);
    // An unmarked or visited block steps to its neighbour.
    EXPECT_EQ(map.GetNeighbor(5, 0, N::kRight), at(6));
    // From 5 the next block happened to be marked; this step ends on an unmarked one, which shows
    // that the marks play no part here.
    EXPECT_EQ(map.GetNeighbor(2, 0, N::kRight), at(3));
    // Block 4 stays marked, so landing on 5 instead of 6 comes from the visited state alone.
    const_cast<Node*>(at(4))->unvisited = false;
    EXPECT_EQ(map.GetNeighbor(4, 0, N::kRight), at(5));
}
}  // namespace
