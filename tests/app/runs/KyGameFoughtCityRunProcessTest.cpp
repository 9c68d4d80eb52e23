// The first city won on friendly under several seeds by the scripted
// player's "fight" step: from the first screen of a new user folder the
// shipped won-city script sets friendly, and in the city the player moves
// and fights as a person does (faces and shoots the nearest enemy, jumps
// shots, rolls and steps away, throws grenades, fetches the objective's
// papers) until the objectives are done, the beam comes down and he walks
// into it. Each seed draws its own street, objectives and enemies, so the
// wins show the city's balance rather than one lucky draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace FoughtCity = KyGameScriptRun;

namespace
{
// Seeds whose draws differ: other objectives beside the grunts (the papers
// fetched, the supplies carried, the generators smashed), other streets.
const char* const kSeeds[] = {"3", "4", "6"};
// The seed whose first objective is smash_generators.
constexpr size_t kGeneratorsRun = 2;

// The x positions the fight's status lines give the player ("fight at X Y").
std::vector<double> FightPositions(const std::string& output)
{
    std::vector<double> xs;
    for (const std::string& line : FoughtCity::LinesWith(output, " fight at "))
        xs.push_back(std::stod(line.substr(std::string(" fight at ").size())));
    return xs;
}
}  // namespace

// The three runs go at once, once for the suite (each a few minutes of play
// and the results).
class KyGameFoughtCityRunProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<KyGameProcessSupport::TempFolder>();
        s_runs.clear();
        if (s_folder->m_path.empty())
            return;
        const std::string script = FoughtCity::ShippedScript("won_city_one_player.script.txt");
        std::vector<std::future<FoughtCity::ScriptRun>> running;
        for (const char* seed : kSeeds)
        {
            const std::string name = std::string("fought-") + seed;
            const std::string number = seed;
            running.push_back(std::async(std::launch::async, [script, name, number] {
                return FoughtCity::RunScript(s_folder->m_path, name, script, 900.0, "", "", false, {"--seed", number});
            }));
        }
        for (std::future<FoughtCity::ScriptRun>& run : running)
            s_runs.push_back(run.get());
    }
    static void TearDownTestSuite()
    {
        s_runs.clear();
        s_folder.reset();
    }

    static std::unique_ptr<KyGameProcessSupport::TempFolder> s_folder;
    static std::vector<FoughtCity::ScriptRun> s_runs;
};
std::unique_ptr<KyGameProcessSupport::TempFolder> KyGameFoughtCityRunProcessTest::s_folder;
std::vector<FoughtCity::ScriptRun> KyGameFoughtCityRunProcessTest::s_runs;

// Under each seed the player, on friendly, moves about the street while he
// fights and wins the city: his last life never goes, the beam takes him up
// and the won level's results and metrics lead back onto the map.
TEST_F(KyGameFoughtCityRunProcessTest, TheFightWinsTheFirstCityOnFriendlyUnderEachSeed)
{
    ASSERT_FALSE(s_folder->m_path.empty());
    const std::string script = FoughtCity::ShippedScript("won_city_one_player.script.txt");
    ASSERT_NE(script.find("\nfight keyboard 0 PostLevelV2Menu "), std::string::npos) << "the shipped script";
    ASSERT_NE(script.find("\nexpect difficulty category 0 "), std::string::npos) << "the shipped script";
    ASSERT_EQ(s_runs.size(), std::size(kSeeds));
    for (size_t i = 0; i < s_runs.size(); ++i)
    {
        SCOPED_TRACE(std::string("--seed ") + kSeeds[i]);
        const FoughtCity::ScriptRun& run = s_runs[i];
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<std::string> wanted = {"state: RunMissionGameState.RunLevelState",
                                                 "state: RunMissionGameState.PostLevelState",
                                                 "menu: PostLevelV2Menu",
                                                 "menu: PostLevelMetricsMenu",
                                                 "menu: NodeMapMenu"};
        EXPECT_EQ(FoughtCity::MissingInOrder(FoughtCity::PathOf(run.output), wanted), std::vector<std::string>{})
            << run.output;
        EXPECT_EQ(FoughtCity::LinesWith(run.output, "Host chose node 3,0: level city_01.xml").size(), 1u) << run.output;
        EXPECT_EQ(FoughtCity::LinesWith(run.output, "Setting no revive state to 1").size(), 0u) << run.output;
        EXPECT_EQ(FoughtCity::LinesWith(run.output, "menu: SynopsisMenu").size(), 0u) << run.output;
        EXPECT_EQ(FoughtCity::LinesWith(run.output, "fight over after").size(), 1u) << run.output;
        EXPECT_GE(FoughtCity::LinesWith(run.output, "the beam down: in the beam").size(), 1u) << run.output;
        EXPECT_EQ(FoughtCity::LinesWith(run.output, "Results phase 1: team score").size(), 1u) << run.output;
        EXPECT_GE(FoughtCity::LinesWith(run.output, "Created objective ").size(), 2u) << run.output;
        // He did not stand in one place: the fight took him along the street.
        const std::vector<double> xs = FightPositions(run.output);
        ASSERT_FALSE(xs.empty()) << run.output;
        const auto [least, most] = std::minmax_element(xs.begin(), xs.end());
        EXPECT_GE(*most - *least, 5.0) << run.output;
    }
}

// Under each seed the street's crowd stays small enough for a person: the
// director's census (each minute of the level) finds the enemies it holds to
// its slot cap within the cap, vans' and sky vans' agents among them, none
// that a street rule sent over it (only what objectives and the street's
// turrets ask for comes over it), and everything alive within the hard
// maximum; no spawned enemy asks for a palette that does not exist (the
// vans' agents keep their own colours).
TEST_F(KyGameFoughtCityRunProcessTest, TheCrowdStaysWithinTheSlotCapUnderEachSeed)
{
    ASSERT_FALSE(s_folder->m_path.empty());
    ASSERT_EQ(s_runs.size(), std::size(kSeeds));
    constexpr int kHardMaximum = 14;  // the settings' "hardmax"
    int largest = 0;
    for (size_t i = 0; i < s_runs.size(); ++i)
    {
        SCOPED_TRACE(std::string("--seed ") + kSeeds[i]);
        const FoughtCity::ScriptRun& run = s_runs[i];
        const std::vector<std::string> censuses = FoughtCity::LinesWith(run.output, "crowd: ");
        ASSERT_FALSE(censuses.empty()) << run.output;
        for (const std::string& line : censuses)
        {
            int alive = -1, held = -1, cap = -1, asked = -1, ruled = -1;
            float slots = -1.0f;
            ASSERT_EQ(std::sscanf(line.c_str(),
                                  "crowd: %d enemies alive, %d held to the slot cap taking %f of its %d slots, %d asked "
                                  "for over it, %d sent over it by rules",
                                  &alive, &held, &slots, &cap, &asked, &ruled),
                      6)
                << line;
            EXPECT_LE(slots, float(cap)) << line;
            EXPECT_EQ(ruled, 0) << "every street rule keeps within the slot cap\n" << line;
            EXPECT_EQ(alive, held + asked + ruled) << line;
            EXPECT_LE(alive, kHardMaximum) << line;
            largest = std::max(largest, alive);
        }
        EXPECT_EQ(FoughtCity::LinesWith(run.output, "Failed to apply Palette").size(), 0u) << run.output;
    }
    std::printf("the largest crowd a census found: %d enemies\n", largest);
}

// Under seed 6 the city's first objective is smash_generators: the fight
// walks up to the generators dropped into the street, shoots them down with
// the player's gun and the level counts the objective completed at its first
// or second try (generators left standing when its time runs out fail it,
// and another set comes).
TEST_F(KyGameFoughtCityRunProcessTest, TheFightShootsDownTheGeneratorsItIsToSmash)
{
    ASSERT_FALSE(s_folder->m_path.empty());
    ASSERT_GT(s_runs.size(), kGeneratorsRun);
    SCOPED_TRACE(std::string("--seed ") + kSeeds[kGeneratorsRun]);
    const FoughtCity::ScriptRun& run = s_runs[kGeneratorsRun];
    const std::vector<std::string> objectives = FoughtCity::LinesWith(run.output, "Created objective ");
    ASSERT_GE(objectives.size(), 1u) << run.output;
    EXPECT_EQ(objectives[0], "Created objective smash_generators") << run.output;
    EXPECT_LE(FoughtCity::LinesWith(run.output, "Created objective smash_generators").size(), 2u)
        << "the generators stood until the time ran out twice\n"
        << run.output;
    EXPECT_GE(FoughtCity::LinesWith(run.output, "prop objectiveprop landed").size(), 3u) << run.output;
    EXPECT_GE(FoughtCity::LinesWith(run.output, ": shooting a prop").size(), 1u) << run.output;
    EXPECT_EQ(FoughtCity::LinesWith(run.output, "fight: objective smash_generators completed").size(), 1u)
        << run.output;
}
