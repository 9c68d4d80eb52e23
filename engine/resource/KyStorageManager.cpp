/*
 * Starts a named thread in the constructor and keeps it asleep on a condition variable until the
 * destructor raises the stop flag, wakes it and joins it.
 */
#include "engine/resource/KyStorageManager.h"

#include <pthread.h>

KyStorageManager::KyStorageManager()
{
    s_instance = this;
    m_thread = std::thread([this] { ServerThread(); });
    pthread_setname_np(m_thread.native_handle(), "StorageServer");
}

KyStorageManager::~KyStorageManager()
{
    {
        // The flag changes under the mutex its waiter tests it with; otherwise the wake-up could
        // fall between that test and the sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (s_instance == this)
        s_instance = nullptr;
}

void KyStorageManager::Update(float) {}

void KyStorageManager::ServerThread()
{
    m_running = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stop; });
    m_running = false;
}
