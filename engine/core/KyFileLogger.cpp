/*
 * Formats each log message into one reused line buffer and writes it to a file held open from
 * construction to destruction.
 */
#include "engine/core/KyFileLogger.h"

namespace
{
// Lines are formatted into a buffer reserved once, so most lines never grow it.
constexpr int32_t kFileLineReservedChars = 1024;
}

KyFileLogger::KyFileLogger(const char* path) : m_path(path), m_file(nullptr)
{
    if (path != nullptr)
        m_file = fopen(path, "wt");
    m_line.Reserve(kFileLineReservedChars);
}

KyFileLogger::~KyFileLogger()
{
    if (m_file != nullptr)
        fclose(m_file);
}

void KyFileLogger::OnLogMessage(int32_t level, const KyLogChannel& channel, const char* prefix,
                                const char* function, const char* text)
{
    if (m_file == nullptr)
        return;
    KyLogUtils::FormatLine(level, channel, prefix, function, text, m_line);
    // The line is passed as an argument because a percent sign in a message would otherwise be
    // read as a conversion.
    fprintf(m_file, "%s", m_line.CStr());
    fflush(m_file);
}
