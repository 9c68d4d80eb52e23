#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "net/KyNetDatagramLog.h"
#include "net/KyNetMemoryPool.h"

// Keeps the network heap for the life of a test.
struct KyNetPoolScope
{
    KyNetPoolScope() { KyNetMemoryPool::Create(); }
    ~KyNetPoolScope() { KyNetMemoryPool::Destroy(); }
};

// Collects the lines of the "Network" and "Default" channels at every level
// while it lives (the previous masks come back afterwards).
class KyNetTestLog : public KyLogListener
{
public:
    KyNetTestLog()
    {
        // Lines an earlier test's machines caused are not this test's.
        KyNetDatagramLog::Reset();
        KyLogManager* manager = KySingleton<KyLogManager>::GetInstance();
        m_savedChannels = manager->GetChannelMask();
        manager->SetChannelMask(~uint64_t(0));
        for (int32_t level = 0; level < KyLogManager::kNumLevels; ++level)
        {
            m_savedMasks[level] = manager->GetLevelMask(level);
            m_savedEnabled[level] = manager->IsLevelEnabled(level);
            manager->SetLevelMask(level, ~uint64_t(0));
            manager->SetLevelEnabled(level, true);
        }
        manager->AddListener(this, g_logChannelNetwork.Bit() | g_logChannelDefault.Bit());
    }
    ~KyNetTestLog() override
    {
        KyLogManager* manager = KySingleton<KyLogManager>::GetInstance();
        manager->RemoveListener(this);
        manager->SetChannelMask(m_savedChannels);
        for (int32_t level = 0; level < KyLogManager::kNumLevels; ++level)
        {
            manager->SetLevelMask(level, m_savedMasks[level]);
            manager->SetLevelEnabled(level, m_savedEnabled[level]);
        }
    }
    void OnLogMessage(int32_t level, const KyLogChannel&, const char*, const char* function, const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::to_string(level) + " " + (function ? function : "") + ": " + text);
    }
    // Lines that the function wrote with exactly this text.
    int CountFrom(const std::string& function, const std::string& text)
    {
        return Count(" " + function + ": " + text + "\n");
    }
    // Lines containing the text.
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const std::string& line : m_lines)
            if ((line + "\n").find(text) != std::string::npos)
                ++n;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    // The lines so far, in order.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    uint64_t m_savedChannels = 0;
    uint64_t m_savedMasks[KyLogManager::kNumLevels] = {};
    bool m_savedEnabled[KyLogManager::kNumLevels] = {};
};
