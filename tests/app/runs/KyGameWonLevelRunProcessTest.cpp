// A level won by the program's own "--script" runner under a fixed seed,
// from the first screen of a new user folder as a player goes: the city's
// objectives done, the extraction beam reached on foot, the won level's
// results, the map's next block and the player setup on the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyPlayedProfileFile.h"

// Unity builds put this file beside others with helpers of these names.
namespace WonLevel = KyGameScriptRun;

// One keyboard player on friendly, under seed 3: he shoots where he stands
// until the city's two objectives (a squad, then grunts) are done and the
// beam comes down ahead of him, walks right into it and is taken up. The
// level is won: its results (no relic is pending, so no relic choice comes
// first) and metrics lead back onto the map with the next row open, where
// Start opens the player setup and Escape goes back. The save counts the
// won level, and a start on the same folder finds its coins and the map.
TEST(KyGameWonLevelRunProcessTest, OnePlayerWinsTheCityOnFriendlyAndGoesOnToTheMapsNextRow)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = WonLevel::ShippedScript("won_city_one_player.script.txt");
    ASSERT_NE(script.find("hold keyboard right"), std::string::npos) << "the shipped script";
    const WonLevel::ScriptRun run = WonLevel::RunScript(folder.m_path, "won", script, 540.0, "", "", false, {"--seed", "3"});
    ASSERT_EQ(run.status, 0) << run.output;

    const std::vector<std::string> path = WonLevel::PathOf(run.output);
    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.LoadLevelState",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: RunMissionGameState.PostLevelState",
                                             "menu: PostLevelV2Menu",
                                             "state: RunMissionGameState.PostLevelMetricsState",
                                             "menu: PostLevelMetricsMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.PlayerSetupState",
                                             "menu: PlayerSetupMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: GSExit"};
    EXPECT_EQ(WonLevel::MissingInOrder(path, wanted), std::vector<std::string>{}) << run.output;
    // Won, not lost: no failed level, no synopsis, no deck.
    for (const char* lost : {"state: RunMissionGameState.FailLevelState", "menu: SynopsisMenu", "menu: LockboxLevelMenu",
                             "menu: ChooseRelicMenu"})
        EXPECT_EQ(WonLevel::LinesWith(run.output, lost).size(), 0u) << lost << "\n" << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Setting no revive state to 1").size(), 0u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Host chose node 3,0: level city_01.xml, objectives standard.xml").size(),
              1u)
        << run.output;
    const std::vector<std::string> objectives = WonLevel::LinesWith(run.output, "Created objective ");
    ASSERT_GE(objectives.size(), 2u) << run.output;
    EXPECT_EQ(objectives[0], "Created objective kill_squad");
    EXPECT_EQ(objectives[1], "Created objective kill_grunts");
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Results phase 1: team score").size(), 1u) << run.output;
    // Back on the mission's own map each time, not a new mission's.
    const std::vector<std::string> maps = WonLevel::LinesWith(run.output, "Built node map");
    ASSERT_GE(maps.size(), 2u) << run.output;
    for (const std::string& map : maps)
        EXPECT_EQ(map, maps.front()) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Starting a new mission").size(), 1u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Saving the profiles before RunMissionGameState.PostLevelState").size(), 1u)
        << run.output;

    // The save: a new profile that won one level of its first mission.
    const PlayedProfileFile file = FindPlayedProfile((folder.m_path / "won-user").string());
    ASSERT_FALSE(file.path.empty());
    unsigned long long coins = 0;
    KyGameUserProfile::CreateStaticData();
    {
        KyGameUserProfile profile;
        const bool read = file.Read(profile);
        EXPECT_TRUE(read);
        EXPECT_EQ(profile.m_levelsCompleted, 1u);
        EXPECT_EQ(profile.m_levelsFailed, 0u);
        EXPECT_EQ(profile.m_currentMissionStats.levelsCompleted, 1u);
        EXPECT_EQ(profile.m_missionsCompleted, 0u);
        EXPECT_TRUE(profile.GetNodeMapInfo().HasStart()) << "the mission goes on from the won block";
        coins = static_cast<unsigned long long>(profile.m_currency);
    }
    KyGameUserProfile::DestroyStaticData();

    // A start on the same user folder finds the profile with its coins and
    // the mission's map where the win left it.
    const WonLevel::ScriptRun restart = WonLevel::RunScript(
        folder.m_path, "restart", WonLevel::ShippedScript("whole_run_restart.script.txt"), 180.0, "won");
    ASSERT_EQ(restart.status, 0) << restart.output;
    const std::string found = "game user 0 plays a loaded profile: " + std::to_string(coins) + " coins";
    EXPECT_EQ(WonLevel::LinesWith(restart.output, found).size(), 1u) << found << "\n" << restart.output;
    const std::vector<std::string> again = WonLevel::LinesWith(restart.output, "Built node map");
    ASSERT_EQ(again.size(), 1u) << restart.output;
    EXPECT_EQ(again[0], maps.front()) << restart.output;
    EXPECT_EQ(WonLevel::LinesWith(restart.output, "Starting a new mission").size(), 0u) << restart.output;
}
