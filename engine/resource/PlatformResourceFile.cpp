/*
 * Reads one file through a POSIX descriptor, with -1 standing for no open file. Open and OpenUnder
 * first close what is held and then set the descriptor. Read works at the stored position by way
 * of ReadAt, and Seek moves that position without a system call. ReadAt and ReadOnceAt use pread,
 * which leaves the descriptor's own offset alone, so they need no shared position.
 */
#include "engine/resource/PlatformResourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "engine/core/KyLog.h"
#include "engine/resource/PlatformFileUtils.h"

bool PlatformResourceFile::Open(const char* path, bool logFailure, bool checkFile)
{
    // Comes before the path check, so even a refused path leaves the object closed rather than
    // holding the previous file.
    Close();
    if (path == nullptr || path[0] == '\0')
    {
        if (logFailure)
            KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Open", "invalid filename");
        return false;
    }
    // A path without backslashes is already the disk path. Otherwise the disk
    // path goes on the stack; only a path longer than any the system takes
    // goes through the heap.
    char diskPath[PATH_MAX];
    // Each branch passes a terminated path with forward slashes; the original spelling is kept for
    // the log.
    if (std::strchr(path, '\\') == nullptr)
        m_descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    else if (PlatformFileUtils::ToFileSystemPath(path, diskPath, sizeof(diskPath)))
        m_descriptor = ::open(diskPath, O_RDONLY | O_CLOEXEC);
    else
        m_descriptor = ::open(PlatformFileUtils::ToFileSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_descriptor < 0)
    {
        if (logFailure)
            KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Open", "failed to open '%s'", path);
        return false;
    }
    m_position = 0;
    if (!checkFile)
        return true;
    // A folder opens under Linux but cannot be read; refuse it here like a missing file.
    struct stat info;
    // fstat examines the file already opened, so type and size belong to this descriptor even if
    // the path has since come to name another file.
    if (fstat(m_descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        // Puts the descriptor back to -1, so that IsOpen agrees with the false returned.
        Close();
        if (logFailure)
            KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Open", "failed to open '%s'", path);
        return false;
    }
    m_size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool PlatformResourceFile::OpenUnder(const PlatformResourceFile* folder, const char* path, uint32_t folderBytes)
{
    Close();
    // The path must be longer than the folder part so that a name remains. For "data/ui/a.xml",
    // folderBytes is 8 and "a.xml" is opened. The count has to include the separator: a rest
    // beginning with "/" is an absolute path, for which openat ignores the folder.
    if (folder != nullptr && folder->IsOpen() && path != nullptr && folderBytes != 0 &&
        std::strlen(path) > folderBytes)
    {
        const char* rest = path + folderBytes;
        char diskPath[PATH_MAX];
        if (std::strchr(rest, '\\') == nullptr)
            m_descriptor = ::openat(folder->m_descriptor, rest, O_RDONLY | O_CLOEXEC);
        else if (PlatformFileUtils::ToFileSystemPath(rest, diskPath, sizeof(diskPath)))
            m_descriptor = ::openat(folder->m_descriptor, diskPath, O_RDONLY | O_CLOEXEC);
        // A rest too long for the buffer leaves the descriptor at -1 and so also falls through to
        // Open below. On success, position and size are still 0 from Close.
        if (m_descriptor >= 0)
            return true;
    }
    return Open(path, false, false);
}

uint32_t PlatformResourceFile::Read(void* buffer, uint32_t count)
{
    if (m_descriptor < 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Read", "file not open");
        return 0;
    }
    if (buffer == nullptr || count == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Read", "invalid parameters");
        return 0;
    }
    // The position advances by the bytes received, not those asked for, so a short read at the end
    // leaves it at the end.
    const uint32_t read = ReadAt(m_position, buffer, count);
    m_position += read;
    return read;
}

uint32_t PlatformResourceFile::ReadAt(uint64_t offset, void* buffer, uint32_t count) const
{
    if (m_descriptor < 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Read", "file not open");
        return 0;
    }
    if (buffer == nullptr || count == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Read", "invalid parameters");
        return 0;
    }
    // pread may return fewer bytes than asked before the end of the file (a
    // signal, a large count): read on until the count or the end.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count)
    {
        // Asks for what is still missing: if 60 of 100 bytes arrive, the next call wants 40 at
        // offset + 60. An interrupted call is repeated with total unchanged.
        const ssize_t got = ::pread(m_descriptor, out + total, count - total, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR)
            continue;
        // Covers both the end of the file and an error; the bytes gathered so far are still
        // returned.
        if (got <= 0)
            break;
        total += static_cast<uint32_t>(got);
    }
    return total;
}

uint32_t PlatformResourceFile::ReadOnceAt(uint64_t offset, void* buffer, uint32_t count) const
{
    if (m_descriptor < 0 || buffer == nullptr || count == 0)
        return 0;
    // Repeats only for an interrupted call; a short read is returned as it is, unlike in ReadAt.
    for (;;)
    {
        const ssize_t got = ::pread(m_descriptor, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? static_cast<uint32_t>(got) : 0u;
    }
}

void PlatformResourceFile::Seek(uint32_t count)
{
    if (m_descriptor < 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Seek", "file not open");
        return;
    }
    // Not checked against the size, which is 0 after an open without checkFile. Past the end, the
    // next Read returns 0.
    m_position += count;
}

void PlatformResourceFile::Close()
{
    if (m_descriptor >= 0)
    {
        ::close(m_descriptor);
        // Makes a second Close harmless: without it, the number could by then belong to another
        // open file.
        m_descriptor = -1;
    }
    m_position = 0;
    m_size = 0;
}
