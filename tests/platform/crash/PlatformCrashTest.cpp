/*
 * Checks the crash reporter in two ways. The calendar, path and writer helpers are called directly
 * in the test process, while real faults run in death-test children that install a handler, crash
 * and leave a report folder for the parent to read. The child answers through its exit code: 42 or
 * 43 from the handler, 2 when setup failed, 0 when the fault did not end it. Parent and child find
 * the same folder because both build its name from the parent's process id and the same tag, so
 * the tags must match within a test.
 */
#include "platform/crash/PlatformCrash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "platform/crash/PlatformCrashTestSupport.h"
#include "platform/crash/PlatformCrashWriter.h"

namespace
{
// Writes the report and ends the child with 42, or 43 when the report failed.
void ReportAndExit(int signal, const void* info, const void* context)
{
    // _exit skips exit handlers and static destructors, which must not run in a process that has
    // just faulted.
    _exit(PlatformCrash::WriteReport(signal, info, context, nullptr) ? 42 : 43);
}

// Used as the crash handler itself, so its fault strikes while the first one is still being
// handled. It picks no exit code; whatever ends the child comes from the installed crash code.
void FaultAgain(int, const void*, const void*)
{
    CrashTestFaults::WriteBadAddress();
}

// Lines of a backtrace section that name a return address.
int CountFrames(const std::string& section)
{
    int frames = 0;
    // Searching on from at + 1 moves past the match just counted. "[0x1] [0x2]" matches at 0 and 6
    // and gives 2; an empty section gives 0.
    for (size_t at = section.find("[0x"); at != std::string::npos; at = section.find("[0x", at + 1))
        ++frames;
    return frames;
}

// The process and thread ids of a report's file name, checked against the pattern.
bool ParseReportName(const std::string& name, const std::string& build, long& processId, long& threadId)
{
    // The two groups capture the ids. With build "7", a name ending in
    // "-7-20240305-070809-12-15.dmp" yields process 12 and thread 15.
    const std::regex pattern("^" + CrashTestProgramName() + "-" + build + R"(-[0-9]{8}-[0-9]{6}-([0-9]+)-([0-9]+)\.dmp$)");
    std::smatch match;
    // A mismatch returns before the ids are written, so callers keep the zeros they started with.
    if (!std::regex_match(name, match, pattern))
        return false;
    processId = std::stol(match[1].str());
    threadId = std::stol(match[2].str());
    return true;
}
}  // namespace

TEST(PlatformCrashTest, CivilTimeFollowsTheGregorianCalendar)
{
    // The case of -1 needs rounding towards the past: plain division would give day 0 and a
    // negative second instead of the last second of 1969.
    const struct
    {
        int64_t seconds;
        PlatformCrash::CivilTime expected;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {951782400, {2000, 2, 29, 0, 0, 0}},        // leap day of a 400-year leap year
        {951868799, {2000, 2, 29, 23, 59, 59}},
        {951868800, {2000, 3, 1, 0, 0, 0}},
        {4107542399, {2100, 2, 28, 23, 59, 59}},    // 2100 is no leap year
        {4107542400, {2100, 3, 1, 0, 0, 0}},
        {1709608089, {2024, 3, 5, 3, 8, 9}},
    };
    for (const auto& c : cases)
    {
        // All cases share the same checks, so the trace tells which input failed.
        SCOPED_TRACE(c.seconds);
        const PlatformCrash::CivilTime time = PlatformCrash::ToCivilTime(c.seconds);
        EXPECT_EQ(c.expected.m_year, time.m_year);
        EXPECT_EQ(c.expected.m_month, time.m_month);
        EXPECT_EQ(c.expected.m_day, time.m_day);
        EXPECT_EQ(c.expected.m_hour, time.m_hour);
        EXPECT_EQ(c.expected.m_minute, time.m_minute);
        EXPECT_EQ(c.expected.m_second, time.m_second);
    }
}

TEST(PlatformCrashTest, ReportPathFollowsTheNamePatternAndNeverOverflows)
{
    // Month, day and time have single digits so that missing zero padding would show: 3 must
    // become "03".
    const PlatformCrash::CivilTime time = {2024, 3, 5, 7, 8, 9};
    char path[PlatformCrash::kMaxPath];
    ASSERT_TRUE(PlatformCrash::FormatReportPath(path, sizeof(path), "user/crashes", "kygame", "1", time, 1234, 1240));
    EXPECT_STREQ("user/crashes/kygame-1-20240305-070809-1234-1240.dmp", path);
    // A folder that already ends in a slash must not get a second one.
    ASSERT_TRUE(PlatformCrash::FormatReportPath(path, sizeof(path), "crashes/", "kygame", "1", time, 7, 7));
    EXPECT_STREQ("crashes/kygame-1-20240305-070809-7-7.dmp", path);

    // Exactly fitting (terminator included), then one byte short.
    const std::string expected = "c/p-1-20240305-070809-1-2.dmp";
    // The expected path has 29 characters, so 30 bytes are enough and 29 are not.
    char small[64];
    EXPECT_TRUE(PlatformCrash::FormatReportPath(small, expected.size() + 1, "c", "p", "1", time, 1, 2));
    EXPECT_EQ(expected, small);
    EXPECT_FALSE(PlatformCrash::FormatReportPath(small, expected.size(), "c", "p", "1", time, 1, 2));
    // Failure empties the buffer, so a cut path can never be taken for a usable one.
    EXPECT_STREQ("", small);
}

TEST(PlatformCrashWriterTest, FormatsNumbersAndReportsAFullBuffer)
{
    char buffer[128];
    // With descriptor -1 the text stays in the buffer, where GetText finds it.
    PlatformCrashWriter out(buffer, sizeof(buffer), -1);
    // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be had by negating the
    // signed value.
    out.Decimal(INT64_MIN);
    out.Char(' ');
    // The width counts digits without the sign: -5 at width 3 gives "-005".
    out.Decimal(-5, 3);
    out.Char(' ');
    out.Decimal(42, 4);
    out.Char(' ');
    out.Hex(0);
    out.Char(' ');
    out.Hex(0xABC, 8);
    out.Char(' ');
    out.Hex(UINT64_MAX);
    EXPECT_STREQ("-9223372036854775808 -005 0042 0x0 0x00000abc 0xffffffffffffffff", out.GetText());
    EXPECT_FALSE(out.HasFailed());

    // Four bytes hold three characters and the terminator.
    char tiny[4];
    PlatformCrashWriter cut(tiny, sizeof(tiny), -1);
    cut.Text("abcdef");
    EXPECT_TRUE(cut.HasFailed());
    EXPECT_STREQ("abc", cut.GetText());
}

TEST(PlatformCrashWriterTest, WritesEverythingThroughASmallBuffer)
{
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    std::string expected;
    // The numbers 0 to 39 with commas make 10 * 2 + 30 * 3 = 110 bytes, so this buffer must be
    // emptied many times. The pipe holds them all, so writing does not block although nobody reads
    // yet.
    char buffer[8];
    PlatformCrashWriter out(buffer, sizeof(buffer), pipeEnds[1]);
    for (int i = 0; i < 40; ++i)
    {
        out.Decimal(i);
        out.Char(',');
        expected += std::to_string(i) + ",";
    }
    EXPECT_TRUE(out.Flush());
    // The write end has to be closed before the loop below, or read would wait for more data
    // instead of returning 0.
    close(pipeEnds[1]);

    std::string received;
    char chunk[64];
    ssize_t length;
    while ((length = read(pipeEnds[0], chunk, sizeof(chunk))) > 0)
        received.append(chunk, static_cast<size_t>(length));
    close(pipeEnds[0]);
    EXPECT_EQ(expected, received);
}

TEST(PlatformCrashTest, InstallRejectsFoldersItCannotUse)
{
    const std::string fileInTheWay = testing::TempDir() + "ky-crash-not-a-folder-" + std::to_string(getpid());
    // A regular file stands where a parent folder is needed, so no folder can be created beneath
    // it.
    std::ofstream(fileInTheWay) << "x";
    const std::string tooLong = testing::TempDir() + std::string(PlatformCrash::kMaxPath, 'a');
    EXPECT_FALSE(PlatformCrash::Install(nullptr, "1", &ReportAndExit));
    EXPECT_FALSE(PlatformCrash::Install("", "1", &ReportAndExit));
    EXPECT_FALSE(PlatformCrash::Install(tooLong.c_str(), "1", &ReportAndExit));
    EXPECT_FALSE(PlatformCrash::Install((fileInTheWay + "/crashes").c_str(), "1", &ReportAndExit));
    // Failed installs must leave nothing behind. The successful installs in these tests happen in
    // death-test children, so they do not disturb this check.
    EXPECT_FALSE(PlatformCrash::IsInstalled());
    EXPECT_FALSE(PlatformCrash::WriteReport(0, nullptr, nullptr, "nothing installed"));
    std::remove(fileInTheWay.c_str());
}

TEST(PlatformCrashDeathTest, AFaultLeavesAReportWithSignalAddressRegistersBacktraceAndMap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-executed child runs this line too, but with its own process id, so it does not clear
    // the folder the parent will read.
    CrashTestFolder folder("fault");
    EXPECT_EXIT(
        {
            if (!PlatformCrash::Install(CrashTestChildFolder("fault").c_str(), "7", &ReportAndExit))
                _exit(2);
            CrashTestFaults::WriteBadAddress();
            _exit(0);
        },
        testing::ExitedWithCode(42), "");

    const std::vector<std::string> names = folder.FileNames();
    ASSERT_EQ(1u, names.size());
    long processId = 0, threadId = 0;
    EXPECT_TRUE(ParseReportName(names[0], "7", processId, threadId)) << names[0];
    EXPECT_EQ(processId, threadId); // the main thread faulted

    const std::string report = folder.ReadFile(names[0]);
    EXPECT_NE(std::string::npos, report.find("Program: " + CrashTestProgramName() + "\n")) << report;
    EXPECT_NE(std::string::npos, report.find("Process id: " + std::to_string(processId) + "\n"));
    EXPECT_NE(std::string::npos, report.find("Signal: SIGSEGV (11)\n"));
    // Nothing is mapped at 0x10, hence SEGV_MAPERR and not a permission error.
    EXPECT_NE(std::string::npos, report.find("Signal code: SEGV_MAPERR (1)\n"));
    EXPECT_NE(std::string::npos, report.find("Fault address: 0x10\n"));
#if defined(__x86_64__)
    const size_t registers = report.find("Registers:\n");
    ASSERT_NE(std::string::npos, registers);
    // The pattern needs 59 characters, and the cut at 64 keeps the line break out, which ".*"
    // would not match.
    EXPECT_TRUE(std::regex_match(report.substr(registers, 64),
                                 std::regex("Registers:\n  rip 0x[0-9a-f]{16}  rsp 0x[0-9a-f]{16}.*")));
#endif
    const size_t backtrace = report.find("Backtrace:\n");
    const size_t map = report.find("Memory map:\n");
    ASSERT_NE(std::string::npos, backtrace);
    ASSERT_NE(std::string::npos, map);
    // The order must hold before the subtraction below, which would wrap around otherwise.
    ASSERT_LT(backtrace, map);
    EXPECT_GE(CountFrames(report.substr(backtrace, map - backtrace)), 3);
    // The search starts at the map, so a match in an earlier section does not count.
    EXPECT_NE(std::string::npos, report.find("[stack]", map));
}

TEST(PlatformCrashDeathTest, AStackOverflowOnAThreadIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CrashTestFolder folder("overflow");
    EXPECT_EXIT(
        {
            if (!PlatformCrash::Install(CrashTestChildFolder("overflow").c_str(), "1", &ReportAndExit))
                _exit(2);
            std::thread thread([] {
                // A handler cannot run on a stack that has just overflowed, and on Linux an
                // alternate signal stack belongs to a single thread. The thread therefore prepares
                // itself before it recurses.
                if (!PlatformCrash::PrepareCurrentThread())
                    _exit(2);
                CrashTestFaults::Recurse(0);
            });
            thread.join();
            _exit(0);
        },
        testing::ExitedWithCode(42), "");

    const std::vector<std::string> names = folder.FileNames();
    ASSERT_EQ(1u, names.size());
    long processId = 0, threadId = 0;
    EXPECT_TRUE(ParseReportName(names[0], "1", processId, threadId)) << names[0];
    // Only the main thread's id equals the process id, so differing ids show that the report names
    // the thread that faulted.
    EXPECT_NE(processId, threadId);
    EXPECT_NE(std::string::npos, folder.ReadFile(names[0]).find("Signal: SIGSEGV (11)\n"));
}

TEST(PlatformCrashDeathTest, AFaultWhileReportingEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CrashTestFolder folder("twice");
    // The first fault is SIGFPE, the second the bad write in FaultAgain. The text is matched
    // against the child's standard error.
    EXPECT_EXIT(
        {
            if (!PlatformCrash::Install(CrashTestChildFolder("twice").c_str(), "1", &FaultAgain))
                _exit(2);
            CrashTestFaults::RaiseFloatingPointError();
            _exit(0);
        },
        testing::ExitedWithCode(255), "A second fault occurred while handling a crash");
}
