/*
 * Moves the stream's bytes to a larger heap array, freeing the old one unless it is inline.
 */
#include "engine/entity/KyMemoryOutputStream.h"

#include <cstring>

void KyMemoryOutputStream::Grow(size_t capacity)
{
    uint8_t* const data = new uint8_t[capacity];
    if (m_size != 0)
        std::memcpy(data, m_data, m_size);
    if (m_data != m_inline)
        delete[] m_data;
    m_data = data;
    m_capacity = capacity;
}
