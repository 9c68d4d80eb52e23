// Online play driven by the program's own whole-run scripts ("--script"),
// with two `kygame` processes on 127.0.0.1 (tests/app/online/KyGamesOnLoopback.h),
// each on a fixed seed of its own: the host opens a public session from
// the online popup, readies in staging and plays the block its vote chose on
// the node map; the client searches from its popup, joins the listed lobby
// and enters the host's running level. Both logs name the same level and the
// same level seed, and each program ends with status 0 at its script's end.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/online/KyGamesOnLoopback.h"

namespace
{
// Each game from its title: the keyboard's select seats its player, and up
// from Play on the main menu is Online; the player, without a profile yet,
// makes one on the save-slot list that opens, and the online popup opens.
const std::string kToTheOnlinePopup = "wait InitialInteractiveMenu 240\n"
                                      "expect The first screen takes the players' presses 120\n"
                                      "press keyboard select 6\n"
                                      "wait MainMenu 120\n"
                                      "idle 90\n"
                                      "press keyboard up 6\n"
                                      "idle 20\n"
                                      "press keyboard select 6\n"
                                      "wait ChooseSlotMenu 60\n" +
                                      KyGameProcessSupport::NewProfileSteps("keyboard", "ChooseSlotMenu") +
                                      "wait OnlinePopupMenu 120\n"
                                      "idle 30\n";

// The host's path (state: and menu: lines): InitialInteractiveMenu,
// MainMenu, ChooseSlotMenu, TextInputMenu (the new profile's label),
// ChooseSlotMenu, OnlinePopupMenu, PlayerStagingMenu, PromptMenu (the tutorial
// offer), NodeMapMenu, PromptMenu (the map's how-to), NodeMapMenu,
// RunMissionGameState.LoadLevelState, RunMissionGameState.RunLevelState.
// The popup's first choice hosts a public session; staging opens the only
// player's online options, which back closes; select readies, X skips the
// tutorial for good, select answers the map's how-to and votes for the block
// the cursor starts on. In the level the host waits for the client's player
// to join and plays on a while for it.
const std::string kHostWholeRun = kToTheOnlinePopup +
                                "press keyboard select 6\n"
                                "expect YOU ARE NOW HOSTING!!!!! 120\n"
                                "wait PlayerStagingMenu 120\n"
                                "idle 240\n"
                                "press keyboard back 6\n"
                                "idle 60\n"
                                "press keyboard select 6\n"
                                "wait PromptMenu 120\n"
                                "idle 60\n"
                                "press keyboard option 6\n"
                                "wait NodeMapMenu 120\n"
                                "wait PromptMenu 240\n"
                                "idle 60\n"
                                "press keyboard select 6\n"
                                "expect The node map takes the players' input 120\n"
                                "idle 60\n"
                                "press keyboard select 6\n"
                                "expect Successfully loaded level. 300\n"
                                "expect joined; Is Host: 0 900\n"
                                "idle 1200\n";

// The client's path: InitialInteractiveMenu, MainMenu, ChooseSlotMenu,
// TextInputMenu, ChooseSlotMenu, OnlinePopupMenu, PromptMenu (a join leaves the game under way), OnlinePopupMenu,
// ChooseSessionPopupMenu, GSRunMission, RunMissionGameState.LoadLevelState,
// RunMissionGameState.RunLevelState. Down twice in the popup is Search; yes
// to the warning; once the search has listed the host's lobby, select joins
// it.
const std::string kClientWholeRun = kToTheOnlinePopup +
                                  "press keyboard down 6\n"
                                  "idle 20\n"
                                  "press keyboard down 6\n"
                                  "idle 20\n"
                                  "press keyboard select 6\n"
                                  "wait PromptMenu 120\n"
                                  "idle 120\n"
                                  "press keyboard select 6\n"
                                  "wait ChooseSessionPopupMenu 600\n"
                                  "expect completed successfully, 1 results 600\n"
                                  "idle 60\n"
                                  "press keyboard select 6\n"
                                  "expect Joining the host's level 600\n"
                                  "expect Successfully loaded level. 600\n";

// How long each process may take on a loaded machine under the sanitizers.
constexpr int kWholeRunSeconds = 240;

// The level's seed as a process's log gives it ("" when it gives none).
std::string WholeRunLevelSeed(const KyGameOnLoopback& game) { return game.TextAfter("level creation random seed = "); }
}  // namespace

TEST(KyOnlineScriptProcessTest, TheHostsScriptOpensASessionTheClientsScriptJoinsAndBothPlayTheSameLevel)
{
    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.AddScripted("host", kHostWholeRun);
    KyGameOnLoopback& client = games.AddScripted("client", kClientWholeRun);
    // The client starts once the host plays its level: its search then meets
    // a lobby whose owner answers (a game loading its level answers late).
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("Successfully loaded level.", kWholeRunSeconds)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kWholeRunSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.WaitForExit(kWholeRunSeconds)) << games.Outputs();
    EXPECT_EQ(host.Status(), 0) << games.Outputs();

    // The block the host's vote chose is the level the client joins, on the
    // host's level seed.
    EXPECT_NE(host.Output().find("Host chose node"), std::string::npos) << games.Outputs();
    const std::string level = host.TextAfter("Advancing to level ");
    ASSERT_FALSE(level.empty()) << games.Outputs();
    EXPECT_EQ(client.TextAfter("Joining the host's level "), level) << games.Outputs();
    ASSERT_FALSE(WholeRunLevelSeed(host).empty()) << games.Outputs();
    EXPECT_EQ(WholeRunLevelSeed(client), WholeRunLevelSeed(host)) << games.Outputs();
    // The client's player is one of the host's session's.
    EXPECT_NE(host.Output().find("joined; Is Host: 0"), std::string::npos) << games.Outputs();
}
