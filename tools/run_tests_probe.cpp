// Tests that fail on purpose in each way tools/run_tests.py must report by
// name: an assertion, a sanitizer report that ends the process, a hang and
// leaks found at exit (also in a process that a crash ended), and a check
// that fails only its first run. Each passing
// test after a fault shows that the rest of the program still ran. They run
// only when KY_RUN_TESTS_PROBE is set (by run_tests.py --self-test);
// otherwise each is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace
{
bool Probing()
{
    return std::getenv("KY_RUN_TESTS_PROBE") != nullptr;
}

int* volatile g_lost = nullptr;
}  // namespace

#define KY_PROBE_ONLY()                                                     \
    if (!Probing())                                                         \
    GTEST_SKIP() << "fails on purpose; run by tools/run_tests.py --self-test"

TEST(RunTestsProbe, PassesFirst)
{
    KY_PROBE_ONLY();
    SUCCEED();
}

TEST(RunTestsProbe, Fails)
{
    KY_PROBE_ONLY();
    EXPECT_EQ(1 + 1, 3);
}

// The crash after it skips the exit's leak check of its process.
TEST(RunTestsProbe, LeaksBeforeACrash)
{
    KY_PROBE_ONLY();
    g_lost = new int[8];
    g_lost = nullptr;
}

TEST(RunTestsProbe, ReadsFreedMemory)
{
    KY_PROBE_ONLY();
    int* volatile freed = new int(7);
    delete freed;
    EXPECT_EQ(*freed, 7);
}

TEST(RunTestsProbe, PassesAfterTheCrash)
{
    KY_PROBE_ONLY();
    SUCCEED();
}

TEST(RunTestsProbe, Hangs)
{
    KY_PROBE_ONLY();
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(RunTestsProbe, PassesAfterTheHang)
{
    KY_PROBE_ONLY();
    SUCCEED();
}

// Runs past the runner's limit (10 s in the self-test) while it reports
// progress every few seconds, as a slow game run does: it passes.
TEST(RunTestsProbe, MovesOnSlowlyPastTheLimit)
{
    KY_PROBE_ONLY();
    for (int frame = 600; frame <= 2400; frame += 600)
    {
        std::printf("[ PROGRESS ] probe: script: frame %d, line 3\n", frame);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
}

// Reports progress once, then makes none: ended at the limit, its last
// progress (the script line it stood on) named.
TEST(RunTestsProbe, StopsMovingAtItsScriptLine)
{
    KY_PROBE_ONLY();
    std::printf("[ PROGRESS ] probe: script: frame 600, line 7\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(RunTestsProbe, LeaksBeforeTheExit)
{
    KY_PROBE_ONLY();
    g_lost = new int[16];
    g_lost = nullptr;
}

TEST(RunTestsProbe, PassesLast)
{
    KY_PROBE_ONLY();
    SUCCEED();
}

// Fails until it has left a mark in the folder KY_RUN_TESTS_PROBE_MARKS names:
// a check that a second run (--retry) passes.
TEST(RunTestsProbe, FailsOnlyItsFirstRun)
{
    KY_PROBE_ONLY();
    const char* marks = std::getenv("KY_RUN_TESTS_PROBE_MARKS");
    ASSERT_NE(marks, nullptr);
    const std::string mark = std::string(marks) + "/FailsOnlyItsFirstRun";
    const bool ranBefore = std::ifstream(mark).good();
    std::ofstream(mark) << "ran\n";
    EXPECT_TRUE(ranBefore) << "the first run fails on purpose";
}
