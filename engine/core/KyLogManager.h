#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySingleton.h"
#include "engine/core/KyStringFixed.h"

// Receives the admitted messages, one at a time, inside the manager's lock.
class KyLogListener
{
public:
    virtual ~KyLogListener() = default;
    virtual void OnLogMessage(int32_t level, const KyLogChannel& channel, const char* prefix,
                              const char* function, const char* text) = 0;
};

// The process-wide log. A message passes when its level (0-3) is enabled and its
// channel's bit is set in the manager's mask and in the level's mask; it is
// formatted once and handed to every listener whose mask has the bit. A message
// that no listener's mask takes is not formatted at all. Messages with a level
// outside 0-3 are dropped. Any thread may log.
//
// With errors of every channel on (SetErrorsOfEveryChannel), an ERROR passes
// whatever the masks say, the manager's, its level's and the listeners', so a
// program that shows only some channels' progress still shows every fault.
class KyLogManager : public KySingleton<KyLogManager>
{
public:
    KyLogManager();
    virtual ~KyLogManager();

    void Print(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
               const char* format, ...) __attribute__((format(printf, 6, 7)));
    void PrintV(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                const char* format, va_list args);

    // A listener already registered keeps its first mask.
    void AddListener(KyLogListener* listener, uint64_t mask);
    // Nothing when absent; never destroys the listener.
    void RemoveListener(KyLogListener* listener);

    uint64_t GetChannelMask() const;
    void SetChannelMask(uint64_t mask);   // atomic 64-bit store
    void EnableChannel(const KyLogChannel& channel);  // compare-exchange loop
    void SetLevelEnabled(int32_t level, bool enabled);
    void SetLevelMask(int32_t level, uint64_t mask);
    bool IsLevelEnabled(int32_t level) const;
    uint64_t GetLevelMask(int32_t level) const;  // 0 for a level outside 0-3
    // Off at construction.
    void SetErrorsOfEveryChannel(bool on);
    bool GetErrorsOfEveryChannel() const;

    static constexpr int32_t kNumLevels = 4;

private:
    // The listeners and the masks (defined in KyLog.cpp, so that this header
    // needs neither <map> nor <atomic>).
    struct Impl;

    // The union of the listeners' masks; recomputed under m_lock.
    void UpdateListenerMask();

    Impl* m_impl;
    KyCriticalSection m_lock;
    KyStringFixed<0> m_buffer;
    int32_t m_dispatchDepth;  // > 0 while listeners run; guarded by m_lock
};

namespace KyLogUtils
{
// [prefix ": "]"YYYY-MM-DD HH:MM:SS "["channel"] ""[tid: N] "LEVEL": "[function " "]text, then
// a newline unless the line already ends with one. The thread id is the
// kernel's id of the calling thread.
void FormatLine(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                const char* text, KyStringFixed<0>& out);

// Registers (or removes) the process's shared console logger with the given
// mask; off by default. The game switches it on when asked for verbose output.
void SetConsoleLoggerRegistered(bool registered, uint64_t mask = ~uint64_t(0));
}
