#pragma once

#include <cstdint>

// The warnings and errors that a machine's datagrams cause (mostly refusals
// of what it sent) come at most once per machine, line and interval: the
// first is written at once, the ones after it are counted and written as one
// line with their count when the interval has run out. A machine that sends
// the same refused datagram a thousand times a second costs the log as much
// as one that erred once. The warnings and errors any layer writes with
// KyLog in a scope are held the same way (each by its channel and text).
// Outside a scope, and for status and debug lines, every line is written.
namespace KyNetDatagramLog
{
constexpr float kInterval = 10.0f;
// Lines about this many machines at most are told apart; the rest share one.
constexpr uint32_t kMaxMachines = 64;

// While it lives, the lines written on this thread are caused by the machine.
class Scope
{
public:
    explicit Scope(uint64_t machine);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    uint64_t m_previous;
    bool m_hadPrevious;
};

// Writes one line of the network channel, or counts it (see above).
void Write(int32_t level, const char* function, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Writes the counted lines whose interval ran out (by the network clock).
void Update();
// The lines counted without being written for the machine since the last
// Reset, written in a summary or still waiting.
uint32_t GetHeldBack(uint64_t machine);
void Reset();
}  // namespace KyNetDatagramLog
