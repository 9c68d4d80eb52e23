#pragma once

#include <string>
#include <vector>

#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyTimer.h"

// A clock that only moves when told to, or when something sleeps on it.
class KyFakeClock : public IKyClock
{
public:
    double NowSeconds() override { return m_now; }
    void SleepMs(uint32_t milliseconds) override
    {
        m_sleeps.push_back(milliseconds);
        m_now += milliseconds / 1000.0;
    }
    void Advance(double seconds) { m_now += seconds; }

    double m_now = 100.0;
    std::vector<uint32_t> m_sleeps;
};

// Installs a fake clock for the life of the scope.
class KyScopedFakeClock
{
public:
    KyScopedFakeClock() { KyTimer::SetClock(&m_clock); }
    ~KyScopedFakeClock() { KyTimer::SetClock(nullptr); }
    KyFakeClock& Get() { return m_clock; }

private:
    KyFakeClock m_clock;
};

// Collects the log lines that reach it.
class KyCapturingLogListener : public KyLogListener
{
public:
    explicit KyCapturingLogListener(uint64_t mask = ~uint64_t(0))
    {
        KySingleton<KyLogManager>::GetInstance()->AddListener(this, mask);
    }
    ~KyCapturingLogListener() override
    {
        if (KyLogManager* log = KyLogManager::PeekInstance())
            log->RemoveListener(this);
    }
    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char*, const char* function,
                      const char* text) override
    {
        KyScopedLock lock(m_linesLock);
        m_lines.push_back({level, channel.m_name.CStr(), function ? function : "", text});
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const Line& line : m_lines)
            if (line.text.find(text) != std::string::npos)
                ++n;
        return n;
    }

    struct Line
    {
        int32_t level;
        std::string channel;
        std::string function;
        std::string text;
    };
    // A copy of the lines taken while no thread adds one: what a test reads
    // while worker threads may still log.
    std::vector<Line> Snapshot() const
    {
        KyScopedLock lock(m_linesLock);
        return m_lines;
    }
    std::vector<Line> m_lines;
    mutable KyCriticalSection m_linesLock;
};

// An engine without a window: the message pump and display changes do nothing.
class KyTestEngine : public KyEngine
{
public:
    void RequestDisplayChange(const KyDisplayChangeRequest&) override {}
    void MessagePump() override
    {
        ++m_pumps;
        if (m_quitOnPump)
            RequestQuit();
    }
    int m_pumps = 0;
    bool m_quitOnPump = false;
};
