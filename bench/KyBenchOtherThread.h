#pragma once

// Another thread, alive while a benchmark runs, as the game's loader and save
// threads are: the process is no longer single-threaded (for good), so that
// the locks on its path take their atomic operations as they do in the game.
#include <future>
#include <thread>

namespace KyBenchOtherThread
{
class Alive
{
public:
    Alive() : m_thread([this] { m_stop.get_future().wait(); }) {}
    ~Alive()
    {
        m_stop.set_value();
        m_thread.join();
    }
    Alive(const Alive&) = delete;
    Alive& operator=(const Alive&) = delete;

private:
    std::promise<void> m_stop;
    std::thread m_thread;
};
}  // namespace KyBenchOtherThread
