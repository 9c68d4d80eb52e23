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
thread_local bool t_inScope = false;

struct HeldLine
{
    uint64_t machine = 0;
    uint32_t key = 0;  // the line's text without its digits
    const char* function = nullptr;
    int32_t level = 0;
    uint64_t writtenAtMs = 0;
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
    for (const char* c = text; *c != '\0'; ++c)
        if (*c < '0' || *c > '9')
            key = (key ^ uint8_t(*c)) * 16777619u;
    return key;
}

void Print(int32_t level, const char* function, const char* format, va_list args)
{
    KySingleton<KyLogManager>::GetInstance()->PrintV(level, g_logChannelNetwork, nullptr, function, format, args);
}
constexpr uint64_t kIntervalMs = uint64_t(KyNetDatagramLog::kInterval * 1000.0f);
}  // namespace

namespace KyNetDatagramLog
{
Scope::Scope(uint64_t machine) : m_previous(t_machine), m_hadPrevious(t_inScope)
{
    t_machine = machine;
    t_inScope = true;
}

Scope::~Scope()
{
    t_machine = m_previous;
    t_inScope = m_hadPrevious;
}

void Write(int32_t level, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (!t_inScope || (level != kLogWarning && level != kLogError))
    {
        Print(level, function, format, args);
        va_end(args);
        return;
    }
    char text[kMaxText];
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const uint32_t key = KeyOf(text);
    Held& held = TheHeld();
    std::unique_lock<std::mutex> lock(held.lock);
    uint64_t machine = t_machine;
    bool known = false;
    for (uint64_t m : held.machines)
        known = known || m == machine;
    if (!known)
    {
        if (held.machines.size() < kMaxMachines)
            held.machines.push_back(machine);
        else
            machine = 0;
    }
    HeldLine* line = nullptr;
    for (HeldLine& candidate : held.lines)
        if (candidate.machine == machine && candidate.key == key)
            line = &candidate;
    const uint64_t now = KyNetTime::NowMs64();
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
        lock.unlock();
        KyLog(level, g_logChannelNetwork, function, "%s", text);
        return;
    }
    ++line->waiting;
    ++line->heldBack;
    line->level = level;
    line->function = function;
    std::memcpy(line->lastText, text, sizeof(text));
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
            due.push_back(line);
            line.waiting = 0;
            line.writtenAtMs = now;
        }
    }
    for (const HeldLine& line : due)
        KyLog(line.level, g_logChannelNetwork, line.function, "%s (and %u more like it from machine %llu in the last %.0f s)",
              line.lastText, line.waiting, static_cast<unsigned long long>(line.machine), double(kInterval));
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
