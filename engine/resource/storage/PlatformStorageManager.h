#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/core/PlatformThread.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "engine/resource/storage/PlatformCloudStorageBackend.h"
#include "engine/resource/storage/PlatformLocalStorageBackend.h"
#include "engine/resource/storage/PlatformRemoteStorage.h"

// The storage manager of this platform: a server thread that serves the queue
// one request at a time. It checks each request's path and hands the request
// to the backend of its location: local files (PlatformLocalStorageBackend)
// under the user's data folder or at paths taken as given, and cloud files
// (PlatformCloudStorageBackend) in the online layer's cloud folder. Saves
// replace files whole: a failed or interrupted save leaves the previous file
// in place.
class PlatformStorageManager : public KyStorageManager
{
public:
    static constexpr uint32_t kServerStackSize = 65536;
    static constexpr const char* kServerThreadName = "PlatformStorageManager Server Thread";

    // Folders come from the online layer at each request: the user's data
    // folder and its cloud folder.
    PlatformStorageManager();
    // Fixed folders (tests and tools). A null or empty cloud folder means no
    // cloud storage: location 0 then uses the user folder.
    PlatformStorageManager(const char* userFolder, const char* cloudFolder);
    // Serves the request in progress, drops the queued ones without callbacks
    // and ends the thread. Callers that need their saves written wait for
    // GetState to read 0 first.
    ~PlatformStorageManager() override;

    static PlatformStorageManager* Create();
    static void Destroy();

    int32_t RequestLoad(void* context, const char* path, KyStorageLocation location,
                        const KyStorageLoadOptions* options, KyStorageLoadCallbacks callbacks) override;
    int32_t RequestSave(void* context, const void* data, int32_t size, const char* path, KyStorageLocation location,
                        const KyStorageSaveOptions* options, KyStorageSaveCallbacks callbacks) override;
    int32_t RequestDelete(void* context, const char* path, KyStorageLocation location,
                          const KyStorageDeleteOptions* options, KyStorageDeleteCallbacks callbacks) override;
    int32_t RequestList(void* context, const char* prefix, KyStorageLocation location,
                        KyStorageListCallbacks callbacks) override;
    void FreeLoadResult(KyStorageLoadResult* result) override;
    int32_t GetState() override;
    KyStringFixed<0> GetFullPath(const char* path, KyStorageLocation location) override;
    // In lockstep: hands the requests held since the last call to the
    // storage thread and returns once it has served them (their callbacks
    // have run). Requests those callbacks queue wait for the next call.
    void Update(float dt) override;
    // In lockstep a blocking operation's request is handed over at once.
    void PumpWhileWaiting() override;

    // The bytes cloud storage may hold (0: the disk's free space).
    void SetCloudQuota(uint64_t totalBytes);
    // Requests waiting in the queue or held for the next Update (not
    // counting the one being served).
    int32_t GetQueueLength();

    // The full local path for a location: 1 joins the user folder and the
    // path; 2 and 3 give the path itself; "\" becomes "/". False for location
    // 0, other values, refused paths and when there is no user folder.
    bool BuildFullPath(KyStringFixed<0>& out, const char* path, KyStorageLocation location);

protected:
    bool IsServerThread() const override;

private:
    static void ServerThreadMain(void* self);
    void Start();
    static KyStorageRequest MakeRequest(int32_t kind, void* context, const char* path, KyStorageLocation location);
    // Pushes the request; -1 (dropped) when there is no server thread.
    int32_t Queue(KyStorageRequest&& request);
    void Push(KyStorageRequest&& request);
    // Lockstep: moves the held requests onto the queue.
    void ReleaseHeld();
    void Serve(KyStorageRequest& request);
    // The cloud folder's storage, or null when there is no cloud storage.
    PlatformRemoteStorage* GetRemoteStorage();
    bool GetUserFolder(KyStringFixed<0>& out) const;

    bool m_fixedFolders;
    KyStringFixed<0> m_userFolder;   // with m_fixedFolders
    KyStringFixed<0> m_cloudFolder;  // with m_fixedFolders
    PlatformRemoteStorage m_remoteStorage;  // storage thread only
    // Who serves each location: the user's data folder (and location 0
    // without cloud storage), the paths taken as given, the cloud folder.
    PlatformLocalStorageBackend m_userBackend;
    PlatformLocalStorageBackend m_pathBackend;
    PlatformCloudStorageBackend m_cloudBackend;

    std::atomic<uint8_t> m_quit{0};
    PlatformThread m_thread;
    KyCriticalSection m_queueLock;
    std::deque<KyStorageRequest> m_queue;
    std::deque<KyStorageRequest> m_held;  // lockstep: queued since the last Update
    std::condition_variable_any m_queueCondition;
    uint8_t m_reading = 0;  // under m_queueLock
    uint8_t m_writing = 0;  // under m_queueLock
};

// Whether this 32-bit process runs on a 64-bit system; a 64-bit build never does.
inline bool IsRunningUnderWow64() { return false; }
