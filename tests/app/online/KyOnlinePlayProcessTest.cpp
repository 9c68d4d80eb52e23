// Online play as players reach it, with two `kygame` processes on 127.0.0.1
// (tests/app/online/KyGamesOnLoopback.h): the first hosts a public session
// from the online popup and goes on through staging into a level; the second
// searches from its popup, lists the first's lobby, joins it and enters the
// host's running level as a joiner, where it holds copies of the host's
// player character and enemies. Then the host's process is stopped in play,
// and the client becomes the session's host.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/online/KyGamesOnLoopback.h"

namespace
{
// How long each step may take on a loaded machine under the sanitizers.
constexpr int kStepSeconds = 90;

// The first user sits down on the title (the pad is adopted after a few
// seconds of polls, so the press is made again until the title leaves),
// chooses Online on the main menu (up), takes a new profile on the save-slot
// list that opens first (the first slot, the label offered, Permakeep one
// down, Normal), opens the online popup and hosts a public
// session (the popup's first choice); once hosted the staging screen (which
// takes no press while it blocks input; 4 s, since a loaded machine runs the
// game slower than the clock) shows the only player's online options, which B
// closes, A readies the player, X skips the tutorial a new profile is
// offered and the group goes on to the world map; A answers the map's
// how-to (a new profile's first visit), the
// player votes for the block the cursor starts on and the group goes on into
// its level.
const char* const kHostScript =
    "InitialInteractiveMenu 4 A again\n"
    "MainMenu 1.5 UP\n"
    "MainMenu 0.3 A\n"
    "ChooseSlotMenu 3 A\n"
    "TextInputMenu 1 A\n"
    "ChooseSlotMenu 3 DOWN\n"
    "ChooseSlotMenu 1 A\n"
    "ChooseSlotMenu 3 A\n"
    "OnlinePopupMenu 0.5 A\n"
    "PlayerStagingMenu 4 B\n"
    "PlayerStagingMenu 0.5 A again\n"
    "PromptMenu 1 X again\n"
    "PromptMenu 1 A again\n"
    "NodeMapMenu 1 A again\n";

// The same way to the popup (a new profile first); down twice to Search, yes to the warning that a
// join leaves the game under way (a press while its text still unrolls only
// shows the whole text, so it is pressed until the question is answered),
// and the first session of the list.
const char* const kClientScript =
    "InitialInteractiveMenu 4 A again\n"
    "MainMenu 1.5 UP\n"
    "MainMenu 0.3 A\n"
    "ChooseSlotMenu 3 A\n"
    "TextInputMenu 1 A\n"
    "ChooseSlotMenu 3 DOWN\n"
    "ChooseSlotMenu 1 A\n"
    "ChooseSlotMenu 3 A\n"
    "OnlinePopupMenu 0.5 DOWN\n"
    "OnlinePopupMenu 0.3 DOWN\n"
    "OnlinePopupMenu 0.3 A\n"
    "PromptMenu 1 A again\n"
    "ChooseSessionPopupMenu 1 A\n";

TEST(KyOnlinePlayProcessTest, AClientFindsTheHostsLobbyFromThePopupAndJoinsItsLevel)
{
    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.Add("host", kHostScript);
    KyGameOnLoopback& client = games.Add("client", kClientScript);
    // The client starts once the host plays its level: its search then meets
    // a lobby whose owner answers (a game loading its level answers late).
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("YOU ARE NOW HOSTING!!!!!", kStepSeconds)) << games.Outputs();
    ASSERT_TRUE(host.WaitForOutput("Successfully loaded level.", kStepSeconds)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));

    // The host's lobby is the one the client lists (the search asks for
    // lobbies of the client's own version id).
    const std::string room = host.TextAfter("OnCreateRoomRequest Created room ");
    ASSERT_FALSE(room.empty()) << games.Outputs();
    ASSERT_TRUE(client.WaitForOutput("completed successfully, 1 results", kStepSeconds)) << games.Outputs();
    ASSERT_TRUE(client.WaitForOutput("Search result 0: Room Id: " + room + "\n", 5)) << games.Outputs();
    ASSERT_TRUE(client.WaitForOutput("Joining the host's level city_01.xml", kStepSeconds)) << games.Outputs();
    ASSERT_TRUE(client.WaitForOutput("Successfully loaded level.", kStepSeconds)) << games.Outputs();
    // Copies made by the host's creation messages: its player character
    // (method 0) and an enemy (method 1).
    ASSERT_TRUE(client.WaitForOutput("(creation method 0)", kStepSeconds)) << games.Outputs();
    ASSERT_TRUE(client.WaitForOutput("(creation method 1)", kStepSeconds)) << games.Outputs();
    EXPECT_EQ(host.Count("(creation method"), 0) << "the host makes its own entities";

    // The host's process ends in play: the client takes the session over as
    // its host and plays on. (Its own session, before the search, had made
    // it host once; joining the host's session does not.)
    const char* const kNewHost = "NotifyNewHost The local peer is the new host";
    const int hosted = client.Count(kNewHost);
    ASSERT_TRUE(host.Stop(kStepSeconds)) << games.Outputs();
    EXPECT_EQ(host.Status(), 0);
    ASSERT_TRUE(client.WaitForCount(kNewHost, hosted + 1, kStepSeconds)) << games.Outputs();
    EXPECT_EQ(client.Count(kNewHost), hosted + 1) << games.Outputs();
    EXPECT_EQ(client.Count("Failed to load level."), 0) << games.Outputs();
}
}  // namespace
