#include "engine/core/KyConsoleLogger.h"

#include <cstdio>

namespace
{
// Lines are formatted into a buffer reserved once, so most lines never grow it.
constexpr int32_t kConsoleLineReservedChars = 1024;
}

KyConsoleLogger::KyConsoleLogger() { m_line.Reserve(kConsoleLineReservedChars); }

KyConsoleLogger& KyConsoleLogger::GetShared()
{
    static KyConsoleLogger* s_logger = new KyConsoleLogger();
    return *s_logger;
}

void KyConsoleLogger::OnLogMessage(int32_t level, const KyLogChannel& channel, const char* prefix,
                                   const char* function, const char* text)
{
    KyLogUtils::FormatLine(level, channel, prefix, function, text, m_line);
    fputs(m_line.CStr(), stdout);
    fflush(stdout);
}
