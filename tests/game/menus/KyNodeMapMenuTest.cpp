// The node map menu's build of a user's map: the lockbox cells it hands to
// its listeners, the draw count kept on the first build and a mismatch
// handed on afterwards, an unknown algorithm built all the same, the summary
// of the map with the pending block, the HQ and the travelled path, and its
// message receiver gone with the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/menus/KyNodeMapMenu.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/menus/KyNodeMapClipsSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"

namespace
{
using Node = KyNodeMapMenuNeighborhood::Node;

// Exercises the node map menu through its public calls: building a map from a playlist and a
// user's information, raising events, writing the summary, and placing flags and cinematic clips.
// The fixture loads the clips, fills a small playlist and connects a menu with a listener for
// finished builds; most tests then call CreateNodeWidgets and inspect the built map. A build also
// writes to the information passed in, such as the draw count, so builds that share m_info depend
// on their order. The message receiver's test needs an entity manager of its own and does without
// the fixture.
class KyNodeMapMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clips are loaded before the menu is made, and TearDown goes the other way round:
        // menu first, then clips.
        KyNodeMapClips::Load();
        for (const KyLevelPlaylistLevel& level :
             {KyNodeMapTestLevel("city", 1, 100, false), KyNodeMapTestLevel("plaza", 2, 40, false),
              KyNodeMapTestLevel("lockbox", 2, 100, true)})
            m_playlist.AddLevel(level);
        m_playlist.m_lockboxCount = {2, 3};
        m_playlist.m_lockboxRange = {1, 4};
        m_playlist.m_newUserLockboxRange = {1, 4};
        m_playlist.m_hqFile = "hq.xml";
        m_info.m_randSeed = 4357;
        m_info.m_genDiff = 5;
        m_menu = std::make_unique<KyNodeMapMenu>(nullptr, nullptr);
        KyNodeMapTestConnect(*m_menu);
        // The event gets the fixture as a plain pointer. That holds because TearDown destroys the
        // menu while the fixture still exists.
        m_menu->GetNodeMapBuiltEvent().Add(&OnBuilt, this);
    }
    static void OnBuilt(void* self, uint32_t seed, const std::vector<uint16_t>& lockboxes)
    {
        // The cast must name the type whose pointer was registered: SetUp passes this as
        // KyNodeMapMenuTest, not as the class of the single test.
        auto* test = static_cast<KyNodeMapMenuTest*>(self);
        test->m_builtSeed = seed;
        test->m_lockboxes = lockboxes;
        ++test->m_builds;
    }
    static void OnMismatch(void* list, uint32_t expected, uint32_t actual)
    {
        // Works only with a vector of exactly this type registered as the event's context.
        static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(list)->emplace_back(expected, actual);
    }
    void TearDown() override
    {
        m_menu.reset();
        KyNodeMapClips::Unload();
    }

    KyLevelPlaylist m_playlist;
    KyGameUserNodeMapInfo m_info;
    std::unique_ptr<KyNodeMapMenu> m_menu;
    uint32_t m_builtSeed = 0;
    std::vector<uint16_t> m_lockboxes;
    int32_t m_builds = 0;
};

TEST_F(KyNodeMapMenuTest, ListenersGetTheSeedAndEveryCellOfEveryLockbox)
{
    for (uint32_t seed : {4357u, 1u, 77u})
    {
        SCOPED_TRACE(seed);
        m_info.m_randSeed = seed;
        // Clears the draw count kept by the previous seed's build, which would otherwise be taken
        // as the expected count for this seed.
        m_info.m_valRand = 0;
        m_menu->CreateNodeWidgets(m_playlist, m_info);
        const KyNodeMapMenuNeighborhood* map = m_menu->GetBuiltMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(m_builtSeed, seed);
        // A cell is packed with the row in the high byte and the column in the low one. A lockbox
        // at column 3, row 2 with span 2 gives 515 and 516.
        std::vector<uint16_t> expected;
        for (const Node& node : map->GetNodes())
            if (node.lockbox)
                for (int32_t column = node.gridX; column < node.gridX + node.span; ++column)
                    expected.push_back(uint16_t(column + (node.gridY << 8)));
        // The order of the node list is not relied on: cells are sorted by row, then by column,
        // which for this packing equals plain numeric order.
        std::sort(expected.begin(), expected.end(), [](uint16_t a, uint16_t b) {
            return (a >> 8) != (b >> 8) ? (a >> 8) < (b >> 8) : (a & 0xFF) < (b & 0xFF);
        });
        // Without a lockbox on the map the comparison below would pass on two empty lists and
        // prove nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(m_lockboxes, expected) << "row by row, once per covered cell";
    }
    EXPECT_EQ(m_builds, 3);
}

// The first build keeps its draw count; the same information builds without
// a word; a count that differs is logged and handed to the mismatch prompt;
// an algorithm id above 1 is logged and built all the same.
TEST_F(KyNodeMapMenuTest, TheDrawCountIsKeptOnTheFirstBuildAndAMismatchIsHandedOn)
{
    std::vector<std::pair<uint32_t, uint32_t>> mismatches;
    // The event holds the address of this local list, so the builds that can raise it have to run
    // while the test body does.
    m_menu->GetMapMismatchEvent().Add(&OnMismatch, &mismatches);
    KyCapturingLogListener log;
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    const uint32_t draws = m_menu->GetDrawCount();
    ASSERT_GT(draws, 0u);
    EXPECT_EQ(m_info.m_valRand, draws);
    // m_valRand now holds the count from the first build, so this one has something to compare
    // with and must agree.
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    EXPECT_EQ(log.Count("Node map build inconsistency"), 0);
    EXPECT_FALSE(m_menu->HasMapMismatch());
    // The seed is unchanged, so the build draws as often as before and the wrong expectation alone
    // causes the mismatch.
    m_info.m_valRand = draws + 5;
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    EXPECT_EQ(log.Count("Node map build inconsistency: expected random calls=" + std::to_string(draws + 5) +
                        " actual=" + std::to_string(draws)),
              1);
    EXPECT_TRUE(m_menu->HasMapMismatch());
    // Exactly one entry also shows that the two matching builds raised nothing.
    ASSERT_EQ(mismatches.size(), 1u);
    EXPECT_EQ(mismatches[0], std::make_pair(draws + 5, draws));

    // Puts the count back to 0, so the algorithm case does not start from the false expectation
    // set above.
    m_info.m_valRand = 0;
    m_info.m_valAlg = 2;
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    EXPECT_EQ(log.Count("Cannot build node map with algorithm id 2 (max supported id is 1)"), 1);
    ASSERT_NE(m_menu->GetBuiltMap(), nullptr);
    EXPECT_FALSE(m_menu->GetBuiltMap()->GetNodes().empty()) << "built all the same";
}

TEST_F(KyNodeMapMenuTest, TheSummaryMarksThePendingBlockTheHqThePathAndTheLevels)
{
    // The information's height counts block rows without the HQ: 8 by 5 here means the HQ stands
    // in row 5 of the map.
    m_info.SetSize(8, 5);
    m_info.ResizePath();
    // This first build serves to find out where the blocks stand. The path and the pending block
    // are then set from it, and the same seed lays out the same map in the second build.
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    const KyNodeMapMenuNeighborhood* map = m_menu->GetBuiltMap();
    ASSERT_NE(map, nullptr);
    // The players came in at a start block and stand on a level of row 1.
    const Node* start = nullptr;
    const Node* pending = nullptr;
    for (const Node& node : map->GetNodes())
    {
        if (node.levelNode && !node.lockbox && node.gridY == 0 && start == nullptr)
            start = &node;
        if (node.levelNode && !node.lockbox && node.gridY == 1 && pending == nullptr)
            pending = &node;
    }
    ASSERT_NE(start, nullptr);
    ASSERT_NE(pending, nullptr);
    m_info.SetPathRow(0, uint8_t(start->gridX), 0);
    m_info.m_pendingX = pending->gridX;
    m_info.m_pendingY = pending->gridY;
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    map = m_menu->GetBuiltMap();
    EXPECT_EQ(m_menu->UpdateNodeMapSummary(m_playlist), 0) << "no game holds a summary here";
    KyNodeMapSummary summary;
    // 8 columns by 5 block rows are 40 cells, and the HQ adds a single one although it spans the
    // full width.
    ASSERT_EQ(m_menu->WriteNodeMapSummary(m_playlist, summary), 41);
    ASSERT_EQ(summary.cells.size(), 41u);
    // A cell holds the status above the low byte and the level's index in it. The HQ with status 1
    // and level 254 is 510, and a pending block of level 1 is 769.
    auto status = [&summary](int32_t x, int32_t y) { return summary.cells[size_t(summary.GetIndex(x, y))] >> 8; };
    auto level = [&summary](int32_t x, int32_t y) { return summary.cells[size_t(summary.GetIndex(x, y))] & 0xFF; };
    EXPECT_EQ(status(pending->gridX, 1), 3) << "the pending block";
    EXPECT_EQ(status(start->gridX, 0), 2) << "on the travelled path";
    EXPECT_EQ(status(0, 5), 1) << "the HQ";
    EXPECT_EQ(level(0, 5), 254);
    EXPECT_EQ(level(pending->gridX, 1), uint32_t(m_playlist.FindLevelIndexByFrame(pending->frame.CStr())));
    // What the pending block opens: the level blocks beside it and above it.
    for (const Node& node : map->GetNodes())
    {
        if (!node.levelNode || node.gridY != 2)
            continue;
        // True when the two column ranges overlap. A pending block on columns 3 and 4 opens a
        // block on 4 and 5, since 4 <= 4 and 5 >= 3, but not one starting at 5, which touches it
        // at the corner only.
        const bool above = node.gridX <= pending->gridX + pending->span - 1 && node.gridX + node.span - 1 >= pending->gridX;
        if (above)
        {
            EXPECT_EQ(status(node.gridX, 2), 1) << node.gridX;
        }
    }
    // A level the playlist does not hold shows as 255.
    KyLevelPlaylist other;
    other.AddLevel(KyNodeMapTestLevel("elsewhere", 1, 100, false));
    // The same summary is written again, and the lambdas hold it by reference, so they read the
    // new cells. The HQ keeps 254, as it is not looked up in the playlist.
    m_menu->WriteNodeMapSummary(other, summary);
    EXPECT_EQ(level(pending->gridX, 1), 255);
    EXPECT_EQ(level(0, 5), 254);
}

// A new map's information comes without a grid: the build gives it the
// menu's, so that the walked rows and the block the host chose two rows up
// stay on the route the summary shows.
TEST_F(KyNodeMapMenuTest, TheRouteRunsOnPastTheStartRowToTheChosenBlock)
{
    for (uint32_t seed : {4357u, 77u})
    {
        SCOPED_TRACE(seed);
        KyGameUserNodeMapInfo fresh;
        fresh.m_randSeed = seed;
        fresh.m_genDiff = 5;
        // One path row is the state without a grid; it makes sure that the sizes checked below
        // come from the build.
        ASSERT_EQ(fresh.GetPathRowCount(), 1);
        // A new menu for each seed keeps the route and selection of the previous round out of this
        // one.
        m_menu = std::make_unique<KyNodeMapMenu>(nullptr, nullptr);
        KyNodeMapTestConnect(*m_menu);
        m_menu->CreateNodeWidgets(m_playlist, fresh);
        const KyNodeMapMenuNeighborhood* map = m_menu->GetBuiltMap();
        ASSERT_NE(map, nullptr);
        // The menu works on its own information, apart from the caller's, which is why the height
        // is compared in both. Steps recorded below go into the menu's.
        KyGameUserNodeMapInfo& info = m_menu->EditNodeMapInfo();
        EXPECT_EQ(info.GetWidth(), map->GetGridWidth());
        EXPECT_EQ(info.GetHeight(), map->GetGridHeight() - 1);
        EXPECT_EQ(fresh.GetHeight(), info.GetHeight()) << "the caller's information is sized too";
        const Node* blocks[3] = {};
        // The row is tested before it is used as an index, so blocks of row 3 and above and the HQ
        // never reach the three-element array.
        for (const Node& node : map->GetNodes())
            if (node.levelNode && !node.lockbox && node.gridY < 3 && blocks[node.gridY] == nullptr)
                blocks[node.gridY] = &node;
        for (const Node* block : blocks)
            ASSERT_NE(block, nullptr);
        // The group walked rows 0 and 1; the host chose a block of row 2.
        for (const Node* block : {blocks[0], blocks[1]})
            info.RecordPathStep(block->gridX, block->gridY, std::max(block->span, 1));
        // Row 2 is merely selected, not recorded as a step, so the last arrow has to come from the
        // selection.
        m_menu->ExitToShowSelectLevel(blocks[2]->gridX, 2);
        ASSERT_EQ(m_menu->GetSelectedY(), 2);
        KyNodeMapSummary summary;
        ASSERT_GT(m_menu->WriteNodeMapSummary(m_playlist, summary), 0);
        std::vector<std::pair<int32_t, int32_t>> arrows;  // row, direction
        for (const KyNodeMapSummary::Path& path : summary.paths)
        {
            int32_t x = 0, y = 0;
            ASSERT_TRUE(summary.GetCoordinates(path.cell, x, y));
            // Other directions are left out. "up" and "center" must both map to values of at most
            // 1 for the expected list to be met.
            if (path.direction <= 1)
                arrows.emplace_back(y, path.direction);
        }
        const int32_t up = KyNodeMapSummary::DirectionFromName("up");
        const int32_t centre = KyNodeMapSummary::DirectionFromName("center");
        // The order counts as well: rows 0 and 1 point up to the next row, and the chosen block in
        // row 2 ends the route with the centre mark.
        EXPECT_EQ(arrows, (std::vector<std::pair<int32_t, int32_t>>{{0, up}, {1, up}, {2, centre}}));
    }
}

TEST(KyNodeMapMenuMessagesTest, TheMenuHearsTheGuidesNewItemsUntilItIsGone)
{
    // Drops an instance an earlier test may have left, so that the table and the slots start
    // afresh.
    KyEntityMgr::DestroyInstance();
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    entities->InitializeEntityTable(64);
    // A first entity takes slot 0, whose subscriptions are kept apart.
    auto* first = new KyEntity();
    const uint32_t id = KyHash::Compute(KyNodeMapMenu::kGuideItemsMessage);
    auto menu = std::make_unique<KyNodeMapMenu>(nullptr, nullptr);
    KyNodeMapTestConnect(*menu);
    KyEntity* receiver = menu->GetMessageReceiver();
    ASSERT_NE(receiver, nullptr);
    // The handle is copied while the receiver exists; after the menu is gone it still serves to
    // ask about the subscription without touching the entity.
    const KyEntityHandle handle = receiver->GetHandle();
    EXPECT_TRUE(entities->IsSubscribed(handle, id));
    EXPECT_FALSE(menu->AllowsPause());
    KyEntityMessage message(id);
    entities->SendMsgToSubscribers(message);
    EXPECT_TRUE(menu->HasGuideItemsChanged());
    menu.reset();
    EXPECT_FALSE(entities->IsSubscribed(handle, id)) << "no subscription is left behind";
    // Sent once more with the menu gone: a subscription left behind would now lead to a receiver
    // that no longer exists.
    entities->SendMsgToSubscribers(message);
    // The entity is destroyed and released while the manager still exists; the manager goes last.
    first->Destroy();
    entities->ReleasePendingEntities();
    KyEntityMgr::DestroyInstance();
}
// The queue's flags stand on their blocks; an empty entry shows none.
TEST_F(KyNodeMapMenuTest, TheQueuedFlagsStandOnTheirBlocks)
{
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    const KyNodeMapMenuNeighborhood* map = m_menu->GetBuiltMap();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetAreaClip(), nullptr);
    for (int32_t slot = 0; slot < 4; ++slot)
        ASSERT_NE(m_menu->GetQueueFlagClip(slot), nullptr) << slot;
    KyMovieClipObject* flag = m_menu->GetQueueFlagClip(0);
    // Frames count from 1 and the division drops the remainder: a clip of 40 frames puts the first
    // slot's flag on frame 11.
    EXPECT_EQ(flag->GetCurrentFrame(), flag->GetFrameCount() / 4 + 1);
    const Node* block = map->GetNode(2, 1);
    ASSERT_NE(block, nullptr);
    // A flag's location is a single cell number, column plus row times the grid width; on a grid
    // of eight columns, column 2 in row 1 is 10.
    m_menu->EditNodeMapInfo().SetFlagLocation(0, 0, 2 + 1 * map->GetGridWidth(), KyUuid());
    // Changing the information does not move the clips by itself; this call applies it, here and
    // after the clearing below.
    m_menu->PlaceFlagClips();
    EXPECT_TRUE(flag->IsVisible());
    EXPECT_FALSE(m_menu->GetQueueFlagClip(1)->IsVisible()) << "an empty entry";
    EXPECT_FALSE(m_menu->GetCursorFlagClip(0)->IsVisible()) << "nobody places a flag";
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(map->GetBlockCentre(2, 1, x, y));
    // The block's centre is relative to the area clip, so the clip's own position is added to
    // compare it with the flag's.
    EXPECT_FLOAT_EQ(flag->GetPosition().x, map->GetAreaClip()->GetPosition().x + x);
    EXPECT_FLOAT_EQ(flag->GetPosition().y, map->GetAreaClip()->GetPosition().y + y);
    m_menu->EditNodeMapInfo().ClearFlagLocations();
    m_menu->PlaceFlagClips();
    EXPECT_FALSE(flag->IsVisible());
    // The flag pointer taken above must not be used after this; the getter is asked instead.
    m_menu->OnExit("");
    EXPECT_EQ(m_menu->GetQueueFlagClip(0), nullptr) << "the flags go with the screen";
}
}  // namespace

namespace
{
// The host's mission selection moves on while the map shows: the boss
// preview follows it on every block, and the run renumbers the rows.
TEST_F(KyNodeMapMenuTest, TheHostsChangedSelectionReachesTheShownMap)
{
    std::vector<KyLevelPlaylistBossSettings> bosses(2);
    bosses[0].previewObjective = "preview_first";
    bosses[1].previewObjective = "preview_second";
    m_playlist.SetBossSettings(bosses);
    m_info.m_bossMissionInfo.bossMissions = 0;
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    ASSERT_NE(m_menu->GetBuiltMap(), nullptr);
    // The reference stays in use after the refresh, which is expected to change the map's blocks
    // in place instead of building new ones.
    Node& block = m_menu->EditMap().GetNodes().front();
    KyLevelModifier preview;
    // The modifier is added by hand to give the refresh an entry to rename: its instanceName is to
    // become the selected boss's preview objective.
    preview.statId = KyHash::Compute("enablebosspreview");
    block.levelModifiers.push_back(preview);

    EXPECT_FALSE(m_menu->RefreshFromHostUser(m_info.m_bossMissionInfo, m_info.m_genMissionCurRun))
        << "the selection the map was built with";
    // Starting from a copy leaves bossMissions as the one field that differs from the selection
    // the map was built with.
    KyGameUserNodeMapInfo::tBossMissionInfo next = m_info.m_bossMissionInfo;
    next.bossMissions = 1;
    EXPECT_TRUE(m_menu->RefreshFromHostUser(next, 2));
    // The index comes from the menu's helper and not from a fixed number, so the test does not
    // depend on how a selection maps to a boss. It must not be negative before it is cast to an
    // unsigned index.
    const int32_t boss = KyNodeMapMenuUtils::GetBossIndex(next, bosses);
    ASSERT_GE(boss, 0);
    EXPECT_STREQ(block.levelModifiers.back().instanceName.CStr(), bosses[size_t(boss)].previewObjective.CStr());
    EXPECT_EQ(m_menu->GetBuiltMap()->GetGenMissionCurRun(), 2u);
    EXPECT_EQ(m_menu->GetNodeMapInfo().m_bossMissionInfo.bossMissions, 1);
    const Node* hq = m_menu->GetBuiltMap()->GetNode(0, m_menu->GetBuiltMap()->GetGridHeight() - 1);
    ASSERT_NE(hq, nullptr);
    EXPECT_STREQ(hq->levelFile.CStr(), "hq.xml");
    // The same values a second time report no change, which shows that the first call stored them.
    EXPECT_FALSE(m_menu->RefreshFromHostUser(next, 2));
}
}  // namespace

namespace
{
// The entrance cinematic draws the map seen last (from the summary) into
// "oldhood" and this visit's map into "neighborhood" of its "anim": the
// "cycle" frame has both places, the "intro" frame only the new map's; the
// caption's place is "hehehe" > "text" in both; clearing drops the clip and
// the old map.
TEST_F(KyNodeMapMenuTest, TheCinematicDrawsTheOldMapAndTheNewOneIntoItsPlaces)
{
    m_menu->CreateNodeWidgets(m_playlist, m_info);
    KyNodeMapSummary summary;
    ASSERT_GT(m_menu->WriteNodeMapSummary(m_playlist, summary), 0);
    KyNodeMapMenu menu(nullptr, nullptr);
    KyNodeMapTestConnect(menu);
    EXPECT_FALSE(menu.BuildOldNeighborhood(m_playlist, KyNodeMapSummary())) << "an empty summary holds no map";
    ASSERT_TRUE(menu.BuildOldNeighborhood(m_playlist, summary));
    // A copy, because the build writes to the information it gets; m_info stays as the first menu
    // left it.
    KyGameUserNodeMapInfo info = m_info;
    menu.CreateNodeWidgets(m_playlist, info);
    struct Case
    {
        const char* label;
        uint16_t frame;
        bool oldPlace;
    };
    // "cycle" comes first on purpose: the old map's delegate is then attached to a place, and
    // "intro" has to detach it again.
    for (const Case& c : {Case{"cycle", 2, true}, Case{"intro", 1, false}})
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(menu.ShowCinematic(c.label));
        // The item is fetched in every round and not kept from the previous label.
        KyMovieClipObject* item = menu.GetOldMapItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetCurrentFrame(), c.frame);
        KyMovieClipRef anim = item->GetChildByName("anim");
        ASSERT_TRUE(anim.IsValid());
        EXPECT_GE(anim.GetTotalFrames(), 30) << "a second or more at 30 frames a second";
        EXPECT_EQ(anim.GetCurrentFrame(), 1);
        EXPECT_TRUE(anim.GetChild("hehehe").GetChild("text").IsValid());
        // A delegate ties a place in the clip to the map drawn there, so both ends are checked:
        // the owner clip and the render object.
        EXPECT_EQ(menu.GetNeighborhoodDelegate()->GetOwnerClip(), anim.GetChild("neighborhood").GetClip());
        EXPECT_EQ(menu.GetNeighborhoodDelegate()->GetRenderObject(), menu.GetBuiltMap());
        EXPECT_EQ(anim.GetChild("oldhood").IsValid(), c.oldPlace);
        if (c.oldPlace)
        {
            EXPECT_EQ(menu.GetOldNeighborhoodDelegate()->GetOwnerClip(), anim.GetChild("oldhood").GetClip());
            EXPECT_EQ(menu.GetOldNeighborhoodDelegate()->GetRenderObject(), &menu.GetOldNeighborhood());
        }
        else
            EXPECT_EQ(menu.GetOldNeighborhoodDelegate()->GetOwnerClip(), nullptr);
    }
    // Clearing must also detach the new map's delegate, since its owner clip was a child of the
    // dropped item.
    menu.ClearOldNeighborhood();
    EXPECT_EQ(menu.GetOldMapItem(), nullptr);
    EXPECT_EQ(menu.GetNeighborhoodDelegate()->GetOwnerClip(), nullptr);
    EXPECT_FALSE(menu.GetOldNeighborhood().HoldsMap());
    EXPECT_FALSE(menu.ShowCinematic(nullptr));
}
}  // namespace
