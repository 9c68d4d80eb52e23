#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/entity/KyOutputStream.h"

// An output stream appending to a growable byte array that it owns; it never
// drops a byte. Users read the bytes in place (GetData, GetSize) and copy what
// they need; a user that knows the size reserves it once beforehand.
class KyMemoryOutputStream final : public KyOutputStream
{
public:
    KyMemoryOutputStream() = default;

    void WriteU8(uint8_t value) override { m_bytes.push_back(value); }

    // Allocates exactly the capacity (when larger than the current one),
    // keeping the bytes written.
    void Reserve(size_t capacity) { m_bytes.reserve(capacity); }

    const uint8_t* GetData() const { return m_bytes.data(); }
    size_t GetSize() const { return m_bytes.size(); }
    size_t GetCapacity() const { return m_bytes.capacity(); }

private:
    std::vector<uint8_t> m_bytes;
};
