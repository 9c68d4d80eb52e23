/*
 * Crashes child processes on purpose and checks what KyCrashHandler leaves behind. Each death test
 * installs the handler in the child, triggers a fault or an uncaught throw there, and expects exit
 * code 255 with the saved message on the error output. The parent then reads the single report
 * from the test's folder and checks its name, cause and backtrace.
 */
#include "engine/core/KyCrashHandler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <string>

#include "engine/core/PlatformThread.h"
#include "platform/crash/PlatformCrashTestSupport.h"

namespace
{
// Used as a regular expression on the child's error output, so the final dot is escaped; the two
// blanks before "mini" must match exactly.
const char kSavedMessage[] = "A crash has been detected, and a  mini dump has been saved\\.";

void RunOnPlatformThread(PlatformThread::Body body)
{
    PlatformThread thread;
    thread.SetName("CrashTest");
    // Exit code 2 marks a failed setup in the child. It differs from the expected 255, so a thread
    // that never ran cannot pass for a reported crash.
    if (!thread.Create(0, body, nullptr) || !thread.Start())
        _exit(2);
    thread.Join();
}

void FaultOnPlatformThread()
{
    RunOnPlatformThread([](void*) { CrashTestFaults::WriteBadAddress(); });
}

void ThrowOnPlatformThread()
{
    RunOnPlatformThread([](void*) { throw std::runtime_error("the body gave up"); });
}

// Checks that the folder holds exactly one report of the expected pattern and
// returns its text.
std::string TheOneReport(const CrashTestFolder& folder, bool onSecondaryThread)
{
    const std::vector<std::string> names = folder.FileNames();
    EXPECT_EQ(1u, names.size());
    // Stops here because names[0] below needs an element.
    if (names.size() != 1)
        return "";
    const std::regex pattern("^" + CrashTestProgramName() + R"(-1-[0-9]{8}-[0-9]{6}-([0-9]+)-([0-9]+)\.dmp$)");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(names[0], match, pattern)) << names[0];
    // The whole match and two groups make three; a failed match has size 0 and skips the
    // comparison. On Linux the main thread's id equals the process id, so the two numbers differ
    // only for another thread.
    if (match.size() == 3)
    {
        if (onSecondaryThread)
            EXPECT_NE(match[1].str(), match[2].str()) << "the thread id names the faulting thread";
        else
            EXPECT_EQ(match[1].str(), match[2].str());
    }
    return folder.ReadFile(names[0]);
}

bool HasBacktrace(const std::string& report)
{
    // Addresses count only from the heading on, so one printed earlier in the report does not pass
    // for a backtrace.
    const size_t start = report.find("Backtrace:\n");
    return start != std::string::npos && report.find("[0x", start) != std::string::npos;
}
}  // namespace

TEST(KyCrashHandlerDeathTest, EveryFaultSignalLeavesOneReportAndEndsWithTheCrashCode)
{
    // In this style the child starts the program afresh and runs the test again up to its own
    // EXPECT_EXIT, instead of continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* tag;
        void (*fault)();
        const char* signal;
        bool onSecondaryThread;
    } cases[] = {
        {"segv", &CrashTestFaults::WriteBadAddress, "SIGSEGV", false},
        {"bus", &CrashTestFaults::ReadPastEndOfFile, "SIGBUS", false},
        {"fpe", &CrashTestFaults::RaiseFloatingPointError, "SIGFPE", false},
        {"ill", &CrashTestFaults::IllegalInstruction, "SIGILL", false},
        {"abrt", &CrashTestFaults::Abort, "SIGABRT", false},
        {"thread", &FaultOnPlatformThread, "SIGSEGV", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CrashTestFolder folder(c.tag);
        EXPECT_EXIT(
            {
                if (!KyCrashHandler::Install(CrashTestChildFolder(c.tag).c_str()))
                    _exit(2);
                c.fault();
                _exit(0);
            },
            testing::ExitedWithCode(255), kSavedMessage);

        const std::string report = TheOneReport(folder, c.onSecondaryThread);
        // The blank after the name makes the whole signal name match, not just its beginning.
        EXPECT_NE(std::string::npos, report.find(std::string("Signal: ") + c.signal + " ")) << report.substr(0, 400);
        EXPECT_TRUE(HasBacktrace(report));
    }
}

TEST(KyCrashHandlerDeathTest, AnExceptionCaughtByAThreadGuardIsReportedToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CrashTestFolder folder("exception");
    EXPECT_EXIT(
        {
            if (!KyCrashHandler::Install(CrashTestChildFolder("exception").c_str()))
                _exit(2);
            ThrowOnPlatformThread();
            _exit(0);
        },
        testing::ExitedWithCode(255), kSavedMessage);

    const std::string report = TheOneReport(folder, true);
    EXPECT_NE(std::string::npos, report.find("Exception: the body gave up\n")) << report.substr(0, 400);
    // The throw must be reported as an exception, not as the abort signal that an unhandled one
    // would normally raise.
    EXPECT_EQ(std::string::npos, report.find("Signal: "));
    EXPECT_TRUE(HasBacktrace(report));
}
