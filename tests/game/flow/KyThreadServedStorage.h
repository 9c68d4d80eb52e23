#pragma once

// A profile storage for flow tests that run the real save-slot choice: made
// before the game (the game's profiles then read and write it), it keeps its
// files in memory and serves the requests on a thread of its own, as the live
// storage serves them on the storage thread (the game blocks on some of them).
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "tests/game/profile/KyProfileManagerTestSupport.h"

class KyThreadServedStorage : public KyProfileFakeStorage
{
public:
    KyThreadServedStorage()
        : m_thread([this] {
              while (!m_stop)
              {
                  {
                      std::lock_guard<std::recursive_mutex> lock(m_lock);
                      Serve();
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~KyThreadServedStorage() override
    {
        m_stop = true;
        m_thread.join();
    }
    int32_t RequestLoad(void* context, const char* path, KyStorageLocation location,
                        const KyStorageLoadOptions* options, KyStorageLoadCallbacks callbacks) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return KyProfileFakeStorage::RequestLoad(context, path, location, options, callbacks);
    }
    int32_t RequestSave(void* context, const void* data, int32_t size, const char* path, KyStorageLocation location,
                        const KyStorageSaveOptions* options, KyStorageSaveCallbacks callbacks) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return KyProfileFakeStorage::RequestSave(context, data, size, path, location, options, callbacks);
    }
    int32_t RequestDelete(void* context, const char* path, KyStorageLocation location,
                          const KyStorageDeleteOptions* options, KyStorageDeleteCallbacks callbacks) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return KyProfileFakeStorage::RequestDelete(context, path, location, options, callbacks);
    }
    int32_t GetState() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return KyProfileFakeStorage::GetState();
    }
    void Update(float) override {}
    // A copy of the stored file; empty when there is none.
    std::string File(const std::string& path)
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto found = m_files.find(path);
        return found != m_files.end() ? found->second : std::string();
    }

private:
    std::recursive_mutex m_lock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
