#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

// Cloud file storage as the storage manager uses it: a flat set of named files
// ("vykb_save/achievements.dat"), kept as files in one folder (the online
// layer's cloud folder). Names use "/" or "\"; a name that would leave the
// folder is refused. Only the storage thread calls it.
class PlatformRemoteStorage
{
public:
    explicit PlatformRemoteStorage(const char* folder = nullptr);

    void SetFolder(const char* folder);
    const char* GetFolder() const { return m_folder.CStr(); }
    bool IsAvailable() const { return !m_folder.IsEmpty(); }

    // The bytes the cloud may hold; 0 means the free space of the disk.
    void SetQuota(uint64_t totalBytes) { m_quota.store(totalBytes); }

    bool FileExists(const char* name);
    // The file's size; 0 when it does not exist, -1 when it is too large to read.
    int32_t GetFileSize(const char* name);
    // Reads up to size bytes; the bytes read (0 on failure).
    int32_t FileRead(const char* name, void* buffer, int32_t size);
    // Replaces the file whole (the old file survives a failure). False when the
    // name is refused, the quota would be exceeded or the write fails.
    bool FileWrite(const char* name, const void* data, int32_t size);
    bool FileDelete(const char* name);
    bool GetQuota(uint64_t* totalBytes, uint64_t* availableBytes);

    // The files are counted and named from a list that GetFileCount takes;
    // deleting files does not shift the indices until the next count.
    int32_t GetFileCount();
    // Null for an index outside the last count.
    const char* GetFileNameAndSize(int32_t index, int32_t* size);

private:
    struct Entry
    {
        KyStringFixed<0> m_name;
        uint64_t m_size = 0;
    };

    bool FullPath(const char* name, KyStringFixed<0>& out) const;
    void Snapshot(std::vector<Entry>& out) const;
    uint64_t UsedBytes(const char* excludedName) const;

    KyStringFixed<0> m_folder;
    std::atomic<uint64_t> m_quota{0};
    std::vector<Entry> m_listing;
};
