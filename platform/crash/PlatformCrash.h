#pragma once

#include <cstddef>
#include <cstdint>

// Process-wide fault handling. Install puts one handler on SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT that runs on an alternate signal stack (so that a
// stack overflow is caught too), claims the crash for the faulting thread and
// hands it to the fatal handler the engine registered. Crash reports are text
// files named "<program>-<build>-YYYYMMDD-HHMMSS-<process id>-<thread id>.dmp"
// in the report folder, holding the signal, the fault address, the registers,
// a backtrace and the process's memory map. Everything that runs inside the
// signal handler allocates nothing and calls no stdio: all that needs the heap
// or the C library's locks (folder, program name, time zone, the unwinder's
// library) is prepared by Install.
class PlatformCrash
{
public:
    static constexpr size_t kMaxPath = 260;   // longest report path, terminator included

    // Runs on the faulting thread after it claimed the crash. It may only use
    // async-signal-safe calls and must end the process.
    typedef void (*FatalSignalHandler)(int signal, const void* signalInfo, const void* context);

    struct CivilTime
    {
        int32_t m_year;
        int32_t m_month;   // 1-12
        int32_t m_day;     // 1-31
        int32_t m_hour;
        int32_t m_minute;
        int32_t m_second;
    };

    // Creates reportFolder (and its parents), prepares the report and installs
    // the signal handlers and the calling thread's alternate stack. False when
    // the folder name is empty or too long, or a handler cannot be installed.
    static bool Install(const char* reportFolder, const char* buildId, FatalSignalHandler handler);
    static bool IsInstalled();

    // Gives the calling thread an alternate signal stack unless it has one;
    // the stack is released when the thread ends. Every thread that should
    // survive its own stack overflow long enough to write a report calls it.
    static bool PrepareCurrentThread();

    // Makes the calling thread the one that reports the crash. False when
    // another thread already does; that thread ends the process, so the caller
    // should then WaitForCrashExit.
    static bool ClaimCrash();
    [[noreturn]] static void WaitForCrashExit();

    // Writes a report into the installed folder. signal 0 describes a crash
    // that did not come from a fault (an escaping exception); description is
    // then written in place of the signal. Safe inside a signal handler.
    // False when nothing is installed or the file cannot be written.
    static bool WriteReport(int signal, const void* signalInfo, const void* context, const char* description);
    // The path of the last report written, or "" when none was.
    static const char* GetReportPath();

    // Text to the standard error with write(2); safe inside a signal handler.
    static void WriteToStderr(const char* text);
    // Writes the text to the standard error and, when a real display is open,
    // shows it in a modal message box. Never call this inside a signal handler.
    static void ShowMessageBox(const char* caption, const char* text);

    // The calendar time of secondsSinceEpoch (proleptic Gregorian, no time zone).
    static CivilTime ToCivilTime(int64_t secondsSinceEpoch);
    // "<folder>/<program>-<build>-YYYYMMDD-HHMMSS-<pid>-<tid>.dmp". False (and
    // an empty text) when it does not fit in capacity bytes.
    static bool FormatReportPath(char* out, size_t capacity, const char* folder, const char* program,
                                 const char* buildId, const CivilTime& time, int64_t processId,
                                 int64_t threadId);
    // "SIGSEGV", ... or "signal" for one it does not know.
    static const char* GetSignalName(int signal);
};
