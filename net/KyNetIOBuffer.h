#pragma once

#include <cstdint>

// The byte storage of one packet, taken from the network heap. Reads and
// writes never pass the size (the end of the valid bytes). Compression goes
// through one scratch area shared by the process (game thread only).
struct KyNetIOBuffer
{
    static constexpr uint32_t kScratchSize = 1024 * 1024;

    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    uint32_t m_scratchLength = 0;
    uint32_t m_position = 0;
    uint32_t m_written = 0;

    // 0 on success, 1 when the network heap has no room (without
    // mayUseReserve: outside the part kept for the session's machines).
    int32_t Init(uint32_t capacity, bool mayUseReserve = true);
    void Release();
    bool HasRoom(uint32_t n) const;
    int32_t WriteBytes(const void* source, uint32_t n);
    uint8_t* GetBufferAtPos(uint32_t pos);
    // Moves the position; the end itself (pos == size) is allowed.
    int32_t Seek(uint32_t pos);
    void Reset();
    int32_t SetSize(uint32_t n);
    int32_t CompressBuffer(uint32_t start, uint32_t& outLength);
    int32_t MergeCompressBuffer(uint32_t start, uint32_t n);
    // Quiet: a failure is only answered, not logged.
    int32_t UncompressBuffer(const void* source, uint32_t sourceLength, uint32_t start, bool quiet = false);
};
