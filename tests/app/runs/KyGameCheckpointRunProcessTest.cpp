// The checkpoint level fought through its arenas by the program's own
// "--script" runner under a fixed seed: the fight takes the keycard to the
// booth, walks on through each opened gate into the next arena and meets the
// key bots in the last one, whose end takes him out to the level's results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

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
    ASSERT_FALSE(folder.m_path.empty());
    // The runs take their fixed steps as fast as the machine goes (the same
    // frames as paced runs): vertical sync off, the frame cap lifted.
    const CheckpointRun::fs::path system = folder.m_path / "player-user" / "vykb_save" / "vykb_preferences.xml";
    CheckpointRun::fs::create_directories(system.parent_path());
    std::ofstream(system) << "<?xml version=\"1.0\"?>\n<preferences version=\"1\"><display>"
                             "<param type=\"windowvsync\" value=\"0\"/><param type=\"maxframerate\" value=\"5000\"/>"
                             "</display><param type=\"gputestresult\" value=\"1\"/></preferences>\n";
    std::string staging = CheckpointRun::ShippedScript("city_director_rules.script.txt");
    const size_t map = staging.find("expect The node map takes the players' input");
    ASSERT_NE(map, std::string::npos);
    staging = staging.substr(0, staging.find('\n', map) + 1);
    const CheckpointRun::ScriptRun made = CheckpointRun::RunScript(folder.m_path, "staging", staging, 240.0, "player");
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(CheckpointRun::LinesWith(made.output, "difficulty category 0").size(), 1u) << made.output;

    const CheckpointRun::ScriptRun run = CheckpointRun::RunScript(
        folder.m_path, "checkpoint", CheckpointRun::ShippedScript("checkpoint_arenas_one_player.script.txt"), 600.0,
        "player", "", false, {"--checkpoint", "--seed", "3"});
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
