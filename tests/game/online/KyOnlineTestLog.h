#pragma once

#include <string>

#include "engine/core/KyLog.h"
#include "net/KyNetDatagramLog.h"
#include "tests/engine/core/KyEngineTestSupport.h"

// The lines a test logged, on every channel.
class KyOnlineLogCapture : public KyCapturingLogListener
{
public:
    KyOnlineLogCapture()
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
        // Lines an earlier test's machines caused are not this test's.
        KyNetDatagramLog::Reset();
    }
    bool HasError(const std::string& channel, const std::string& text) const
    {
        for (const Line& line : m_lines)
            if (line.level == kLogError && line.channel == channel && line.text == text)
                return true;
        return false;
    }
    int Errors() const
    {
        int n = 0;
        for (const Line& line : m_lines)
            n += line.level == kLogError ? 1 : 0;
        return n;
    }
};
