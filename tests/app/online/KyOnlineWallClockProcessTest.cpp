// The online whole run of tests/app/online/online_whole_run_*.script.txt
// played by two `kygame` processes on 127.0.0.1 on the wall clock ("--clock
// wall"): the game time of each follows its own frames, as in play, and the
// two take their frames at different rates: the host caps them at 60 a
// second, the client at 240 (vertical sync off on both), about four frames a
// tick, each frame's time step a share of a tick that the sleep's whole
// milliseconds keep uneven. The scripts count game ticks, so they play the
// same run on both; the two machines must then agree on how the level ended,
// as they do on the fixed step. The client sleeps between its frames: with no
// cap (or one past a thousand, where a frame's sleep rounds down to none) it
// would draw some fourteen hundred frames a second into the headless device
// and keep a core busy for the whole run, for no more than this proves.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/online/KyGamesOnLoopback.h"

// Unity builds put this file beside others with helpers of these names.
namespace WallClock = KyGameScriptRun;

namespace
{
std::string WallClockScript(const char* name) { return WallClock::ShippedScript(WallClock::fs::path("online") / name); }

// A user folder to start a game from: the first start's preferences, the
// frames paced by the cap alone (no vertical sync) at the given rate.
void WriteFrameRateFolder(const WallClock::fs::path& folder, int maxFrameRate)
{
    const WallClock::fs::path system = folder / "vykb_save" / "vykb_preferences.xml";
    WallClock::fs::create_directories(system.parent_path());
    std::ofstream(system) << "<?xml version=\"1.0\"?>\n<preferences version=\"1\"><display>"
                             "<param type=\"windowvsync\" value=\"0\"/><param type=\"maxframerate\" value=\""
                          << maxFrameRate << "\"/></display><param type=\"gputestresult\" value=\"1\"/></preferences>\n";
}

// The lines of the output that hold the text, from the text on.
std::vector<std::string> WallClockLines(const KyGameOnLoopback& game, const std::string& text)
{
    return WallClock::LinesWith(game.Output(), text);
}

// The results pages without the team score, which each machine counts from
// its own events between the host's snapshots.
std::vector<std::string> WallClockResults(const KyGameOnLoopback& game)
{
    std::vector<std::string> lines = WallClockLines(game, "Results phase 1:");
    for (std::string& line : lines)
        if (const size_t at = line.find("), "); at != std::string::npos)
            line = line.substr(at + 3);
    return lines;
}

// The game ticks and the frames of the run, from its last line.
struct TicksAndFrames
{
    unsigned ticks = 0;
    unsigned frames = 0;
};
TicksAndFrames WallClockTicksAndFrames(const KyGameOnLoopback& game)
{
    TicksAndFrames run;
    const std::vector<std::string> lines = WallClockLines(game, "script: ");
    for (const std::string& line : lines)
        std::sscanf(line.c_str(), "script: %u ticks of the game in %u frames", &run.ticks, &run.frames);
    return run;
}

// The output of the lost level: from its level's running on to its failure.
std::string WallClockLostLevel(const KyGameOnLoopback& game)
{
    const std::string output = game.Output();
    const size_t from = output.find("state: RunMissionGameState.RunLevelState");
    const size_t to = output.find("state: RunMissionGameState.FailLevelState");
    return from != std::string::npos && to != std::string::npos && to > from ? output.substr(from, to - from) : "";
}

// Which player fell for good first in the lost level: "local" when the
// machine's own player did, "remote" when the other's did ("" neither).
std::string WallClockFirstToFall(const std::string& level)
{
    const size_t local = level.find("Sending no revive state 0 to remote users");
    const size_t remote = level.find("Setting remote player no revive state to 0");
    if (local == std::string::npos && remote == std::string::npos)
        return "";
    return local < remote ? "local" : "remote";
}

// How long each process may take: the lost level runs about three minutes of
// game time, and on the wall clock game time is the wall clock's.
constexpr int kWallClockSeconds = 1080;
// The client's frame rate: several frames a tick, each of them slept out.
constexpr int kWallClockClientFrameRate = 240;
}  // namespace

// The host at 60 frames a second, the client at four times as many: both
// play the shipped whole run to its end (status 0), lose the level together
// and show the same level end: the same results page, the same failed
// mission's synopsis, the same level seeds, and the same next map and level.
TEST(KyOnlineWallClockProcessTest, TwoGamesAtDifferentFrameRatesOnTheWallClockEndTheLevelAlike)
{
    KyGameProcessSupport::TempFolder folders;
    const WallClock::fs::path capped = folders.m_path / "capped";
    const WallClock::fs::path faster = folders.m_path / "faster";
    WriteFrameRateFolder(capped, 60);
    WriteFrameRateFolder(faster, kWallClockClientFrameRate);

    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.AddScripted("host", WallClockScript("online_whole_run_host.script.txt"));
    KyGameOnLoopback& client = games.AddScripted("client", WallClockScript("online_whole_run_client.script.txt"));
    host.StartFromCopyOf(capped);
    client.StartFromCopyOf(faster);
    const std::vector<std::string> wallClock = {"--clock", "wall"};
    ASSERT_TRUE(games.Start(host, wallClock));
    ASSERT_TRUE(host.WaitForOutput("Successfully loaded level.", 300)) << games.Outputs();
    ASSERT_TRUE(games.Start(client, wallClock));
    ASSERT_TRUE(client.WaitForExit(kWallClockSeconds)) << games.Outputs();
    EXPECT_EQ(client.Status(), 0) << games.Outputs();
    ASSERT_TRUE(host.WaitForExit(120)) << games.Outputs();
    EXPECT_EQ(host.Status(), 0) << games.Outputs();

    // The two took their frames at their own rates: the host about one a
    // tick (60 a second), the client several a tick.
    const TicksAndFrames hostRun = WallClockTicksAndFrames(host);
    const TicksAndFrames clientRun = WallClockTicksAndFrames(client);
    ASSERT_GT(hostRun.ticks, 0u) << games.Outputs();
    ASSERT_GT(clientRun.ticks, 0u) << games.Outputs();
    EXPECT_LT(hostRun.frames, hostRun.ticks + hostRun.ticks / 5) << "the host's frames at 60 a second";
    EXPECT_GT(clientRun.frames, 2 * clientRun.ticks) << "the client's frames, at four times the host's rate";

    const std::vector<std::string> path = {"state: RunMissionGameState.RunLevelState",
                                           "state: RunMissionGameState.PostLevelState",
                                           "menu: PostLevelV2Menu",
                                           "state: RunMissionGameState.FailLevelState",
                                           "menu: SynopsisMenu",
                                           "menu: LockboxLevelMenu",
                                           "menu: NodeMapMenu",
                                           "state: RunMissionGameState.RunLevelState"};
    for (const KyGameOnLoopback* game : {&host, &client})
        EXPECT_EQ(WallClock::MissingInOrder(WallClock::PathOf(game->Output()), path), std::vector<std::string>{})
            << game->Name() << "\n" << games.Outputs();

    // The level's end: the same results page, once, and the same synopsis.
    const std::vector<std::string> results = WallClockResults(host);
    ASSERT_EQ(results.size(), 1u) << games.Outputs();
    EXPECT_EQ(WallClockResults(client), results) << games.Outputs();
    EXPECT_EQ(WallClockLines(client, "KyPostLevelV2Menu::ChooseQuirks"), WallClockLines(host, "KyPostLevelV2Menu::ChooseQuirks"))
        << games.Outputs();
    const std::vector<std::string> synopsis = {"Mission synopsis in mode 1"};
    EXPECT_EQ(WallClockLines(host, "Mission synopsis in mode"), synopsis) << games.Outputs();
    EXPECT_EQ(WallClockLines(client, "Mission synopsis in mode"), synopsis) << games.Outputs();
    // The same characters died in the level on both machines, and the same
    // player fell for good first: the host's own, as the client saw it, or
    // the client's, as the host saw it.
    const std::string hostLevel = WallClockLostLevel(host);
    const std::string clientLevel = WallClockLostLevel(client);
    ASSERT_FALSE(hostLevel.empty()) << games.Outputs();
    ASSERT_FALSE(clientLevel.empty()) << games.Outputs();
    const auto deaths = [](const std::string& level) {
        return WallClock::LinesWith(level, "HandleInformDeathMessage").size();
    };
    EXPECT_GT(deaths(hostLevel), 0u) << games.Outputs();
    EXPECT_EQ(deaths(clientLevel), deaths(hostLevel)) << games.Outputs();
    const std::string hostFirst = WallClockFirstToFall(hostLevel);
    ASSERT_FALSE(hostFirst.empty()) << games.Outputs();
    EXPECT_EQ(WallClockFirstToFall(clientLevel), hostFirst == "local" ? "remote" : "local") << games.Outputs();

    // The lost level's seed and the next level's, and the next map.
    const std::vector<std::string> seeds = WallClockLines(host, "level creation random seed = ");
    const std::vector<std::string> clientSeeds = WallClockLines(client, "level creation random seed = ");
    ASSERT_EQ(seeds.size(), 3u) << games.Outputs();
    ASSERT_EQ(clientSeeds.size(), 3u) << games.Outputs();
    EXPECT_EQ(clientSeeds[0], seeds[0]) << "the lost level";
    EXPECT_EQ(clientSeeds[2], seeds[2]) << "the next level";
    const std::vector<std::string> maps = WallClockLines(host, "Built node map");
    ASSERT_EQ(maps.size(), 2u) << games.Outputs();
    for (const std::string& map : WallClockLines(client, "Built node map"))
        EXPECT_EQ(map, maps[1]) << games.Outputs();
    const std::vector<std::string> levels = WallClockLines(host, "Advancing to level");
    ASSERT_EQ(levels.size(), 2u) << games.Outputs();
    EXPECT_EQ(WallClockLines(client, "Advancing to level"), std::vector<std::string>{levels[1]}) << games.Outputs();
}
