// Runs of the program killed between two screens of the mission (nothing
// closes: no exit saves anything) and started again on the same user folder:
// what the profiles saved at the hand-over before the kill hold decides where
// the next start goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace Killed = KyGameScriptRun;

// The one-player run is killed on the lost level's results. The hand-over
// into the results saved the lost level, so the next start does not resume
// the lost mission on its map: staging starts the next mission the way a lost
// one goes on, by the mothership deck.
TEST(KyGameKilledRunProcessTest, ARunKilledOnALostLevelsResultsGoesOnByTheMothershipNotBackOntoTheLostMap)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string shipped = Killed::ShippedScript("whole_run_one_player.script.txt");
    const size_t results = shipped.find("wait PostLevelV2Menu");
    ASSERT_NE(results, std::string::npos) << "the shipped script loses the city";
    const std::string toTheResults = shipped.substr(0, results) + "wait PostLevelV2Menu 1500\nwait NeverShown 900\n";
    const Killed::ScriptRun first =
        Killed::RunScript(folder.m_path, "first", toTheResults, 540.0, "shared", "Results phase 1");
    ASSERT_EQ(Killed::LinesWith(first.output, "Results phase 1").size(), 1u) << first.output;
    EXPECT_TRUE(Killed::LinesWith(first.output, "GSExit").empty()) << "the first run was killed";
    EXPECT_EQ(Killed::LinesWith(first.output, "Saving the profiles before RunMissionGameState.PostLevelState").size(),
              1u)
        << first.output;

    const std::string toStaging = "wait InitialInteractiveMenu 240\n"
                                  "expect The first screen takes the players' presses 120\n"
                                  "press keyboard select 6\nwait MainMenu 120\nidle 30\n"
                                  "press keyboard select 6\nwait PlayerStagingMenu 60\n" +
                                  KyGameProcessSupport::SavedProfileSteps() +
                                  KyGameProcessSupport::StagedWithProfileSteps() +
                                  "idle 90\n"
                                  "press keyboard select 6\nwait LockboxLevelMenu 300\n";
    const Killed::ScriptRun second = Killed::RunScript(folder.m_path, "second", toStaging, 200.0, "shared");
    ASSERT_EQ(second.status, 0) << second.output;
    const std::vector<std::string> path = {"menu: PlayerStagingMenu", "state: GSRunMission",
                                           "state: RunMissionGameState.PostMissionLockboxLevelState",
                                           "menu: LockboxLevelMenu"};
    EXPECT_EQ(Killed::MissingInOrder(Killed::PathOf(second.output), path), std::vector<std::string>{})
        << second.output;
    EXPECT_TRUE(Killed::LinesWith(second.output, "Resuming the mission on its node map").empty()) << second.output;
    EXPECT_TRUE(Killed::LinesWith(second.output, "state: RunMissionGameState.NodeMapState").empty()) << second.output;
}
