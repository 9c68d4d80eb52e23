// Two players at one machine played by the program's own "--script" runner
// with the shipped script beside this file (it names its expected path): the
// keyboard player and a second person on pad0, a pad the first player held as
// part of its shared devices, both seated, both ready and both in the level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace TwoPlayers = KyGameScriptRun;

// The join key's prompt gives pad0 to a new player, who sets up a profile of
// its own on its own pad; both ready their panels and the group goes into the
// level with a character for each; both profiles are saved on the way, and
// the next start on the same folder lists the second one in its slot.
TEST(KyGameTwoPlayersProcessTest, ASecondPersonJoinsOnThePadOfTheSharedSetBothPlayTheLevelAndTheNextStartListsItsSlot)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = TwoPlayers::ShippedScript("whole_run_two_players.script.txt");
    ASSERT_NE(script.find("press pad0 select"), std::string::npos) << "the shipped script";
    const TwoPlayers::ScriptRun run = TwoPlayers::RunScript(folder.m_path, "two", script, 540.0);
    ASSERT_EQ(run.status, 0) << run.output;

    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: PromptMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: TextInputMenu",
                                             "menu: PlayerStagingMenu",
                                             "state: GSRunMission",
                                             "state: RunMissionGameState.LoadLevelState",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: GSExit"};
    EXPECT_EQ(TwoPlayers::MissingInOrder(TwoPlayers::PathOf(run.output), wanted), std::vector<std::string>{})
        << run.output;
    // Two platform users, each bound to a game user: the keyboard's on the
    // title, the pad's once it answered the prompt.
    EXPECT_EQ(TwoPlayers::LinesWith(run.output, "Platform user being assigned").size(), 2u) << run.output;
    // Each readied its own panel, and each takes the mission into the level.
    for (const char* line : {"User 0 is ready", "User 1 is ready", "User 0 joining: mission", "User 1 joining: mission"})
        EXPECT_EQ(TwoPlayers::LinesWith(run.output, line).size(), 1u) << line << "\n" << run.output;
    EXPECT_EQ(TwoPlayers::LinesWith(run.output, "CreatePlayerCharacter").size(), 2u) << run.output;
    EXPECT_FALSE(TwoPlayers::LinesWith(run.output, "Successfully saved profile for game user 1").empty()) << run.output;

    // A second start on the same user folder: the save-slot lists that open
    // for the keyboard's player (who takes the first slot's profile) and then
    // for the pad's player each show the slot the pad's player took, under the
    // label it took.
    const std::string again = TwoPlayers::ShippedScript("whole_run_two_players_again.script.txt");
    const TwoPlayers::ScriptRun second = TwoPlayers::RunScript(folder.m_path, "again", again, 150.0, "two");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(TwoPlayers::LinesWith(second.output, "Save slot 0 lists the profile \"Player 1\"").size(), 2u)
        << second.output;
    EXPECT_EQ(TwoPlayers::LinesWith(second.output, "Save slot 1 lists the profile \"Player 2\"").size(), 2u)
        << second.output;
}

// The two players lose the city together: staging asks about the tutorial
// (the pad's player readied last, and its save-slot list saw the first slot
// taken) and the host skips it; both stand and shoot until the enemies win.
// The lost level's results show one panel for each player, and each player
// readies every screen after it: both phases of the results, the metrics
// and the failed mission's synopsis, on to the mothership deck.
TEST(KyGameTwoPlayersProcessTest, BothPlayersLoseTheCityAndEachReadiesTheirOwnPanelOnEveryScreenAfterIt)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = TwoPlayers::ShippedScript("whole_run_two_players_lose.script.txt");
    ASSERT_NE(script.find("wait PostLevelV2Menu"), std::string::npos) << "the shipped script";
    const TwoPlayers::ScriptRun run = TwoPlayers::RunScript(folder.m_path, "lose", script, 540.0);
    ASSERT_EQ(run.status, 0) << run.output;

    const std::vector<std::string> wanted = {"menu: PlayerStagingMenu",
                                             "menu: TextInputMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: PromptMenu",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: RunMissionGameState.PostLevelState",
                                             "menu: PostLevelV2Menu",
                                             "menu: PostLevelMetricsMenu",
                                             "state: RunMissionGameState.FailLevelState",
                                             "menu: SynopsisMenu",
                                             "menu: LockboxLevelMenu"};
    EXPECT_EQ(TwoPlayers::MissingInOrder(TwoPlayers::PathOf(run.output), wanted), std::vector<std::string>{})
        << run.output;
    EXPECT_TRUE(TwoPlayers::LinesWith(run.output, "Starting the tutorial without asking").empty()) << run.output;
    // A character for each in the city, and again on the mothership deck.
    EXPECT_EQ(TwoPlayers::LinesWith(run.output, "CreatePlayerCharacter").size(), 4u) << run.output;
    // Two panels on the results, one a player, and no third.
    EXPECT_EQ(TwoPlayers::LinesWith(run.output, "Results panel ").size(), 2u) << run.output;
    for (const char* line : {"Results panel 0 shows user 0", "Results panel 1 shows user 1"})
        EXPECT_EQ(TwoPlayers::LinesWith(run.output, line).size(), 1u) << line << "\n" << run.output;
    // Each player readied each screen once, by its own presses.
    for (const char* line : {"Ready on the results (phase 1): user 0", "Ready on the results (phase 1): user 1",
                             "Ready on the results (phase 2): user 0", "Ready on the results (phase 2): user 1",
                             "Ready on the metrics: user 0", "Ready on the metrics: user 1",
                             "Ready on the synopsis: user 0", "Ready on the synopsis: user 1"})
        EXPECT_EQ(TwoPlayers::LinesWith(run.output, line).size(), 1u) << line << "\n" << run.output;
    EXPECT_EQ(TwoPlayers::LinesWith(run.output, "Mission synopsis in mode 1").size(), 1u) << run.output;
}
