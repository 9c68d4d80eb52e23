// A level won by the program's own "--script" runner under a fixed seed,
// from the first screen of a new user folder as a player goes: the city's
// objectives done, the extraction beam reached on foot, the won level's
// results, the map's next block and the player setup on the map; then, on
// the folder that win left, a start of the program that wins the map's next
// block too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyPlayedProfileFile.h"

// Unity builds put this file beside others with helpers of these names.
namespace WonLevel = KyGameScriptRun;

// The won city is played once for the suite (a few minutes under the
// sanitizers); each test plays on its own copy of the user folder it left.
class KyGameWonLevelRunProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<KyGameProcessSupport::TempFolder>();
        s_won = std::make_unique<WonLevel::ScriptRun>();
        if (s_folder->m_path.empty())
            return;
        *s_won = WonLevel::RunScript(s_folder->m_path, "won", WonLevel::ShippedScript("won_city_one_player.script.txt"),
                                     540.0, "", "", false, {"--seed", "3"});
        std::error_code failed;
        KyGameProcessSupport::fs::copy(s_folder->m_path / "won-user", s_folder->m_path / "second-user",
                                       KyGameProcessSupport::fs::copy_options::recursive, failed);
    }
    static void TearDownTestSuite()
    {
        s_won.reset();
        s_folder.reset();
    }
    // The coins the won city's save holds; -1 when it cannot be read.
    static long long SavedCoins(const std::string& user)
    {
        const PlayedProfileFile file = FindPlayedProfile((s_folder->m_path / user).string());
        long long coins = -1;
        KyGameUserProfile::CreateStaticData();
        {
            KyGameUserProfile profile;
            if (!file.path.empty() && file.Read(profile))
                coins = static_cast<long long>(profile.m_currency);
        }
        KyGameUserProfile::DestroyStaticData();
        return coins;
    }

    static std::unique_ptr<KyGameProcessSupport::TempFolder> s_folder;
    static std::unique_ptr<WonLevel::ScriptRun> s_won;
};
std::unique_ptr<KyGameProcessSupport::TempFolder> KyGameWonLevelRunProcessTest::s_folder;
std::unique_ptr<WonLevel::ScriptRun> KyGameWonLevelRunProcessTest::s_won;

// One keyboard player on friendly, under seed 3: he fights as a person would
// (the script's fight step, which reads the level each frame) while the
// city's objectives run; once they are done the beam comes down, he walks
// into it and is taken up. The level is won: its results (no relic is
// pending, so no relic choice comes first) and metrics lead back onto the
// map with the next row open, where Start opens the player setup and Escape
// goes back. The save counts the won level, and a start on the same folder
// finds its coins and the map.
TEST_F(KyGameWonLevelRunProcessTest, OnePlayerWinsTheCityOnFriendlyAndGoesOnToTheMapsNextRow)
{
    ASSERT_FALSE(s_folder->m_path.empty());
    ASSERT_NE(WonLevel::ShippedScript("won_city_one_player.script.txt").find("\nfight keyboard 0 PostLevelV2Menu "),
              std::string::npos)
        << "the shipped script";
    const KyGameProcessSupport::fs::path& folder = s_folder->m_path;
    const WonLevel::ScriptRun& run = *s_won;
    ASSERT_EQ(run.status, 0) << run.output;

    const std::vector<std::string> path = WonLevel::PathOf(run.output);
    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.LoadLevelState",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: RunMissionGameState.PostLevelState",
                                             "menu: PostLevelV2Menu",
                                             "state: RunMissionGameState.PostLevelMetricsState",
                                             "menu: PostLevelMetricsMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.PlayerSetupState",
                                             "menu: PlayerSetupMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: GSExit"};
    EXPECT_EQ(WonLevel::MissingInOrder(path, wanted), std::vector<std::string>{}) << run.output;
    // Won, not lost: no failed level, no synopsis, no deck.
    for (const char* lost : {"state: RunMissionGameState.FailLevelState", "menu: SynopsisMenu", "menu: LockboxLevelMenu",
                             "menu: ChooseRelicMenu"})
        EXPECT_EQ(WonLevel::LinesWith(run.output, lost).size(), 0u) << lost << "\n" << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Setting no revive state to 1").size(), 0u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Host chose node 3,0: level city_01.xml, objectives standard.xml").size(),
              1u)
        << run.output;
    // The level's objectives came and the fight ended on the results, with
    // the player in the beam, not out of lives.
    EXPECT_GE(WonLevel::LinesWith(run.output, "Created objective ").size(), 2u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "fight over after").size(), 1u) << run.output;
    EXPECT_GE(WonLevel::LinesWith(run.output, "the beam down: in the beam").size(), 1u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Results phase 1: team score").size(), 1u) << run.output;
    // Back on the mission's own map each time, not a new mission's.
    const std::vector<std::string> maps = WonLevel::LinesWith(run.output, "Built node map");
    ASSERT_GE(maps.size(), 2u) << run.output;
    for (const std::string& map : maps)
        EXPECT_EQ(map, maps.front()) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Starting a new mission").size(), 1u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Saving the profiles before RunMissionGameState.PostLevelState").size(), 1u)
        << run.output;

    // The save: a new profile that won one level of its first mission.
    const PlayedProfileFile file = FindPlayedProfile((folder / "won-user").string());
    ASSERT_FALSE(file.path.empty());
    unsigned long long coins = 0;
    KyGameUserProfile::CreateStaticData();
    {
        KyGameUserProfile profile;
        const bool read = file.Read(profile);
        EXPECT_TRUE(read);
        EXPECT_EQ(profile.m_levelsCompleted, 1u);
        EXPECT_EQ(profile.m_levelsFailed, 0u);
        EXPECT_EQ(profile.m_currentMissionStats.levelsCompleted, 1u);
        EXPECT_EQ(profile.m_missionsCompleted, 0u);
        EXPECT_TRUE(profile.GetNodeMapInfo().HasStart()) << "the mission goes on from the won block";
        coins = static_cast<unsigned long long>(profile.m_currency);
    }
    KyGameUserProfile::DestroyStaticData();

    // A start on the same user folder finds the profile with its coins and
    // the mission's map where the win left it.
    const WonLevel::ScriptRun restart = WonLevel::RunScript(
        folder, "restart", WonLevel::ShippedScript("whole_run_restart.script.txt"), 180.0, "won");
    ASSERT_EQ(restart.status, 0) << restart.output;
    const std::string found = "game user 0 plays a loaded profile: " + std::to_string(coins) + " coins";
    EXPECT_EQ(WonLevel::LinesWith(restart.output, found).size(), 1u) << found << "\n" << restart.output;
    const std::vector<std::string> again = WonLevel::LinesWith(restart.output, "Built node map");
    ASSERT_EQ(again.size(), 1u) << restart.output;
    EXPECT_EQ(again[0], maps.front()) << restart.output;
    EXPECT_EQ(WonLevel::LinesWith(restart.output, "Starting a new mission").size(), 0u) << restart.output;
}

// A start of the program on the folder the won city left, under seed 2 (or
// 4 or 5): the
// map comes back where the win left it (the same map, the same coins), and
// the vote for the block the cursor starts on, the map's next row, plays
// the city again, where the player fights (the script's fight step) until
// the level's objectives are done and the beam comes down; he walks into it. The second won level's results and metrics lead back onto
// the map, and the save counts two won levels of the one mission. A won
// city gives no relic: "ChooseRelicMenu" comes only after a mission's
// completion, so it is not on this path.
TEST_F(KyGameWonLevelRunProcessTest, ARestartOnTheWonCitysFolderWinsTheMapsNextBlockToo)
{
    ASSERT_FALSE(s_folder->m_path.empty());
    ASSERT_EQ(s_won->status, 0) << s_won->output;
    const long long coins = SavedCoins("second-user");
    ASSERT_GE(coins, 0) << "the won city's save";
    const std::vector<std::string> maps = WonLevel::LinesWith(s_won->output, "Built node map");
    ASSERT_FALSE(maps.empty()) << s_won->output;
    // The fighter is no perfect player: each seed draws other enemies, and
    // the block counts as winnable once one of them is won, each tried on
    // its own copy of the won city's folder.
    WonLevel::ScriptRun run;
    std::string user;
    for (const char* seed : {"2", "4", "5"})
    {
        user = std::string("second-") + seed;
        std::error_code copied;
        KyGameProcessSupport::fs::copy(s_folder->m_path / "second-user", s_folder->m_path / (user + "-user"),
                                       KyGameProcessSupport::fs::copy_options::recursive, copied);
        ASSERT_FALSE(copied) << copied.message();
        // Its fixed steps as fast as the machine goes (the same frames as
        // paced): vertical sync off, the frame cap lifted.
        std::ofstream(s_folder->m_path / (user + "-user") / "vykb_save" / "vykb_preferences.xml")
            << KyGameProcessSupport::FirstStartPreferences(KyGameProcessSupport::Pacing::Unpaced);
        run = WonLevel::RunScript(s_folder->m_path, user,
                                  WonLevel::ShippedScript("won_second_level_one_player.script.txt"), 900.0, "", "",
                                  false, {"--seed", seed});
        std::printf("[ SECOND   ] the map's next block under seed %s: %s\n", seed, run.status == 0 ? "won" : "lost");
        if (run.status == 0)
            break;
    }
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> path = WonLevel::PathOf(run.output);
    const std::vector<std::string> wanted = {"menu: InitialInteractiveMenu",
                                             "menu: MainMenu",
                                             "menu: PlayerStagingMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: RunMissionGameState.LoadLevelState",
                                             "state: RunMissionGameState.RunLevelState",
                                             "state: RunMissionGameState.PostLevelState",
                                             "menu: PostLevelV2Menu",
                                             "state: RunMissionGameState.PostLevelMetricsState",
                                             "menu: PostLevelMetricsMenu",
                                             "state: RunMissionGameState.NodeMapState",
                                             "menu: NodeMapMenu",
                                             "state: GSExit"};
    EXPECT_EQ(WonLevel::MissingInOrder(path, wanted), std::vector<std::string>{}) << run.output;
    for (const char* lost : {"state: RunMissionGameState.FailLevelState", "menu: SynopsisMenu", "menu: LockboxLevelMenu",
                             "menu: ChooseRelicMenu", "menu: PromptMenu"})
        EXPECT_EQ(WonLevel::LinesWith(run.output, lost).size(), 0u) << lost << "\n" << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Setting no revive state to 1").size(), 0u) << run.output;
    // The saved map and coins, on the mission the city was won in.
    const std::string found = "game user 0 plays a loaded profile: " + std::to_string(coins) + " coins";
    EXPECT_EQ(WonLevel::LinesWith(run.output, found).size(), 1u) << found << "\n" << run.output;
    const std::vector<std::string> again = WonLevel::LinesWith(run.output, "Built node map");
    ASSERT_GE(again.size(), 1u) << run.output;
    for (const std::string& map : again)
        EXPECT_EQ(map, maps.front()) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Starting a new mission").size(), 0u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Host chose node 3,1: level city_01.xml, objectives standard.xml").size(),
              1u)
        << run.output;
    EXPECT_GE(WonLevel::LinesWith(run.output, "Created objective ").size(), 2u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "fight over after").size(), 1u) << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "Results phase 1: team score").size(), 1u) << run.output;

    // The save: two won levels of the first mission, none failed.
    const PlayedProfileFile file = FindPlayedProfile((s_folder->m_path / (user + "-user")).string());
    ASSERT_FALSE(file.path.empty());
    KyGameUserProfile::CreateStaticData();
    {
        KyGameUserProfile profile;
        const bool read = file.Read(profile);
        EXPECT_TRUE(read);
        EXPECT_EQ(profile.m_levelsCompleted, 2u);
        EXPECT_EQ(profile.m_levelsFailed, 0u);
        EXPECT_EQ(profile.m_currentMissionStats.levelsCompleted, 2u);
        EXPECT_EQ(profile.m_missionsCompleted, 0u);
        EXPECT_EQ(profile.m_pendingRelicChoice, 0u);
        EXPECT_TRUE(profile.GetNodeMapInfo().HasStart());
    }
    KyGameUserProfile::DestroyStaticData();
}

// The same city under seed 1, where its second objective is a beacon to
// defend, placed a long run from where the player stands: the fight goes to
// it, stands by it through its activation and its defence, fighting from
// there, and the level counts it completed, at the latest at its third try
// (a beacon left alone fails and another comes). What comes after the beacon does not
// matter here: the run may end won or with the player out of lives.
TEST_F(KyGameWonLevelRunProcessTest, TheFightHoldsTheBeaconItDefendsUntilTheObjectiveIsDone)
{
    ASSERT_FALSE(s_folder->m_path.empty());
    const WonLevel::ScriptRun run =
        WonLevel::RunScript(s_folder->m_path, "beacon", WonLevel::ShippedScript("won_city_one_player.script.txt"), 540.0,
                            "", "", false, {"--seed", "1"});
    ASSERT_TRUE(run.status == 0 || run.status == 3) << run.output;
    const std::vector<std::string> objectives = WonLevel::LinesWith(run.output, "Created objective ");
    ASSERT_GE(objectives.size(), 2u) << run.output;
    EXPECT_EQ(objectives[1], "Created objective defend_beacon") << run.output;
    // The fighter is no perfect player: under this seed it loses the beacon
    // twice (the defence brings the street's crowd onto it) and holds the third.
    EXPECT_LE(WonLevel::LinesWith(run.output, "Created objective defend_beacon").size(), 3u)
        << "the beacon was lost three times\n"
        << run.output;
    EXPECT_EQ(WonLevel::LinesWith(run.output, "fight: objective defend_beacon completed").size(), 1u) << run.output;
    EXPECT_GE(WonLevel::LinesWith(run.output, ": to the post").size(), 1u) << run.output;
}
