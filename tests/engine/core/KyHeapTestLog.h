/*
 * Opens the log manager wide for errors while it exists, listens on one channel, and keeps what
 * arrives for a test to read back. The constructor saves three settings before changing them and
 * registers last; the destructor unregisters first and then puts them back. Log calls may come
 * from several threads, so the list is touched only under the mutex.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"

// Collects the ERROR messages on "Default" for the life of the object, with
// every channel and the ERROR level admitted (restored afterwards).
class KyHeapTestLog : public KyLogListener
{
public:
    KyHeapTestLog()
    {
        KyLogManager* manager = KySingleton<KyLogManager>::GetInstance();
        m_savedChannels = manager->GetChannelMask();
        m_savedLevelMask = manager->GetLevelMask(kLogError);
        m_savedLevelEnabled = manager->IsLevelEnabled(kLogError);
        manager->SetChannelMask(~uint64_t(0));
        manager->SetLevelMask(kLogError, ~uint64_t(0));
        manager->SetLevelEnabled(kLogError, true);
        manager->AddListener(this, g_logChannelDefault.Bit());
    }

    ~KyHeapTestLog() override
    {
        KyLogManager* manager = KySingleton<KyLogManager>::GetInstance();
        manager->RemoveListener(this);
        manager->SetChannelMask(m_savedChannels);
        manager->SetLevelMask(kLogError, m_savedLevelMask);
        manager->SetLevelEnabled(kLogError, m_savedLevelEnabled);
    }

    void OnLogMessage(int32_t level, const KyLogChannel&, const char*, const char* function,
                      const char* text) override
    {
        if (level != kLogError)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        // An error "text" logged by F is kept as "F|text"; with a null function the entry starts
        // with the bar.
        m_messages.push_back(std::string(function ? function : "") + "|" + text);
    }

    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The copy is made while the lock is held, so the caller gets a snapshot.
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    uint64_t m_savedChannels = 0;
    uint64_t m_savedLevelMask = 0;
    bool m_savedLevelEnabled = true;
};
