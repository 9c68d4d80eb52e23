// A mission played online from the first screen by the program's own
// whole-run scripts ("--script"), with two `kygame` processes on 127.0.0.1
// (tests/app/online/KyGamesOnLoopback.h), each on a fixed seed of its own.
// The host opens a public session and votes on the node map; the client
// searches, joins the host's running level, and from there on both play the
// same mission: the level is lost, its results, metrics and the failed
// mission's synopsis follow, then the mothership deck, where the client's
// player buys a reroll of the train shop (the host grants the sale), both
// vote at the licence terminal and the group leaves onto the next mission's
// node map, where the host's choice starts the next level on both machines.
// The scripts ship beside this file (online_whole_run_*.script.txt), each
// with its expected path in its comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/online/KyGamesOnLoopback.h"

// Unity builds put this file beside others with helpers of these names.
namespace WholeRun = KyGameScriptRun;

namespace
{
std::string ShippedOnlineScript(const char* name)
{
    return WholeRun::ShippedScript(WholeRun::fs::path("online") / name);
}

// How long each process may take on a loaded machine under the sanitizers:
// the lost level alone runs about three minutes of game time, the whole run
// five to ten minutes of the wall clock on a loaded machine.
constexpr int kMissionSeconds = 1080;

// The lines of the output that hold the text, from the text on.
std::vector<std::string> WholeRunLines(const KyGameOnLoopback& game, const std::string& text)
{
    return WholeRun::LinesWith(game.Output(), text);
}

// What the game's results screen did, line by line (its phases, each press
// and what it did, the meters' ends and a new level's awards), and its
// loading screen's shows and goes: the tail of a failed run's output is
// mostly network lines, and a run left on the results shows here why.
std::string ResultsScreenLines(const KyGameOnLoopback& game)
{
    static const char* const kTexts[] = {"Results phase",        "on the results",       "Advancing display to end",
                                         "SetMeterToFinalState", "ReachedNewLevelState", "AwardUnlockState",
                                         "Leaving the results",  "Loading screen"};
    std::string lines;
    std::istringstream output(game.Output());
    for (std::string line; std::getline(output, line);)
        if (std::any_of(std::begin(kTexts), std::end(kTexts),
                        [&](const char* text) { return line.find(text) != std::string::npos; }))
            lines += game.Name() + ": " + line + "\n";
    return lines;
}

// The texts of the game's error lines, each once with how often it came
// ("3 x KyFoo::Bar text"), in the order of their first line.
std::vector<std::string> ErrorTexts(const KyGameOnLoopback& game)
{
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& line : WholeRun::LinesWith(game.Output(), "*ERROR*: "))
    {
        const std::string text = line.substr(9);
        const auto known = std::find_if(counted.begin(), counted.end(),
                                        [&](const std::pair<std::string, int>& entry) { return entry.first == text; });
        if (known != counted.end())
            ++known->second;
        else
            counted.emplace_back(text, 1);
    }
    std::vector<std::string> texts;
    for (const auto& [text, count] : counted)
        texts.push_back(std::to_string(count) + " x " + text);
    return texts;
}

// The train shop's offers: the generated items of every shop but the node
// map's lockbox blocks' own (each map build makes those, and the client
// builds the maps at other times than the host).
std::vector<std::string> TrainShopOffers(const KyGameOnLoopback& game)
{
    std::vector<std::string> nodeSeeds;
    for (const std::string& line : WholeRunLines(game, "Generating shop items for "))
        if (const size_t at = line.find(" with shop seed "); at != std::string::npos)
            nodeSeeds.push_back(line.substr(at + 16));
    std::vector<std::string> offers;
    for (const std::string& line : WholeRunLines(game, "Generating shop item index"))
    {
        const size_t at = line.find(" with shop seed ");
        const size_t end = at != std::string::npos ? line.find(' ', at + 16) : std::string::npos;
        const std::string seed = end != std::string::npos ? line.substr(at + 16, end - at - 16) : "";
        if (std::find(nodeSeeds.begin(), nodeSeeds.end(), seed) == nodeSeeds.end())
            offers.push_back(line);
    }
    return offers;
}

// The last line of the game's synopsis card of the user ("" none): its
// figures after any refresh, without the log's time and thread.
std::string LastSynopsisCard(const KyGameOnLoopback& game, int user)
{
    const std::vector<std::string> cards =
        WholeRunLines(game, "The synopsis card of user " + std::to_string(user) + ": ");
    return cards.empty() ? "" : cards.back();
}

// The seconds a synopsis card line shows as played (-1 without the line).
long long SecondsPlayed(const std::string& card)
{
    const size_t at = card.find(": ");
    return at == std::string::npos ? -1 : std::atoll(card.c_str() + at + 2);
}

// The first results page of each machine without its team score: the score
// of each machine counts its own events between the host's snapshots.
std::vector<std::string> ResultsWithoutScore(const KyGameOnLoopback& game)
{
    std::vector<std::string> lines = WholeRunLines(game, "Results phase 1:");
    for (std::string& line : lines)
        if (const size_t at = line.find("), "); at != std::string::npos)
            line = line.substr(at + 3);
    return lines;
}
}  // namespace

// Both players stand and shoot until the enemies have taken every life: the
// level is lost on both machines at once. Both logs then show the same
// results (no loot, no coins; the award titles, if the results choose any),
// the synopsis in mode 1 and the mothership deck with the same shop offer.
// There the client's player holds Interact under the train shop's reroll
// sign: the host grants the sale and both machines make the same new offer
// (every slot a generation on). Both vote at the licence terminal; the host
// tells the client, and both leave onto the same next node map and into the
// level the host chose there, on its seed. The client joined the first level
// under way and never saw the first map: the next map, the next level and
// the seeds of both levels are the lines both logs share.
TEST(KyOnlineWholeRunProcessTest, BothLoseTheLevelRerollTheMothershipsShopAndPlayTheSameNextLevel)
{
    KyGamesOnLoopback games;
    const std::string hostScript = ShippedOnlineScript("online_whole_run_host.script.txt");
    const std::string clientScript = ShippedOnlineScript("online_whole_run_client.script.txt");
    ASSERT_NE(hostScript.find("wait LockboxLevelMenu"), std::string::npos) << "the shipped host script";
    ASSERT_NE(clientScript.find("press keyboard interact 200"), std::string::npos) << "the shipped client script";
    KyGameOnLoopback& host = games.AddScripted("host", hostScript);
    KyGameOnLoopback& client = games.AddScripted("client", clientScript);
    // The client starts once the host plays its level: its search then meets
    // a lobby whose owner answers (a game loading its level answers late).
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("Successfully loaded level.", 300)) << games.Outputs();
    ASSERT_TRUE(games.Start(client));
    ASSERT_TRUE(client.WaitForExit(kMissionSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.WaitForExit(120)) << games.Outputs();
    EXPECT_EQ(host.Status(), 0) << games.Outputs();

    const std::vector<std::string> path = {"state: RunMissionGameState.RunLevelState",
                                           "state: RunMissionGameState.PostLevelState",
                                           "menu: PostLevelV2Menu",
                                           "state: RunMissionGameState.PostLevelMetricsState",
                                           "menu: PostLevelMetricsMenu",
                                           "state: RunMissionGameState.FailLevelState",
                                           "menu: SynopsisMenu",
                                           "state: RunMissionGameState.PostMissionLockboxLevelState",
                                           "menu: LockboxLevelMenu",
                                           "state: RunMissionGameState.NodeMapState",
                                           "menu: NodeMapMenu",
                                           "state: RunMissionGameState.LoadLevelState",
                                           "state: RunMissionGameState.RunLevelState"};
    for (const KyGameOnLoopback* game : {&host, &client})
        EXPECT_EQ(WholeRun::MissingInOrder(WholeRun::PathOf(game->Output()), path), std::vector<std::string>{})
            << game->Name() << "\n" << games.Outputs();
    // The client joined from its main menu: that screen left as the level
    // loaded, and the level's screens stood on top from there on.
    const std::vector<std::string> clientPath = WholeRun::PathOf(client.Output());
    const auto load = std::find(clientPath.begin(), clientPath.end(), "state: RunMissionGameState.LoadLevelState");
    ASSERT_NE(load, clientPath.end()) << games.Outputs();
    EXPECT_EQ(std::find(load, clientPath.end(), "menu: MainMenu"), clientPath.end())
        << "the main menu stood over the joined level\n" << games.Outputs();

    // The results: the same page on both, both phases, the same award titles.
    const std::vector<std::string> results = ResultsWithoutScore(host);
    ASSERT_EQ(results.size(), 1u) << games.Outputs();
    EXPECT_EQ(ResultsWithoutScore(client), results) << games.Outputs();
    EXPECT_EQ(client.Count("Results phase 2"), 1) << games.Outputs();
    EXPECT_EQ(host.Count("Results phase 2"), 1) << games.Outputs();
    EXPECT_EQ(WholeRunLines(client, "KyPostLevelV2Menu::ChooseQuirks"), WholeRunLines(host, "KyPostLevelV2Menu::ChooseQuirks"))
        << games.Outputs();
    // The failed mission's synopsis, once on each.
    const std::vector<std::string> synopsis = {"Mission synopsis in mode 1"};
    EXPECT_EQ(WholeRunLines(host, "Mission synopsis in mode"), synopsis) << games.Outputs();
    EXPECT_EQ(WholeRunLines(client, "Mission synopsis in mode"), synopsis) << games.Outputs();
    // Each player's synopsis card shows the same figures on both machines:
    // the other machine's card of a player is the one his own machine shows,
    // the seconds he played in the level among them.
    for (int user : {0, 1})
    {
        const std::string onHost = LastSynopsisCard(host, user);
        const std::string onClient = LastSynopsisCard(client, user);
        EXPECT_EQ(onClient, onHost) << "the synopsis card of user " << user << "\n" << games.Outputs();
        EXPECT_GT(SecondsPlayed(onHost), 0) << onHost;
        EXPECT_GT(SecondsPlayed(onClient), 0) << onClient;
    }

    // The train shop: the same offer on both, before and after the reroll
    // the client's player bought, which moved every slot a generation on.
    const std::vector<std::string> offers = TrainShopOffers(host);
    ASSERT_FALSE(offers.empty()) << games.Outputs();
    EXPECT_EQ(TrainShopOffers(client), offers) << games.Outputs();
    const auto rerolled = [](const std::string& line) {
        return line.find("index 0 with shop seed") != std::string::npos && line.find(" generation 1,") != std::string::npos;
    };
    EXPECT_EQ(std::count_if(offers.begin(), offers.end(), rerolled), 1) << "the reroll's new offer\n" << games.Outputs();
    EXPECT_EQ(client.Count("Host denied the request"), 0) << games.Outputs();
    // Both voted, each on his own machine, and the host held both votes (the
    // players numbered alike on both machines) before it told the client to
    // leave.
    EXPECT_EQ(host.Count("User 0 votes at the licence terminal to start the mission"), 1) << games.Outputs();
    EXPECT_EQ(client.Count("User 1 votes at the licence terminal to start the mission"), 1) << games.Outputs();
    EXPECT_EQ(host.Count("Licence terminal votes: users 0x3 of 0x3 ready"), 1) << games.Outputs();
    EXPECT_EQ(host.Count("Host is sending MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL"), 1) << games.Outputs();

    // The next mission: the same map, the same level on the same seed.
    const std::vector<std::string> maps = WholeRunLines(host, "Built node map");
    ASSERT_EQ(maps.size(), 2u) << games.Outputs();
    EXPECT_NE(maps[0], maps[1]) << "the next mission has a new map";
    const std::vector<std::string> clientMaps = WholeRunLines(client, "Built node map");
    ASSERT_FALSE(clientMaps.empty()) << games.Outputs();
    for (const std::string& map : clientMaps)
        EXPECT_EQ(map, maps[1]) << games.Outputs();
    const std::vector<std::string> levels = WholeRunLines(host, "Advancing to level");
    ASSERT_EQ(levels.size(), 2u) << games.Outputs();
    EXPECT_EQ(WholeRunLines(client, "Advancing to level"), std::vector<std::string>{levels[1]}) << games.Outputs();
    // The seeds of the lost level and of the next one (each machine builds
    // the mothership deck between them on a seed of its own).
    const std::vector<std::string> seeds = WholeRunLines(host, "level creation random seed = ");
    const std::vector<std::string> clientSeeds = WholeRunLines(client, "level creation random seed = ");
    ASSERT_EQ(seeds.size(), 3u) << games.Outputs();
    ASSERT_EQ(clientSeeds.size(), 3u) << games.Outputs();
    EXPECT_EQ(clientSeeds[0], seeds[0]) << "the lost level";
    EXPECT_EQ(clientSeeds[2], seeds[2]) << "the next level";
}

// Four games over a slow network: every game's UDP layer holds each datagram
// it receives 100 ms and loses 5 % of them. Three clients find the host from
// their main menus and join its running level one after another; all four
// play it to its end and go through the same results, metrics and synopsis
// onto the mothership deck. There each player walks up to the licence
// terminal's mission exit point from where he landed and votes; the host
// holds all four votes and the group leaves onto the same next node map.
// Nobody is dropped from the session on the way, and no game logs an error:
// what a slow, lossy network brings (a late event, which is played late, an
// update from a player whose join is still on its way) is no fault.
// The four take their frames at twice the pace of play (the level lasts
// minutes of game time while the idle players wear down): the network's
// 100 ms are then twelve ticks of each game instead of six.
// The scripts ship beside this file (online_slow_network_*.script.txt).
TEST(KyOnlineWholeRunProcessTest, FourGamesOverASlowLossyNetworkPlayALevelToItsEndTogether)
{
    // The four players stand idle until the street's agents wear them down:
    // on Insane nobody has a heart to come back with, the clients who joined
    // the running level included, so the level is lost in about ten minutes
    // of its time (the street's ambushers retreat once half the players are
    // down; the others' agents finish the rest).
    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.AddScripted("host", ShippedOnlineScript("online_slow_network_host.script.txt"));
    const std::string clientScript = ShippedOnlineScript("online_slow_network_client.script.txt");
    std::vector<KyGameOnLoopback*> clients;
    for (const char* name : {"client1", "client2", "client3"})
        clients.push_back(&games.AddScripted(name, clientScript));
    std::vector<KyGameOnLoopback*> all = clients;
    all.insert(all.begin(), &host);
    for (KyGameOnLoopback* game : all)
    {
        game->AddSetting("udp_delay_ms=100");
        game->AddSetting("udp_loss_percent=5");
        game->SetPacing(KyGameProcessSupport::Pacing::Doubled);
    }
    ASSERT_TRUE(games.Start(host));
    ASSERT_TRUE(host.WaitForOutput("Successfully loaded level.", 300)) << games.Outputs();
    for (KyGameOnLoopback* client : clients)
        ASSERT_TRUE(games.Start(*client));
    for (KyGameOnLoopback* game : all)
    {
        ASSERT_TRUE(game->WaitForExit(kMissionSeconds)) << game->Name() << "\n" << games.Outputs();
        EXPECT_EQ(game->Status(), 0) << game->Name() << "\n" << ResultsScreenLines(*game) << games.Outputs();
    }

    const std::vector<std::string> path = {"state: RunMissionGameState.RunLevelState",
                                           "state: RunMissionGameState.PostLevelState",
                                           "menu: PostLevelV2Menu",
                                           "menu: PostLevelMetricsMenu",
                                           "menu: SynopsisMenu",
                                           "state: RunMissionGameState.PostMissionLockboxLevelState",
                                           "menu: LockboxLevelMenu",
                                           "state: RunMissionGameState.NodeMapState",
                                           "menu: NodeMapMenu"};
    const std::vector<std::string> results = ResultsWithoutScore(host);
    ASSERT_EQ(results.size(), 1u) << games.Outputs();
    const std::vector<std::string> seeds = WholeRunLines(host, "level creation random seed = ");
    ASSERT_FALSE(seeds.empty()) << games.Outputs();
    for (KyGameOnLoopback* game : all)
    {
        // The simulation was on in every game.
        EXPECT_EQ(game->Count("Simulated network: 100 ms one way, 5 % of datagrams lost"), 1) << game->Name();
        EXPECT_EQ(WholeRun::MissingInOrder(WholeRun::PathOf(game->Output()), path), std::vector<std::string>{})
            << game->Name() << "\n" << games.Outputs();
        EXPECT_EQ(ResultsWithoutScore(*game), results) << game->Name() << "\n" << games.Outputs();
        EXPECT_EQ(WholeRunLines(*game, "level creation random seed = ")[0], seeds[0]) << game->Name();
        // Each player voted on his own machine.
        EXPECT_EQ(game->Count("votes at the licence terminal to start the mission"), 1)
            << game->Name() << "\n" << games.Outputs();
        EXPECT_EQ(ErrorTexts(*game), std::vector<std::string>{}) << game->Name();
    }
    // The host held every player's vote, and all four reached the same next map.
    EXPECT_EQ(host.Count("Licence terminal votes: users 0xf of 0xf ready"), 1) << games.Outputs();
    EXPECT_EQ(host.Count("Host is sending MSGID_JOIN_EXIT_POST_MISSION_LOCKBOX_LEVEL"), 1) << games.Outputs();
    const std::vector<std::string> maps = WholeRunLines(host, "Built node map");
    ASSERT_EQ(maps.size(), 2u) << games.Outputs();
    for (KyGameOnLoopback* client : clients)
    {
        const std::vector<std::string> clientMaps = WholeRunLines(*client, "Built node map");
        ASSERT_FALSE(clientMaps.empty()) << client->Name() << "\n" << games.Outputs();
        EXPECT_EQ(clientMaps.back(), maps[1]) << client->Name();
    }
    for (KyGameOnLoopback* client : clients)
    {
        // The host stayed the host up to the deck: no client took the session
        // over once in it (the host's script may end before a client's).
        const std::string output = client->Output();
        const size_t joined = output.find("Joining the host's level");
        const size_t deck = output.find("menu: LockboxLevelMenu");
        ASSERT_NE(joined, std::string::npos) << client->Name();
        ASSERT_NE(deck, std::string::npos) << client->Name();
        EXPECT_EQ(output.substr(joined, deck - joined).find("NotifyNewHost The local peer is the new host"), std::string::npos)
            << client->Name() << "\n" << games.Outputs();
    }
    // Three players joined the host's session, and none left it before the
    // deck (the clients' ends after it are their scripts' ends).
    EXPECT_EQ(host.Count("joined; Is Host: 0"), 3) << games.Outputs();
    const std::string output = host.Output();
    const size_t deck = output.find("menu: LockboxLevelMenu");
    ASSERT_NE(deck, std::string::npos) << games.Outputs();
    EXPECT_EQ(output.substr(0, deck).find("leaving; Is Host: 0"), std::string::npos) << games.Outputs();
}
