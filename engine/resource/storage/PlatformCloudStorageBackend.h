#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "engine/resource/storage/KyStorageLocationBackend.h"

class PlatformRemoteStorage;

// Files of the cloud folder, named by remote file names (the online layer's
// remote storage). Only used while cloud storage is available: without it the
// manager serves location 0 from the user's data folder.
class PlatformCloudStorageBackend final : public KyStorageLocationBackend
{
public:
    PlatformCloudStorageBackend(const KyStorageManager& owner, PlatformRemoteStorage& remote);

    void Load(void* context, const char* name, const KyStorageLoadOptions* options,
              KyStorageLoadCallbacks callbacks) override;
    void Save(void* context, const void* data, int32_t size, const char* name, const KyStorageSaveOptions* options,
              KyStorageSaveCallbacks callbacks) override;
    void Delete(void* context, const char* name, const KyStorageDeleteOptions* options,
                KyStorageDeleteCallbacks callbacks) override;
    void List(void* context, const char* prefix, KyStorageListCallbacks callbacks) override;

    // Deletes every cloud file in the folder named by prefix; the count deleted.
    static int32_t DeleteCloudDirectory(PlatformRemoteStorage* remoteStorage, const char* prefix);

private:
    // Whether the save of that file failed last time (and was told): a file
    // whose saves keep failing (storage full or read-only, the game trying
    // again every second) is told once, until one of them succeeds.
    bool TellFailure(const char* name);
    void ClearFailure(const char* name);

    PlatformRemoteStorage& m_remote;
    std::mutex m_failingLock;
    std::set<std::string> m_failing;
};
