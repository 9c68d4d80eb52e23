#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/core/KyStringFixed.h"

enum KyLogLevel : int32_t
{
    kLogStatus = 0,
    kLogWarning = 1,
    kLogError = 2,
    kLogDebug = 3,
};

// A named bit of the 64-bit channel masks. Channels with the same name share
// an id; ids follow registration order. The registry holds 64 names; a channel
// registered beyond that gets id 64 and is never admitted.
class KyLogChannel
{
public:
    explicit KyLogChannel(const char* name);

    int32_t m_id;
    KyStringFixed<16> m_name;

    uint64_t Bit() const { return (m_id >= 0 && m_id < 64) ? (uint64_t(1) << m_id) : 0; }
};

// The program's channels, registered in this order (ids 0 to 12).
extern KyLogChannel g_logChannelAudio;
extern KyLogChannel g_logChannelDefault;
extern KyLogChannel g_logChannelFile;
extern KyLogChannel g_logChannelFlashParser;
extern KyLogChannel g_logChannelFlashScript;
extern KyLogChannel g_logChannelFlashTrace;
extern KyLogChannel g_logChannelInput;
extern KyLogChannel g_logChannelMemory;
extern KyLogChannel g_logChannelNetwork;
extern KyLogChannel g_logChannelProfiler;
extern KyLogChannel g_logChannelRendering;
extern KyLogChannel g_logChannelStartup;
extern KyLogChannel g_logChannelSystem;

// The warnings and errors that another machine's input can repeat: while a
// filter is installed (the network layer's, KyNetDatagramLog, installs itself
// when it first scopes a machine's datagrams), KyLog offers each warning and
// error to it first, and a line the filter takes it writes or counts itself.
using KyLogCausedFilter = bool (*)(int32_t level, const KyLogChannel& channel, const char* function,
                                   const char* format, va_list args);
void KySetLogCausedFilter(KyLogCausedFilter filter);

// Shorthand for KySingleton<KyLogManager>::GetInstance()->Print(level, channel, nullptr, function, ...),
// after the caused-line filter (above) for warnings and errors.
void KyLog(int32_t level, const KyLogChannel& channel, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
