// A scripted run repeats under its seed: the alley entered with "--level
// city_05.xml --seed 4" on copies of one friendly profile, three runs at once
// and unpaced, each played from the front end into the level's fight for a
// few seconds of game time. The runs' script lines (the script's steps at
// their frames, the fighter's view of the player and the nearest enemies
// every two seconds) are the same line for line: the profile's loads, its
// saves and the sound the game asks about reach the game at the same frames
// of every run, however busy the machine is.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace RepeatedRun = KyGameScriptRun;

TEST(KyGameRepeatedRunProcessTest, TheAlleyUnderOneSeedPlaysTheSameFramesInEveryRun)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const RepeatedRun::fs::path staged = folder.m_path / "staged-user";
    ASSERT_TRUE(RepeatedRun::MakeFriendlyProfile(folder.m_path, "staged"));

    // The street's opening pages, then twelve seconds of the fight: the run
    // ends at the fight's time-out.
    const std::string script = std::string(RepeatedRun::kAnswerTheLevelsOpeningPages) +
                               "fight keyboard 0 PostLevelV2Menu 12\n";
    const std::vector<std::string> options = {"--level", "city_05.xml", "--seed", "4"};
    constexpr int kRuns = 3;
    std::vector<std::future<RepeatedRun::ScriptRun>> running;
    for (int i = 0; i < kRuns; ++i)
    {
        const std::string name = "alley-" + std::to_string(i);
        std::error_code copied;
        RepeatedRun::fs::copy(staged, folder.m_path / (name + "-user"), RepeatedRun::fs::copy_options::recursive,
                              copied);
        ASSERT_FALSE(copied) << copied.message();
        running.push_back(std::async(std::launch::async, [&folder, script, name, options] {
            return RepeatedRun::RunScript(folder.m_path, name, script, 300.0, "", "", false, options);
        }));
    }
    std::vector<RepeatedRun::ScriptRun> runs;
    for (auto& run : running)
        runs.push_back(run.get());

    const std::vector<std::string> first = RepeatedRun::LinesWith(runs[0].output, "KyGameScript script: ");
    ASSERT_EQ(RepeatedRun::LinesWith(runs[0].output, "SetUpPlaylistLevelMission Chose level city_05.xml").size(), 1u)
        << runs[0].output;
    // The fight was reached and watched a while.
    ASSERT_GE(RepeatedRun::LinesWith(runs[0].output, " fight at ").size(), 5u) << runs[0].output;
    for (int i = 1; i < kRuns; ++i)
    {
        SCOPED_TRACE("run " + std::to_string(i));
        const std::vector<std::string> lines = RepeatedRun::LinesWith(runs[size_t(i)].output, "KyGameScript script: ");
        size_t same = 0;
        while (same < first.size() && same < lines.size() && first[same] == lines[same])
            ++same;
        EXPECT_EQ(same, first.size()) << "the first run's line " << same << ": "
                                      << (same < first.size() ? first[same] : "(none)") << "\nthis run's: "
                                      << (same < lines.size() ? lines[same] : "(none)");
        EXPECT_EQ(lines.size(), first.size());
    }
}
