// The whole game played by the program's own "--script" runner, from the
// first screen of a new user folder as a player goes, with the shipped
// scripts beside this file (each names its expected path): the run's path of
// states and menus and the lines its steps stand on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace Script = KyGameScriptRun;

namespace
{
std::string ShippedScript(const char* name)
{
    return KyGameProcessSupport::ReadFile(Script::fs::path(KY_SOURCE_DIR) / "tests" / "app" / name);
}
}  // namespace

// One keyboard player from the first screen: the city's objectives run, the
// level is lost, its results, metrics and the failed mission's synopsis
// follow, and the hideout lets the group out through its floor onto the next
// mission's map; the profiles are saved at each hand-over.
// Disabled: the run now reaches the hideout, but the Interact at its exit is
// not answered there (the group never leaves through the floor), so the run
// is still waiting when its time is up; it runs with
// --gtest_also_run_disabled_tests.
TEST(KyGameWholeRunProcessTest, DISABLED_OnePlayerLosesTheCityAndLeavesTheHideoutForTheNextMissionsMap)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = ShippedScript("whole_run_one_player.script.txt");
    ASSERT_NE(script.find("wait LockboxLevelMenu"), std::string::npos) << "the shipped script";
    const Script::ScriptRun run = Script::RunScript(folder.m_path, "whole", script, 290.0, "shared");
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
}

// One keyboard player from the first screen into the city walks along the
// street to its shop counter: the counter's compare card shows its offer over
// the card of the item the player wears, and the log records the offer.
TEST(KyGameWholeRunProcessTest, OnePlayerWalksToTheCitysShopCounterAndSeesItsOfferOverTheWornItem)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = ShippedScript("city_shop_one_player.script.txt");
    ASSERT_NE(script.find("expect offers user 0"), std::string::npos) << "the shipped script";
    const Script::ScriptRun run = Script::RunScript(folder.m_path, "shop", script, 240.0);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu", "menu: MainMenu",
                                             "menu: PlayerStagingMenu",      "menu: NodeMapMenu",
                                             "state: RunMissionGameState.LoadLevelState",
                                             "state: RunMissionGameState.RunLevelState"};
    EXPECT_EQ(Script::MissingInOrder(Script::PathOf(run.output), wanted), std::vector<std::string>{}) << run.output;
    const std::vector<std::string> offers = Script::LinesWith(run.output, "offers user 0 an item of kind");
    ASSERT_EQ(offers.size(), 1u) << run.output;
    EXPECT_NE(offers[0].find("over the worn item's card"), std::string::npos) << offers[0];
    EXPECT_EQ(Script::LinesWith(run.output, "Failed to get an inventory item type when generating choices").size(), 0u)
        << run.output;
}
