/*
 * Catches fatal signals and writes a text report with the signal, registers, backtrace and memory
 * map. Install must run first: it stores the folder, names and time offset in static buffers, so
 * that nothing has to be looked up during a crash, and then sets the signal handler. The first
 * thread to claim s_crashOwner owns the crash; its signal goes to the installed callback, and the
 * process then ends. Other crashing threads wait for that end. Each thread needs
 * PrepareCurrentThread for its own alternate stack.
 */
#include "platform/crash/PlatformCrash.h"

#include <SDL.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "platform/crash/PlatformCrashWriter.h"

namespace
{
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Has to hold everything the fatal handler does; WriteReport alone puts a 2048-byte buffer, a
// 4096-byte copy chunk, the path and the frame list there.
constexpr size_t kOwnAltStackSize = 128 * 1024;
// An alternate stack a thread already has (the address sanitizer gives every
// thread one) is kept when it is at least this big.
constexpr size_t kMinAltStackSize = 32 * 1024;
// Deeper stacks are cut: the report shows at most the 64 innermost frames.
constexpr int kMaxBacktraceFrames = 64;
constexpr size_t kMaxProgramName = 64;
// Includes the terminator, so longer build ids are cut to 15 characters.
constexpr size_t kMaxBuildId = 16;

// Prepared by Install, only read by the handler.
char s_folder[PlatformCrash::kMaxPath];
char s_program[kMaxProgramName];
char s_buildId[kMaxBuildId];
// Seconds east of UTC, added to the clock before it is split into a date.
long s_utcOffsetSeconds = 0;
PlatformCrash::FatalSignalHandler s_fatalHandler = nullptr;
// Set as the last step of Install; until then WriteReport refuses to run.
std::atomic<bool> s_installed{false};

// The report of this crash; written once by the thread that owns the crash.
char s_reportPath[PlatformCrash::kMaxPath];

// System id of the thread that reports the crash, 0 while there is none.
std::atomic<int64_t> s_crashOwner{0};
// An atomic built on a lock could hang if the signal arrived while the same thread held that lock.
static_assert(std::atomic<int64_t>::is_always_lock_free, "the crash owner is used in a signal handler");

// The kernel's thread id is never 0 for a running thread, which leaves 0 free to mean that no one
// owns the crash.
int64_t CurrentThreadId()
{
    return static_cast<int64_t>(syscall(SYS_gettid));
}

// Copies at most capacity - 1 bytes; false when the text was cut.
bool CopyText(char* out, size_t capacity, const char* text)
{
    // The result is terminated even when cut, so capacity must be at least 1. With capacity 4,
    // "abcdef" becomes "abc" and the answer is false.
    size_t length = std::strlen(text);
    const bool fits = length < capacity;
    if (!fits)
        length = capacity - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return fits;
}

// mkdir -p; an existing folder is fine.
bool CreateFolders(const char* folder)
{
    char path[PlatformCrash::kMaxPath];
    if (!CopyText(path, sizeof(path), folder))
        return false;
    // Cuts the copy at each slash in turn: "/a/b" creates "/a" here and "/a/b" after the loop.
    // Starting one character in skips the root's slash, which would leave an empty path.
    for (char* p = path + 1; *p != '\0'; ++p)
    {
        if (*p != '/')
            continue;
        *p = '\0';
        if (mkdir(path, 0755) != 0 && errno != EEXIST)
            return false;
        *p = '/';
    }
    return mkdir(path, 0755) == 0 || errno == EEXIST;
}

// The executable's file name without folder and extension.
void ReadProgramName(char* out, size_t capacity)
{
    char exe[PATH_MAX];
    // readlink does not terminate its result, hence the byte kept free and the '\0' written below.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0)
    {
        CopyText(out, capacity, "program");
        return;
    }
    exe[length] = '\0';
    const char* base = std::strrchr(exe, '/');
    base = base ? base + 1 : exe;
    CopyText(out, capacity, base);
    // Only the last extension goes: "tool.1.bin" becomes "tool.1". A name that starts with its
    // only dot is kept whole, as it would otherwise be empty.
    char* dot = std::strrchr(out, '.');
    if (dot != nullptr && dot != out)
        *dot = '\0';
}

// Alternate signal stack of a thread, released when the thread ends.
struct AltStack
{
    // The start and size of the whole mapping, guard page included. Null means this thread made no
    // stack of its own, and there is nothing to release.
    void* m_mapping = nullptr;
    size_t m_size = 0;

    ~AltStack()
    {
        if (m_mapping == nullptr)
            return;
        stack_t current;
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
            current.ss_sp == m_mapping)
        {
            stack_t off;
            std::memset(&off, 0, sizeof(off));
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(m_mapping, m_size);
    }
};
// One per thread, so the destructor runs as that thread ends. A set mapping also tells
// PrepareCurrentThread that its work is done.
thread_local AltStack t_altStack;

const char* SignalCodeName(int signal, int code)
{
    // These codes mean the same for every signal and are tested first. The others overlap: 1 is
    // SEGV_MAPERR for SIGSEGV but BUS_ADRALN for SIGBUS, so they need the signal as well.
    switch (code)
    {
    case SI_USER: return "SI_USER";
    case SI_TKILL: return "SI_TKILL";
    case SI_QUEUE: return "SI_QUEUE";
    default: break;
    }
    switch (signal)
    {
    case SIGSEGV:
        switch (code)
        {
        case SEGV_MAPERR: return "SEGV_MAPERR";
        case SEGV_ACCERR: return "SEGV_ACCERR";
        }
        break;
    case SIGBUS:
        switch (code)
        {
        case BUS_ADRALN: return "BUS_ADRALN";
        case BUS_ADRERR: return "BUS_ADRERR";
        case BUS_OBJERR: return "BUS_OBJERR";
        }
        break;
    case SIGFPE:
        switch (code)
        {
        case FPE_INTDIV: return "FPE_INTDIV";
        case FPE_INTOVF: return "FPE_INTOVF";
        case FPE_FLTDIV: return "FPE_FLTDIV";
        case FPE_FLTOVF: return "FPE_FLTOVF";
        case FPE_FLTUND: return "FPE_FLTUND";
        case FPE_FLTRES: return "FPE_FLTRES";
        case FPE_FLTINV: return "FPE_FLTINV";
        case FPE_FLTSUB: return "FPE_FLTSUB";
        }
        break;
    case SIGILL:
        switch (code)
        {
        case ILL_ILLOPC: return "ILL_ILLOPC";
        case ILL_ILLOPN: return "ILL_ILLOPN";
        case ILL_ILLADR: return "ILL_ILLADR";
        case ILL_ILLTRP: return "ILL_ILLTRP";
        case ILL_PRVOPC: return "ILL_PRVOPC";
        case ILL_PRVREG: return "ILL_PRVREG";
        case ILL_COPROC: return "ILL_COPROC";
        case ILL_BADSTK: return "ILL_BADSTK";
        }
        break;
    }
    // The caller prints the number beside the name, so nothing is lost: SI_KERNEL appears as
    // unknown (128).
    return "unknown";
}

// YYYY<d>MM<d>DD<m>hh<t>mm<t>ss; a '\0' separator is left out.
void WriteTime(PlatformCrashWriter& out, const PlatformCrash::CivilTime& time, char dateSeparator,
               char middle, char timeSeparator)
{
    // With '-', ' ' and ':' this gives 2024-03-01 09:05:07 for the report's text; with '\0', '-'
    // and '\0' it gives 20240301-090507 for the file name.
    const struct
    {
        int32_t m_value;
        int m_digits;
        char m_separator; // written after the value
    } parts[] = {
        {time.m_year, 4, dateSeparator}, {time.m_month, 2, dateSeparator}, {time.m_day, 2, middle},
        {time.m_hour, 2, timeSeparator}, {time.m_minute, 2, timeSeparator}, {time.m_second, 2, '\0'},
    };
    for (const auto& part : parts)
    {
        out.Decimal(part.m_value, part.m_digits);
        if (part.m_separator != '\0')
            out.Char(part.m_separator);
    }
}

void WriteSignal(PlatformCrashWriter& out, int signal, const siginfo_t* info)
{
    out.Text("Signal: ");
    out.Text(PlatformCrash::GetSignalName(signal));
    out.Text(" (");
    out.Decimal(signal);
    out.Text(")\n");
    if (info == nullptr)
        return;
    out.Text("Signal code: ");
    out.Text(SignalCodeName(signal, info->si_code));
    out.Text(" (");
    out.Decimal(info->si_code);
    out.Text(")\n");
    // The sender's id and the fault address share storage in siginfo_t, so only the one that fits
    // the code may be read.
    if (info->si_code <= 0)
    {
        // Sent by kill, raise or abort: there is no fault address.
        out.Text("Sent by process: ");
        out.Decimal(info->si_pid);
        out.Char('\n');
    }
    else
    {
        out.Text("Fault address: ");
        out.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
        out.Char('\n');
    }
}

// Four registers fill a row. The column is the caller's, who must end a row left unfinished.
void WriteRegister(PlatformCrashWriter& out, const char* name, uint64_t value, int& column)
{
    out.Text("  ");
    out.Text(name);
    out.Char(' ');
    out.Hex(value, 16);
    if (++column == 4)
    {
        out.Char('\n');
        column = 0;
    }
}

void WriteRegisters(PlatformCrashWriter& out, const ucontext_t* context)
{
    out.Text("Registers:\n");
    int column = 0;
#if defined(__x86_64__)
    // Names are padded to three characters so the columns line up.
    static const struct
    {
        const char* m_name;
        int m_index;
    } kRegisters[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"efl", REG_EFL},
        {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX},
        {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8 ", REG_R8},  {"r9 ", REG_R9},
        {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
        {"r14", REG_R14}, {"r15", REG_R15}, {"err", REG_ERR}, {"trp", REG_TRAPNO},
    };
    for (const auto& reg : kRegisters)
        WriteRegister(out, reg.m_name, static_cast<uint64_t>(context->uc_mcontext.gregs[reg.m_index]), column);
#elif defined(__aarch64__)
    static const char* const kNames[] = {
        "x0 ", "x1 ", "x2 ", "x3 ", "x4 ", "x5 ", "x6 ", "x7 ", "x8 ", "x9 ", "x10", "x11",
        "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21", "x22", "x23",
        "x24", "x25", "x26", "x27", "x28", "fp ", "lr "};
    for (int i = 0; i < 31; ++i)
        WriteRegister(out, kNames[i], context->uc_mcontext.regs[i], column);
    WriteRegister(out, "sp ", context->uc_mcontext.sp, column);
    WriteRegister(out, "pc ", context->uc_mcontext.pc, column);
    WriteRegister(out, "pst", context->uc_mcontext.pstate, column);
#else
    (void)context;
    out.Text("  (not available on this processor)");
    // Makes the shared check below end this line too.
    column = 1;
#endif
    // The 20 registers of x86-64 fill five rows and need no further newline; the 34 of AArch64
    // leave two in a ninth row.
    if (column != 0)
        out.Char('\n');
}

void CopyFileInto(int fd, const char* path, PlatformCrashWriter& out)
{
    const int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0)
    {
        out.Text("  (cannot be read)\n");
        return;
    }
    // The copy writes to the descriptor directly, so text still in the writer's buffer must go out
    // first or it would land after the file's contents.
    out.Flush();
    char chunk[4096];
    // Files under /proc do not report their size, so the copy reads until the end. A read
    // interrupted by a signal is tried again.
    for (;;)
    {
        const ssize_t length = read(source, chunk, sizeof(chunk));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        if (!PlatformCrashWriteAll(fd, chunk, static_cast<size_t>(length)))
            break;
    }
    close(source);
}

// Handles three cases: the first crashing thread reports, a second fault in that same thread ends
// the process, and any other crashing thread waits. A thread that took the crash through
// ClaimCrash and then aborts counts as a second fault.
void OnCrashSignal(int signal, siginfo_t* info, void* context)
{
    const int64_t self = CurrentThreadId();
    int64_t owner = 0;
    // When the exchange fails, it stores the current owner in owner, which the next test relies
    // on.
    if (!s_crashOwner.compare_exchange_strong(owner, self))
    {
        if (owner == self)
        {
            // A fault while this thread reports the crash: end at once.
            PlatformCrash::WriteToStderr("A second fault occurred while handling a crash.\n");
            _exit(255);
        }
        // Another thread reports its crash and ends the process.
        PlatformCrash::WaitForCrashExit();
    }
    // The callback may end the process itself.
    if (s_fatalHandler != nullptr)
        s_fatalHandler(signal, info, context);
    // Returning would run the faulting instruction again. _exit skips exit handlers and static
    // destructors, which must not run from a signal handler.
    _exit(255);
}
}  // namespace

// Prepares all static data before any signal is hooked, since a crash may arrive as soon as the
// first one is. A missing folder or handler, a path that is too long or a folder that cannot be
// made gives false; a null build id becomes empty text.
bool PlatformCrash::Install(const char* reportFolder, const char* buildId, FatalSignalHandler handler)
{
    if (reportFolder == nullptr || reportFolder[0] == '\0' || handler == nullptr)
        return false;
    if (!CopyText(s_folder, sizeof(s_folder), reportFolder))
        return false;
    CopyText(s_buildId, sizeof(s_buildId), buildId ? buildId : "");
    ReadProgramName(s_program, sizeof(s_program));
    // Make sure the longest report name will fit behind the folder.
    char longest[kMaxPath];
    // Tries the widest date and ten-digit ids, so a path that fits here also fits during a crash,
    // when nothing could be done about it.
    const CivilTime latest = {9999, 12, 31, 23, 59, 59};
    if (!FormatReportPath(longest, sizeof(longest), s_folder, s_program, s_buildId, latest, 9999999999,
                          9999999999))
        return false;
    if (!CreateFolders(s_folder))
        return false;
    s_fatalHandler = handler;

    // The handler cannot read the time zone; the report's local time uses the
    // offset in force now.
    const time_t now = time(nullptr);
    struct tm local;
    // The offset is fixed from here on: a change to or from daylight saving time during the run is
    // not followed.
    if (localtime_r(&now, &local) != nullptr)
        s_utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace loads the unwinder's library, which allocates.
    void* warm[2];
    backtrace(warm, 2);

    // Covers the calling thread only; other threads have to call it themselves.
    if (!PrepareCurrentThread())
        return false;

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &OnCrashSignal;
    // SA_NODEFER lets a fault inside the handler reach it again, which then
    // ends the process at once instead of leaving it to the kernel.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    // No further signals are blocked while the handler runs.
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
    {
        if (sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    s_installed.store(true);
    return true;
}

bool PlatformCrash::IsInstalled()
{
    return s_installed.load();
}

// Alternate stacks belong to a thread, not to the process. Without one, a stack overflow leaves
// the handler no room to run. Repeated calls on a thread return true at once.
bool PlatformCrash::PrepareCurrentThread()
{
    if (t_altStack.m_mapping != nullptr)
        return true;
    // A stack that someone else installed stays theirs: t_altStack remains empty, so the thread's
    // end does not unmap it.
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= kMinAltStackSize)
        return true;

    // One guard page below the stack turns an overflow of the handler into a fault.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // With pages of 4096 bytes this is 131072 + 4096 = 135168.
    const size_t size = kOwnAltStackSize + page;
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    // Stacks grow towards lower addresses, so the guard is the first page of the mapping.
    mprotect(mapping, page, PROT_NONE);

    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = kOwnAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
    {
        munmap(mapping, size);
        return false;
    }
    // Recorded only once the kernel has accepted the stack; the failure path has already unmapped
    // it.
    t_altStack.m_mapping = mapping;
    t_altStack.m_size = size;
    return true;
}

// Takes the crash for the calling thread without a signal. It answers true again for the thread
// that already owns it and false for all others.
bool PlatformCrash::ClaimCrash()
{
    const int64_t self = CurrentThreadId();
    int64_t owner = 0;
    return s_crashOwner.compare_exchange_strong(owner, self) || owner == self;
}

void PlatformCrash::WaitForCrashExit()
{
    // pause returns whenever a signal has been handled, so it takes a loop to never return.
    for (;;)
        pause();
}

// Works with stack buffers and an open descriptor instead of the heap, which the crash may have
// damaged. A signal of 0 marks an exception, whose description is then labelled so. signalInfo
// must point to a siginfo_t and context to a ucontext_t; either may be null, and its part is then
// left out.
bool PlatformCrash::WriteReport(int signal, const void* signalInfo, const void* context, const char* description)
{
    if (!s_installed.load())
        return false;

    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const CivilTime time = ToCivilTime(static_cast<int64_t>(now.tv_sec) + s_utcOffsetSeconds);
    const int64_t processId = getpid();
    const int64_t threadId = CurrentThreadId();

    char path[kMaxPath];
    if (!FormatReportPath(path, sizeof(path), s_folder, s_program, s_buildId, time, processId, threadId))
        return false;
    // The folder may have gone since Install; its parents are assumed to remain.
    mkdir(s_folder, 0755);
    // The name holds the second, process and thread, so only a repeat by the same thread within
    // one second replaces a report.
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    char buffer[2048];
    PlatformCrashWriter out(buffer, sizeof(buffer), fd);
    out.Text("Crash report\nProgram: ");
    out.Text(s_program);
    out.Text("\nBuild: ");
    out.Text(s_buildId);
    out.Text("\nLocal time: ");
    WriteTime(out, time, '-', ' ', ':');
    out.Text("\nProcess id: ");
    out.Decimal(processId);
    out.Text("\nThread id: ");
    out.Decimal(threadId);
    // The kernel writes up to 16 bytes, terminator included; the zeroed extra byte keeps the text
    // terminated in any case.
    char threadName[17] = {};
    if (prctl(PR_GET_NAME, threadName, 0, 0, 0) == 0)
    {
        out.Text("\nThread name: ");
        out.Text(threadName);
    }
    out.Char('\n');

    if (signal != 0)
        WriteSignal(out, signal, static_cast<const siginfo_t*>(signalInfo));
    if (description != nullptr)
    {
        out.Text(signal != 0 ? "Description: " : "Exception: ");
        out.Text(description);
        out.Char('\n');
    }
    if (context != nullptr)
        WriteRegisters(out, static_cast<const ucontext_t*>(context));

    out.Text("Backtrace:\n");
    // backtrace_symbols_fd writes straight to the descriptor, and does so without malloc, unlike
    // backtrace_symbols. The heading must therefore be out before it.
    out.Flush();
    void* frames[kMaxBacktraceFrames];
    const int frameCount = backtrace(frames, kMaxBacktraceFrames);
    backtrace_symbols_fd(frames, frameCount, fd);

    out.Text("Memory map:\n");
    CopyFileInto(fd, "/proc/self/maps", out);
    const bool written = out.Flush();
    close(fd);
    // The path is published only after the last flush succeeded, so GetReportPath does not name a
    // report whose flush failed.
    if (written)
        CopyText(s_reportPath, sizeof(s_reportPath), path);
    return written;
}

// Empty text until a report was written. The storage is static and must not be freed.
const char* PlatformCrash::GetReportPath()
{
    return s_reportPath;
}

// Goes around stdio, whose locks and buffers may be in any state during a crash.
void PlatformCrash::WriteToStderr(const char* text)
{
    PlatformCrashWriteAll(STDERR_FILENO, text, std::strlen(text));
}

void PlatformCrash::ShowMessageBox(const char* caption, const char* text)
{
    // The text goes to stderr first, so it is on record even when no box can be shown.
    WriteToStderr(text);
    WriteToStderr("\n");
    // Only a window on a real display can show the box; the offscreen and
    // dummy drivers of headless runs and tests have nobody to click it.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

// Plain arithmetic, because localtime and its relatives may take locks or allocate and so must not
// run in a signal handler.
PlatformCrash::CivilTime PlatformCrash::ToCivilTime(int64_t secondsSinceEpoch)
{
    int64_t days = secondsSinceEpoch / 86400;
    int64_t seconds = secondsSinceEpoch % 86400;
    // Division rounds towards zero, so times before 1970 need a step back: -1 gives day 0 and
    // second -1, corrected to day -1 and second 86399, which is 1969-12-31 23:59:59.
    if (seconds < 0)
    {
        seconds += 86400;
        --days;
    }

    // Days to year, month and day in the proleptic Gregorian calendar, counted
    // in 400-year eras that start on 1 March so that the leap day comes last.
    days += 719468;
    // Subtracting 146096 first makes the division round down for negative days: day -1 falls in
    // era -1, not 0.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999, which gives year 399; without the final 1 it would give 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat every five months with 153 days in total. Day 306 of the
    // year gives (1530 + 2) / 153 = 10, which is January, and the next line gives day 306 - 306 +
    // 1 = 1.
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 1970-01-01 comes from year 369 of era 4, and 369 + 1600 + 1 = 1970.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    CivilTime time;
    time.m_year = static_cast<int32_t>(year);
    time.m_month = static_cast<int32_t>(month);
    time.m_day = static_cast<int32_t>(day);
    time.m_hour = static_cast<int32_t>(seconds / 3600);
    time.m_minute = static_cast<int32_t>(seconds / 60 % 60);
    time.m_second = static_cast<int32_t>(seconds % 60);
    return time;
}

// Builds, for example, /tmp/r/game-b12-20240301-090507-1234-1240.dmp in the caller's buffer. The
// writer gets no descriptor, so running out of room counts as a failure.
bool PlatformCrash::FormatReportPath(char* out, size_t capacity, const char* folder, const char* program,
                                     const char* buildId, const CivilTime& time, int64_t processId,
                                     int64_t threadId)
{
    PlatformCrashWriter text(out, capacity, -1);
    text.Text(folder);
    const size_t folderLength = std::strlen(folder);
    // An empty folder gets no slash, which would otherwise turn the relative path into one at the
    // root.
    if (folderLength > 0 && folder[folderLength - 1] != '/')
        text.Char('/');
    text.Text(program);
    text.Char('-');
    text.Text(buildId);
    text.Char('-');
    WriteTime(text, time, '\0', '-', '\0');
    text.Char('-');
    text.Decimal(processId);
    text.Char('-');
    text.Decimal(threadId);
    text.Text(".dmp");
    text.Flush();
    if (text.HasFailed())
    {
        // A cut path could name some other file, so the caller gets empty text instead.
        out[0] = '\0';
        return false;
    }
    return true;
}

// Returns string literals, so it can be used in a signal handler. Signals outside the hooked set
// get a general word.
const char* PlatformCrash::GetSignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}
