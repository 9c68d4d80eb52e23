// The shipped levels started by the program as a user starts them ("--play",
// "--tutorial"), headless: every spawn point of the level names an entry
// mode the level reader knows, and only a level with objectives starts one
// (the tutorial has none; the city starts its first a few seconds in). Every
// level a map's block can hold ("--level FILE") plays a minute without an
// error.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"

namespace
{
struct KyLevelStartCase
{
    const char* name;
    const char* option;
    const char* levelFile;
    bool startsObjective;
};
void PrintTo(const KyLevelStartCase& c, std::ostream* out) { *out << c.name; }

// Runs the program headless on the shipped data with the level option for
// the frames, saves in a folder of its own; answers its exit status and what
// it printed.
int RunLevel(const KyLevelStartCase& c, int frames, std::string& output, const std::string& binary = KY_GAME_BINARY)
{
    char pattern[] = "/tmp/kygame-level-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr)
        return -1;
    KyGameProcessSupport::PresetAfterFirstStart(folder);
    const std::string command = binary + " --headless " + c.option + " --play-frames " +
                                std::to_string(frames) + " --data " + KY_SOURCE_DIR + "/data --user-dir " + folder +
                                " 2>&1";
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        const int ended = pclose(pipe);
        status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

class KyGameLevelStartProcessTest : public ::testing::TestWithParam<KyLevelStartCase>
{
};

// Ten seconds of play: past the objective tracker's wait before it starts the
// first objective.
TEST_P(KyGameLevelStartProcessTest, TheLevelReadsItsSpawnPointsAndStartsOnlyTheObjectivesItHas)
{
    const KyLevelStartCase& c = GetParam();
    constexpr int kFrames = 600;
    std::string output;
    EXPECT_EQ(RunLevel(c, kFrames, output), 0) << output;
    const std::string ran = "KyRunMissionGameState::Tick the level " + std::string(c.levelFile) + " ran " +
                            std::to_string(kFrames) + " frames (player characters: 1): quitting";
    ASSERT_NE(output.find(ran), std::string::npos) << output;
    // The quit report counts what the log's warnings and notes say (a run
    // shows only the start-up's lines).
    // The city starts its first objective (a quick one may end and the next
    // start within the frames); the tutorial starts none.
    const std::string report = "the level " + std::string(c.levelFile) + " created ";
    const size_t at = output.find(report);
    ASSERT_NE(at, std::string::npos) << output;
    const int created = std::atoi(output.c_str() + at + report.size());
    if (c.startsObjective)
        EXPECT_GE(created, 1) << output;
    else
        EXPECT_EQ(created, 0) << output;
    EXPECT_NE(output.find(" objectives and read 0 unknown spawn entry modes", at), std::string::npos) << output;
    EXPECT_EQ(output.find("*ERROR*"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Levels, KyGameLevelStartProcessTest,
                         ::testing::Values(KyLevelStartCase{"Play", "--play", "city_01.xml", true},
                                           KyLevelStartCase{"Tutorial", "--tutorial", "level_tutorial.xml", false}),
                         [](const ::testing::TestParamInfo<KyLevelStartCase>& info) { return info.param.name; });

// A minute of every level the map's blocks draw from, each started as its
// block starts it (its modifiers, its objective playlist): the level is the
// one asked for, it reads every spawn point's entry mode and nothing logs an
// error. The eight runs play at once, by the release game when the tests are
// given one (a minute of play is a minute of the wall clock).
TEST(KyGameMapLevelsProcessTest, EveryLevelOfTheMapPlaysAMinuteWithoutAnError)
{
    const char* const files[] = {"city_01.xml", "city_02.xml", "city_03.xml",          "city_04.xml",
                                 "city_05.xml", "city_06.xml", "level_checkpoint.xml", "level_bonus.xml"};
    constexpr int kFrames = 3600;
    std::vector<std::string> options, outputs(std::size(files));
    std::vector<int> statuses(std::size(files), -1);
    for (const char* file : files)
        options.push_back(std::string("--level ") + file);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < std::size(files); ++i)
        runs.emplace_back([&, i] {
            statuses[i] = RunLevel(KyLevelStartCase{files[i], options[i].c_str(), files[i], true}, kFrames, outputs[i],
                                   KyGameProcessSupport::PlayBinary());
        });
    for (std::thread& run : runs)
        run.join();
    for (size_t i = 0; i < std::size(files); ++i)
    {
        SCOPED_TRACE(files[i]);
        const std::string& output = outputs[i];
        EXPECT_EQ(statuses[i], 0) << output;
        const std::string ran = "the level " + std::string(files[i]) + " ran " + std::to_string(kFrames) + " frames";
        EXPECT_NE(output.find(ran), std::string::npos) << output;
        EXPECT_NE(output.find(" objectives and read 0 unknown spawn entry modes"), std::string::npos) << output;
        EXPECT_EQ(output.find("*ERROR*"), std::string::npos) << output;
    }
}
}  // namespace
