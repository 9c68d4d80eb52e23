// The checkpoint level fought through its arenas by the program's own
// "--script" runner under a fixed seed: the fight takes the keycard to the
// booth, walks on through each opened gate into the next arena and meets the
// key bots in the last one, whose end takes him out to the level's results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyLookSupport.h"

// Unity builds put this file beside others with helpers of these names.
namespace CheckpointRun = KyGameScriptRun;

namespace
{
// The player's x after "fight at " in the line; far left when it has none.
float PlayerXOf(const std::string& line)
{
    const size_t at = line.find("fight at ");
    return at == std::string::npos ? -1.0e9f : std::strtof(line.c_str() + at + 9, nullptr);
}

// Each line of the output, in order.
std::vector<std::string> Lines(const std::string& output)
{
    return CheckpointRun::LinesWith(output, "");
}

// A profile on friendly made on the staging screen (the city's script up to
// the map), then the shipped checkpoint script on that folder with the
// options, played to the level's results.
::testing::AssertionResult FightTheArenas(const KyGameProcessSupport::TempFolder& folder,
                                          const std::vector<std::string>& options, CheckpointRun::ScriptRun& run)
{
    if (folder.m_path.empty())
        return ::testing::AssertionFailure() << "no temporary folder";
    if (const ::testing::AssertionResult made = CheckpointRun::MakeFriendlyProfile(folder.m_path, "player"); !made)
        return made;
    run = CheckpointRun::RunScript(folder.m_path, "checkpoint",
                                   CheckpointRun::ShippedScript("checkpoint_arenas_one_player.script.txt"), 600.0,
                                   "player", "", false, options);
    return ::testing::AssertionSuccess();
}
}  // namespace

// A profile on friendly made on the staging screen (the city's script up
// to the map), then the shipped checkpoint script under "--checkpoint
// --seed 3" on that folder, played to the level's results.
// The three arenas' objectives come one after another, each only once the
// one before it is completed and the player has walked on past the opened
// gate (he stands well right of where the last one began, and walked on
// between them); the keycard is completed by its return at the booth; the
// director sends the level's first key bot in the last arena. The level has
// no beam to walk to: the key bots' end starts the auto-extract, which takes
// the player out to the results of a won level (he lived), where the script
// ends. The objectives, the tracker and the keycard log no error.
TEST(KyGameCheckpointRunProcessTest, TheFightTakesTheKeycardToTheBoothWalksOnAndMeetsTheKeyBots)
{
    KyGameProcessSupport::TempFolder folder;
    CheckpointRun::ScriptRun run;
    ASSERT_TRUE(FightTheArenas(folder, {"--checkpoint", "--seed", "3"}, run));
    const std::vector<std::string> lines = Lines(run.output);

    // The marks in the order they must come, each after the one before.
    struct Mark
    {
        const char* text;
        size_t line = 0;
        float playerX = 0.0f;  // at the first fight line after it
    };
    Mark marks[] = {{"Created objective grab_keycard"},
                    {"fight: objective grab_keycard completed"},
                    {"Created objective kill_grunts"},
                    {"fight: objective kill_grunts completed"},
                    {"Created objective kill_keybots"},
                    {"spawn rule 'keybots' sent the level's first keybot ("},
                    {"Ending objective kill_keybots with autoextract=true"},
                    {"fight: objective kill_keybots completed"},
                    {"Starting autoextract because pre-autoextract timer hit 0"},
                    {"state: RunMissionGameState.PostLevelState"},
                    {"menu: PostLevelV2Menu"},
                    {"fight over after"}};
    size_t from = 0;
    for (Mark& mark : marks)
    {
        SCOPED_TRACE(mark.text);
        size_t at = from;
        while (at < lines.size() && lines[at].find(mark.text) == std::string::npos)
            ++at;
        ASSERT_LT(at, lines.size()) << "not after the mark before it\n" << run.output;
        mark.line = at;
        for (size_t next = at; next < lines.size(); ++next)
            if (lines[next].find("fight at ") != std::string::npos)
            {
                mark.playerX = PlayerXOf(lines[next]);
                break;
            }
        from = at + 1;
    }
    // Each arena lies past the last one's opened gate: the player walked on
    // more than half an arena's width between the objectives' starts.
    EXPECT_GT(marks[2].playerX - marks[0].playerX, 15.0f) << run.output;
    EXPECT_GT(marks[4].playerX - marks[2].playerX, 15.0f) << run.output;
    // Between the objectives the fight walked on, as the compass pointed.
    size_t walkedOn = 0;
    for (size_t i = marks[1].line; i < marks[2].line; ++i)
        walkedOn += lines[i].find(": walking on") != std::string::npos ? 1 : 0;
    EXPECT_GT(walkedOn, 0u) << run.output;
    walkedOn = 0;
    for (size_t i = marks[3].line; i < marks[4].line; ++i)
        walkedOn += lines[i].find(": walking on") != std::string::npos ? 1 : 0;
    EXPECT_GT(walkedOn, 0u) << run.output;
    // The keycard was carried to the booth, which took it back once.
    size_t takenBack = 0;
    for (size_t i = marks[0].line; i < marks[1].line; ++i)
        takenBack += lines[i].find("the booth takes the keycard back") != std::string::npos ? 1 : 0;
    EXPECT_EQ(takenBack, 1u) << run.output;
    // The auto-extract took him out alive, as a won level does.
    EXPECT_EQ(CheckpointRun::LinesWith(run.output, "Results panel 0 shows user 0 (lived").size(), 1u) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* source :
         {"*ERROR*: KyObtainEnemyItem", "*ERROR*: KyObjectiveTracker", "*ERROR*: KyCarryObject", "*ERROR*: KyKillEnemyGroup"})
        EXPECT_EQ(CheckpointRun::LinesWith(run.output, source).size(), 0u) << source << "\n" << run.output;
}

// The checkpoint street named by "--level", as its block on the map names
// it, is set up as "--checkpoint" sets it up: a checkpoint level from its
// load, whose three arenas' objectives come one after another and whose last
// one's end takes the player out to the won level's results.
TEST(KyGameCheckpointRunProcessTest, TheCheckpointStreetByItsLevelFileIsACheckpointLevel)
{
    KyGameProcessSupport::TempFolder folder;
    CheckpointRun::ScriptRun run;
    ASSERT_TRUE(FightTheArenas(folder, {"--level", "level_checkpoint.xml", "--seed", "3"}, run));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CheckpointRun::LinesWith(run.output, "This is a checkpoint level").size(), 1u) << run.output;
    EXPECT_EQ(CheckpointRun::MissingInOrder(CheckpointRun::LinesWith(run.output, "Created objective "),
                                            {"Created objective grab_keycard", "Created objective kill_grunts",
                                             "Created objective kill_keybots"}),
              std::vector<std::string>{})
        << run.output;
    EXPECT_EQ(CheckpointRun::LinesWith(run.output, "Results panel 0 shows user 0 (lived").size(), 1u) << run.output;
}

// The same run in a window: the street is drawn once the level runs, and
// after the last arena the level's results take its place on the screen (a
// drawn screen, not one flat fill, most of whose pixels differ from the
// street's). Only the two looks' frames are drawn, the images a run drawing
// every frame keeps.
TEST(KyGameCheckpointRunProcessTest, InAWindowTheLastArenaWonGivesWayToTheResultsOnTheScreen)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    ASSERT_TRUE(CheckpointRun::MakeFriendlyProfile(folder.m_path, "player"));
    std::string script = CheckpointRun::ShippedScript("checkpoint_arenas_one_player.script.txt");
    const size_t level = script.find("wait EmptyLowMenu 60\n");
    ASSERT_NE(level, std::string::npos) << "the shipped script";
    script.insert(level + std::strlen("wait EmptyLowMenu 60\n"), "idle 60\nlook street\n");
    script += "idle 60\nlook results\n";
    const KyLookSupport::LookRun run = KyLookSupport::RunWindowedScript(
        folder.m_path, "player", script, 900.0, KyLookSupport::DrawingOnlyLooks({"--checkpoint", "--seed", "3"}),
        KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    KyLookSupport::Image street, results;
    ASSERT_TRUE(run.Look("street", street)) << run.m_output;
    ASSERT_TRUE(run.Look("results", results)) << "the results never came\n" << run.m_output;
    EXPECT_EQ(run.m_status, 0) << run.m_output;
    ASSERT_EQ(street.m_width, results.m_width);
    ASSERT_EQ(street.m_height, results.m_height);
    uint32_t colour = 0;
    const double flat = KyLookSupport::CommonestColourShare(results, colour);
    EXPECT_LE(flat, 0.5) << int(flat * 100.0) << " % of the results screen is one colour";
    long sampled = 0, differing = 0;
    for (int y = 0; y < results.m_height; y += 3)
        for (int x = 0; x < results.m_width; x += 3)
        {
            ++sampled;
            differing += KyLookSupport::ColourDistance(street.At(x, y), results.At(x, y)) > 20 ? 1 : 0;
        }
    EXPECT_GE(double(differing), 0.5 * double(sampled)) << "the results screen looks like the street";
}
