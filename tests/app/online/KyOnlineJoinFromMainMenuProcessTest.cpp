// A friend joins a running online game from his main menu: two `kygame`
// processes on 127.0.0.1 (tests/app/online/KyGamesOnLoopback.h), each driven
// by a whole-run script on a fixed seed of its own. The host goes as far as
// the screen of each case and waits there; the client starts then, opens the
// online popup from its main menu, searches and joins the listed lobby. He
// must end on the host's screen and both must play on into the next level.
// The scripts ship beside this file (join_*.script.txt), each with its
// expected path in its comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/online/KyGamesOnLoopback.h"

namespace JoinFromMainMenuRun = KyGameScriptRun;

namespace
{
// A whole run on a loaded machine: a level's load, the menus before it and
// the waits of the scripts.
constexpr int kJoinRunSeconds = 900;

std::string JoinFromMainMenuScript(const std::string& name)
{
    return JoinFromMainMenuRun::ShippedScript(JoinFromMainMenuRun::fs::path("online") / name);
}

struct JoinFromMainMenuCase
{
    const char* m_name;
    // The scripts, join_<name>_host/client.script.txt.
    const char* m_scripts;
    // The host's line once it waits on the screen the client joins.
    const char* m_hostWaits;
    // The client's path from the popup's join on (state: and menu: lines).
    std::vector<std::string> m_clientPath;
};

class KyOnlineJoinFromMainMenuProcessTest : public testing::TestWithParam<JoinFromMainMenuCase>
{
};

TEST_P(KyOnlineJoinFromMainMenuProcessTest, TheClientEndsOnTheHostsScreenAndBothPlayTheNextLevel)
{
    const JoinFromMainMenuCase& join = GetParam();
    KyGamesOnLoopback games;
    const std::string prefix = std::string("join_") + join.m_scripts;
    KyGameOnLoopback& host = games.AddScripted("host", JoinFromMainMenuScript(prefix + "_host.script.txt"));
    KyGameOnLoopback& client = games.AddScripted("client", JoinFromMainMenuScript(prefix + "_client.script.txt"));
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput(join.m_hostWaits, kJoinRunSeconds)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kJoinRunSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.WaitForExit(300)) << games.Outputs();
    EXPECT_EQ(host.Status(), 0) << games.Outputs();

    // The client took the main menu's popup, not the staging screen.
    const std::vector<std::string> clientPath = JoinFromMainMenuRun::PathOf(client.Output());
    EXPECT_EQ(JoinFromMainMenuRun::MissingInOrder(clientPath, {"menu: MainMenu", "menu: OnlinePopupMenu", "menu: ChooseSessionPopupMenu"}),
              std::vector<std::string>{})
        << games.Outputs();
    EXPECT_EQ(JoinFromMainMenuRun::LinesWith(client.Output(), "menu: PlayerStagingMenu"), std::vector<std::string>{}) << games.Outputs();
    EXPECT_EQ(JoinFromMainMenuRun::MissingInOrder(clientPath, join.m_clientPath), std::vector<std::string>{}) << games.Outputs();

    // Both play the level the host chose next, on its seed.
    const std::vector<std::string> levels = JoinFromMainMenuRun::LinesWith(host.Output(), "Advancing to level");
    ASSERT_FALSE(levels.empty()) << games.Outputs();
    EXPECT_EQ(JoinFromMainMenuRun::LinesWith(client.Output(), "Advancing to level"), std::vector<std::string>{levels.back()})
        << games.Outputs();
    const std::vector<std::string> seeds = JoinFromMainMenuRun::LinesWith(host.Output(), "level creation random seed = ");
    const std::vector<std::string> clientSeeds = JoinFromMainMenuRun::LinesWith(client.Output(), "level creation random seed = ");
    ASSERT_FALSE(seeds.empty()) << games.Outputs();
    ASSERT_FALSE(clientSeeds.empty()) << games.Outputs();
    EXPECT_EQ(clientSeeds.back(), seeds.back()) << games.Outputs();
    EXPECT_EQ(client.Count("Failed to load level."), 0) << games.Outputs();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, KyOnlineJoinFromMainMenuProcessTest,
    testing::Values(JoinFromMainMenuCase{"NodeMap", "node_map", "The node map takes the players' input",
                                         {"state: RunMissionGameState.NodeMapState", "menu: NodeMapMenu",
                              "state: RunMissionGameState.LoadLevelState", "state: RunMissionGameState.RunLevelState"}},
                    // The host's level is lost and its results are up; from
                    // there on both go through the rest of the mission.
                    JoinFromMainMenuCase{"Results", "results", "menu: PostLevelV2Menu",
                                         {"state: RunMissionGameState.PostLevelState", "menu: PostLevelV2Menu",
                                          "state: RunMissionGameState.PostLevelMetricsState", "menu: SynopsisMenu",
                                          "state: RunMissionGameState.PostMissionLockboxLevelState", "menu: LockboxLevelMenu",
                                          "state: RunMissionGameState.NodeMapState", "menu: NodeMapMenu",
                                          "state: RunMissionGameState.LoadLevelState",
                                          "state: RunMissionGameState.RunLevelState"}}),
    [](const testing::TestParamInfo<JoinFromMainMenuCase>& info) { return std::string(info.param.m_name); });
}  // namespace

// The mothership deck after a mission takes nobody in: the host goes onto
// the deck alone and waits there; the friend searches from his main menu and
// chooses the host's lobby. The host refuses the join, the friend's popup
// says that the group is on the deck, his game leaves the session and his
// main menu is on top again once he has read it; the host is not held up
// and leaves the deck onto the next node map by its own vote.
// (join_deck_host/client.script.txt)
TEST(KyOnlineJoinOnTheDeckProcessTest, TheHostRefusesTheJoinAndTheFriendIsBackOnHisMainMenu)
{
    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.AddScripted("host", JoinFromMainMenuScript("join_deck_host.script.txt"));
    KyGameOnLoopback& client = games.AddScripted("client", JoinFromMainMenuScript("join_deck_client.script.txt"));
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("menu: LockboxLevelMenu", kJoinRunSeconds)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kJoinRunSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.WaitForExit(300)) << games.Outputs();
    EXPECT_EQ(host.Status(), 0) << games.Outputs();

    // The friend went through the popup's search into the session and out
    // again: the refusal's prompt, then his main menu, and nothing of the
    // host's mission.
    const std::vector<std::string> clientPath = JoinFromMainMenuRun::PathOf(client.Output());
    EXPECT_EQ(JoinFromMainMenuRun::MissingInOrder(clientPath, {"menu: MainMenu", "menu: OnlinePopupMenu",
                                                               "menu: ChooseSessionPopupMenu", "menu: PromptMenu"}),
              std::vector<std::string>{})
        << games.Outputs();
    const auto lastMenu = std::find_if(clientPath.rbegin(), clientPath.rend(),
                                       [](const std::string& step) { return step.rfind("menu: ", 0) == 0; });
    ASSERT_NE(lastMenu, clientPath.rend()) << games.Outputs();
    EXPECT_EQ(*lastMenu, "menu: MainMenu") << games.Outputs();
    EXPECT_EQ(client.Count("The host refused the join: its group is on the mothership deck"), 1) << games.Outputs();
    for (const char* mission : {"state: GSRunMission", "menu: LockboxLevelMenu", "menu: NodeMapMenu"})
        EXPECT_EQ(JoinFromMainMenuRun::LinesWith(client.Output(), mission), std::vector<std::string>{})
            << mission << "\n" << games.Outputs();

    // The host refused him on the deck, and he left: nobody of his stayed in
    // the session when the host left the deck.
    EXPECT_GE(host.Count("Refused the join of session user"), 1) << games.Outputs();
    const std::string output = host.Output();
    const size_t refused = output.find("Refused the join of session user");
    const size_t left = output.find("leaving; Is Host: 0", refused == std::string::npos ? 0 : refused);
    const size_t map = output.find("menu: NodeMapMenu", output.find("menu: LockboxLevelMenu"));
    ASSERT_NE(left, std::string::npos) << "the friend left the session\n" << games.Outputs();
    ASSERT_NE(map, std::string::npos) << games.Outputs();
    EXPECT_LT(left, map) << games.Outputs();
}

// The node map after the deck takes a friend in as the map before any deck
// does: the host goes onto the deck alone, leaves it by his own vote and
// waits on the next node map; the friend then searches from his main menu
// and chooses the host's lobby. He is taken onto the host's node map (not
// held until the next level starts) and both play the level the host
// chooses there. (join_after_deck_host/client.script.txt)
TEST(KyOnlineJoinAfterTheDeckProcessTest, TheFriendIsTakenOntoTheHostsNodeMapAndBothPlayTheNextLevel)
{
    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.AddScripted("host", JoinFromMainMenuScript("join_after_deck_host.script.txt"));
    KyGameOnLoopback& client = games.AddScripted("client", JoinFromMainMenuScript("join_after_deck_client.script.txt"));
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("menu: LockboxLevelMenu", kJoinRunSeconds)) << games.Outputs();
    // The map the group goes on to from the deck is built anew.
    const int mapsBeforeTheDeck = host.Count("Built node map");
    ASSERT_TRUE(host.WaitForCount("Built node map", mapsBeforeTheDeck + 1, kJoinRunSeconds)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kJoinRunSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.WaitForExit(300)) << games.Outputs();
    EXPECT_EQ(host.Status(), 0) << games.Outputs();

    // The friend came from his main menu's popup onto the host's map and on
    // from there into the level, never onto the deck.
    const std::vector<std::string> clientPath = JoinFromMainMenuRun::PathOf(client.Output());
    EXPECT_EQ(JoinFromMainMenuRun::MissingInOrder(
                  clientPath, {"menu: MainMenu", "menu: OnlinePopupMenu", "menu: ChooseSessionPopupMenu",
                               "state: RunMissionGameState.NodeMapState", "menu: NodeMapMenu",
                               "state: RunMissionGameState.LoadLevelState", "state: RunMissionGameState.RunLevelState"}),
              std::vector<std::string>{})
        << games.Outputs();
    EXPECT_EQ(client.Count("Took the host's node map"), 1) << games.Outputs();
    EXPECT_EQ(JoinFromMainMenuRun::LinesWith(client.Output(), "menu: LockboxLevelMenu"), std::vector<std::string>{})
        << games.Outputs();
    EXPECT_EQ(client.Count("The host refused the join"), 0) << games.Outputs();

    // The host took him in on the map after the deck, before his vote.
    const std::string output = host.Output();
    const size_t deck = output.find("menu: LockboxLevelMenu");
    const size_t joined = output.find("joined; Is Host: 0", deck == std::string::npos ? 0 : deck);
    const size_t chose = output.find("Host chose node", deck == std::string::npos ? 0 : deck);
    ASSERT_NE(joined, std::string::npos) << games.Outputs();
    ASSERT_NE(chose, std::string::npos) << games.Outputs();
    EXPECT_LT(joined, chose) << games.Outputs();

    // Both play the level the host chose, on its seed.
    const std::vector<std::string> levels = JoinFromMainMenuRun::LinesWith(host.Output(), "Advancing to level");
    ASSERT_FALSE(levels.empty()) << games.Outputs();
    EXPECT_EQ(JoinFromMainMenuRun::LinesWith(client.Output(), "Advancing to level"), std::vector<std::string>{levels.back()})
        << games.Outputs();
    const std::vector<std::string> seeds = JoinFromMainMenuRun::LinesWith(host.Output(), "level creation random seed = ");
    const std::vector<std::string> clientSeeds = JoinFromMainMenuRun::LinesWith(client.Output(), "level creation random seed = ");
    ASSERT_FALSE(seeds.empty()) << games.Outputs();
    ASSERT_FALSE(clientSeeds.empty()) << games.Outputs();
    EXPECT_EQ(clientSeeds.back(), seeds.back()) << games.Outputs();
    EXPECT_EQ(client.Count("Failed to load level."), 0) << games.Outputs();
}
