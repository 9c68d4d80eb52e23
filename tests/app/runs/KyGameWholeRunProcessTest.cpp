// The whole game played by the program's own "--script" runner, from the
// first screen of a new user folder as a player goes, with the shipped
// scripts beside this file (each names its expected path): the run's path of
// states and menus and the lines its steps stand on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace Script = KyGameScriptRun;

// One keyboard player from the first screen: the city's objectives run, the
// level is lost, its results, metrics and the failed mission's synopsis
// follow, and the mothership deck lets the group out through its floor onto
// the next mission's map; the profiles are saved at each hand-over. A restart of the
// program on the same user folder finds the save and that map where the run
// left it: the same map, no new mission.
TEST(KyGameWholeRunProcessTest, OnePlayerLosesTheCityLeavesTheMothershipForTheNextMapAndARestartFindsIt)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = Script::ShippedScript("whole_run_one_player.script.txt");
    ASSERT_NE(script.find("wait LockboxLevelMenu"), std::string::npos) << "the shipped script";
    // This build's own game, under its sanitizers: the one whole run that
    // passes through every screen of a run with its checks (the other
    // scripted runs may be played by a faster build, see PlayBinary).
    const Script::ScriptRun run = Script::RunScriptUnderSanitizers(folder.m_path, "whole", script, 540.0, "shared");
    ASSERT_EQ(run.status, 0) << run.output;

    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: PromptMenu",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.LoadLevelState",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: RunMissionGameState.PostLevelState",
                                             "menu: PostLevelV2Menu",
                                             "state: RunMissionGameState.PostLevelMetricsState",
                                             "menu: PostLevelMetricsMenu",
                                             "state: RunMissionGameState.FailLevelState",
                                             "menu: SynopsisMenu",
                                             "menu: LockboxLevelMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: GSExit"};
    EXPECT_EQ(Script::MissingInOrder(Script::PathOf(run.output), wanted), std::vector<std::string>{}) << run.output;
    EXPECT_EQ(Script::LinesWith(run.output, "Failed to choose an objective playlist").size(), 0u) << run.output;
    EXPECT_EQ(Script::LinesWith(run.output, "Mission synopsis in mode 1").size(), 1u) << run.output;
    // Two missions, each on a map of its own.
    const std::vector<std::string> maps = Script::LinesWith(run.output, "Built node map");
    ASSERT_EQ(maps.size(), 2u) << run.output;
    EXPECT_NE(maps[0], maps[1]) << "the next mission has a new map";
    // The profiles are saved at each hand-over: onto each map and into the results.
    EXPECT_EQ(Script::LinesWith(run.output, "Saving the profiles before RunMissionGameState.NodeMapState").size(), 2u)
        << run.output;
    EXPECT_EQ(Script::LinesWith(run.output, "Saving the profiles before RunMissionGameState.PostLevelState").size(), 1u)
        << run.output;

    const Script::ScriptRun restart =
        Script::RunScript(folder.m_path, "restart", Script::ShippedScript("whole_run_restart.script.txt"), 120.0, "shared");
    ASSERT_EQ(restart.status, 0) << restart.output;
    const std::vector<std::string> again = Script::LinesWith(restart.output, "Built node map");
    ASSERT_EQ(again.size(), 1u) << restart.output;
    EXPECT_EQ(again[0], maps[1]) << "the restart finds the map the run left\n" << restart.output;
    EXPECT_EQ(Script::LinesWith(restart.output, "Starting a new mission").size(), 0u) << restart.output;
    const std::vector<std::string> path = {"menu: MainMenu", "menu: PlayerStagingMenu",
                                           "state: RunMissionGameState.NodeMapState", "menu: NodeMapMenu"};
    EXPECT_EQ(Script::MissingInOrder(Script::PathOf(restart.output), path), std::vector<std::string>{})
        << restart.output;
    EXPECT_EQ(Script::LinesWith(restart.output, "menu: PromptMenu").size(), 0u)
        << "the save answered the tutorial offer and the map's how-to\n" << restart.output;
}

// One keyboard player from the first screen, who chooses the friendly
// difficulty on staging, into the city walks along the street to its shop
// counter: the counter's compare card shows its offer (over the card of the
// item the player wears, where he wears one of its kind), and the log
// records the offer. Then
// the pause menu's Leave ends the mission: its confirmation, and the main
// menu with the player still seated (the first screen does not come back).
TEST(KyGameWholeRunProcessTest, OnePlayerWalksToTheCitysShopCounterAndSeesItsOfferWithItsCard)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = Script::ShippedScript("city_shop_one_player.script.txt");
    ASSERT_NE(script.find("expect offers user 0"), std::string::npos) << "the shipped script";
    const Script::ScriptRun run = Script::RunScript(folder.m_path, "shop", script, 240.0);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.LoadLevelState",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: GSPause",
                                             "menu: PauseMenu",
                                             "menu: PromptMenu",
                                             "state: GSFrontEnd",
                                             "menu: MainMenu",
                                             "state: GSExit"};
    const std::vector<std::string> path = Script::PathOf(run.output);
    EXPECT_EQ(Script::MissingInOrder(path, wanted), std::vector<std::string>{}) << run.output;
    const auto frontEnd = std::find(std::find(path.begin(), path.end(), "state: GSPause"), path.end(),
                                    "state: GSFrontEnd");
    EXPECT_EQ(std::count(frontEnd, path.end(), "menu: InitialInteractiveMenu"), 0) << run.output;
    // Over the pause menu the one prompt is the leave's confirmation, and
    // the mission ends there: no level runs after it.
    const auto paused = std::find(path.begin(), path.end(), "state: GSPause");
    EXPECT_EQ(std::count(paused, path.end(), "menu: PromptMenu"), 1) << run.output;
    EXPECT_EQ(std::count(paused, path.end(), "state: RunMissionGameState.RunLevelState"), 0) << run.output;
    // Staging's choosers: the permadeath answer kept, friendly chosen, saved on the profile.
    EXPECT_EQ(Script::LinesWith(run.output, "User 0 plays permadeath mode 0, difficulty category 0").size(), 1u)
        << run.output;
    EXPECT_EQ(Script::LinesWith(run.output, "setting initial hearts for mission (diff. cat. 0)").size(), 1u)
        << run.output;
    const std::vector<std::string> offers = Script::LinesWith(run.output, "offers user 0 an item of kind");
    ASSERT_EQ(offers.size(), 1u) << run.output;
    // Over the worn item's card (a gun for a gun) or alone (a kind the player
    // wears none of): the streets' counters sell both.
    EXPECT_TRUE(offers[0].find("over the worn item's card") != std::string::npos ||
                offers[0].find("with no worn item's card") != std::string::npos)
        << offers[0];
    EXPECT_EQ(Script::LinesWith(run.output, "Failed to get an inventory item type when generating choices").size(), 0u)
        << run.output;
}
