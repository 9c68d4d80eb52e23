// The node map as it shows: the shipped clips hold what the map names, the
// grid is read from the map area, the row numbers count the run's rows with
// the HQ's crown, blocks show their state and the arrows of the moves open
// to the players, and the route's path clips stand at their cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyArmorySerializer.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "tests/game/menus/KyNodeMapClipsSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"

namespace
{
using Node = KyNodeMapMenuNeighborhood::Node;

// Each test gets freshly loaded clips and at most one current map in m_map. The inputs a map is
// built from live beside it as members, so a test can set playlist or info fields before Build and
// they are there when the map is made.
class KyNodeMapDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override { KyNodeMapClips::Load(); }
    void TearDown() override
    {
        // The map holds clips from the pools that Unload destroys, so it has to go first. A test
        // that makes a second map of its own keeps it as a local, which is gone before TearDown
        // runs.
        m_map.reset();
        KyNodeMapClips::Unload();
    }
    // A map from the area's grid with a playlist of these levels.
    KyNodeMapMenuNeighborhood& Build(const std::vector<KyLevelPlaylistLevel>& levels, uint32_t run = 0)
    {
        // The levels are copied into the member because m_configure takes the address of each
        // element below. Adding to m_levels after that loop could move the elements and leave
        // those pointers dangling.
        m_levels = levels;
        // A new configuration for each call, otherwise the level pointers of an earlier Build
        // would stay in the list beside the new ones and point into replaced storage.
        m_configure = KyNodeConfigureInfo(8);
        m_configure.hqLevelFile = "hq.xml";
        for (const KyLevelPlaylistLevel& level : m_levels)
            m_configure.levels.push_back(&level);
        // Only the run number is written here. The rest of m_info is left as the test set it,
        // which is how progressive rule states reach the build.
        m_info.m_genMissionCurRun = run;
        // This destroys the previous map, so a reference or node pointer from an earlier Build is
        // dead after the next one.
        m_map = std::make_unique<KyNodeMapMenuNeighborhood>(4357);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns a reference.
        EXPECT_TRUE(m_map->PrepareToBuildFromArea());
        m_map->Build(m_playlist, m_info, m_configure);
        return *m_map;
    }
    static std::string Label(KyMovieClipObject* clip)
    {
        // The label is read into a local buffer and returned as a std::string, so the result does
        // not depend on the buffer or on the clip moving to another frame.
        KyStringFixed<64> label;
        clip->GetFrameLabelText(label);
        return label.CStr();
    }

    // A built map whose block at (x, y) the group stands on (visited).
    KyNodeMapMenuNeighborhood& BuildStandingOn(int32_t x, int32_t y)
    {
        // The flag is changed after the build, so open moves and arrows do not follow from it
        // until the test calls HighlightMovesFrom. The comparison is with the node's own grid
        // position, which suits these maps of one-column blocks; a wide block would have to be
        // named by its own gridX.
        KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 1, 100, false)});
        for (Node& node : map.GetNodes())
            if (node.gridX == x && node.gridY == y)
                node.unvisited = false;
        return map;
    }
    // Looks in whatever map m_map holds now, so after a second Build it answers for the new one.
    // The nodes themselves are not const objects, which is why tests may cast the const away to
    // set up a state.
    const Node* At(int32_t x, int32_t y) const { return m_map->GetNode(x, y); }
    // Modifiers are matched by the hash of the stat's name. The texts stay at their defaults, so a
    // test that needs an icon or a parameter fills in instanceName or paramText itself.
    static KyLevelModifier Modifier(const char* stat)
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute(stat);
        return modifier;
    }

    std::vector<KyLevelPlaylistLevel> m_levels;
    KyNodeConfigureInfo m_configure{8};
    KyGameUserNodeMapInfo m_info;
    KyLevelPlaylist m_playlist;
    // Declared last so that it is destroyed before the levels, configuration and playlist it was
    // built from, even if TearDown has not reset it.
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
    // Each entry gives a clip, the frame labels it must have and the children it must have. An
    // empty list means that nothing of that kind is checked, not that the clip has none.
    const std::vector<Clip> clips = {
        {"nodemap.area", {}, {"x00y00", "x07y04", "hq", "row0", "row5", "pickstart", "vavovizudezez"}},
        {"nodemap.cityblock",
         {"city0", "city1", "city2", "city3", "hq0", "hq1", "hq2", "hq3", "key1", "park"},
         {"glow", "glowp", "building", "arrowthrough", "arrowleft", "arrowright", "arrowup", "arrowup2", "arrowup7",
          "selected", "p0", "p1", "p2", "p3"}},
        {"nodemap.icons", {"hazard", "shooters", "spinners", "bonus", "boss"}, {"anim"}},
        {"nodemap.path", {"center", "up", "right", "left"}, {}},
        {"dead.miniboss", {"agent"}, {}},
        {"nodemap.flag", {}, {}},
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
            // The icon is moved to its boss label before the lookup, because the face is sought
            // inside the "anim" child as it stands on that frame.
            clip->GotoAndStopLabel("boss", false);
            KyMovieClipRef face = clip->GetChildByName("anim").GetChild("miniboss");
            EXPECT_TRUE(face.HasFrameLabel("agent")) << "the boss icon shows the miniboss's face";
        }
        if (std::string(expected.name) == "nodemap.area")
        {
            KyMovieClipRef row = clip->GetChildByName("row0");
            for (const char* digit : {"hundreds", "tens", "ones"})
            {
                // Ten frames hold the ten digits with zero last, so a digit d from 1 to 9 is frame
                // d and 0 is frame 10. The next test's onesFrame values rely on this.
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
        // The number shown is run * 6 + row + 1, six being the five block rows and the HQ row. Run
        // 2 row 0 gives 13, so the ones stand at frame 3; run 16 row 3 gives 100, so the ones
        // stand at frame 10.
        uint32_t run;
        int32_t row;
        // Leading zeros are hidden but inner ones are not: 100 shows its tens digit. Past 999 only
        // the last three digits count, so run 166 row 3 is 1000, which shows as a single 0 with
        // the indicator, and row 5 is 1002, which shows as 2.
        bool hundreds, tens;
        uint16_t onesFrame;
        // Null means that no digit carries the mark. The first shown digit is the leftmost visible
        // one, so 18 has its crown on the tens and 6 has it on the ones.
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
            // The null check has to come first, as a std::string cannot be made from a null
            // pointer.
            const bool crown = c.crownOn != nullptr && std::string(c.crownOn) == digit;
            const bool indicator = c.indicatorOn != nullptr && std::string(c.indicatorOn) == digit;
            // A mark inside a hidden digit is not seen whatever its own flag says, so the digit's
            // visibility is part of the test.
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
    // The bit is 8 shifted left by the column's offset in the block: column 6 of a block at 4 has
    // offset 2 and gives 32. Column 3 lies left of that block and gives 8, the same as the block's
    // first column.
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
    // The block at (0, 1) and the one above it both cover columns 0 to 2, so each column adds its
    // own bit: 8, 16 and 32, together 56.
    EXPECT_EQ(above->arrowBits, 8u | 16u | 32u);
    const Node* right = map.GetNode(3, 1);
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(right->marked);
    EXPECT_EQ(right->arrowBits, 4u) << "entered from its left";
    KyMovieClipObject* clip = map.GetBlockClip(*above);
    ASSERT_NE(clip, nullptr);
    // The label is the level's frame name followed by a state digit: 1 for unvisited and not open,
    // 2 for selected, 3 for unvisited and open.
    EXPECT_EQ(Label(clip), "city3") << "unvisited and open to the players";
    // The three arrows match the bits 8, 16 and 32. The fourth stays hidden because the block has
    // no fourth column.
    for (const char* shown : {"arrowup", "arrowup2", "arrowup3"})
        EXPECT_TRUE(clip->GetChildByName(shown).IsVisible()) << shown;
    for (const char* hidden : {"arrowup4", "arrowleft", "arrowright", "arrowthrough"})
        EXPECT_FALSE(clip->GetChildByName(hidden).IsVisible()) << hidden;
    EXPECT_EQ(Label(map.GetBlockClip(*map.GetNode(0, 3))), "city1") << "not open: unvisited";
}

TEST_F(KyNodeMapDisplayTest, TheStartRowOpensItsUnvisitedBlocksAndThePromptShows)
{
    KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 1, 100, false)});
    // The prompt is hidden by hand first, so finding it visible below proves that
    // HighlightMovesFrom showed it.
    map.ShowPickStart(false);
    // In the start row the given column does not limit the choice: all eight blocks open, column 3
    // itself among them.
    map.HighlightMovesFrom(3, 0);
    EXPECT_TRUE(map.GetAreaClip()->GetChildByName("pickstart").IsVisible());
    for (int32_t x = 0; x < 8; ++x)
    {
        const Node* node = map.GetNode(x, 0);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->marked) << x;
        // Bit 4 stands for a neighbour on the left and bit 2 for one on the right. The end blocks
        // have one neighbour each, so column 0 gets 2, column 7 gets 4 and those between get 6.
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
    // The HQ row continues the spacing of the last two block rows: y4 + (y4 - y3), which is 2 * y4
    // - y3.
    EXPECT_FLOAT_EQ(hqY, 2 * y4 - y3);
    // Columns run from 0 to 7, so 8 is the first one outside. x3 and y3 are only somewhere to put
    // the result here and are not read again.
    EXPECT_FALSE(map.GetCellPosition(8, 0, x3, y3));
    // The clips keep the order of the records, which is why index 2 below is the "center" clip on
    // the HQ row. The last record lies outside the grid and is dropped without disturbing the
    // others.
    map.BuildPathClips({{"up", 2, 3}, {"left", 2, 4}, {"center", 2, 5}, {"up", 9, 9}});
    ASSERT_EQ(map.GetPathClipCount(), 3u) << "a record outside the grid makes no clip";
    EXPECT_EQ(Label(map.GetPathClip(0)), "up");
    EXPECT_EQ(Label(map.GetPathClip(1)), "left");
    EXPECT_FLOAT_EQ(map.GetPathClip(2)->GetPosition().y, hqY);
    map.ClearPathClips();
    EXPECT_EQ(map.GetPathClipCount(), 0u);
}
TEST_F(KyNodeMapDisplayTest, ThePromptAndTheHqsNameAreTextsDrawnIntoTheArea)
{
    KyNodeMapMenuNeighborhood& map = BuildStandingOn(3, 1);
    KyMovieClipObject* area = map.GetAreaClip();
    map.HighlightMovesFrom(3, 0);
    const KyScreenFontRenderDelegate* prompt = map.GetPickStartLabel();
    ASSERT_NE(prompt, nullptr);
    // A label's owner clip tells whether its text is drawn: it is the clip the text is drawn into,
    // or null while nothing is drawn.
    EXPECT_EQ(prompt->GetOwnerClip(), area->GetChildByPath("pickstart.txt0").GetClip());
    EXPECT_EQ(prompt->GetTextKey(), KyHash("ksiNodeMapPickStart"));
    // Moves from a row above the start row hide the prompt. The label object remains and only
    // loses its owner, so the pointer taken above can still be read.
    map.HighlightMovesFrom(3, 1);
    EXPECT_FALSE(area->GetChildByName("pickstart").IsVisible());
    EXPECT_EQ(prompt->GetOwnerClip(), nullptr) << "the hidden prompt draws no text";

    // The first language shows the area's own lettering; any other the localised name.
    const uint32_t language = KyLocalizationUtils::GetLanguageId();
    KyMovieClipRef target = area->GetChildByPath("vavovizudezez.nodemaphqtext");
    ASSERT_TRUE(target.IsValid());
    KyLocalizationUtils::SetLanguageId(0);
    map.DrawBlocks(nullptr, nullptr, nullptr, {});
    // Both outcomes are right for the first language: the label may not have been made yet, or it
    // may exist without an owner.
    EXPECT_TRUE(map.GetHqLabel() == nullptr || map.GetHqLabel()->GetOwnerClip() == nullptr);
    KyLocalizationUtils::SetLanguageId(1);
    map.DrawBlocks(nullptr, nullptr, nullptr, {});
    ASSERT_NE(map.GetHqLabel(), nullptr);
    EXPECT_EQ(map.GetHqLabel()->GetOwnerClip(), target.GetClip());
    EXPECT_EQ(map.GetHqLabel()->GetTextKey(), KyHash("ksiNodeMapHQLabel"));
    // Going back to the first language has to detach a label that now exists. Otherwise the
    // localised name would stay on top of the area's own lettering.
    KyLocalizationUtils::SetLanguageId(0);
    map.DrawBlocks(nullptr, nullptr, nullptr, {});
    EXPECT_EQ(map.GetHqLabel()->GetOwnerClip(), nullptr);
    // The language is global state shared with other tests, so the one found at the start is put
    // back.
    KyLocalizationUtils::SetLanguageId(language);
}

// "addextraicon": range 1 and count 2 of "fog" from the block at (3, 1).
TEST_F(KyNodeMapDisplayTest, TheExtraIconGoesOnBlocksInRangeWithEnoughOfTheListedModifiers)
{
    KyNodeMapMenuNeighborhood& map = BuildStandingOn(3, 1);
    m_playlist.m_extraIcon = "bonus";
    m_playlist.m_extraIconRange = 1;
    m_playlist.m_extraIconCount = 2;
    m_playlist.m_extraIconModifiers = {KyHash::Compute("fog")};
    struct Case
    {
        int32_t x, y, fog, other;
        bool icon;
    };
    // (4, 2) and (2, 2) have enough fog and lie one step away, diagonals included. (2, 1) has two
    // modifiers but only one listed, and (4, 1) has just one. (6, 1) is three columns off and (3,
    // 3) two rows up. (3, 0) is one row away but below the group, and gets no icon.
    const std::vector<Case> cases = {{4, 2, 2, 0, true},  {2, 1, 1, 1, false}, {4, 1, 1, 0, false},
                                     {2, 2, 3, 0, true},  {6, 1, 2, 0, false}, {3, 3, 2, 0, false},
                                     {3, 0, 2, 0, false}};
    for (const Case& c : cases)
    {
        Node& node = const_cast<Node&>(*At(c.x, c.y));
        // The fog is dealt in turn to the level's and the rules' modifiers, so a count of 2
        // becomes one in each list. The icon on (4, 2) therefore appears only if both lists are
        // added together.
        for (int32_t i = 0; i < c.fog; ++i)
            (i % 2 == 0 ? node.levelModifiers : node.ruleModifiers).push_back(Modifier("fog"));
        for (int32_t i = 0; i < c.other; ++i)
            node.levelModifiers.push_back(Modifier("hazard"));
    }
    // The icon clips are taken before the moves are shown, so the later comparison proves that
    // exactly one was added and that it stands last.
    std::vector<KyMovieClipObject*> before;
    map.GetIconClips(*At(4, 2), before);
    map.HighlightMovesFrom(3, 1, &m_playlist);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const Node* node = At(c.x, c.y);
        EXPECT_EQ(node->extraIcons.size(), c.icon ? 1u : 0u);
    }
    std::vector<KyMovieClipObject*> after;
    map.GetIconClips(*At(4, 2), after);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(Label(after.back()), "bonus");
    // Without an icon name the settings are off.
    m_playlist.m_extraIcon = "";
    // The size stays 1 because a call without an icon name adds nothing and also leaves the icon
    // placed by the earlier call where it is.
    map.HighlightMovesFrom(3, 1, &m_playlist);
    EXPECT_EQ(At(4, 2)->extraIcons.size(), 1u);
}

// The extra icons the moves put on the blocks go into the map's summary,
// and the map drawn again from that summary (the old map of the next
// visit) shows them on the same blocks.
TEST_F(KyNodeMapDisplayTest, TheExtraIconsOfTheMovesShownReachTheOldMapDrawnFromTheSummary)
{
    // The instance is a local of this test, so the global pointer is cleared at the end before the
    // object goes out of scope.
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    // The summary stores an icon as its position in this list, not by name. "bonus" is second and
    // so has index 1, the number looked for in the records below.
    design.GetLevelModifierDataManager()->SetMinimapIcons({{"fog", ""}, {"bonus", ""}});
    // The level goes into the playlist itself, not just into Build, because the old map is later
    // drawn from the playlist and the summary alone.
    m_playlist.AddLevel(KyNodeMapTestLevel("city", 1, 100, false));
    KyNodeMapMenuNeighborhood& map = Build(m_playlist.GetLevels());
    const_cast<Node*>(At(3, 1))->unvisited = false;
    m_playlist.m_extraIcon = "bonus";
    m_playlist.m_extraIconRange = 1;
    m_playlist.m_extraIconCount = 2;
    m_playlist.m_extraIconModifiers = {KyHash::Compute("fog")};
    for (int32_t x : {2, 4})
    {
        ASSERT_NE(At(x, 2), nullptr);
        Node& node = const_cast<Node&>(*At(x, 2));
        // Both blocks get two modifiers, but (2, 2) has one "hazard" among them and falls short of
        // two "fog". It is the block that must stay without the icon at each stage.
        node.levelModifiers.push_back(Modifier(x == 4 ? "fog" : "hazard"));
        node.levelModifiers.push_back(Modifier("fog"));
    }
    map.HighlightMovesFrom(3, 1, &m_playlist);
    ASSERT_EQ(At(4, 2)->extraIcons.size(), 1u);
    ASSERT_TRUE(At(2, 2)->extraIcons.empty());
    m_info.m_pendingX = 3;
    m_info.m_pendingY = 1;
    KyNodeMapSummary summary;
    KyNodeMapMenuUtils::FillNodeMapSummary(map, m_info, m_playlist, summary, KyNodeMapMenuUtils::IconFilter());
    const KyNodeMapSummary::Icon bonus{uint8_t(summary.GetIndex(4, 2)), 1};
    // Exactly one record has the bonus icon, which also rules out one for (2, 2). The check after
    // it makes sure that the record belongs to (4, 2).
    EXPECT_EQ(std::count_if(summary.miniBossIcons.begin(), summary.miniBossIcons.end(),
                            [](const KyNodeMapSummary::Icon& icon) { return icon.icon == 1; }),
              1);
    EXPECT_TRUE(std::any_of(summary.miniBossIcons.begin(), summary.miniBossIcons.end(),
                            [&](const KyNodeMapSummary::Icon& icon) {
                                return icon.cell == bonus.cell && icon.icon == bonus.icon;
                            }));

    KyNodeMapMenuNeighborhood old(0);
    ASSERT_TRUE(old.BuildFromSummary(m_playlist, summary));
    for (int32_t x : {2, 4})
    {
        SCOPED_TRACE(x);
        std::vector<KyMovieClipObject*> icons;
        ASSERT_NE(old.GetNode(x, 2), nullptr);
        old.GetIconClips(*old.GetNode(x, 2), icons);
        EXPECT_EQ(std::count_if(icons.begin(), icons.end(), [](KyMovieClipObject* clip) { return Label(clip) == "bonus"; }),
                  x == 4 ? 1 : 0);
    }
    // The second map gives up its clips while the design data is still installed; the pointer is
    // cleared only afterwards.
    old.ReleaseDisplay();
    KyGameDesignData::SetInstance(nullptr);
}

TEST_F(KyNodeMapDisplayTest, ACursorFollowsTheRoutePastTheBlockItCameFromAndUpTheNextRow)
{
    using N = KyNodeMapMenuNeighborhood;
    KyNodeMapMenuNeighborhood& map = BuildStandingOn(3, 1);
    map.HighlightMovesFrom(3, 1);
    // The group's own block at (3, 1) is visited and not open, so the cursor steps over it from
    // column 2 to column 4 and back.
    EXPECT_EQ(map.GetMarkedNeighbor(2, 1, N::kRight), At(4, 1)) << "over the visited block";
    EXPECT_EQ(map.GetMarkedNeighbor(4, 1, N::kLeft), At(2, 1));
    // Toward the HQ the cursor goes to (3, 2), the open block above the group, from either side of
    // the row and not to the block straight above the cursor.
    EXPECT_EQ(map.GetMarkedNeighbor(2, 1, N::kTowardHq), At(3, 2));
    EXPECT_EQ(map.GetMarkedNeighbor(4, 1, N::kTowardHq), At(3, 2));
    EXPECT_EQ(map.GetMarkedNeighbor(3, 2, N::kLeft), At(2, 1));
    EXPECT_EQ(map.GetMarkedNeighbor(3, 2, N::kRight), At(4, 1));
    EXPECT_EQ(map.GetMarkedNeighbor(3, 2, N::kTowardHq), nullptr) << "the row above is not open";
    EXPECT_EQ(map.GetMarkedNeighbor(1, 1, N::kRight), At(2, 1)) << "no link: the marked neighbour";
    // (1, 1) is not open, so there is neither a link nor a marked neighbour to move to.
    EXPECT_EQ(map.GetMarkedNeighbor(0, 1, N::kRight), nullptr);
    // A lockbox may be entered again: the row links back to it.
    const_cast<Node*>(At(3, 1))->lockbox = true;
    // The links are made by this call, so it has to run again after the lockbox flag changes.
    map.HighlightMovesFrom(3, 1);
    EXPECT_EQ(map.GetMarkedNeighbor(2, 1, N::kRight), At(3, 1));
    EXPECT_EQ(map.GetMarkedNeighbor(3, 1, N::kRight), At(4, 1));
    EXPECT_EQ(map.GetMarkedNeighbor(3, 2, N::kTowardStart), At(3, 1));

    // The start row links its open blocks in a row.
    KyNodeMapMenuNeighborhood& start = Build({KyNodeMapTestLevel("city", 1, 100, false)});
    // Build has replaced the first map, so At now reads the start map and the reference named map
    // is no longer valid. With column 2 visited, the links must join columns 1 and 3 directly.
    const_cast<Node*>(At(2, 0))->unvisited = false;
    start.HighlightMovesFrom(5, 0);
    EXPECT_EQ(start.GetMarkedNeighbor(1, 0, N::kRight), At(3, 0));
    EXPECT_EQ(start.GetMarkedNeighbor(3, 0, N::kLeft), At(1, 0));
}

TEST_F(KyNodeMapDisplayTest, TheCursorRingRunsOnlyOnTheBlockUnderACursor)
{
    KyNodeMapMenuNeighborhood& map = BuildStandingOn(3, 1);
    KyMovieClipRef under = map.GetBlockClip(*At(2, 1))->GetChildByName("selected");
    KyMovieClipRef other = map.GetBlockClip(*At(5, 1))->GetChildByName("selected");
    // The clip needs frames beyond the second, otherwise it could not leave its empty frame and
    // the comparison below would show nothing.
    ASSERT_GT(under.GetTotalFrames(), 2);
    EXPECT_EQ(under.GetCurrentFrame(), 2) << "set up on the frame without a ring";
    EXPECT_TRUE(under.IsPlaying());
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        under.NextFrame();
        other.NextFrame();
        // Drawing comes after the frame step, as the draw is what holds the ring back. The block
        // under the cursor runs 2, 3, 4, 5, while the other steps to 3 each time and is set back
        // to 2 without being stopped.
        map.DrawBlocks(nullptr, nullptr, nullptr, {{2, 1}});
    }
    EXPECT_EQ(under.GetCurrentFrame(), 5) << "the ring plays on under the cursor";
    EXPECT_EQ(other.GetCurrentFrame(), 2) << "held on its empty frame";
    EXPECT_TRUE(other.IsPlaying());
}

TEST_F(KyNodeMapDisplayTest, AMapSeenBeforeIsDrawnFromItsSummary)
{
    for (const KyLevelPlaylistLevel& level :
         {KyNodeMapTestLevel("city", 1, 100, false), KyNodeMapTestLevel("plaza", 2, 60, false)})
        m_playlist.AddLevel(level);
    KyNodeMapMenuNeighborhood& map = Build(m_playlist.GetLevels());
    const Node* pending = nullptr;
    // The pending block is searched for because the test does not fix where the two levels land.
    // Any "city" block of row 1 will do, and the first is taken.
    for (const Node& node : map.GetNodes())
        if (pending == nullptr && node.gridY == 1 && std::string(node.frame.CStr()) == "city")
            pending = &node;
    ASSERT_NE(pending, nullptr);
    m_info.m_pendingX = pending->gridX;
    m_info.m_pendingY = 1;
    KyNodeMapSummary summary;
    KyNodeMapMenuUtils::FillNodeMapSummary(map, m_info, m_playlist, summary, KyNodeMapMenuUtils::IconFilter());

    KyNodeMapMenuNeighborhood old(0);
    ASSERT_TRUE(old.BuildFromSummary(m_playlist, summary));
    EXPECT_EQ(old.GetGridWidth(), 8);
    EXPECT_EQ(old.GetGridHeight(), 6);
    ASSERT_NE(old.GetAreaClip(), nullptr);
    for (const Node& node : map.GetNodes())
    {
        // The HQ row is left out here and checked on its own after the loop.
        if (!node.levelNode || node.gridY == 5)
            continue;
        SCOPED_TRACE(std::to_string(node.gridX) + "," + std::to_string(node.gridY));
        const Node* copy = old.GetNode(node.gridX, node.gridY);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->gridX, node.gridX);
        EXPECT_EQ(copy->span, node.span);
        EXPECT_STREQ(copy->frame.CStr(), node.frame.CStr());
        // The status is kept above the low byte of a summary cell. Its values agree with the label
        // digits: 1 and 3 are unvisited, 2 is the selected block.
        const uint32_t status = summary.cells[size_t(summary.GetIndex(node.gridX, node.gridY))] >> 8;
        EXPECT_EQ(copy->unvisited, status == 1 || status == 3);
        // Even a block whose status was open comes back unmarked, since the old map offers no
        // moves.
        EXPECT_FALSE(copy->marked);
    }
    // Asking for the last column still finds the HQ block, because its span of 8 covers the whole
    // row and a lookup in any covered column gives the same node.
    const Node* hq = old.GetNode(7, 5);
    ASSERT_NE(hq, nullptr);
    EXPECT_STREQ(hq->frame.CStr(), "hq");
    EXPECT_EQ(hq->span, 8);
    EXPECT_EQ(Label(old.GetBlockClip(*old.GetNode(pending->gridX, 1))),
              std::string(pending->frame.CStr()) + "2")
        << "the pending block shows selected";

    KyNodeMapSummary empty;
    // A failed build does not leave the earlier display standing: the area clip is gone as well.
    EXPECT_FALSE(old.BuildFromSummary(m_playlist, empty));
    EXPECT_EQ(old.GetAreaClip(), nullptr);
}
// An active progressive rule shows its icon on the block it stands on.
TEST_F(KyNodeMapDisplayTest, AnActiveProgressiveRulesIconStandsOnItsBlock)
{
    struct Case
    {
        const char* icon;
        bool enabled;
        int8_t x, y;
    };
    // Only the first case may show an icon. The others each lack one condition: the state is not
    // enabled, the rule names no icon, or the position is outside the grid.
    const std::vector<Case> cases = {{"bonus", true, 4, 2}, {"hazard", false, 5, 2}, {"", true, 6, 2}, {"bonus", true, -1, -1}};
    for (const Case& c : cases)
    {
        // Rule and state are added in pairs, so each state has the same index as its rule.
        KyProgressiveModPlacementRule rule;
        rule.icon = c.icon;
        m_playlist.m_progressiveRules.push_back(rule);
        KyGameUserNodeMapInfo::tProgRuleState state;
        state.enabled = c.enabled;
        state.activeX = c.x;
        state.activeY = c.y;
        m_info.m_progRuleStates.push_back(state);
    }
    // The rules and states have to be in place by now, because Build itself puts their icons on
    // the blocks. No call to HighlightMovesFrom is needed.
    KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 1, 100, false)});
    int32_t withIcons = 0;
    for (const Node& node : map.GetNodes())
        withIcons += node.extraIcons.empty() ? 0 : 1;
    EXPECT_EQ(withIcons, 1);
    ASSERT_EQ(At(4, 2)->extraIcons.size(), 1u);
    EXPECT_STREQ(At(4, 2)->extraIcons[0].CStr(), "bonus");
    std::vector<KyMovieClipObject*> icons;
    map.GetIconClips(*At(4, 2), icons);
    ASSERT_FALSE(icons.empty());
    EXPECT_EQ(Label(icons.back()), "bonus");
}
}  // namespace

TEST_F(KyNodeMapDisplayTest, RuleIconsFollowTheStatOrderAndAWeaponUnlockShowsTheWeapon)
{
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/pickups", "pickups");
    // The shipped blaster shows as "weapondisplay" at frame 2.
    KyGameDesignData design;
    KyArmorySerializer().Load("design\\global\\armory.xml", KyResourceManager::GetInstance(),
                              design.GetArmoryLibrary(), kArmoryGuns);
    KyGameDesignData::SetInstance(&design);
    KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 1, 100, false)});
    Node& node = const_cast<Node&>(*At(2, 2));
    // For a weapon unlock paramText names the gun. The other modifiers here name their badge by
    // instanceName.
    KyLevelModifier weapon = Modifier("unlockweapon");
    weapon.paramText = "blaster";
    KyLevelModifier unknownWeapon = Modifier("unlockweapon");
    unknownWeapon.paramText = "nosuchgun";
    KyLevelModifier fog = Modifier("fog");
    fog.instanceName = "shooters";
    KyLevelModifier armour = Modifier("enemyarmor");
    armour.instanceName = "spinners";
    node.ruleModifiers = {fog, weapon, armour, unknownWeapon};
    // The refresh both sorts the node's rule modifiers and makes their icons. It runs while the
    // design data is installed, since the weapon's drawing is found through the armory.
    map.RefreshRuleModifierIcons(node);
    KyGameDesignData::SetInstance(nullptr);

    // The order is that of the hashed stat, not of the names. Equal neighbours are allowed because
    // two modifiers share "unlockweapon".
    for (size_t i = 1; i < node.ruleModifiers.size(); ++i)
        EXPECT_LE(node.ruleModifiers[i - 1].statId, node.ruleModifiers[i].statId) << i;
    std::vector<KyMovieClipObject*> icons;
    map.GetIconClips(node, icons);
    ASSERT_EQ(icons.size(), 4u);
    int32_t weapons = 0;
    for (size_t i = 0; i < icons.size(); ++i)
    {
        // Icon i belongs to modifier i of the sorted list, so the expected picture is chosen from
        // the modifier found there and not from the order in which they were assigned.
        const KyLevelModifier& modifier = node.ruleModifiers[i];
        SCOPED_TRACE(i);
        if (modifier.statId == KyHash::Compute("unlockweapon") && modifier.paramText == KyStringFixed<64>("blaster"))
        {
            // The weapon's own drawing at its frame, smaller.
            ++weapons;
            EXPECT_EQ(icons[i]->GetCurrentFrame(), 2);
            EXPECT_FLOAT_EQ(icons[i]->GetScale().x, 0.75f);
        }
        else if (modifier.statId == KyHash::Compute("unlockweapon"))
            EXPECT_EQ(Label(icons[i]), "hazard") << "a weapon the armory lacks shows the plain badge";
        else
            EXPECT_EQ(Label(icons[i]), modifier.instanceName.CStr());
    }
    // Guards the loop above: without this count, a blaster modifier that had vanished from the
    // list would go unnoticed.
    EXPECT_EQ(weapons, 1);
    // The map is dropped while the local design data still exists. The reset in TearDown then
    // finds nothing left to do.
    m_map.reset();
}

TEST_F(KyNodeMapDisplayTest, TheBossPreviewOverrideReachesEveryModifierThatPreviewsTheBoss)
{
    KyNodeMapMenuNeighborhood& map = Build({KyNodeMapTestLevel("city", 1, 100, false)});
    Node& node = const_cast<Node&>(*At(1, 1));
    KyNodeMapMenuDataTypes::PatrolModifier patrol;
    patrol.modifier = Modifier("enablebosspreview");
    node.ruleModifiers.push_back(Modifier("enablebosspreview"));
    // The "fog" entry is there to show that the override is matched by stat and does not overwrite
    // everything in the list.
    node.levelModifiers = {Modifier("enablebosspreview"), Modifier("fog")};
    node.patrolModifiers.push_back(patrol);
    map.SetBossPreviewOverride("preview_juiceman");
    // The modifiers were added after the build, so the override is applied to all nodes
    // explicitly. It must reach the three separate lists: rules, level and patrols.
    map.ApplyBossPreviewOverrideToAll();
    EXPECT_STREQ(node.ruleModifiers.back().instanceName.CStr(), "preview_juiceman");
    EXPECT_STREQ(node.levelModifiers[0].instanceName.CStr(), "preview_juiceman");
    EXPECT_STREQ(node.levelModifiers[1].instanceName.CStr(), "") << "other modifiers keep their text";
    EXPECT_STREQ(node.patrolModifiers.back().modifier.instanceName.CStr(), "preview_juiceman");
}
