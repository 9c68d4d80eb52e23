#include "engine/anim/KyScreenFontTextCache.h"

#include <cstring>
#include <new>

#include "engine/core/KyStringUtils.h"

KyScreenFontTextCache::~KyScreenFontTextCache()
{
    delete[] m_source;
    delete[] m_text;
}

const char16_t* KyScreenFontTextCache::Get(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t bytes = std::strlen(text);
    if (m_valid && bytes == m_sourceBytes && std::memcmp(text, m_source, bytes) == 0)
        return m_text;
    if (bytes >= size_t(INT32_MAX))
        return nullptr;
    m_valid = false;
    // One UTF-16 character per byte at most, and the terminator.
    const uint32_t needed = uint32_t(bytes) + 1;
    if (needed > m_capacity)
    {
        delete[] m_source;
        delete[] m_text;
        m_source = new (std::nothrow) char[needed];
        m_text = new (std::nothrow) char16_t[needed];
        if (m_source == nullptr || m_text == nullptr)
        {
            delete[] m_source;
            delete[] m_text;
            m_source = nullptr;
            m_text = nullptr;
            m_capacity = 0;
            return nullptr;
        }
        m_capacity = needed;
    }
    std::memcpy(m_source, text, needed);
    m_sourceBytes = uint32_t(bytes);
    m_length = KyStringUtils::Utf8ToUtf16(text, int32_t(bytes), m_text, int32_t(needed));
    m_valid = true;
    return m_text;
}
