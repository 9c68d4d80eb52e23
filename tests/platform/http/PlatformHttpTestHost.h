#pragma once

// The program side of web requests for platform tests: records the log, runs
// queued jobs on threads of its own and their completions in RunPendingWork
// (the game-thread pump), together with the online layer's callbacks.
#include "platform/http/PlatformHttpHost.h"
#include "platform/http/PlatformHttpRequest.h"
#include "platform/online/PlatformOnline.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PlatformHttpTestHost : public PlatformHttpHost
{
public:
    PlatformHttpTestHost() { PlatformHttpHost::Set(this); }
    ~PlatformHttpTestHost() override
    {
        for (std::thread& worker : m_workers)
            worker.join();
        RunCompletions();
        PlatformHttpHost::Set(nullptr);
    }

    void Log(int32_t level, const char* function, const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(std::to_string(level) + "|" + (function ? function : "") + "|" + text);
    }

    bool QueueJob(PlatformHttpJob* job) override
    {
        if (!m_hasQueue)
        {
            delete job;
            return false;
        }
        m_workers.emplace_back(
            [this, job]
            {
                job->Create();
                std::lock_guard<std::mutex> lock(m_lock);
                m_finished.push_back(job);
            });
        return true;
    }

    void RunPendingWork() override
    {
        ++m_pendingWorkRuns;
        if (m_onPendingWork)
            m_onPendingWork();
        RunCompletions();
        if (m_pumpOnline)
        {
            PlatformOnline::LockCallbacks();
            PlatformOnline::RunCallbacks();
            PlatformOnline::UnlockCallbacks();
        }
    }

    // Pumps like a game loop until the request is idle (at most about 20 s).
    bool PumpUntilIdle(PlatformHttpRequest& request)
    {
        for (int i = 0; i < 4000; ++i)
        {
            if (request.IsIdle())
                return true;
            RunPendingWork();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return request.IsIdle();
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    // Lines whose text contains the fragment.
    size_t CountLines(const std::string& fragment)
    {
        size_t count = 0;
        for (const std::string& line : Lines())
            count += line.find(fragment) != std::string::npos ? 1 : 0;
        return count;
    }
    void ClearLines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.clear();
    }

    bool m_hasQueue = true;
    bool m_pumpOnline = true;
    std::atomic<int> m_pendingWorkRuns{0};
    std::function<void()> m_onPendingWork;

private:
    void RunCompletions()
    {
        std::vector<PlatformHttpJob*> finished;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            finished.swap(m_finished);
        }
        for (PlatformHttpJob* job : finished)
        {
            job->OnCreated();
            delete job;
        }
    }

    std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::vector<std::thread> m_workers;
    std::vector<PlatformHttpJob*> m_finished;
};
