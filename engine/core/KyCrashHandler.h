#pragma once

#include <cstdint>

// What happens when a thread of the engine faults or lets an exception escape.
//
// A fault (invalid memory access, division by zero, illegal instruction,
// abort) on any thread reaches TranslateException on the faulting thread: it
// writes a crash report into the folder given to Install, prints the crash
// message and ends the process with kExitCode. A signal handler cannot show a
// message box, so a fault only prints the message to the standard error.
// An exception that escapes a thread body reaches that thread's catch-all,
// which logs it and calls ShowCrashMessageAndExit: it writes a report for the
// exception, shows the message (a box when a real display is open) and ends
// the process the same way. Under a debugger nothing is installed and the
// catch-alls stand aside, so that the debugger sees the fault first.
class KyCrashHandler
{
public:
    // Crash state bits.
    static constexpr uint8_t kCrashStateSentOnline = 1; // the online service took the dump
    static constexpr uint8_t kCrashStateDumpExists = 2; // a dump exists

    static constexpr int kExitCode = -1;
    static constexpr const char* kCrashFolderName = "crashes"; // under the user folder
    static constexpr const char* kBuildId = "1";

    // Installs the fault handler for the whole process and prepares the
    // calling thread; reports go into reportFolder, which is created. Does
    // nothing and answers false under a debugger, or when the folder cannot
    // be used.
    static bool Install(const char* reportFolder);

    // Gives the calling thread the alternate stack the fault handler runs on,
    // so that a stack overflow on it is reported too. Threads that do not call
    // it still get reports for every other fault. False under a debugger.
    static bool InstallForCurrentThread();

    // The fault handler's end: writes the report for the signal, stores the
    // crash state, prints the message and ends the process. Runs inside the
    // signal handler, so it uses only async-signal-safe calls.
    [[noreturn]] static void TranslateException(int signal, const void* signalInfo, const void* context);

    // Writes a crash report: for a signal (with its siginfo_t and ucontext_t),
    // or with signal 0 for a crash described by the text. False when nothing
    // is installed or the file cannot be written.
    static bool WriteMiniDump(int signal, const void* signalInfo, const void* context, const char* description);

    // Tells the user that the program crashed and ends the process with
    // kExitCode. When no report exists yet it writes one for the exception
    // being handled. Never returns; another thread that is already reporting a
    // crash ends the process instead.
    [[noreturn]] static void ShowCrashMessageAndExit();

    // True when a debugger (any tracer) is attached to the process; crash
    // guards then stand aside so that the debugger sees the fault first.
    static bool IsDebuggerPresent();

    static uint8_t GetCrashState();
    // The text the user is shown for a crash state.
    static const char* GetCrashMessage(uint8_t crashState);
};
