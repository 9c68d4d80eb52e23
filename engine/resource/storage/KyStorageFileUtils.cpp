/*
 * Checks and joins storage paths, creates and removes folders, lists files, and replaces a file's
 * contents by way of a temporary file. A replacement is written beside its target, flushed, and
 * renamed over it, so a failure before the rename leaves the old file as it was. The temporary
 * files share a name prefix that ties the functions together: path checks refuse it, listings hide
 * it, and the next write to the folder removes leftovers.
 */
#include "engine/resource/storage/KyStorageFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/KyFileUtils.h"
#include "engine/resource/PlatformFileUtils.h"

namespace
{
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string FolderOf(const char* path)
{
    const std::string text = path;
    const size_t slash = text.find_last_of('/');
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened
    // as a folder.
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : text.substr(0, slash));
}

bool StartsWithTempPrefix(const char* name, size_t length)
{
    const size_t prefix = std::strlen(KyStorageFileUtils::kTempPrefix);
    // The length test comes first because a segment inside a longer path does not end in a
    // terminator; without it the comparison could run on into the next segment.
    return length >= prefix && std::strncmp(name, KyStorageFileUtils::kTempPrefix, prefix) == 0;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        // write may accept fewer bytes than asked, so the loop advances by what was taken. An
        // interrupted call is repeated; a result of 0 counts as failure, which avoids looping
        // forever.
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

void SyncFolderOf(const char* path)
{
    // Flushing a file does not flush its folder entry, so the folder is synced too for the new
    // name to survive a power loss.
    const std::string folder = FolderOf(path);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);  // best effort: the rename itself has already happened
    close(fd);
}

// Walks the segments of a non-empty path: no control characters, no ".."
// segment, at most kMaxPathLength characters; when strict, also no "." and no
// empty segment (one trailing separator is allowed).
bool CheckSegments(const char* path, bool strict)
{
    const size_t length = std::strlen(path);
    if (length > size_t(KyStorageFileUtils::kMaxPathLength))
        return false;
    size_t start = 0;
    // The loop includes the terminator so that the last segment is checked like the others.
    for (size_t i = 0; i <= length; ++i)
    {
        const char c = path[i];
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative and being
        // refused as control characters.
        if (c != '\0' && static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c != '\0' && !IsSeparator(c))
            continue;
        const size_t segment = i - start;
        const bool dotDot = segment == 2 && path[start] == '.' && path[start + 1] == '.';
        const bool dot = segment == 1 && path[start] == '.';
        // In "a//b" the second separator closes an empty segment and strict mode refuses it; in
        // "a/" the empty segment is closed by the terminator and passes.
        const bool empty = segment == 0 && !(c == '\0' && i > 0);
        if (dotDot || (strict && (dot || empty)))
            return false;
        // The names of the saves' own temporary files are not the callers' to use.
        if (StartsWithTempPrefix(path + start, segment))
            return false;
        start = i + 1;
    }
    return true;
}
}  // namespace

namespace KyStorageFileUtils
{
bool IsContainedPath(const char* path, bool allowEmpty)
{
    if (path == nullptr || path[0] == '\0')
        return allowEmpty;
    // Reading the second character is within bounds, since the first is known not to be the
    // terminator.
    if (IsSeparator(path[0]) || (path[1] == ':'))
        return false;  // absolute, or a drive
    return CheckSegments(path, true);
}

bool IsPlainPathAllowed(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    // Absolute paths, "." and doubled separators pass here, while ".." and temporary names are
    // still refused.
    return CheckSegments(path, false);
}

void ToFileSystemPath(const char* path, KyStringFixed<0>& out)
{
    out = PlatformFileUtils::ToFileSystemPath(path).c_str();
}

bool JoinPath(const char* folder, const char* path, KyStringFixed<0>& out)
{
    // Cleared first, so out is empty whenever the join fails. Segments are not examined here;
    // IsContainedPath does that.
    out.Clear();
    if (folder == nullptr || folder[0] == '\0')
        return false;
    KyStringFixed<0> joined;
    joined.Append(folder);
    // "saves" and "saves/" both join with "a.bin" to "saves/a.bin"; an empty path adds no
    // separator.
    if (!IsSeparator(folder[std::strlen(folder) - 1]) && path != nullptr && path[0] != '\0')
        joined.Append("/");
    joined.Append(path ? path : "");
    if (joined.Length() > kMaxPathLength)
        return false;
    ToFileSystemPath(joined.CStr(), out);
    return true;
}

bool CreateFolders(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0')
        return false;
    // Each level in turn: the engine's folder helper creates a one-letter
    // folder only as the last part of its path.
    KyStringFixed<0> path;
    ToFileSystemPath(folder, path);
    // Starting at 1 skips a leading slash, which would give an empty prefix. For "/a/b" the loop
    // creates "/a" and the call after it creates "/a/b".
    for (int32_t i = 1; i < path.Length(); ++i)
    {
        if (path.CStr()[i] == '/' && path.CStr()[i - 1] != '/')
            KyFileUtils::CreateDirectories(path.Substring(0, i).CStr());
    }
    KyFileUtils::CreateDirectories(path.CStr());
    struct stat info;
    // Success is judged by what exists afterwards, so a folder that was already there counts and a
    // file of that name does not.
    return stat(path.CStr(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsTempFile(const char* path)
{
    if (path == nullptr)
        return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    return StartsWithTempPrefix(name, std::strlen(name));
}

void RemoveStaleTempFiles(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0')
        return;
    DIR* directory = opendir(folder);
    if (directory == nullptr)
        return;
    while (const dirent* entry = readdir(directory))
    {
        if (!StartsWithTempPrefix(entry->d_name, std::strlen(entry->d_name)))
            continue;
        // Regular files only: never a folder or what a link points to.
        struct stat info;
        if (fstatat(dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(dirfd(directory), entry->d_name, 0);
    }
    closedir(directory);
}

WriteResult WriteFileReplacing(const char* path, const void* data, size_t size)
{
    if (path == nullptr || path[0] == '\0' || (data == nullptr && size > 0))
        return kWriteOpenFailed;
    const std::string folder = FolderOf(path);
    // This removes any file with the prefix, including that of a write still in progress, so
    // writes into one folder must not overlap.
    RemoveStaleTempFiles(folder.c_str());
    // The temporary file sits in the target's folder because rename works only within one file
    // system. mkostemp replaces the X characters in place, so temp then holds the real name.
    std::string temp = folder + "/" + kTempPrefix + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return kWriteOpenFailed;
    struct stat old;
    // mkostemp creates the file for its owner alone, so the old file's permission bits are carried
    // over, or 0644 is used when there is no regular file to replace.
    const mode_t mode = stat(path, &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0;
    ok = ok && (size == 0 || WriteAll(fd, data, size));
    // Contents must reach the disk before the rename, or a crash could leave the final name on
    // incomplete data.
    ok = ok && fsync(fd) == 0;
    // close stands on the left so that it runs even after an earlier step has failed.
    ok = (close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path) == 0;
    if (!ok)
    {
        unlink(temp.c_str());
        return kWriteFailed;
    }
    SyncFolderOf(path);
    return kWriteDone;
}

void ListFiles(const char* directory, std::vector<KyStringFixed<0>>& out)
{
    if (directory == nullptr || directory[0] == '\0')
        return;
    // The callback captures nothing, so the list travels through the void pointer. Paths are
    // appended to what out already holds.
    PlatformFileUtils::ForEachFile(directory, "*", &out, [](void* list, const char* path) {
        if (!IsTempFile(path))
            static_cast<std::vector<KyStringFixed<0>>*>(list)->emplace_back(path);
    });
}

bool RemoveTree(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    std::error_code error;
    // The error_code overload reports file-system errors without throwing. A path that does not
    // exist is no error, so the result is then true.
    std::filesystem::remove_all(std::filesystem::path(path), error);
    return !error;
}
}  // namespace KyStorageFileUtils
