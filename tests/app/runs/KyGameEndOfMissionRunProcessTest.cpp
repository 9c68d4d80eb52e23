// The end of a mission played by the program's own "--script" runner: from
// a save that stands where a group that won the mission's levels stands,
// the vote for the node map's HQ, the HQ's door level and the HQ level with
// its boss; the HQ is lost, and its results, the failed mission's synopsis,
// the deck, the next map and its player setup follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/runs/KyHqRunSupport.h"

// Unity builds put this file beside others with helpers of these names.
namespace EndOfMission = KyGameScriptRun;
using KyHqRun::HqRun;
using KyHqRun::PlayTheHq;
using KyHqRun::ReadSavedRun;
using KyHqRun::SavedRun;

namespace
{
// The steps both HQ runs take from the lost level's results on: the
// metrics, the failed mission's synopsis, the mothership deck, the next
// mission's map, its player setup, and the next mission's first level,
// whose pause menu leaves back to the main menu.
const std::vector<std::string> kLostHqOnToTheMainMenu = {"state: RunMissionGameState.PostLevelState",
                                                         "menu: PostLevelV2Menu",
                                                         "state: RunMissionGameState.PostLevelMetricsState",
                                                         "menu: PostLevelMetricsMenu",
                                                         "state: RunMissionGameState.FailLevelState",
                                                         "menu: SynopsisMenu",
                                                         "state: RunMissionGameState.PostMissionLockboxLevelState",
                                                         "menu: LockboxLevelMenu",
                                                         "state: RunMissionGameState.NodeMapState",
                                                         "menu: NodeMapMenu",
                                                         "state: RunMissionGameState.PlayerSetupState",
                                                         "menu: PlayerSetupMenu",
                                                         "state: RunMissionGameState.NodeMapState",
                                                         "menu: NodeMapMenu",
                                                         "state: RunMissionGameState.RunLevelState",
                                                         "menu: PauseMenu",
                                                         "state: GSFrontEnd",
                                                         "menu: MainMenu"};

// A start on the same user folder after the run: the player left the next
// mission in its first level, so the start makes that mission again (a
// level begun leaves the map, and no block of it was won); the save's
// progress stays as the run left it.
void ExpectTheRestartGoesOnFrom(const KyGameProcessSupport::fs::path& folder, const PlayedProfileFile& file,
                                const SavedRun& after)
{
    const EndOfMission::ScriptRun again = EndOfMission::RunScript(
        folder, "again", EndOfMission::ShippedScript("whole_run_restart.script.txt"), 300.0, "shared");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(EndOfMission::MissingInOrder(EndOfMission::PathOf(again.output),
                                           {"menu: PlayerStagingMenu", "state: RunMissionGameState.NodeMapState",
                                            "menu: NodeMapMenu"}),
              std::vector<std::string>{})
        << again.output;
    EXPECT_EQ(EndOfMission::LinesWith(again.output, "Node map build inconsistency").size(), 0u) << again.output;
    const SavedRun restarted = ReadSavedRun(file);
    EXPECT_EQ(restarted.missionsCompleted, after.missionsCompleted);
    EXPECT_EQ(restarted.hqsCompleted, after.hqsCompleted);
    EXPECT_EQ(restarted.levelsCompleted, after.levelsCompleted);
    EXPECT_EQ(restarted.levelsFailed, after.levelsFailed);
    EXPECT_EQ(restarted.bossMissions, after.bossMissions) << "the same boss ahead";
    // The level the run left through the pause menu is forfeit at this start
    // (its player left it alive, so the rejoin puts the profile back to the
    // level's start): the coins held as it began stay, those picked up in it
    // go.
    ASSERT_NE(after.levelStartCoins, KyGameUserProfile::kUnsetCurrency);
    EXPECT_LE(after.levelStartCoins, after.coins);
    EXPECT_EQ(restarted.coins, after.levelStartCoins);
    EXPECT_NE(restarted.mapSeed, 0u);
}
}  // namespace

// The first mission: the group stands below the HQ, votes for it and walks
// in through the story's first HQ door level ("hq_intro") into the city with
// the first boss's objectives; the HQ is lost, so the mission fails: no
// mission is counted, the next mission's map is for the same boss, and a
// restart goes on with that progress.
TEST(KyGameEndOfMissionRunProcessTest, TheFirstHqOpensOnItsDoorLevelAndLosingItFailsTheMissionOntoTheNextMap)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const HqRun hq = PlayTheHq(folder.m_path, [](KyGameUserProfile&) {}, "hq_first_mission.script.txt");
    ASSERT_TRUE(hq.ready) << hq.first.output;
    ASSERT_EQ(hq.run.status, 0) << hq.run.output;
    const std::string& output = hq.run.output;

    std::vector<std::string> wanted = {"menu: MainMenu",
                                       "menu: PlayerStagingMenu",
                                       "state: RunMissionGameState.NodeMapState",
                                       "menu: NodeMapMenu",
                                       "state: RunMissionGameState.LoadLevelState",
                                       "state: RunMissionGameState.RunLevelState"};
    wanted.insert(wanted.end(), kLostHqOnToTheMainMenu.begin(), kLostHqOnToTheMainMenu.end());
    EXPECT_EQ(EndOfMission::MissingInOrder(EndOfMission::PathOf(output), wanted), std::vector<std::string>{})
        << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "Host chose node 0,5: level city_01.xml, objectives standard.xml").size(),
              1u)
        << output;
    // The door first, then the HQ itself.
    EXPECT_FALSE(EndOfMission::LinesWith(output, "/data/design/level/hq_intro").empty()) << output;
    const std::vector<std::string> stories = EndOfMission::LinesWith(output, "KyDebugStoryAction::Start ");
    const std::vector<std::string> throughTheDoor = {"KyDebugStoryAction::Start HQ door section started",
                                                     "KyDebugStoryAction::Start Through the HQ door",
                                                     "KyDebugStoryAction::Start City section started"};
    ASSERT_GE(stories.size(), throughTheDoor.size()) << output;
    EXPECT_EQ(std::vector<std::string>(stories.begin(), stories.begin() + 3), throughTheDoor) << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "Mission synopsis in mode 1").size(), 1u) << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "menu: EndStoryMenu").size(), 0u) << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "Starting a new mission").size(), 1u) << output;

    const SavedRun after = ReadSavedRun(hq.file);
    EXPECT_EQ(after.missionsCompleted, 0u) << "a lost HQ completes no mission";
    EXPECT_EQ(after.hqsCompleted, hq.before.hqsCompleted);
    EXPECT_EQ(after.levelsCompleted, hq.before.levelsCompleted) << "the won blocks stay counted";
    EXPECT_EQ(after.levelsFailed, hq.before.levelsFailed + 1);
    EXPECT_EQ(after.storyItems, hq.before.storyItems);
    EXPECT_GE(after.coins, hq.before.coins) << "no coin lost";
    EXPECT_GE(after.items, hq.before.items) << "no item lost";
    EXPECT_NE(after.mapSeed, 0u);
    EXPECT_NE(after.mapSeed, hq.before.mapSeed) << "the next mission's map";
    EXPECT_EQ(after.bossMissions, 0) << "the same boss again";
    EXPECT_FALSE(after.mapStarted);
    ExpectTheRestartGoesOnFrom(folder.m_path, hq.file, after);
}

// The story's last mission: six missions done, the seventh's map built for
// the last boss. The HQ is the mothership's own level (the story has no door
// level for it) and its one fight; the keyboard's level aim cannot bring the
// saucer down before its attacks take the player's lives, so the mission is
// lost: no end of the story, the next map is for the same boss again.
TEST(KyGameEndOfMissionRunProcessTest, TheLastHqIsTheMothershipsFightAndLosingItKeepsTheStoryOnItsLastMission)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const HqRun hq = PlayTheHq(
        folder.m_path,
        [](KyGameUserProfile& profile) {
            // As six won missions leave a profile, and the seventh's map as
            // the mission's start builds it for that count.
            profile.m_missionsCompleted = 6;
            profile.m_hqsCompleted = 6;
            KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
            info.m_genMissions = 6;
            info.m_bossMissionInfo.bossMissions = 6;
        },
        "hq_last_mission.script.txt");
    ASSERT_TRUE(hq.ready) << hq.first.output;
    ASSERT_EQ(hq.run.status, 0) << hq.run.output;
    const std::string& output = hq.run.output;

    std::vector<std::string> wanted = {"menu: PlayerStagingMenu", "state: RunMissionGameState.NodeMapState",
                                       "menu: NodeMapMenu", "state: RunMissionGameState.LoadLevelState",
                                       "state: RunMissionGameState.RunLevelState"};
    wanted.insert(wanted.end(), kLostHqOnToTheMainMenu.begin(), kLostHqOnToTheMainMenu.end());
    EXPECT_EQ(EndOfMission::MissingInOrder(EndOfMission::PathOf(output), wanted), std::vector<std::string>{})
        << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "Node map build inconsistency").size(), 0u) << output;
    EXPECT_EQ(EndOfMission::LinesWith(output,
                                      "Host chose node 0,5: level level_mothershipboss.xml, objectives mothershipboss.xml")
                  .size(),
              1u)
        << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "Created objective boss_mothership").size(), 1u) << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "/data/design/level/hq_").size(), 0u) << "no door level" << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "menu: EndStoryMenu").size(), 0u) << output;
    EXPECT_EQ(EndOfMission::LinesWith(output, "Starting a new mission").size(), 1u) << output;

    const SavedRun after = ReadSavedRun(hq.file);
    EXPECT_EQ(after.missionsCompleted, 6u);
    EXPECT_EQ(after.hqsCompleted, 6u);
    EXPECT_EQ(after.levelsCompleted, hq.before.levelsCompleted);
    EXPECT_EQ(after.levelsFailed, hq.before.levelsFailed + 1);
    EXPECT_EQ(after.storyItems, hq.before.storyItems);
    EXPECT_GE(after.coins, hq.before.coins) << "no coin lost";
    EXPECT_GE(after.items, hq.before.items) << "no item lost";
    EXPECT_NE(after.mapSeed, hq.before.mapSeed) << "the next mission's map";
    EXPECT_EQ(after.bossMissions, 6) << "the last boss again";
    ExpectTheRestartGoesOnFrom(folder.m_path, hq.file, after);
}

