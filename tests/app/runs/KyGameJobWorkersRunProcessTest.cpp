// The fought city played by the shipped won-city script with 0, 1 and 3 job
// workers ticking the world beside the game thread, the layers slicing by
// cost (as in play) and, with 3 workers, whenever they may: the runs log the
// same events in the same order, so that neither the workers nor the ticks
// that slice change anything of what the game decides.
#include <gtest/gtest.h>

#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

namespace WorkerRuns = KyGameScriptRun;

TEST(KyGameJobWorkersRunProcessTest, TheFoughtCityLogsTheSameEventsWithZeroOneAndThreeWorkers)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = WorkerRuns::ShippedScript("won_city_one_player.script.txt");
    const char* const workers[] = {"0", "1", "3", "3"};
    const char* const slices[] = {"by-cost", "by-cost", "by-cost", "always"};
    std::vector<std::future<WorkerRuns::ScriptRun>> running;
    for (size_t i = 0; i < std::size(workers); ++i)
    {
        const std::string name = std::string("workers-") + workers[i] + "-" + slices[i];
        const std::string number = workers[i];
        const std::string slicing = slices[i];
        running.push_back(std::async(std::launch::async, [&folder, script, name, number, slicing] {
            return WorkerRuns::RunScript(folder.m_path, name, script, 900.0, "", "", false,
                                         {"--seed", "3", "--job-workers", number, "--job-slices", slicing});
        }));
    }
    std::vector<WorkerRuns::ScriptRun> runs;
    for (std::future<WorkerRuns::ScriptRun>& run : running)
        runs.push_back(run.get());
    for (size_t i = 0; i < runs.size(); ++i)
    {
        SCOPED_TRACE(std::string(workers[i]) + " workers, slices " + slices[i]);
        ASSERT_EQ(runs[i].status, 0) << runs[i].output;
        ASSERT_EQ(WorkerRuns::LinesWith(runs[i].output, std::string("job workers: ") + workers[i]).size(), 1u)
            << runs[i].output;
    }
    // The fight reached the city's end: the events are a whole level's.
    const std::vector<std::string> events = WorkerRuns::EventsOf(runs[0].output);
    EXPECT_EQ(WorkerRuns::LinesWith(runs[0].output, "fight over after").size(), 1u) << runs[0].output;
    EXPECT_GT(events.size(), 100u) << runs[0].output;
    for (size_t i = 1; i < runs.size(); ++i)
    {
        SCOPED_TRACE(std::string(workers[i]) + " workers, slices " + slices[i]);
        const std::vector<std::string> others = WorkerRuns::EventsOf(runs[i].output);
        // The first line that differs, to read before the whole lists.
        size_t same = 0;
        while (same < events.size() && same < others.size() && events[same] == others[same])
            ++same;
        EXPECT_EQ(same, events.size()) << "first difference at event " << same << ": '"
                                       << (same < events.size() ? events[same] : "") << "' against '"
                                       << (same < others.size() ? others[same] : "") << "'";
        EXPECT_EQ(others, events);
    }
}
