/*
 * Throttles repeated warnings and errors by the machine that caused them. A Scope names the
 * machine in thread-local state; while it lives, lines reach WriteCaused from Write or through the
 * filter installed in KyLog, and are matched to a HeldLine by machine and text key. A first line
 * is printed, repeats are only counted, and Update, which has to be called regularly, prints the
 * counts as summaries. The table is shared by all threads under one mutex, which is released
 * before printing.
 */
#include "net/KyNetDatagramLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "net/KyNetTime.h"

namespace
{
constexpr size_t kMaxText = 512;
thread_local uint64_t t_machine = 0;
// A flag of its own, because id 0 cannot mean "no scope": it is also the entry shared by machines
// beyond the limit.
thread_local bool t_inScope = false;

struct HeldLine
{
    uint64_t machine = 0;
    uint32_t key = 0;  // the line's text without its digits
    // Only the pointer is kept until a summary is printed, so the name has to outlive the call, as
    // __func__ does.
    const char* function = nullptr;
    const KyLogChannel* channel = nullptr;
    int32_t level = 0;
    uint64_t writtenAtMs = 0;
    // Goes back to 0 with each summary, while heldBack grows until Reset.
    uint32_t waiting = 0;
    uint32_t heldBack = 0;
    char lastText[kMaxText] = {};
};

struct Held
{
    std::mutex lock;
    std::vector<HeldLine> lines;
    std::vector<uint64_t> machines;
};

Held& TheHeld()
{
    static Held held;
    return held;
}

// Lines that differ only in their numbers (ids, sizes, counts) are one line.
uint32_t KeyOf(const char* text)
{
    uint32_t key = 2166136261u;
    // Example: "got 12 of 40" and "got 7 of 512" give the same key. The letters of hexadecimal
    // numbers still count.
    for (const char* c = text; *c != '\0'; ++c)
        if (*c < '0' || *c > '9')
            key = (key ^ uint8_t(*c)) * 16777619u;
    return key;
}

void Print(int32_t level, const KyLogChannel& channel, const char* function, const char* format, va_list args)
{
    KySingleton<KyLogManager>::GetInstance()->PrintV(level, channel, nullptr, function, format, args);
}

// Past the caused-line filter, which would take the line again.
void PrintLine(int32_t level, const KyLogChannel& channel, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void PrintLine(int32_t level, const KyLogChannel& channel, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Print(level, channel, function, format, args);
    va_end(args);
}

// Writes or counts a line of a machine (see the header); false, leaving the
// line to the caller, outside a scope and for status and debug lines.
bool WriteCaused(int32_t level, const KyLogChannel& channel, const char* function, const char* format,
                 va_list args);

constexpr uint64_t kIntervalMs = uint64_t(KyNetDatagramLog::kInterval * 1000.0f);
}  // namespace

namespace KyNetDatagramLog
{
Scope::Scope(uint64_t machine) : m_previous(t_machine), m_hadPrevious(t_inScope)
{
    // Every layer's warnings and errors in a scope are the machine's.
    static const bool s_installed = (KySetLogCausedFilter(&WriteCaused), true);
    (void)s_installed;
    t_machine = machine;
    t_inScope = true;
}

Scope::~Scope()
{
    // Restoring the outer values lets scopes nest on one thread.
    t_machine = m_previous;
    t_inScope = m_hadPrevious;
}

void Write(int32_t level, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // WriteCaused uses up its list when it formats, and Print may still need the arguments
    // afterwards.
    va_list offered;
    va_copy(offered, args);
    if (!WriteCaused(level, g_logChannelNetwork, function, format, offered))
        Print(level, g_logChannelNetwork, function, format, args);
    va_end(offered);
    va_end(args);
}

void Update()
{
    Held& held = TheHeld();
    std::vector<HeldLine> due;
    const uint64_t now = KyNetTime::NowMs64();
    {
        std::lock_guard<std::mutex> lock(held.lock);
        for (HeldLine& line : held.lines)
        {
            if (line.waiting == 0 || now - line.writtenAtMs < kIntervalMs)
                continue;
            // Copied before the count is cleared, since the summary prints it. With a first line
            // at 0 s and five repeats, an Update at 10 s reports 5 more and starts a new interval.
            due.push_back(line);
            line.waiting = 0;
            line.writtenAtMs = now;
        }
    }
    for (const HeldLine& line : due)
        PrintLine(line.level, line.channel != nullptr ? *line.channel : g_logChannelNetwork, line.function,
                  "%s (and %u more like it from machine %llu in the last %.0f s)", line.lastText, line.waiting,
                  static_cast<unsigned long long>(line.machine), double(kInterval));
}

uint32_t GetHeldBack(uint64_t machine)
{
    Held& held = TheHeld();
    std::lock_guard<std::mutex> lock(held.lock);
    uint32_t count = 0;
    for (const HeldLine& line : held.lines)
        count += line.machine == machine ? line.heldBack : 0;
    return count;
}

void Reset()
{
    Held& held = TheHeld();
    std::lock_guard<std::mutex> lock(held.lock);
    held.lines.clear();
    held.machines.clear();
}
}  // namespace KyNetDatagramLog

namespace
{
bool WriteCaused(int32_t level, const KyLogChannel& channel, const char* function, const char* format,
                 va_list args)
{
    if (!t_inScope || (level != kLogWarning && level != kLogError))
        return false;
    char text[kMaxText];
    vsnprintf(text, sizeof(text), format, args);
    // Mixing in the channel keeps equal texts on two channels apart.
    const uint32_t key = KeyOf(text) ^ (uint32_t(channel.m_id) * 2654435761u);
    Held& held = TheHeld();
    std::unique_lock<std::mutex> lock(held.lock);
    uint64_t machine = t_machine;
    bool known = false;
    for (uint64_t m : held.machines)
        known = known || m == machine;
    if (!known)
    {
        // With 64 machines known, a 65th is not recorded and its lines are held under id 0.
        if (held.machines.size() < KyNetDatagramLog::kMaxMachines)
            held.machines.push_back(machine);
        else
            machine = 0;
    }
    HeldLine* line = nullptr;
    for (HeldLine& candidate : held.lines)
        if (candidate.machine == machine && candidate.key == key)
            line = &candidate;
    const uint64_t now = KyNetTime::NowMs64();
    // While repeats wait, even a line past its interval is counted, so that Update reports them
    // all in one summary.
    if (line == nullptr || (line->waiting == 0 && now - line->writtenAtMs >= kIntervalMs))
    {
        if (line == nullptr)
        {
            held.lines.emplace_back();
            line = &held.lines.back();
            line->machine = machine;
            line->key = key;
        }
        line->writtenAtMs = now;
        // After the unlock the pointer must not be used: another thread may grow the vector and
        // move its lines.
        lock.unlock();
        PrintLine(level, channel, function, "%s", text);
        return true;
    }
    ++line->waiting;
    ++line->heldBack;
    line->level = level;
    line->function = function;
    line->channel = &channel;
    std::memcpy(line->lastText, text, sizeof(text));
    return true;
}
}  // namespace
