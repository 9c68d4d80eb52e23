#include "engine/resource/PlatformResourceFile.h"

#include <sys/stat.h>

#include <string>

#include "engine/core/KyLog.h"
#include "engine/resource/PlatformFileUtils.h"

bool PlatformResourceFile::Open(const char* path)
{
    Close();
    if (path == nullptr || path[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Open", "invalid filename");
        return false;
    }
    const std::string diskPath = PlatformFileUtils::ToFileSystemPath(path);
    m_file = std::fopen(diskPath.c_str(), "rb");
    if (m_file == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Open", "failed to open '%s'", path);
        return false;
    }
    // A folder opens under Linux but cannot be read; refuse it here like a missing file.
    struct stat info;
    if (fstat(fileno(m_file), &info) != 0 || !S_ISREG(info.st_mode))
    {
        Close();
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Open", "failed to open '%s'", path);
        return false;
    }
    return true;
}

uint32_t PlatformResourceFile::Read(void* buffer, uint32_t count)
{
    if (m_file == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Read", "file not open");
        return 0;
    }
    if (buffer == nullptr || count == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Read", "invalid parameters");
        return 0;
    }
    return static_cast<uint32_t>(std::fread(buffer, 1, count, m_file));
}

void PlatformResourceFile::Seek(uint32_t count)
{
    if (m_file == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformResourceFile::Seek", "file not open");
        return;
    }
    fseeko(m_file, static_cast<off_t>(count), SEEK_CUR);
}

void PlatformResourceFile::Close()
{
    if (m_file != nullptr)
    {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

uint64_t PlatformResourceFile::GetSize() const
{
    struct stat info;
    if (m_file == nullptr || fstat(fileno(m_file), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}
