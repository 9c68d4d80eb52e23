#pragma once

#include "engine/core/KyLogManager.h"

// Writes each line to the standard output.
class KyConsoleLogger : public KyLogListener
{
public:
    KyConsoleLogger();

    // The one console logger of the process, created on first use and never
    // destroyed (so it outlives any late log call during shutdown).
    static KyConsoleLogger& GetShared();

    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char* prefix,
                      const char* function, const char* text) override;

private:
    KyStringFixed<0> m_line;
};
