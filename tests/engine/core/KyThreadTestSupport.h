/*
 * Lets one thread wait until another opens the latch, which then stays open for later waits.
 */
#pragma once

#include <condition_variable>
#include <mutex>

namespace KyThreadTest
{
// A one-shot signal between threads.
class Latch
{
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_condition.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition covers an Open() that came before the wait and spurious wakeups.
        m_condition.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
};
}  // namespace KyThreadTest
