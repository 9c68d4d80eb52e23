/*
 * Keeps a packet's bytes with a write position and an end mark, m_size, that bounds every access.
 * Writing advances the position, and SetSize or a merge pulls the end in until Reset restores the
 * full capacity. Compression takes two steps: CompressBuffer fills the shared scratch area, then
 * MergeCompressBuffer copies the result back over the original bytes. No other buffer may compress
 * between the two, or its output would be merged instead.
 */
#include "net/KyNetIOBuffer.h"

#include <cstring>
#include <zlib.h>

#include "net/KyNetLog.h"
#include "net/KyNetMemoryPool.h"

namespace
{
uint8_t* Scratch()
{
    // Allocated on first use and kept for the life of the process.
    static uint8_t* s_scratch = new uint8_t[KyNetIOBuffer::kScratchSize];
    return s_scratch;
}
}

int32_t KyNetIOBuffer::Init(uint32_t capacity, bool mayUseReserve)
{
    m_data = capacity ? static_cast<uint8_t*>(KyNetMemoryPool::Alloc(capacity, mayUseReserve)) : nullptr;
    if (capacity && m_data == nullptr)
    {
        m_size = m_capacity = 0;
        return 1;
    }
    // The whole capacity counts as valid from the start, so writes can fill it without a SetSize.
    m_size = m_capacity = capacity;
    m_position = m_written = 0;
    return 0;
}

void KyNetIOBuffer::Release()
{
    KyNetMemoryPool::Free(m_data);
    m_data = nullptr;
    m_size = m_capacity = m_position = m_written = 0;
}

bool KyNetIOBuffer::HasRoom(uint32_t n) const { return uint64_t(m_position) + n < m_size; }

int32_t KyNetIOBuffer::WriteBytes(const void* source, uint32_t n)
{
    if (source == nullptr)
    {
        KYNET_LOG(kLogError, "Tried to write a bytes with a null buffer!");
        return 1;
    }
    // Widened to 64 bits, so that a huge n cannot wrap around and pass the check.
    if (uint64_t(m_position) + n > m_size)
    {
        KYNET_LOG(kLogError, "Tried to write a bytes past the end of the buffer!");
        return 1;
    }
    if (n)
        std::memcpy(m_data + m_position, source, n);
    m_position += n;
    m_written += n;
    return 0;
}

uint8_t* KyNetIOBuffer::GetBufferAtPos(uint32_t pos)
{
    if (pos >= m_size || m_data == nullptr)
    {
        KYNET_LOG(kLogError, "Tried to access bytes past the end of the buffer!");
        return nullptr;
    }
    return m_data + pos;
}

int32_t KyNetIOBuffer::Seek(uint32_t pos)
{
    if (pos > m_size)
    {
        KYNET_LOG(kLogError, "Tried to access bytes past the end of the buffer!");
        return 1;
    }
    m_position = pos;
    return 0;
}

void KyNetIOBuffer::Reset()
{
    m_position = 0;
    m_written = 0;
    m_size = m_capacity;
}

int32_t KyNetIOBuffer::SetSize(uint32_t n)
{
    // The size only shrinks here; growing again takes a Reset.
    if (n > m_size)
        return 1;
    m_size = n;
    if (m_position > n)
        m_position = n;
    return 0;
}

int32_t KyNetIOBuffer::CompressBuffer(uint32_t start, uint32_t& outLength)
{
    outLength = 0;
    if (start > m_size || m_data == nullptr)
        return 1;
    // In: the room in the scratch area. Out: the compressed length.
    uLongf length = kScratchSize;
    const int result = compress2(Scratch(), &length, m_data + start, m_size - start, 9);
    if (result != Z_OK)
    {
        KYNET_LOG(kLogError,
                  "Compress Error: %d Buffer Size: %d, Calc Buffer Size: %d nCompressedBufferSize %d, startPos %d",
                  result, int(m_size), int(m_size - start), int(length), int(start));
        return 1;
    }
    m_scratchLength = uint32_t(length);
    outLength = uint32_t(length);
    return 0;
}

// Expects the start given to CompressBuffer and the length it returned. Example: with size 1000
// and start 20, 980 bytes compress to 300; they land at 20 to 319 and the size becomes 320, while
// the first 20 bytes stay uncompressed.
int32_t KyNetIOBuffer::MergeCompressBuffer(uint32_t start, uint32_t n)
{
    if (n >= kScratchSize)
    {
        KYNET_LOG(kLogError, "Your merging buffer size is bigger than the entire compressed buffer scratchpad");
        return 1;
    }
    // Data that grew under compression may end up here, as a merge never extends the buffer.
    if (uint64_t(start) + n > m_size)
    {
        KYNET_LOG(kLogError, "Your merging buffer size is bigger than the instance buffer you want to merge to");
        return 1;
    }
    if (start >= m_size)
    {
        KYNET_LOG(kLogError, "Tried to access bytes past the end of the buffer!");
        KYNET_LOG(kLogError, "Failed to Seek");
        return 1;
    }
    std::memcpy(m_data + start, Scratch(), n);
    m_size = start + n;
    m_position = m_size;
    return 0;
}

int32_t KyNetIOBuffer::UncompressBuffer(const void* source, uint32_t sourceLength, uint32_t start, bool quiet)
{
    if (source == nullptr || start > m_size || m_data == nullptr)
        return 1;
    // The caller sets m_size to the expected final size beforehand: with size 1000 and start 20,
    // exactly 980 bytes must come out. More makes uncompress fail, fewer is caught by the length
    // check below.
    uLongf length = m_size - start;
    const int result = uncompress(m_data + start, &length, static_cast<const Bytef*>(source), sourceLength);
    if (result != Z_OK)
    {
        if (!quiet)
            KYNET_LOG(kLogError,
                      "Uncompress Error: %d Buffe Size: %d, Calc Buffer Size: %d nCompressedBufferSize %d, startPos %d",
                      result, int(m_size), int(m_size - start), int(sourceLength), int(start));
        return 1;
    }
    if (length != m_size - start)
    {
        if (!quiet)
            KYNET_LOG(kLogError, "There seems to a be an uncompress size mismatch");
        return 1;
    }
    return 0;
}
