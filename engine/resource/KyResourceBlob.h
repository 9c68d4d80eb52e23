#pragma once

#include <cstdint>

#include "engine/resource/KyByteBuffer.h"

class PlatformResourceFile;

// One loaded resource: an owned buffer and its size, which counts the
// terminating zero byte when text was asked for. Loading first frees what the
// blob held; a failed load leaves it empty. Buffers are allocated with new[],
// so a blob can take over a buffer made elsewhere the same way and hand its own
// back without freeing it.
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
    bool LoadBlob(const char* path, bool addTerminator, uint32_t expectedSize = 0);
    // Reads size bytes at offset of a file already open (path only names it in
    // the log), without moving its read position: several threads may load
    // from one open file at once.
    bool LoadBlob(const PlatformResourceFile& file, const char* path, uint32_t offset, uint32_t size,
                  bool addTerminator);

    void Free() { m_buffer.Free(); }
    // Frees what the blob held and takes ownership of data (from new[]).
    void TakeBuffer(uint8_t* data, uint32_t size) { m_buffer.Assign(data, data != nullptr ? size : 0); }
    // Hands the buffer to the caller, who frees it with delete[]; the blob is empty afterwards.
    uint8_t* ReleaseBuffer() { return m_buffer.Release(); }

    uint8_t* GetData() { return m_buffer.GetData(); }
    const uint8_t* GetData() const { return m_buffer.GetData(); }
    uint32_t GetSize() const { return m_buffer.GetSize(); }
    bool IsEmpty() const { return m_buffer.IsEmpty(); }

    // A buffer of size bytes plus one for a terminator when asked, or null when
    // the size cannot be had (the terminator would not fit the 32-bit size, or
    // memory ran out). Never null for size 0.
    static uint8_t* AllocBuffer(uint32_t size, bool addTerminator);

private:
    KyByteBuffer m_buffer;
};
