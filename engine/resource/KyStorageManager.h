#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Saves, loads, lists and deletes player files on its own server thread.
// Placeholder: the server thread runs and idles; requests come with the
// storage issue. Created at start-up, destroyed after the game manager.
class KyStorageManager
{
public:
    KyStorageManager();
    virtual ~KyStorageManager();

    virtual void Update(float dt);

    static KyStorageManager* GetInstance() { return s_instance; }
    bool IsServerThreadRunning() const { return m_running.load(); }

private:
    void ServerThread();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_running{false};
    static inline KyStorageManager* s_instance = nullptr;
};

class PlatformStorageManager : public KyStorageManager
{
};
