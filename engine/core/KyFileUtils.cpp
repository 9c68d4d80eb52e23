#include "engine/core/KyFileUtils.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace
{
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void CopyCut(const char* source, size_t length, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    if (length > size - 1)
        length = size - 1;
    memcpy(out, source, length);
    out[length] = '\0';
}

// True when path names a folder, creating it when nothing exists there.
bool EnsureFolder(const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0)
        return S_ISDIR(info.st_mode);
    if (mkdir(path, 0777) == 0)
        return true;
    // Another thread or process may have created it in between.
    return errno == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
}

namespace KyFileUtils
{
bool SplitPath(const char* path, char* folderOut, size_t folderSize, char* fileOut, size_t fileSize)
{
    if (path == nullptr)
        path = "";
    const size_t length = strlen(path);
    size_t split = 0;
    for (size_t i = length; i > 0; --i)
    {
        if (IsSeparator(path[i - 1]))
        {
            split = i;
            break;
        }
    }
    if (split == 0 && length >= 2 && path[1] == ':')
        split = 2;  // "X:name": the drive is the folder part
    CopyCut(path, split, folderOut, folderSize);
    CopyCut(path + split, length - split, fileOut, fileSize);
    return true;
}

bool CreateDirectories(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return true;
    const size_t length = strlen(path);
    // A longer path is refused rather than cut, which would create some other folder.
    if (length >= PATH_MAX)
        return false;
    char buffer[PATH_MAX];
    memcpy(buffer, path, length + 1);

    size_t segmentStart = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsSeparator(buffer[i]))
            continue;
        const size_t segmentLength = i - segmentStart;
        if (segmentLength > 1 && buffer[i - 1] != ':')
        {
            buffer[i] = '\0';
            const bool ok = EnsureFolder(buffer);
            if (!ok)
                return false;
        }
        buffer[i] = '/';
        segmentStart = i + 1;
    }
    return EnsureFolder(buffer);
}
}
