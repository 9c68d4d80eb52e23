#pragma once

#include <cstdio>

#include "engine/core/KyLogManager.h"

// Writes each line to a text file opened (truncated) at construction, flushing
// after every line. Silent when the file could not be opened.
class KyFileLogger : public KyLogListener
{
public:
    explicit KyFileLogger(const char* path);
    ~KyFileLogger() override;
    bool IsOpen() const { return m_file != nullptr; }
    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char* prefix,
                      const char* function, const char* text) override;

private:
    KyStringFixed<0> m_path;
    KyStringFixed<0> m_line;
    FILE* m_file;
};
