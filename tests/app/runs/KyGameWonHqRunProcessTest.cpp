// A mission's HQ won by the program's own "--script" runner under fixed
// seeds: from a save that stands where a group that won the first mission's
// levels stands, the vote for the HQ, its door level and the HQ's city with
// the first boss's objectives, the extraction beam reached on foot, the won
// level's results, the completed mission's synopsis, the deck and the next
// mission's map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "tests/app/runs/KyHqRunSupport.h"

// Unity builds put this file beside others with helpers of these names.
namespace WonHq = KyGameScriptRun;

// One keyboard player on friendly, under seed 3 (1 or 16 when it is lost):
// the HQ's objectives (two of the street's, as the seed draws them) are done, he walks into the beam
// and is taken up. The
// mission is complete: its relic is chosen, the results and metrics lead to
// the synopsis in its completed mode (not the failed one), then the deck
// and the next mission's map, built for the second boss. The
// story goes on (this is not its last mission), so no end of the story
// comes. The save counts the mission and the HQ, and a start on the same
// folder finds the next mission's map.
TEST(KyGameWonHqRunProcessTest, TheFirstHqWonOnFriendlyCompletesTheMissionOntoTheNextBossesMap)
{
    KyGameProcessSupport::TempFolder temp;
    ASSERT_FALSE(temp.m_path.empty());
    WonHq::fs::path folder;
    const KyHqRun::HqRun hq =
        KyHqRun::PlayTheHqUnderSeeds(temp.m_path, "hq_first_mission_won.script.txt", {"3", "1", "16"}, 540.0, folder);
    ASSERT_TRUE(hq.ready) << hq.first.output;
    ASSERT_EQ(hq.run.status, 0) << "no seed won the HQ; the last run:\n" << hq.run.output;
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
    // Which of the street's objectives come first is the seed's draw.
    const std::set<std::string> drawn = {"kill_grunts",   "kill_squad",       "collect_intel", "carry_supplies",
                                         "defend_beacon", "escort_scientist", "grab_keycard",  "hold_out",
                                         "smash_generators"};
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(drawn.count(objectives[i].substr(std::strlen("Created objective "))), 1u) << objectives[i];
    EXPECT_EQ(WonHq::LinesWith(output, "Relic choice left").size(), 1u) << output;
    EXPECT_EQ(WonHq::LinesWith(output, "Mission synopsis in mode 0").size(), 1u) << output;
    EXPECT_EQ(WonHq::LinesWith(output, "Mission synopsis left (mode 0)").size(), 1u) << output;
    EXPECT_EQ(WonHq::LinesWith(output, "Starting a new mission").size(), 1u) << output;
    // Alone, the lockbox's regenerated node map has nobody to be sent to: no
    // send of it is attempted, so none fails.
    EXPECT_EQ(WonHq::LinesWith(output, "Failed to broadcast").size(), 0u) << output;
    // An HQ level loads the story's animation file beside its sections' own.
    EXPECT_EQ(WonHq::LinesWith(output, "Failed to load VXA resource").size(), 0u) << output;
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
        WonHq::RunScript(folder, "again", WonHq::ShippedScript("whole_run_restart.script.txt"), 300.0, "shared");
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

// The relic a "User N chose relic 0x..." line names; 0 when none does.
static uint32_t ChosenRelic(const std::string& output, int32_t user)
{
    const std::string mark = "User " + std::to_string(user) + " chose relic 0x";
    const std::vector<std::string> lines = WonHq::LinesWith(output, mark);
    return lines.size() == 1u ? uint32_t(std::stoul(lines[0].substr(mark.size()), nullptr, 16)) : 0u;
}

// The relics a user's panel offered ("User N is offered relics 0x... 0x..."),
// in the chooser's order; empty unless one line says so.
static std::vector<uint32_t> OfferedRelics(const std::string& output, int32_t user)
{
    const std::string mark = "User " + std::to_string(user) + " is offered relics";
    const std::vector<std::string> lines = WonHq::LinesWith(output, mark);
    std::vector<uint32_t> offered;
    if (lines.size() != 1u)
        return offered;
    std::istringstream ids(lines[0].substr(mark.size()));
    for (std::string id; ids >> id;)
        offered.push_back(uint32_t(std::stoul(id, nullptr, 16)));
    return offered;
}

// The keyboard player and a second person on pad0 (joined on staging with a
// new profile of its own in the second save slot) win the first HQ together
// on friendly. The completed mission pends a relic for each profile: each
// player chooses its own on its own panel (the pad's the second offered),
// the save of each profile holds and wears the relic its player chose, the
// results show a panel for each and each player readies its own, then the
// completed mission's synopsis, the deck (each player's vote at its exit
// counts) and the next mission's map, and a level of it left through the
// pause menu for the main menu.
TEST(KyGameWonHqRunProcessTest, TwoPlayersWinTheFirstHqAndEachChoosesTheirOwnRelicThenTheResultsShowTwoPanels)
{
    KyGameProcessSupport::TempFolder temp;
    ASSERT_FALSE(temp.m_path.empty());
    // As for one player, the seeds are tried in turn until one is won.
    WonHq::fs::path folder;
    const KyHqRun::HqRun hq = KyHqRun::PlayTheHqUnderSeeds(
        temp.m_path, "hq_first_mission_won_two_players.script.txt", {"3", "1"}, 780.0, folder);
    ASSERT_TRUE(hq.ready) << hq.first.output;
    ASSERT_EQ(hq.run.status, 0) << "no seed won the HQ; the last run:\n" << hq.run.output;
    const std::string& output = hq.run.output;

    const std::vector<std::string> wanted = {"menu: PlayerStagingMenu",
                                             "menu: TextInputMenu",
                                             "menu: PlayerStagingMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: RunMissionGameState.PostLevelState",
                                             "menu: ChooseRelicMenu",
                                             "menu: PostLevelV2Menu",
                                             "menu: PostLevelMetricsMenu",
                                             "state: RunMissionGameState.CompleteMissionState",
                                             "menu: SynopsisMenu",
                                             "menu: LockboxLevelMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.RunLevelState",
                                             "menu: PauseMenu",
                                             "menu: MainMenu"};
    EXPECT_EQ(WonHq::MissingInOrder(WonHq::PathOf(output), wanted), std::vector<std::string>{}) << output;
    for (const char* lost : {"state: RunMissionGameState.FailLevelState", "Setting no revive state to 1",
                             "Mission synopsis in mode 1", "menu: EndStoryMenu"})
        EXPECT_EQ(WonHq::LinesWith(output, lost).size(), 0u) << lost << "\n" << output;
    for (const char* line : {"User 0 is ready", "User 1 is ready", "Host chose node 0,5: level city_01.xml"})
        EXPECT_EQ(WonHq::LinesWith(output, line).size(), 1u) << line << "\n" << output;

    // One relic screen, on which each player chose by its own press from
    // the relics its own panel offered (drawn from its profile, so their
    // order differs from run to run): the keyboard's the highlighted first,
    // the pad's the one right of it. Each profile's save holds the relic
    // every profile starts with and the one its player chose, and wears the
    // chosen one.
    EXPECT_EQ(WonHq::LinesWith(output, "Relic choice opened").size(), 1u) << output;
    EXPECT_EQ(WonHq::LinesWith(output, "Relic choice left").size(), 1u) << output;
    const std::vector<uint32_t> keyboardOffers = OfferedRelics(output, 0);
    const std::vector<uint32_t> padOffers = OfferedRelics(output, 1);
    ASSERT_GE(keyboardOffers.size(), 2u) << output;
    ASSERT_GE(padOffers.size(), 2u) << output;
    const uint32_t first = ChosenRelic(output, 0);
    const uint32_t second = ChosenRelic(output, 1);
    EXPECT_EQ(first, keyboardOffers[0]) << output;
    EXPECT_EQ(second, padOffers[1]) << output;
    const uint32_t starting = KyHash::Compute("default_assault");
    const auto held = [starting](uint32_t chosen) {
        std::vector<uint32_t> relics = {starting, chosen};
        std::sort(relics.begin(), relics.end());
        return relics;
    };
    KyHqRun::SavedRelics keyboard = KyHqRun::ReadSavedRelics(hq.file);
    KyHqRun::SavedRelics pad = KyHqRun::ReadSavedRelics(KyHqRun::SlotProfile(hq.file, 1));
    std::sort(keyboard.owned.begin(), keyboard.owned.end());
    std::sort(pad.owned.begin(), pad.owned.end());
    EXPECT_EQ(keyboard.owned, held(first));
    EXPECT_EQ(keyboard.worn, first);
    EXPECT_EQ(pad.owned, held(second));
    EXPECT_EQ(pad.worn, second);

    // Two panels on the results, one a player, each readied by its player.
    EXPECT_EQ(WonHq::LinesWith(output, "Results panel ").size(), 2u) << output;
    for (const char* line : {"Results panel 0 shows user 0", "Results panel 1 shows user 1",
                             "Ready on the results (phase 2): user 0", "Ready on the results (phase 2): user 1",
                             "Mission synopsis in mode 0", "Starting a new mission"})
        EXPECT_EQ(WonHq::LinesWith(output, line).size(), 1u) << line << "\n" << output;

    const KyHqRun::SavedRun after = KyHqRun::ReadSavedRun(hq.file);
    EXPECT_EQ(after.missionsCompleted, hq.before.missionsCompleted + 1);
    EXPECT_EQ(after.hqsCompleted, hq.before.hqsCompleted + 1);
    EXPECT_EQ(after.bossMissions, 1) << "the second boss ahead";
    const KyHqRun::SavedRun padAfter = KyHqRun::ReadSavedRun(KyHqRun::SlotProfile(hq.file, 1));
    EXPECT_EQ(padAfter.missionsCompleted, 1u) << "the pad's profile completed the mission it joined";
}
