// The map screen between levels builds the first local user's node map on
// entry and sets out from the map's start row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/KyGameMenuReadyTimer.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/profile/KyEconomyTestWorld.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// The map screen stores its draws and patrols through the between-level
// profile steps, which the game manager hands it; these tests do the same.
class KyNodeMapScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { KyMissionProfileSteps::InstallNodeMapSource(); }
};

// A test playlist of three one-block levels, each placed anywhere.
KyLevelPlaylist* ThreeLevelPlaylist(KyEconomyTestWorld& world)
{
    auto* playlist = new KyLevelPlaylist();
    for (const char* name : {"first", "second", "third"})
    {
        KyLevelPlaylistLevel level;
        level.file = (std::string(name) + ".xml").c_str();
        level.frame = name;
        level.span = 1;
        level.weight = 10;
        playlist->AddLevel(level);
    }
    EXPECT_TRUE(world.Loot().Design().GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
    return playlist;
}

void HearChoice(void* chosen, const KyNodeMapLevelChoice& choice)
{
    static_cast<std::vector<std::string>*>(chosen)->push_back(choice.levelFile.CStr());
}

// Without the session's switchboard the screen counts every player's vote
// itself: the player moves the cursor over the start row, votes, and once
// the exit count has run the host goes on to the level under the cursor.
// Nothing leaves before the vote, and a vote taken back stops the exit.
TEST_F(KyNodeMapScreenTest, APlayerMovesTheCursorVotesAndTheChosenBlocksLevelStarts)
{
    KyEconomyTestWorld world(1);
    ThreeLevelPlaylist(world);
    KyGameUserManagerBase& users = world.Users();
    users.GetActiveGameUser(0)->m_local = true;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    std::vector<std::string> chosen;
    KyNodeMapMenu menu(&users, nullptr);
    menu.GetHostAdvanceEvent().Add(&HearChoice, &chosen);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    std::vector<const KyNodeMapMenu::Node*> selectable;
    menu.GetSelectableNodes(selectable);
    ASSERT_GE(selectable.size(), 2u) << "the start row offers more than one level";
    for (const KyNodeMapMenu::Node* node : selectable)
        EXPECT_EQ(node->gridY, 0) << "only the start row before the first level";
    const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(0);
    ASSERT_NE(cursor, nullptr);
    // The cursor starts on the start-row block nearest the middle column.
    const int32_t middle = (menu.GetBuiltMap()->GetGridWidth() - 1) / 2;
    int32_t nearest = 1000;
    for (const KyNodeMapMenu::Node* node : selectable)
        nearest = std::min(nearest, std::abs(node->gridX - middle));
    EXPECT_EQ(std::abs(cursor->x - middle), nearest);
    EXPECT_EQ(cursor->y, 0);

    // Right, as far as it goes: the cursor ends on the rightmost start block.
    while (menu.OnNavigate(0, 3))
    {
    }
    int32_t rightmost = -1;
    for (const KyNodeMapMenu::Node* node : selectable)
        rightmost = std::max(rightmost, node->gridX);
    EXPECT_EQ(cursor->x, rightmost);
    EXPECT_FALSE(menu.OnNavigate(0, 0)) << "nothing above the start row to choose yet";
    const std::string expected = menu.GetBuiltMap()->GetNode(cursor->x, cursor->y)->levelFile.CStr();

    for (int i = 0; i < 120; ++i)
        menu.Tick(1.0f / 60.0f);
    EXPECT_TRUE(chosen.empty()) << "nobody voted";
    ASSERT_TRUE(menu.OnAcceptSelection(0));
    EXPECT_TRUE(menu.HasUserChosenLevelNode(0));
    EXPECT_TRUE(menu.OnBack(0)) << "the vote is taken back";
    EXPECT_FALSE(menu.HasUserChosenLevelNode(0));
    menu.Tick(1.0f);
    EXPECT_FALSE(menu.IsExitCountdownRunning());
    ASSERT_TRUE(menu.OnAcceptSelection(0));
    menu.Tick(0.0f);
    EXPECT_TRUE(menu.IsExitCountdownRunning());
    EXPECT_FALSE(menu.OnNavigate(0, 2)) << "the cursor stays while the group leaves";
    menu.Tick(0.5f);
    EXPECT_TRUE(chosen.empty()) << "the exit count runs 0.75 s";
    menu.Tick(0.5f);
    EXPECT_EQ(chosen, std::vector<std::string>{expected});
    EXPECT_EQ(menu.GetNodeMapInfo().m_pendingY, 0) << "the chosen block is the group's pending block";
    EXPECT_EQ(world.Profile(0).GetNodeMapInfo().m_pendingX, cursor->x) << "and the profile keeps it";
}

// The host draws the block from the squared votes: two votes for one block
// and one for another give the pair's block four draws in five; a single
// block takes no draw.
TEST_F(KyNodeMapScreenTest, VotesAreSquaredAndOneVotedBlockTakesNoDraw)
{
    KyEconomyTestWorld world(3);
    ThreeLevelPlaylist(world);
    KyGameUserManagerBase& users = world.Users();
    for (int32_t i = 0; i < 3; ++i)
        users.GetActiveGameUser(i)->m_local = true;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    KyNodeMapMenu menu(&users, nullptr);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    const KyNodeMapMenu::Cursor* lone = menu.GetCursor(2);
    ASSERT_NE(lone, nullptr);
    const int32_t startX = lone->x;
    EXPECT_EQ(menu.ChooseNodeByVotes(), nullptr) << "nobody voted";
    // Users 0 and 1 vote where they start; user 2 moves one block over.
    ASSERT_TRUE(menu.OnNavigate(2, 3) || menu.OnNavigate(2, 2));
    ASSERT_NE(lone->x, startX);
    const KyNodeMapMenuNeighborhood& map = *menu.GetBuiltMap();
    const KyNodeMapMenu::Node* pair = map.GetNode(startX, 0);
    const KyNodeMapMenu::Node* single = map.GetNode(lone->x, 0);
    ASSERT_TRUE(menu.OnAcceptSelection(0));
    const uint32_t before = menu.EditMap().GetGenerator().GetDrawCount();
    EXPECT_EQ(menu.ChooseNodeByVotes(), pair);
    EXPECT_EQ(menu.EditMap().GetGenerator().GetDrawCount(), before) << "one block takes no draw";
    ASSERT_TRUE(menu.OnAcceptSelection(1));
    ASSERT_TRUE(menu.OnAcceptSelection(2));
    // The same draws the generator will make, taken from a copy.
    KyNodeMapMenu::Generator copy = menu.EditMap().GetGenerator();
    for (int round = 0; round < 20; ++round)
    {
        const int32_t draw = copy.RandIndex(5);
        EXPECT_EQ(menu.ChooseNodeByVotes(), draw < 4 ? pair : single) << "draw " << draw;
    }
}

// A peer's player moves and votes on the host's map: the peer's cursor
// message puts its player's cursor on a block and its ready vote, taken by
// the session's switchboard, makes that a vote the host counts. A machine
// is heard only for its own players.
TEST_F(KyNodeMapScreenTest, APeersCursorAndVoteCountOnlyForThatPeersOwnPlayers)
{
    KyEconomyTestWorld world(2);
    ThreeLevelPlaylist(world);
    KyGameUserManagerBase& users = world.Users();
    KyGameUserBase* own = users.GetActiveGameUser(0);
    KyGameUserBase* guest = users.GetActiveGameUser(1);
    own->m_local = true;
    own->m_peerId.value = 1;
    guest->m_local = false;
    guest->m_peerId.value = 2;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    KyLevelSetupSessionMonitor monitor(nullptr, nullptr, &users, nullptr);
    KyNodeMapMenu menu(&users, nullptr);
    menu.SetHost(&monitor);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    const KyNodeMapMenu::Cursor* cursor = menu.GetCursor(1);
    ASSERT_NE(cursor, nullptr) << "the remote player has a cursor on the host's map";
    std::vector<const KyNodeMapMenu::Node*> selectable;
    menu.GetSelectableNodes(selectable);
    const auto other = std::find_if(selectable.begin(), selectable.end(),
                                    [cursor](const KyNodeMapMenu::Node* node) { return node->gridX != cursor->x; });
    ASSERT_NE(other, selectable.end());
    const KyNodeMapMenu::Node* target = *other;
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer guestMachine(&sent, 2, false);
    KyFakeNetPlayer stranger(&sent, 3, false);

    uint8_t move[KyNodeMapMenu::kUserCursorSize];
    ASSERT_TRUE(KyNodeMapMenu::WriteUserCursor(1, target->gridX, target->gridY, move));
    menu.OnSessionMessage(KyNodeMapMenu::kMsgUserCursor, move, &stranger);
    EXPECT_NE(cursor->x, target->gridX) << "another machine does not move the guest's cursor";
    menu.OnSessionMessage(KyNodeMapMenu::kMsgUserCursor, move, &guestMachine);
    EXPECT_EQ(cursor->x, target->gridX);
    EXPECT_TRUE(menu.HasUserChosenLevelNode(1));
    EXPECT_EQ(menu.ChooseNodeByVotes(), nullptr) << "placed, not yet voting";

    uint8_t ready[KyGameMenuReadyTimer::kMessageSize];
    KyGameMenuReadyTimer::BuildReadyMessage(ready, 1, 1, 0, 0);
    menu.OnMenuMessage(0, ready, sizeof(ready));
    EXPECT_EQ(menu.ChooseNodeByVotes(), nullptr) << "the host's own player cannot vote for the guest";
    menu.OnMenuMessage(1, ready, sizeof(ready));
    EXPECT_EQ(menu.ChooseNodeByVotes(), target) << "the guest's vote counts on the host";

    // The message's bytes: signed places clamped, no figure slot, no flag cursor.
    ASSERT_TRUE(KyNodeMapMenu::WriteUserCursor(3, 200, -300, move));
    EXPECT_EQ(std::vector<uint8_t>(move + 4, move + 12),
              (std::vector<uint8_t>{3, 0xFF, 0x7F, 0x80, 0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(KyNodeMapMenu::WriteUserCursor(256, 0, 0, move));
}

// The first build of a node map keeps its draw count with the user's node
// map; a later build that takes another number of draws (another machine's
// data, or a generator that changed) is reported, and the map still shows.
TEST_F(KyNodeMapScreenTest, TheFirstBuildKeepsItsDrawCountAndALaterDifferentCountIsReported)
{
    KyEconomyTestWorld world(1);
    KyGameDesignData& design = world.Loot().Design();
    auto* playlist = new KyLevelPlaylist();
    for (const char* name : {"first", "second", "third"})
    {
        KyLevelPlaylistLevel level;
        level.file = (std::string(name) + ".xml").c_str();
        level.frame = name;
        level.span = 1;
        level.weight = 10;
        playlist->AddLevel(level);
    }
    ASSERT_TRUE(design.GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
    KyGameUserManagerBase& users = world.Users();
    users.GetActiveGameUser(0)->m_local = true;
    KyGameUserNodeMapInfo& info = world.Profile(0).GetNodeMapInfo();
    info.m_randSeed = 99;
    KyCapturingLogListener log;
    KyNodeMapMenu menu(&users, nullptr);
    menu.OnEnter(nullptr);
    ASSERT_NE(menu.GetBuiltMap(), nullptr);
    const uint32_t draws = info.m_valRand;
    EXPECT_GT(draws, 0u) << "the weighted picks drew";
    menu.OnEnter(nullptr);
    EXPECT_EQ(log.Count("Node map build inconsistency"), 0) << "the same data draws the same number";

    info.m_valRand = draws + 1;
    menu.OnEnter(nullptr);
    EXPECT_NE(menu.GetBuiltMap(), nullptr);
    EXPECT_EQ(log.Count("Node map build inconsistency: expected random calls=" + std::to_string(draws + 1) +
                        " actual=" + std::to_string(draws)),
              1);
    EXPECT_EQ(info.m_valRand, draws + 1) << "a mismatch keeps the expected count";

    info.m_valAlg = 2;
    menu.OnEnter(nullptr);
    EXPECT_EQ(log.Count("Cannot build node map with algorithm id 2 (max supported id is 1)"), 1);
    EXPECT_NE(menu.GetBuiltMap(), nullptr) << "the map is built all the same";
}
}  // namespace
