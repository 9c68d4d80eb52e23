#pragma once

#include <cstdint>

// An owned heap block holding a loaded file: {data, size}. The block is
// allocated with new[] (so the engine heap serves it where it serves global
// allocation); Free and the destructor release it and zero both fields.
class KyByteBuffer
{
public:
    KyByteBuffer() = default;
    ~KyByteBuffer() { Free(); }

    KyByteBuffer(const KyByteBuffer&) = delete;
    KyByteBuffer& operator=(const KyByteBuffer&) = delete;
    KyByteBuffer(KyByteBuffer&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
    {
        other.m_data = nullptr;
        other.m_size = 0;
    }
    KyByteBuffer& operator=(KyByteBuffer&& other) noexcept
    {
        if (this != &other)
        {
            Assign(other.m_data, other.m_size);
            other.m_data = nullptr;
            other.m_size = 0;
        }
        return *this;
    }

    void Free()
    {
        delete[] m_data;
        m_data = nullptr;
        m_size = 0;
    }

    // Releases the old block and takes ownership of data (from new[]).
    void Assign(uint8_t* data, uint32_t size)
    {
        if (data != m_data)
            delete[] m_data;
        m_data = data;
        m_size = size;
    }

    // Hands the block to the caller without freeing it; the buffer is empty afterwards.
    uint8_t* Release()
    {
        uint8_t* data = m_data;
        m_data = nullptr;
        m_size = 0;
        return data;
    }

    uint8_t* GetData() { return m_data; }
    const uint8_t* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }
    bool IsEmpty() const { return m_data == nullptr; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};
