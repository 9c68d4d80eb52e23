/*
 * Converts a UTF-8 string to UTF-16 once and hands out the same buffer while the text asked for
 * stays equal byte for byte. FindWidth and KeepWidth work on whatever text Get saw last, so a
 * caller runs Get first, then FindWidth, and after a miss measures and calls KeepWidth.
 */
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
    // Equal lengths are required first, so memcmp stays inside both buffers.
    if (m_valid && bytes == m_sourceBytes && std::memcmp(text, m_source, bytes) == 0)
        return m_text;
    if (bytes >= size_t(INT32_MAX))
        return nullptr;
    // Cleared before the buffers change, so a failed allocation leaves nothing that looks usable.
    m_valid = false;
    m_widthKept = false;
    // One UTF-16 character per byte at most, and the terminator.
    const uint32_t needed = uint32_t(bytes) + 1;
    // The buffers only grow: "abc" needs 4, and a later "ab" reuses them. Either way, text
    // returned by an earlier Get is overwritten or freed.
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
            // Zero makes the next Get allocate again.
            m_capacity = 0;
            return nullptr;
        }
        m_capacity = needed;
    }
    std::memcpy(m_source, text, needed);
    m_sourceBytes = uint32_t(bytes);
    m_length = KyStringUtils::Utf8ToUtf16(text, int32_t(bytes), m_text, int32_t(needed));
    m_hasButtonCode = false;
    for (const char* code = std::strchr(text, '^'); code != nullptr; code = std::strchr(code + 1, '^'))
    {
        if (code[1] == 'B' || code[1] == 'b')
        {
            m_hasButtonCode = true;
            break;
        }
    }
    m_valid = true;
    return m_text;
}

bool KyScreenFontTextCache::FindWidth(const void* font, float scaleX, float scaleY, float& width) const
{
    if (!m_valid || !m_widthKept || font != m_widthFont || scaleX != m_widthScaleX || scaleY != m_widthScaleY)
        return false;
    width = m_width;
    return true;
}

void KyScreenFontTextCache::KeepWidth(const void* font, float scaleX, float scaleY, float width)
{
    if (!m_valid || m_hasButtonCode)
        return;
    m_widthKept = true;
    m_widthFont = font;
    m_widthScaleX = scaleX;
    m_widthScaleY = scaleY;
    m_width = width;
}
