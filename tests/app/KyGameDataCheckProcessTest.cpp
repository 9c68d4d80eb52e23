// The shipped data reads without an ERROR line: the program started headless
// the ways a player and a developer start it (to the front end, into the first
// level, the tutorial, the checkpoint, the bonus level and a boss level) logs
// none. Every channel's errors reach the console, so a reader that misses a
// tag, a template or a file named by the data shows here. A copy of the data
// with a required tag taken out fails the same check.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"

namespace
{
namespace fs = std::filesystem;
using KyGameProcessSupport::ChildProcess;
using KyGameProcessSupport::TempFolder;

// What a machine whose device cannot multisample logs as its render targets
// fall back: the machine's, not the data's.
const char* const kExcepted[] = {"PlatformRenderTarget::Init Unable to create msaa "};

// The ERROR lines of a run's output, but for the excepted ones.
std::vector<std::string> ErrorLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        if (line.find("*ERROR*") == std::string::npos)
            continue;
        bool excepted = false;
        for (const char* name : kExcepted)
            excepted = excepted || line.find(name) != std::string::npos;
        if (!excepted)
            lines.push_back(line);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

struct KyDataRun
{
    const char* name;
    const char* options;
    // A line that shows the run got where it was sent.
    const char* reached;
};

// Short runs: a level's templates, prefabs and components are read as it
// loads; the frames let its objectives and its first enemies (the boss
// level's boss) come in.
const KyDataRun kRuns[] = {
    {"front end", "--exit-at-front-end", "start-up done after"},
    {"--play", "--play --play-frames 240", "the level city_01.xml ran 240 frames"},
    {"--tutorial", "--tutorial --play-frames 240", "the level level_tutorial.xml ran 240 frames"},
    {"--checkpoint", "--checkpoint --play-frames 240", "the level level_checkpoint.xml ran 240 frames"},
    {"--bonus", "--bonus --play-frames 240", "the level level_bonus.xml ran 240 frames"},
    {"--boss wasp", "--boss wasp --play-frames 600", "the level level_wasp.xml ran 600 frames"},
};

// One headless run of the program on the data folder, with a new user folder.
class KyDataRunProcess
{
public:
    bool Start(const KyDataRun& run, const fs::path& data)
    {
        const fs::path user = m_folder.m_path / "user";
        KyGameProcessSupport::PresetAfterFirstStart(user);
        std::vector<std::string> argv = {KyGameProcessSupport::PlayBinary(), "--headless", "--data", data.string(),
                                         "--user-dir", user.string()};
        std::istringstream options(run.options);
        for (std::string option; options >> option;)
            argv.push_back(option);
        return m_child.Start(argv, {}, m_folder.m_path / "output.txt");
    }
    // The run's end: its exit status and output once it has ended (false
    // when it did not end in time).
    bool Finish(int& status, std::string& output)
    {
        const bool ended = m_child.WaitForExit(240);
        status = m_child.Status();
        output = m_child.Output();
        return ended;
    }

private:
    TempFolder m_folder;
    ChildProcess m_child;
};

// The runs go together: each waits mostly on its loads.
TEST(KyGameDataCheckProcessTest, TheShippedDataReadsWithoutAnErrorInEveryWayIn)
{
    const fs::path data = fs::path(KY_SOURCE_DIR) / "data";
    std::vector<std::unique_ptr<KyDataRunProcess>> runs;
    for (const KyDataRun& run : kRuns)
    {
        runs.push_back(std::make_unique<KyDataRunProcess>());
        ASSERT_TRUE(runs.back()->Start(run, data)) << run.name;
    }
    for (size_t i = 0; i < runs.size(); ++i)
    {
        SCOPED_TRACE(kRuns[i].name);
        int status = -1;
        std::string output;
        ASSERT_TRUE(runs[i]->Finish(status, output)) << output;
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find(kRuns[i].reached), std::string::npos) << output;
        EXPECT_EQ(Joined(ErrorLines(output)), "");
    }
}

// The check sees a fault in the data: a copy of the shipped data with one
// required tag taken out of one file fails it, with the line that names the
// tag, in the run that reads that file.
TEST(KyGameDataCheckProcessTest, ARequiredTagTakenOutOfTheDataFailsTheCheck)
{
    struct Case
    {
        const char* file;
        const char* shipped;   // the text in the shipped file
        const char* broken;    // what the copy has instead
        size_t run;            // the run of kRuns that reads it
        const char* logged;    // the ERROR line's text
    };
    const Case cases[] = {
        // A hat without its frame: read as the start-up loads the armory.
        {"design/global/hats.xml", "<id>1</id><frame>1</frame>", "<id>1</id>", 0,
         "KySerialize::FromXML Failed to find tag frame"},
        // A lifeform without its id: the design data read at start-up.
        {"design/global/lifeforms.xml", "<id>human</id>", "", 0, "KySerialize::FromXML Failed to find tag id"},
        // An agent's collision without its body: read as the city loads the
        // characters it spawns.
        {"design/character/agent_grunt.xml",
         "<body><dynamic>true</dynamic><fixrotation>true</fixrotation><allowsleep>false</allowsleep></body>", "", 1,
         "KyComponentCollision::ReadXml Failed to find tag body"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        TempFolder copy;
        const fs::path data = copy.m_path / "data";
        fs::copy(fs::path(KY_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
        const fs::path file = data / c.file;
        std::string text = KyGameProcessSupport::ReadFile(file);
        const size_t at = text.find(c.shipped);
        ASSERT_NE(at, std::string::npos) << "the shipped file has changed: " << c.shipped;
        text.replace(at, std::strlen(c.shipped), c.broken);
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << text;

        KyDataRunProcess run;
        ASSERT_TRUE(run.Start(kRuns[c.run], data));
        int status = -1;
        std::string output;
        ASSERT_TRUE(run.Finish(status, output)) << output;
        const std::vector<std::string> errors = ErrorLines(output);
        ASSERT_FALSE(errors.empty()) << output;
        EXPECT_NE(Joined(errors).find(c.logged), std::string::npos) << Joined(errors);
    }
}
}  // namespace
