#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/resource/storage/KyStorageLocationBackend.h"

// Files on the local disk, named by full paths: the user's data folder, and
// the locations that take paths as given. Saves replace files whole (a failed
// or interrupted save leaves the previous file in place).
class PlatformLocalStorageBackend final : public KyStorageLocationBackend
{
public:
    // A backend whose paths may name any folder of the machine (the paths
    // taken as given) is built without folder deletes: it deletes files only.
    PlatformLocalStorageBackend(const KyStorageManager& owner, bool mayDeleteFolders);

    void Load(void* context, const char* fullPath, const KyStorageLoadOptions* options,
              KyStorageLoadCallbacks callbacks) override;
    void Save(void* context, const void* data, int32_t size, const char* fullPath,
              const KyStorageSaveOptions* options, KyStorageSaveCallbacks callbacks) override;
    void Delete(void* context, const char* fullPath, const KyStorageDeleteOptions* options,
                KyStorageDeleteCallbacks callbacks) override;
    void List(void* context, const char* fullPath, KyStorageListCallbacks callbacks) override;

    // Appends the full path of every file under directory (ending in "/"), recursively.
    static void ListLocalFiles(const char* directory, std::vector<KyStringFixed<0>>& list);

private:
    bool m_mayDeleteFolders;
};
