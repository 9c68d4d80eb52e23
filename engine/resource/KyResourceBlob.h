#pragma once

#include <cstdint>

#include "engine/resource/KyByteBuffer.h"

class PlatformResourceFile;

// One loaded resource: an owned buffer and its size, which counts the
// terminating zero byte when text was asked for. Loading replaces what the
// blob held; a failed load leaves it empty. A load into a blob whose buffer is
// large enough reads into that buffer, so that a loop that loads file after
// file through one blob allocates only for a file larger than any before.
// Buffers are allocated with new[], so a blob can take over a buffer made
// elsewhere the same way and hand its own back without freeing it.
class KyResourceBlob
{
public:
    KyResourceBlob() = default;

    KyResourceBlob(const KyResourceBlob&) = delete;
    KyResourceBlob& operator=(const KyResourceBlob&) = delete;

    // Reads size bytes at offset of the file (plus a zero byte when asked).
    bool LoadBlob(const char* path, uint32_t offset, uint32_t size, bool addTerminator);
    // Reads the whole file at its present size. expectedSize, when known (the
    // size the file had when it was found), saves asking the system for the
    // size: one read of one byte more tells whether the file still ends there,
    // and a file that changed size takes the path through its present size.
    // With a folder held open whose name is the path's first folderBytes
    // bytes, that read opens the file from the folder (see
    // PlatformResourceFile::OpenUnder).
    bool LoadBlob(const char* path, bool addTerminator, uint32_t expectedSize = 0,
                  const PlatformResourceFile* folder = nullptr, uint32_t folderBytes = 0);
    // Reads size bytes at offset of a file already open (path only names it in
    // the log), without moving its read position: several threads may load
    // from one open file at once.
    bool LoadBlob(const PlatformResourceFile& file, const char* path, uint32_t offset, uint32_t size,
                  bool addTerminator);

    void Free()
    {
        m_buffer.Free();
        m_capacity = 0;
    }
    // Frees what the blob held and takes ownership of data (from new[]).
    void TakeBuffer(uint8_t* data, uint32_t size)
    {
        m_buffer.Assign(data, data != nullptr ? size : 0);
        m_capacity = m_buffer.GetSize();
    }
    // Hands the buffer to the caller, who frees it with delete[]; the blob is empty afterwards.
    uint8_t* ReleaseBuffer()
    {
        m_capacity = 0;
        return m_buffer.Release();
    }

    uint8_t* GetData() { return m_buffer.GetData(); }
    const uint8_t* GetData() const { return m_buffer.GetData(); }
    uint32_t GetSize() const { return m_buffer.GetSize(); }
    bool IsEmpty() const { return m_buffer.IsEmpty(); }

    // A buffer of size bytes plus one for a terminator when asked, or null when
    // the size cannot be had (the terminator would not fit the 32-bit size, or
    // memory ran out). Never null for size 0.
    static uint8_t* AllocBuffer(uint32_t size, bool addTerminator);

    // For loaders that fill the buffer themselves (inflating, deciphering):
    // a buffer for a load of size bytes (and a terminator when asked): the
    // blob's own when it is large enough (the blob then reads empty until the
    // load assigns it), otherwise a new one after the old is freed; null as
    // for AllocBuffer, with the blob empty.
    uint8_t* LoadBuffer(uint32_t size, bool addTerminator);
    // Gives the blob the loaded buffer (from LoadBuffer) and its size.
    void KeepLoaded(uint8_t* data, uint32_t size);
    // Frees a buffer from LoadBuffer whose load failed; the blob is empty.
    void DropLoadBuffer(uint8_t* data);
    // Keeps the first size bytes of what the blob holds (no more than it
    // holds); the buffer stays whole for later loads.
    void KeepFirst(uint32_t size);

private:
    KyByteBuffer m_buffer;
    uint32_t m_capacity = 0;  // bytes of m_buffer's block
};
