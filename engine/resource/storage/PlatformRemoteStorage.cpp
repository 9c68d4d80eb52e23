/*
 * Keeps a set of named files inside one folder and adds a byte quota on top of the disk. Calls
 * that take a file name go through FullPath, which refuses names that would leave the folder.
 * Listing works in two steps: GetFileCount stores a snapshot in m_listing, and GetFileNameAndSize
 * reads from it by index. The quota is checked against the sizes found on disk at that moment,
 * with no running total to keep in step.
 */
#include "engine/resource/storage/PlatformRemoteStorage.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>

#include "engine/resource/storage/KyStorageFileUtils.h"

PlatformRemoteStorage::PlatformRemoteStorage(const char* folder) { SetFolder(folder); }

void PlatformRemoteStorage::SetFolder(const char* folder)
{
    KyStorageFileUtils::ToFileSystemPath(folder, m_folder);
    // Trailing slashes go because Snapshot and JoinPath add the separator: "/cloud//" becomes
    // "/cloud". The length test keeps a lone "/" from being emptied, which would make the storage
    // unavailable.
    while (m_folder.Length() > 1 && m_folder.CStr()[m_folder.Length() - 1] == '/')
        m_folder.Resize(m_folder.Length() - 1);
    // The stored names belong to the previous folder.
    m_listing.clear();
}

// out is emptied first, so a name refused by the checks here leaves no old path behind.
bool PlatformRemoteStorage::FullPath(const char* name, KyStringFixed<0>& out) const
{
    out.Clear();
    if (!IsAvailable() || !KyStorageFileUtils::IsContainedPath(name, false))
        return false;
    const size_t length = std::strlen(name);
    if (name[length - 1] == '/' || name[length - 1] == '\\')
        return false;  // a folder is no file name
    return KyStorageFileUtils::JoinPath(m_folder.CStr(), name, out);
}

bool PlatformRemoteStorage::FileExists(const char* name)
{
    KyStringFixed<0> path;
    struct stat info;
    return FullPath(name, path) && stat(path.CStr(), &info) == 0 && S_ISREG(info.st_mode);
}

int32_t PlatformRemoteStorage::GetFileSize(const char* name)
{
    KyStringFixed<0> path;
    struct stat info;
    if (!FullPath(name, path) || stat(path.CStr(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    // The limit lies a little below the 32-bit maximum, so a caller can add a terminator byte to
    // the size without overflow.
    if (info.st_size > 0x7FFFFFF0)
        return -1;
    return int32_t(info.st_size);
}

int32_t PlatformRemoteStorage::FileRead(const char* name, void* buffer, int32_t size)
{
    KyStringFixed<0> path;
    if (buffer == nullptr || size <= 0 || !FullPath(name, path))
        return 0;
    FILE* file = std::fopen(path.CStr(), "rb");
    if (file == nullptr)
        return 0;
    const size_t read = std::fread(buffer, 1, size_t(size), file);
    std::fclose(file);
    return int32_t(read);
}

bool PlatformRemoteStorage::FileWrite(const char* name, const void* data, int32_t size)
{
    KyStringFixed<0> path;
    if (size < 0 || (data == nullptr && size > 0) || !FullPath(name, path))
        return false;
    const uint64_t quota = m_quota.load();
    // The old copy of the file is not counted, since the write replaces it. With a quota of 100
    // and 60 bytes in other files, 40 new bytes fit and 41 are refused, whatever size the old copy
    // has.
    if (quota != 0 && UsedBytes(name) + uint64_t(size) > quota)
        return false;
    const char* lastSlash = std::strrchr(path.CStr(), '/');
    // Names may contain folders, which have to exist before the file can be written.
    if (lastSlash != nullptr && lastSlash != path.CStr())
        KyStorageFileUtils::CreateFolders(path.Substring(0, int32_t(lastSlash - path.CStr())).CStr());
    return KyStorageFileUtils::WriteFileReplacing(path.CStr(), data, size_t(size)) == KyStorageFileUtils::kWriteDone;
}

bool PlatformRemoteStorage::FileDelete(const char* name)
{
    KyStringFixed<0> path;
    struct stat info;
    if (!FullPath(name, path) || stat(path.CStr(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Removes the file only; a folder left empty by this stays on disk.
    return std::remove(path.CStr()) == 0;
}

bool PlatformRemoteStorage::GetQuota(uint64_t* totalBytes, uint64_t* availableBytes)
{
    if (!IsAvailable())
        return false;
    uint64_t total = m_quota.load();
    uint64_t available = 0;
    if (total != 0)
    {
        const uint64_t used = UsedBytes(nullptr);
        // A quota set below what is already stored would wrap the unsigned difference: with 100
        // allowed and 120 used, the answer is 0.
        available = used < total ? total - used : 0;
    }
    else
    {
        struct statvfs disk;
        if (statvfs(m_folder.CStr(), &disk) != 0)
            return false;
        total = uint64_t(disk.f_blocks) * disk.f_frsize;
        // f_bavail counts the blocks open to ordinary users, without those reserved for root. Both
        // block counts are in units of f_frsize.
        available = uint64_t(disk.f_bavail) * disk.f_frsize;
    }
    if (totalBytes != nullptr)
        *totalBytes = total;
    if (availableBytes != nullptr)
        *availableBytes = available;
    return true;
}

void PlatformRemoteStorage::Snapshot(std::vector<Entry>& out) const
{
    out.clear();
    if (!IsAvailable())
        return;
    KyStringFixed<0> root;
    root.AppendString(m_folder);
    root.Append("/");
    std::vector<KyStringFixed<0>> files;
    KyStorageFileUtils::ListFiles(root.CStr(), files);
    for (const KyStringFixed<0>& file : files)
    {
        struct stat info;
        // A file deleted since the listing was made is passed over.
        if (stat(file.CStr(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        Entry entry;
        // Cuts the folder and its slash: with root "/cloud/" (7 characters), "/cloud/a/b.dat"
        // becomes "a/b.dat".
        entry.m_name = file.CStr() + root.Length();
        entry.m_size = uint64_t(info.st_size);
        out.push_back(entry);
    }
}

// Walks the whole folder on each call, so the cost grows with the number of files. GetQuota passes
// null to count them all.
uint64_t PlatformRemoteStorage::UsedBytes(const char* excludedName) const
{
    KyStringFixed<0> excluded;
    KyStorageFileUtils::ToFileSystemPath(excludedName, excluded);
    std::vector<Entry> entries;
    Snapshot(entries);
    uint64_t used = 0;
    for (const Entry& entry : entries)
        if (!(entry.m_name == excluded))
            used += entry.m_size;
    return used;
}

int32_t PlatformRemoteStorage::GetFileCount()
{
    Snapshot(m_listing);
    return int32_t(m_listing.size());
}

// The returned pointer leads into m_listing and stays valid until the next GetFileCount or
// SetFolder. GetFileCount has to run first, or every index is out of range.
const char* PlatformRemoteStorage::GetFileNameAndSize(int32_t index, int32_t* size)
{
    if (index < 0 || size_t(index) >= m_listing.size())
        return nullptr;
    const Entry& entry = m_listing[size_t(index)];
    if (size != nullptr)
        *size = entry.m_size > 0x7FFFFFF0u ? -1 : int32_t(entry.m_size);
    return entry.m_name.CStr();
}
