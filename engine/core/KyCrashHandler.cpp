/*
 * Turns a fault or an escaped exception into a report, a message and the end of the process, and
 * keeps the outcome in one atomic byte of state bits. The signal path writes its report first and
 * then stores the state. The exception path claims the crash, reads the state and writes a report
 * only when none is marked there. Both paths pick their text from the same bits through
 * GetCrashMessage and leave without normal shutdown.
 */
#include "engine/core/KyCrashHandler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/crash/PlatformCrash.h"

namespace
{
// Set once per crash, before the message reads it; atomic so that a fault on
// another thread while the message shows cannot tear it.
std::atomic<uint8_t> s_crashState{0};
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the crash state is written in a signal handler");

// Names the exception being handled, for the report.
void DescribeCurrentException(char* out, size_t capacity)
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
    {
        std::snprintf(out, capacity, "no exception is being handled");
        return;
    }
    try
    {
        // Rethrowing is how the type of an exception_ptr's content is found; both handlers below
        // catch it again, so nothing escapes from here.
        std::rethrow_exception(current);
    }
    catch (const std::exception& exception)
    {
        // A text longer than the buffer is cut and still ends with a zero byte.
        std::snprintf(out, capacity, "%s", exception.what());
    }
    catch (...)
    {
        std::snprintf(out, capacity, "an exception of unknown type");
    }
}

void PrintReportPath(uint8_t crashState)
{
    if ((crashState & KyCrashHandler::kCrashStateDumpExists) == 0)
        return;
    PlatformCrash::WriteToStderr("Crash report: ");
    PlatformCrash::WriteToStderr(PlatformCrash::GetReportPath());
    PlatformCrash::WriteToStderr("\n");
}
}  // namespace

bool KyCrashHandler::Install(const char* reportFolder)
{
    if (IsDebuggerPresent())
        return false;
    return PlatformCrash::Install(reportFolder, kBuildId, &KyCrashHandler::TranslateException);
}

bool KyCrashHandler::InstallForCurrentThread()
{
    if (IsDebuggerPresent())
        return false;
    return PlatformCrash::PrepareCurrentThread();
}

void KyCrashHandler::TranslateException(int signal, const void* signalInfo, const void* context)
{
    // The local online layer takes no dumps, so the report is always local.
    const uint8_t state = WriteMiniDump(signal, signalInfo, context, nullptr) ? kCrashStateDumpExists : 0;
    s_crashState.exchange(state);
    PrintReportPath(state);
    PlatformCrash::WriteToStderr(GetCrashMessage(state));
    PlatformCrash::WriteToStderr("\n");
    // _Exit runs no atexit handlers or static destructors, which could hang or fault again inside
    // a signal handler. The parent process sees only the low eight bits of the status, so -1
    // arrives as 255.
    _Exit(kExitCode);
}

bool KyCrashHandler::WriteMiniDump(int signal, const void* signalInfo, const void* context, const char* description)
{
    return PlatformCrash::WriteReport(signal, signalInfo, context, description);
}

void KyCrashHandler::ShowCrashMessageAndExit()
{
    if (!PlatformCrash::ClaimCrash())
        PlatformCrash::WaitForCrashExit();

    uint8_t state = s_crashState.load();
    // A report already marked in the state is kept, so the exception path does not write a second
    // one.
    if ((state & kCrashStateDumpExists) == 0 && PlatformCrash::IsInstalled())
    {
        char description[512];
        DescribeCurrentException(description, sizeof(description));
        if (WriteMiniDump(0, nullptr, nullptr, description))
        {
            state = kCrashStateDumpExists;
            s_crashState.exchange(state);
        }
    }
    PrintReportPath(state);
    PlatformCrash::ShowMessageBox("Error", GetCrashMessage(state));
    std::_Exit(kExitCode);
}

bool KyCrashHandler::IsDebuggerPresent()
{
    FILE* file = std::fopen("/proc/self/status", "r");
    // An unreadable status file counts as no debugger, so Install goes on.
    if (file == nullptr)
        return false;

    bool traced = false;
    char line[256];
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        static const char kTracerPid[] = "TracerPid:";
        if (std::strncmp(line, kTracerPid, sizeof(kTracerPid) - 1) == 0)
        {
            // The prefix length leaves out the terminating zero, so parsing starts just behind the
            // colon. strtol skips the tab: "TracerPid:\t1234" gives 1234 and means traced, while 0
            // means no tracer.
            traced = std::strtol(line + sizeof(kTracerPid) - 1, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(file);
    return traced;
}

uint8_t KyCrashHandler::GetCrashState()
{
    return s_crashState.load();
}

const char* KyCrashHandler::GetCrashMessage(uint8_t crashState)
{
    // The dump bit is tested first: state 1 alone still gives the short text, 2 gives the saved
    // text and 3 the sent one.
    if ((crashState & kCrashStateDumpExists) == 0)
        return "A crash has been detected.";
    if ((crashState & kCrashStateSentOnline) != 0)
        return "A crash has been detected, and a  mini dump has been sent to us. We will use it to investigate the problem.";
    return "A crash has been detected, and a  mini dump has been saved.";
}
