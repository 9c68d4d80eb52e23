// The node map as it shows: the shipped clips hold what the map names, the
// grid is read from the map area, the row numbers count the run's rows with
// the HQ's crown, blocks show their state and the arrows of the moves open
// to the players, and the route's path clips stand at their cells.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "tests/game/menus/KyNodeMapClipsSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"

namespace
{
using Node = KyNodeMapMenuNeighborhood::Node;

class KyNodeMapDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override { KyNodeMapClips::Load(); }
    void TearDown() override
    {
        m_map.reset();
        KyNodeMapClips::Unload();
    }
    // A map from the area's grid with a playlist of these levels.
    KyNodeMapMenuNeighborhood& Build(const std::vector<KyLevelPlaylistLevel>& levels, uint32_t run = 0)
    {
        m_levels = levels;
        m_configure = KyNodeConfigureInfo(8);
        m_configure.hqLevelFile = "hq.xml";
        for (const KyLevelPlaylistLevel& level : m_levels)
            m_configure.levels.push_back(&level);
        m_info.m_genMissionCurRun = run;
        m_map = std::make_unique<KyNodeMapMenuNeighborhood>(4357);
        EXPECT_TRUE(m_map->PrepareToBuildFromArea());
        m_map->Build(m_playlist, m_info, m_configure);
        return *m_map;
    }
    static std::string Label(KyMovieClipObject* clip)
    {
        KyStringFixed<64> label;
        clip->GetFrameLabelText(label);
        return label.CStr();
    }

    std::vector<KyLevelPlaylistLevel> m_levels;
    KyNodeConfigureInfo m_configure{8};
    KyGameUserNodeMapInfo m_info;
    KyLevelPlaylist m_playlist;
    std::unique_ptr<KyNodeMapMenuNeighborhood> m_map;
};

TEST_F(KyNodeMapDisplayTest, TheShippedClipsHoldWhatTheMapNames)
{
    struct Clip
    {
        const char* name;
        std::vector<const char*> labels;
        std::vector<const char*> children;
    };
    const std::vector<Clip> clips = {
        {"nodemap.area", {}, {"x00y00", "x07y04", "hq", "row0", "row5", "pickstart"}},
        {"nodemap.cityblock",
         {"city0", "city1", "city2", "city3", "hq0", "hq1", "hq2", "hq3", "lockbox1", "park"},
         {"glow", "glowp", "building", "arrowthrough", "arrowleft", "arrowright", "arrowup", "arrowup2", "arrowup7",
          "selected", "p0", "p1", "p2", "p3"}},
        {"nodemap.icons", {"hazard", "shooters", "spinners", "bonus", "boss"}, {"anim"}},
        {"nodemap.path", {"center", "up", "right", "left"}, {}},
        {"dead.miniboss", {"agent"}, {}},
    };
    for (const Clip& expected : clips)
    {
        KyMovieClipHandle handle;
        KyMovieClipHandle::NewMovieClip(handle, expected.name);
        KyMovieClipObject* clip = handle.Get();
        ASSERT_NE(clip, nullptr) << expected.name;
        for (const char* label : expected.labels)
            EXPECT_TRUE(clip->HasFrameLabel(label)) << expected.name << " " << label;
        for (const char* child : expected.children)
            EXPECT_TRUE(clip->GetChildByName(child).IsValid()) << expected.name << " " << child;
        if (std::string(expected.name) == "nodemap.icons")
        {
            clip->GotoAndStopLabel("boss", false);
            KyMovieClipRef face = clip->GetChildByName("anim").GetChild("miniboss");
            EXPECT_TRUE(face.HasFrameLabel("agent")) << "the boss icon shows the miniboss's face";
        }
        if (std::string(expected.name) == "nodemap.area")
        {
            KyMovieClipRef row = clip->GetChildByName("row0");
            for (const char* digit : {"hundreds", "tens", "ones"})
            {
                EXPECT_EQ(row.GetChild(digit).GetTotalFrames(), 10) << digit << ": 1 to 9, then 0";
                EXPECT_TRUE(row.GetChild(digit).GetChild("crown").IsValid());
                EXPECT_TRUE(row.GetChild(digit).GetChild("indicator").IsValid());
            }
            EXPECT_TRUE(clip->GetChildByName("pickstart").GetChild("txt0").IsValid());
        }
        handle.Release();
    }
}

TEST_F(KyNodeMapDisplayTest, TheGridIsTheAreasAndItsRowsCountTheRunWithTheHqsCrown)
{
    struct Case
    {
        uint32_t run;
        int32_t row;
        bool hundreds, tens;
        uint16_t onesFrame;
        const char* crownOn;      // the first shown digit on the HQ row
        const char* indicatorOn;  // the first shown digit above 999
    };
    // Run 2 of a 5-row map numbers its rows 13 to 18; run 166 crosses 999.
    for (const Case& c : {Case{2, 0, false, true, 3, nullptr, nullptr}, Case{2, 5, false, true, 8, "tens", nullptr},
                          Case{0, 0, false, false, 1, nullptr, nullptr}, Case{0, 5, false, false, 6, "ones", nullptr},
                          Case{16, 3, true, true, 10, nullptr, nullptr}, Case{166, 2, true, true, 9, nullptr, nullptr},
                          Case{166, 3, false, false, 10, nullptr, "ones"}, Case{166, 5, false, false, 2, "ones", "ones"}})
    {
        SCOPED_TRACE("run " + std::to_string(c.run) + " row " + std::to_string(c.row));
        KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 1, 100, false)}, c.run);
        EXPECT_EQ(map.GetGridWidth(), 8);
        EXPECT_EQ(map.GetGridHeight(), 6) << "5 block rows and the HQ row";
        KyMovieClipRef row = map.GetAreaClip()->GetChildByName(("row" + std::to_string(c.row)).c_str());
        ASSERT_TRUE(row.IsValid());
        EXPECT_EQ(row.GetChild("hundreds").IsVisible(), c.hundreds);
        EXPECT_EQ(row.GetChild("tens").IsVisible(), c.tens);
        EXPECT_EQ(row.GetChild("ones").GetCurrentFrame(), c.onesFrame);
        for (const char* digit : {"hundreds", "tens", "ones"})
        {
            KyMovieClipRef clip = row.GetChild(digit);
            const bool crown = c.crownOn != nullptr && std::string(c.crownOn) == digit;
            const bool indicator = c.indicatorOn != nullptr && std::string(c.indicatorOn) == digit;
            EXPECT_EQ(clip.IsVisible() && clip.GetChild("crown").IsVisible(), crown) << digit;
            EXPECT_EQ(clip.IsVisible() && clip.GetChild("indicator").IsVisible(), indicator) << digit;
        }
    }
}

TEST_F(KyNodeMapDisplayTest, AWideBlockEnteredFromBelowShowsAnUpArrowPerColumn)
{
    struct Case
    {
        int32_t column, nodeX, span;
        uint32_t bit;
    };
    for (const Case& c : {Case{4, 4, 3, 8}, Case{5, 4, 3, 16}, Case{6, 4, 3, 32}, Case{6, 6, 1, 8}, Case{3, 4, 3, 8}})
        EXPECT_EQ(KyNodeMapMenuNeighborhood::UpArrowBitForColumn(c.column, c.nodeX, c.span), c.bit)
            << c.column << " in " << c.nodeX << "+" << c.span;

    // Above the start row every row of this map is two blocks of three columns.
    KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 3, 100, false)});
    const Node* from = map.GetNode(0, 1);
    ASSERT_NE(from, nullptr);
    ASSERT_EQ(from->span, 3);
    const Node* above = map.GetNode(0, 2);
    ASSERT_NE(above, nullptr);
    ASSERT_EQ(above->span, 3);
    map.HighlightMovesFrom(0, 1);
    EXPECT_TRUE(above->marked);
    EXPECT_EQ(above->arrowBits, 8u | 16u | 32u);
    const Node* right = map.GetNode(3, 1);
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(right->marked);
    EXPECT_EQ(right->arrowBits, 4u) << "entered from its left";
    KyMovieClipObject* clip = map.GetBlockClip(*above);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Label(clip), "city3") << "unvisited and open to the players";
    for (const char* shown : {"arrowup", "arrowup2", "arrowup3"})
        EXPECT_TRUE(clip->GetChildByName(shown).IsVisible()) << shown;
    for (const char* hidden : {"arrowup4", "arrowleft", "arrowright", "arrowthrough"})
        EXPECT_FALSE(clip->GetChildByName(hidden).IsVisible()) << hidden;
    EXPECT_EQ(Label(map.GetBlockClip(*map.GetNode(0, 3))), "city1") << "not open: unvisited";
}

TEST_F(KyNodeMapDisplayTest, TheStartRowOpensItsUnvisitedBlocksAndThePromptShows)
{
    KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 1, 100, false)});
    map.ShowPickStart(false);
    map.HighlightMovesFrom(3, 0);
    EXPECT_TRUE(map.GetAreaClip()->GetChildByName("pickstart").IsVisible());
    for (int32_t x = 0; x < 8; ++x)
    {
        const Node* node = map.GetNode(x, 0);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->marked) << x;
        EXPECT_EQ(node->arrowBits, (x > 0 ? 4u : 0u) | (x < 7 ? 2u : 0u)) << x;
    }
    EXPECT_FALSE(map.GetNode(0, 1)->marked);
}

TEST_F(KyNodeMapDisplayTest, PathClipsStandAtTheirCellsAndTheHqRowOneRowBeyondTheLast)
{
    KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 1, 100, false)});
    float x3 = 0, y3 = 0, x4 = 0, y4 = 0, hqX = 0, hqY = 0;
    ASSERT_TRUE(map.GetCellPosition(2, 3, x3, y3));
    ASSERT_TRUE(map.GetCellPosition(2, 4, x4, y4));
    ASSERT_TRUE(map.GetCellPosition(2, 5, hqX, hqY));
    EXPECT_FLOAT_EQ(hqX, x4);
    EXPECT_FLOAT_EQ(hqY, 2 * y4 - y3);
    EXPECT_FALSE(map.GetCellPosition(8, 0, x3, y3));
    map.BuildPathClips({{"up", 2, 3}, {"left", 2, 4}, {"center", 2, 5}, {"up", 9, 9}});
    ASSERT_EQ(map.GetPathClipCount(), 3u) << "a record outside the grid makes no clip";
    EXPECT_EQ(Label(map.GetPathClip(0)), "up");
    EXPECT_EQ(Label(map.GetPathClip(1)), "left");
    EXPECT_FLOAT_EQ(map.GetPathClip(2)->GetPosition().y, hqY);
    map.ClearPathClips();
    EXPECT_EQ(map.GetPathClipCount(), 0u);
}
}  // namespace
