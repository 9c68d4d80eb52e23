// A mission's HQ won by the program's own "--script" runner under a fixed
// seed: from a save that stands where a group that won the first mission's
// levels stands, the vote for the HQ, its door level and the HQ's city with
// the first boss's objectives, the extraction beam reached on foot, the won
// level's results, the completed mission's synopsis, the deck and the next
// mission's map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/runs/KyHqRunSupport.h"

// Unity builds put this file beside others with helpers of these names.
namespace WonHq = KyGameScriptRun;

// One keyboard player on friendly, under seed 16: the HQ's objectives (a
// squad, then grunts) are done, he walks into the beam and is taken up. The
// mission is complete: its relic is chosen, the results and metrics lead to
// the synopsis in its completed mode (not the failed one), then the deck
// and the next mission's map, built for the second boss. The
// story goes on (this is not its last mission), so no end of the story
// comes. The save counts the mission and the HQ, and a start on the same
// folder finds the next mission's map.
TEST(KyGameWonHqRunProcessTest, TheFirstHqWonOnFriendlyCompletesTheMissionOntoTheNextBossesMap)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const KyHqRun::HqRun hq =
        KyHqRun::PlayTheHq(folder.m_path, [](KyGameUserProfile&) {}, "hq_first_mission_won.script.txt", {"--seed", "16"});
    ASSERT_TRUE(hq.ready) << hq.first.output;
    ASSERT_EQ(hq.run.status, 0) << hq.run.output;
    const std::string& output = hq.run.output;

    const std::vector<std::string> wanted = {"menu: PlayerStagingMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.LoadLevelState",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: RunMissionGameState.PostLevelState",
                                             "menu: ChooseRelicMenu",
                                             "menu: PostLevelV2Menu",
                                             "state: RunMissionGameState.PostLevelMetricsState",
                                             "menu: PostLevelMetricsMenu",
                                             "state: RunMissionGameState.CompleteMissionState",
                                             "menu: SynopsisMenu",
                                             "state: RunMissionGameState.PostMissionLockboxLevelState",
                                             "menu: LockboxLevelMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.PlayerSetupState",
                                             "menu: PlayerSetupMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu"};
    EXPECT_EQ(WonHq::MissingInOrder(WonHq::PathOf(output), wanted), std::vector<std::string>{}) << output;
    // Won, not lost: no failed level, no last life gone, no end of the story.
    for (const char* lost : {"state: RunMissionGameState.FailLevelState", "Setting no revive state to 1",
                             "Mission synopsis in mode 1", "menu: EndStoryMenu"})
        EXPECT_EQ(WonHq::LinesWith(output, lost).size(), 0u) << lost << "\n" << output;
    EXPECT_EQ(WonHq::LinesWith(output, "Host chose node 0,5: level city_01.xml, objectives standard.xml").size(), 1u)
        << output;
    // The door first, then the HQ with the first boss's objectives.
    EXPECT_FALSE(WonHq::LinesWith(output, "/data/design/level/hq_intro").empty()) << output;
    const std::vector<std::string> objectives = WonHq::LinesWith(output, "Created objective ");
    ASSERT_GE(objectives.size(), 2u) << output;
    EXPECT_EQ(objectives[0], "Created objective kill_squad");
    EXPECT_EQ(objectives[1], "Created objective kill_grunts");
    EXPECT_EQ(WonHq::LinesWith(output, "Relic choice left").size(), 1u) << output;
    EXPECT_EQ(WonHq::LinesWith(output, "Mission synopsis in mode 0").size(), 1u) << output;
    EXPECT_EQ(WonHq::LinesWith(output, "Mission synopsis left (mode 0)").size(), 1u) << output;
    EXPECT_EQ(WonHq::LinesWith(output, "Starting a new mission").size(), 1u) << output;
    const std::vector<std::string> maps = WonHq::LinesWith(output, "Built node map");
    ASSERT_GE(maps.size(), 2u) << output;
    EXPECT_NE(maps.back(), maps.front()) << "the next mission's map" << output;

    // The save: the mission and its HQ counted, the won HQ a won level, the
    // next map built for the second boss and not yet begun.
    const KyHqRun::SavedRun after = KyHqRun::ReadSavedRun(hq.file);
    EXPECT_EQ(after.missionsCompleted, hq.before.missionsCompleted + 1);
    EXPECT_EQ(after.hqsCompleted, hq.before.hqsCompleted + 1);
    EXPECT_EQ(after.levelsCompleted, hq.before.levelsCompleted + 1);
    EXPECT_EQ(after.levelsFailed, hq.before.levelsFailed);
    EXPECT_GE(after.coins, hq.before.coins) << "no coin lost";
    EXPECT_NE(after.mapSeed, 0u);
    EXPECT_NE(after.mapSeed, hq.before.mapSeed) << "the next mission's map";
    EXPECT_EQ(hq.before.bossMissions, 0);
    EXPECT_EQ(after.bossMissions, 1) << "the second boss ahead";
    EXPECT_FALSE(after.mapStarted);

    // A start on the same user folder finds the next mission's map as the
    // run left it, with the same progress.
    const WonHq::ScriptRun again =
        WonHq::RunScript(folder.m_path, "again", WonHq::ShippedScript("whole_run_restart.script.txt"), 300.0, "shared");
    ASSERT_EQ(again.status, 0) << again.output;
    const std::vector<std::string> found = WonHq::LinesWith(again.output, "Built node map");
    ASSERT_EQ(found.size(), 1u) << again.output;
    EXPECT_EQ(found[0], maps.back()) << again.output;
    EXPECT_EQ(WonHq::LinesWith(again.output, "Starting a new mission").size(), 0u) << again.output;
    const KyHqRun::SavedRun restarted = KyHqRun::ReadSavedRun(hq.file);
    EXPECT_EQ(restarted.missionsCompleted, after.missionsCompleted);
    EXPECT_EQ(restarted.hqsCompleted, after.hqsCompleted);
    EXPECT_EQ(restarted.bossMissions, after.bossMissions);
    EXPECT_EQ(restarted.mapSeed, after.mapSeed);
}
