#pragma once

#include <cstdint>

// A bounded sequential reader over loaded bytes it does not own. A read that
// would pass the end copies nothing and leaves the position where it was.
class KyBlobReader
{
public:
    KyBlobReader() = default;
    KyBlobReader(const void* data, uint32_t size) { Init(data, size); }

    void Init(const void* data, uint32_t size);

    // Copies count bytes and advances; 0 (nothing copied) when fewer remain.
    uint32_t Read(void* destination, uint32_t count);

    uint32_t GetPosition() const { return m_position; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetRemaining() const { return m_size - m_position; }

private:
    const uint8_t* m_data = nullptr;
    uint32_t m_position = 0;
    uint32_t m_size = 0;
};
