// The story's last mission won by the program's own "--script" runner under
// a fixed seed: from a save that stands where a group that won the last
// mission's levels stands, one player or two vote for the HQ, the
// mothership's own level, and bring the saucer down; the end of the story
// comes between the completed mission's synopsis and the next run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/runs/KyHqRunSupport.h"

// Unity builds put this file beside others with helpers of these names.
namespace StoryEnd = KyGameScriptRun;

namespace KyStoryEndRun
{
// The save moved on to the story's last mission: as six won missions leave a
// profile, and the seventh's map as the mission's start builds it for that
// count.
void ToTheLastMission(KyGameUserProfile& profile)
{
    profile.m_missionsCompleted = 6;
    profile.m_hqsCompleted = 6;
    KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
    info.m_genMissions = 6;
    info.m_bossMissionInfo.bossMissions = 6;
}

// What every won end of the story shows: the path through the won mission,
// the end of the story and the next run (`setup` the menus between staging
// and the map), the fight won once with no last life lost, and the save
// that counts the last mission as done.
void ExpectTheStoryEnded(const KyHqRun::HqRun& hq, const std::vector<std::string>& setup)
{
    const std::string& output = hq.run.output;
    std::vector<std::string> wanted = {"menu: PlayerStagingMenu"};
    wanted.insert(wanted.end(), setup.begin(), setup.end());
    for (const char* step : {"state: RunMissionGameState.NodeMapState",
                             "state: RunMissionGameState.RunLevelState",
                             "state: RunMissionGameState.PostLevelState",
                             "menu: ChooseRelicMenu",
                             "menu: PostLevelV2Menu",
                             "menu: PostLevelMetricsMenu",
                             "state: RunMissionGameState.CompleteMissionState",
                             "menu: SynopsisMenu",
                             "state: RunMissionGameState.EndStory",
                             "menu: EndStoryMenu",
                             "state: RunMissionGameState.ThanksForPlaying",
                             "menu: ThanksForPlayingMenu",
                             "state: RunMissionGameState.PostMissionLockboxLevelState",
                             "menu: LockboxLevelMenu",
                             "state: RunMissionGameState.NodeMapState",
                             "state: RunMissionGameState.PlayerSetupState",
                             "menu: PlayerSetupMenu",
                             "state: RunMissionGameState.NodeMapState",
                             "state: RunMissionGameState.RunLevelState",
                             "menu: PauseMenu",
                             "state: GSFrontEnd",
                             "menu: MainMenu"})
        wanted.push_back(step);
    EXPECT_EQ(StoryEnd::MissingInOrder(StoryEnd::PathOf(output), wanted), std::vector<std::string>{}) << output;
    EXPECT_EQ(
        StoryEnd::LinesWith(output, "Host chose node 0,5: level level_mothershipboss.xml, objectives mothershipboss.xml")
            .size(),
        1u)
        << output;
    EXPECT_EQ(StoryEnd::LinesWith(output, "Ending objective boss_mothership with autoextract=true").size(), 1u)
        << output;
    EXPECT_EQ(StoryEnd::LinesWith(output, "Setting no revive state to 1").size(), 0u) << "no last life lost" << output;
    EXPECT_EQ(StoryEnd::LinesWith(output, "Mission synopsis in mode 0").size(), 1u) << output;
    EXPECT_EQ(StoryEnd::LinesWith(output, "menu: EndStoryMenu").size(), 1u) << output;
    EXPECT_EQ(StoryEnd::LinesWith(output, "Starting a new mission").size(), 1u) << output;

    const KyHqRun::SavedRun after = KyHqRun::ReadSavedRun(hq.file);
    EXPECT_EQ(after.missionsCompleted, 7u) << "the last mission counts as done";
    EXPECT_EQ(after.hqsCompleted, 7u);
    EXPECT_EQ(after.levelsCompleted, hq.before.levelsCompleted + 1);
    EXPECT_EQ(after.levelsFailed, hq.before.levelsFailed);
    EXPECT_NE(after.mapSeed, hq.before.mapSeed) << "the next run's map";
}
}  // namespace KyStoryEndRun

// Two players at one machine (the second on pad0, both on friendly) under
// seed 16. The won mission's relic choice, results, metrics and synopsis
// lead to the end of the story and the thanks for playing, then the deck,
// the next run's map with its player setup, and its first level left
// through the pause menu. The mission counts as done: seven missions, seven
// HQs. The dev build plays the fight at well under its frame rate, so
// the run has a limit of its own.
TEST(KyGameStoryEndRunProcessTest, TwoPlayersWinTheMothershipsFightAndTheStoryEndsBeforeTheNextRun)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const KyHqRun::HqRun hq = KyHqRun::PlayTheHq(folder.m_path, KyStoryEndRun::ToTheLastMission,
                                                 "story_end_two_players.script.txt", {"--seed", "16"}, 1200.0);
    ASSERT_TRUE(hq.ready) << hq.first.output;
    ASSERT_EQ(hq.run.status, 0) << hq.run.output;
    const std::string& output = hq.run.output;
    KyStoryEndRun::ExpectTheStoryEnded(hq, {"menu: TextInputMenu"});
    // Each player chooses on its own panel and has a results panel of its own.
    for (int user = 0; user < 2; ++user)
    {
        const std::string chose = "KyChooseRelicMenu::OnRelicChosen User " + std::to_string(user) + " chose ";
        EXPECT_EQ(StoryEnd::LinesWith(output, chose).size(), 1u) << chose << output;
        const std::string panel =
            "Results panel " + std::to_string(user) + " shows user " + std::to_string(user) + " ";
        EXPECT_FALSE(StoryEnd::LinesWith(output, panel).empty()) << panel << output;
    }
}

// One keyboard player on friendly under seed 16 meets the saucer as the
// global settings scale it for one player (half its health) and brings it
// down alone, on to the same end of the story and the next run; the relic
// choice and the results have the one player's panel only.
TEST(KyGameStoryEndRunProcessTest, OnePlayerWinsTheMothershipsFightAndTheStoryEndsBeforeTheNextRun)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const KyHqRun::HqRun hq = KyHqRun::PlayTheHq(folder.m_path, KyStoryEndRun::ToTheLastMission,
                                                 "story_end_one_player.script.txt", {"--seed", "16"}, 1200.0);
    ASSERT_TRUE(hq.ready) << hq.first.output;
    ASSERT_EQ(hq.run.status, 0) << hq.run.output;
    const std::string& output = hq.run.output;
    KyStoryEndRun::ExpectTheStoryEnded(hq, {});
    EXPECT_EQ(StoryEnd::LinesWith(output, "KyChooseRelicMenu::OnRelicChosen User 0 chose ").size(), 1u) << output;
    EXPECT_TRUE(StoryEnd::LinesWith(output, "OnRelicChosen User 1 ").empty()) << output;
    EXPECT_FALSE(StoryEnd::LinesWith(output, "Results panel 0 shows user 0 ").empty()) << output;
}
