#include "engine/resource/KyResourceBlob.h"

#include <new>

#include "engine/core/KyLog.h"
#include "engine/resource/PlatformFileUtils.h"
#include "engine/resource/PlatformResourceFile.h"

uint8_t* KyResourceBlob::AllocBuffer(uint32_t size, bool addTerminator)
{
    if (addTerminator && size == UINT32_MAX)
        return nullptr;
    const uint32_t bytes = size + (addTerminator ? 1u : 0u);
    return new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1];
}

uint8_t* KyResourceBlob::LoadBuffer(uint32_t size, bool addTerminator)
{
    const uint64_t bytes = uint64_t(size) + (addTerminator ? 1u : 0u);
    if (m_buffer.GetData() != nullptr && bytes <= m_capacity)
        return m_buffer.Release();  // lent to the load; m_capacity stays its size
    Free();
    uint8_t* data = AllocBuffer(size, addTerminator);
    if (data != nullptr)
        m_capacity = bytes > 0 ? uint32_t(bytes) : 1u;
    return data;
}

void KyResourceBlob::KeepLoaded(uint8_t* data, uint32_t size) { m_buffer.Assign(data, size); }

void KyResourceBlob::KeepFirst(uint32_t size)
{
    if (size >= m_buffer.GetSize())
        return;
    m_buffer.Assign(m_buffer.GetData(), size);
}

void KyResourceBlob::DropLoadBuffer(uint8_t* data)
{
    delete[] data;
    Free();
}

bool KyResourceBlob::LoadBlob(const char* path, uint32_t offset, uint32_t size, bool addTerminator)
{
    if (size == 0)
    {
        Free();
        KyLog(kLogError, g_logChannelDefault, "KyResourceBlob::LoadBlob", "File <%s> 0 bytes", path ? path : "");
        return false;
    }
    PlatformResourceFile file;
    if (!file.Open(path))
    {
        Free();
        KyLog(kLogError, g_logChannelDefault, "KyResourceBlob::LoadBlob", "File <%s> not found", path ? path : "");
        return false;
    }
    return LoadBlob(file, path, offset, size, addTerminator);
}

bool KyResourceBlob::LoadBlob(const PlatformResourceFile& file, const char* path, uint32_t offset, uint32_t size,
                              bool addTerminator)
{
    if (size == 0)
    {
        Free();
        KyLog(kLogError, g_logChannelDefault, "KyResourceBlob::LoadBlob", "File <%s> 0 bytes", path ? path : "");
        return false;
    }
    if (!file.IsOpen())
    {
        Free();
        KyLog(kLogError, g_logChannelDefault, "KyResourceBlob::LoadBlob", "File <%s> not found", path ? path : "");
        return false;
    }
    uint8_t* data = LoadBuffer(size, addTerminator);
    if (data == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceBlob::LoadBlob", "Failed to alloc read buffer");
        return false;
    }
    const uint32_t read = file.ReadAt(offset, data, size);
    if (read != size)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceBlob::LoadBlob", "Unexpected buffer size");
        DropLoadBuffer(data);
        return false;
    }
    if (addTerminator)
        data[size] = 0;
    KeepLoaded(data, size + (addTerminator ? 1u : 0u));
    return true;
}

bool KyResourceBlob::LoadBlob(const char* path, bool addTerminator, uint32_t expectedSize,
                              const PlatformResourceFile* folder, uint32_t folderBytes)
{
    if (expectedSize != 0 && expectedSize < UINT32_MAX - 1)
    {
        PlatformResourceFile file;
        if (file.OpenUnder(folder, path, folderBytes))
        {
            // Room for the terminator doubles as the byte that shows a file grown since.
            uint8_t* data = LoadBuffer(expectedSize, true);
            if (data != nullptr)
            {
                if (file.ReadOnceAt(0, data, expectedSize + 1) == expectedSize)
                {
                    if (addTerminator)
                        data[expectedSize] = 0;
                    KeepLoaded(data, expectedSize + (addTerminator ? 1u : 0u));
                    return true;
                }
                DropLoadBuffer(data);
            }
        }
        else
        {
            Free();
        }
    }

    // One open for the size and the read. A file that does not open or is
    // empty takes the path through its size by name, which logs the reason.
    PlatformResourceFile file;
    if (file.Open(path, false))
    {
        const uint32_t size = static_cast<uint32_t>(file.GetSize());
        if (size != 0)
            return LoadBlob(file, path, 0, size, addTerminator);
    }
    return LoadBlob(path, 0, PlatformFileUtils::GetFileSize(path), addTerminator);
}
