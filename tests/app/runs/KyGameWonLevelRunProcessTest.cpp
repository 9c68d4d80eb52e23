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
// won level and keeps the coins its pickups paid.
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
    // The map is the mission's own: built once, not a new mission's.
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Built node map").size(), 1u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Saving the profiles before RunMissionGameState.PostLevelState").size(), 1u)
        << run.output;

    // The save: a new profile that won one level of its first mission.
    const PlayedProfileFile file = FindPlayedProfile((folder.m_path / "won-user").string());
    ASSERT_FALSE(file.path.empty());
    KyGameUserProfile::CreateStaticData();
    {
        KyGameUserProfile profile;
        ASSERT_TRUE(file.Read(profile));
        EXPECT_EQ(profile.m_levelsCompleted, 1u);
        EXPECT_EQ(profile.m_levelsFailed, 0u);
        EXPECT_EQ(profile.m_currentMissionStats.levelsCompleted, 1u);
        EXPECT_EQ(profile.m_missionsCompleted, 0u);
        EXPECT_TRUE(profile.GetNodeMapInfo().HasStart()) << "the mission goes on from the won block";
    }
    KyGameUserProfile::DestroyStaticData();
}
