#include "engine/resource/KyBlobReader.h"

#include <cstring>

void KyBlobReader::Init(const void* data, uint32_t size)
{
    m_data = static_cast<const uint8_t*>(data);
    m_position = 0;
    m_size = data != nullptr ? size : 0;
}

uint32_t KyBlobReader::Read(void* destination, uint32_t count)
{
    // Compared against what remains so that position + count cannot wrap.
    if (count > m_size - m_position)
        return 0;
    if (count > 0)
        std::memcpy(destination, m_data + m_position, count);
    m_position += count;
    return count;
}
