// The story's last mission played online to the end of the story by the
// program's own whole-run scripts ("--script"), with two `kygame` processes
// on 127.0.0.1 (tests/app/online/KyGamesOnLoopback.h). The host's user
// folder holds a save moved on to stand below the last mission's HQ
// (tests/app/runs/KyHqRunSupport.h); the client starts on a new one. The
// scripts ship beside this file (online_story_end_*.script.txt), each with
// its expected path in its comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/online/KyGamesOnLoopback.h"
#include "tests/app/runs/KyHqRunSupport.h"

// Unity builds put this file beside others with helpers of these names.
namespace OnlineStoryEnd = KyGameScriptRun;

namespace
{
// How long the client may take on a loaded machine under the sanitizers: the
// fight alone is some 7,500 frames, which both processes play at well under
// their frame rate there.
constexpr int kStorySeconds = 2400;

std::vector<std::string> StoryEndLines(const KyGameOnLoopback& game, const std::string& text)
{
    return OnlineStoryEnd::LinesWith(game.Output(), text);
}
}  // namespace

// The host opens a public session from staging and waits on the map; the
// client sets its difficulty on its own staging, searches, joins and follows
// the host onto the map, where both vote for the HQ: the mothership's field.
// Both players stand, face left and fire up at the saucer together until it
// goes down; then both machines go through the relic choice, the results,
// the metrics, the completed mission's synopsis, the end of the story and
// the thanks for playing, the mothership deck and the next run's map into
// its first level, left through the pause menu back to the main menu. Both
// logs show the same levels chosen, level seeds, award titles and synopsis.
TEST(KyOnlineStoryEndProcessTest, HostAndClientWinTheMothershipsFightAndBothReachTheEndOfTheStory)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const KyHqRun::HqRun hq = KyHqRun::MoveOnToTheHq(folder.m_path, [](KyGameUserProfile& profile) {
        // As six won missions leave a profile, and the seventh's map as the
        // mission's start builds it for that count.
        profile.m_missionsCompleted = 6;
        profile.m_hqsCompleted = 6;
        KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
        info.m_genMissions = 6;
        info.m_bossMissionInfo.bossMissions = 6;
    });
    ASSERT_TRUE(hq.ready) << hq.first.output;

    KyGamesOnLoopback games;
    const std::string hostScript =
        OnlineStoryEnd::ShippedScript(OnlineStoryEnd::fs::path("online") / "online_story_end_host.script.txt");
    const std::string clientScript =
        OnlineStoryEnd::ShippedScript(OnlineStoryEnd::fs::path("online") / "online_story_end_client.script.txt");
    ASSERT_NE(hostScript.find("wait EndStoryMenu"), std::string::npos) << "the shipped host script";
    ASSERT_NE(clientScript.find("wait EndStoryMenu"), std::string::npos) << "the shipped client script";
    // The host's fight is played under the seed the local two-player run
    // uses; the client's machine follows the host's saucer.
    KyGameOnLoopback& host = games.AddScripted("host", hostScript, 16);
    KyGameOnLoopback& client = games.AddScripted("client", clientScript, 2);
    host.StartFromCopyOf(folder.m_path / "shared-user");
    // The save was made by runs that took their frames unpaced; on loopback
    // the two games keep the pace of play.
    host.SetPacing(KyGameProcessSupport::Pacing::Paced);
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("The node map takes the players' input", 600)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kStorySeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.WaitForExit(300)) << games.Outputs();
    EXPECT_EQ(host.Status(), 0) << games.Outputs();

    const std::vector<std::string> path = {"state: RunMissionGameState.NodeMapState",
                                           "menu: NodeMapMenu",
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
                                           "menu: NodeMapMenu",
                                           "state: RunMissionGameState.RunLevelState",
                                           "menu: PauseMenu",
                                           "state: GSFrontEnd",
                                           "menu: MainMenu"};
    for (const KyGameOnLoopback* game : {&host, &client})
    {
        EXPECT_EQ(OnlineStoryEnd::MissingInOrder(OnlineStoryEnd::PathOf(game->Output()), path),
                  std::vector<std::string>{})
            << game->Name() << "\n"
            << games.Outputs();
        EXPECT_EQ(game->Count("menu: EndStoryMenu"), 1) << game->Name() << "\n" << games.Outputs();
    }
    EXPECT_EQ(StoryEndLines(host, "Ending objective boss_mothership with autoextract=true").size(), 1u)
        << games.Outputs();

    // The same choices: the HQ, then the next run's first level.
    const std::vector<std::string> levels = StoryEndLines(host, "Advancing to level");
    ASSERT_EQ(levels.size(), 2u) << games.Outputs();
    EXPECT_EQ(levels[0], "Advancing to level level_mothershipboss.xml") << games.Outputs();
    EXPECT_EQ(StoryEndLines(client, "Advancing to level"), levels) << games.Outputs();
    // The seeds of the fight and of the next level (each machine builds the
    // mothership deck between them on a seed of its own).
    const std::vector<std::string> seeds = StoryEndLines(host, "level creation random seed = ");
    const std::vector<std::string> clientSeeds = StoryEndLines(client, "level creation random seed = ");
    ASSERT_EQ(seeds.size(), 3u) << games.Outputs();
    ASSERT_EQ(clientSeeds.size(), 3u) << games.Outputs();
    EXPECT_EQ(clientSeeds[0], seeds[0]) << "the mothership's field";
    EXPECT_EQ(clientSeeds[2], seeds[2]) << "the next level";
    // The won fight's results: the same award titles on both panels.
    const std::vector<std::string> awards = StoryEndLines(host, "Results panel ");
    ASSERT_EQ(awards.size(), 2u) << games.Outputs();
    EXPECT_EQ(StoryEndLines(client, "Results panel "), awards) << games.Outputs();
    // The completed mission's synopsis, once on each.
    const std::vector<std::string> synopsis = {"Mission synopsis in mode 0"};
    EXPECT_EQ(StoryEndLines(host, "Mission synopsis in mode"), synopsis) << games.Outputs();
    EXPECT_EQ(StoryEndLines(client, "Mission synopsis in mode"), synopsis) << games.Outputs();
}
