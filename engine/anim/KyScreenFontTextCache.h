#pragma once

#include <cstdint>

// The UTF-16 form of the UTF-8 text a text delegate draws, converted once per
// change of the text instead of on every draw and measure. The cache keeps a
// copy of the UTF-8 text it converted and compares the text it is asked for
// with it (a byte compare costs far less than the conversion), so it needs no
// notice of a change: a new literal, another key, or a key whose localised
// text changed with a reloaded dictionary all convert again.
//
// A copy starts empty (it converts again on first use). Game thread only, as
// the delegates are.
class KyScreenFontTextCache
{
public:
    KyScreenFontTextCache() = default;
    ~KyScreenFontTextCache();
    KyScreenFontTextCache(const KyScreenFontTextCache&) {}
    KyScreenFontTextCache& operator=(const KyScreenFontTextCache&) { return *this; }

    // The whole text in UTF-16 as KyStringUtils::Utf8ToUtf16 converts it,
    // terminated; null for a null text or when the buffers cannot be allocated.
    const char16_t* Get(const char* text);
    // Characters of the last text Get converted, without the terminator.
    int32_t GetLength() const { return m_length; }

    // The width of the last text Get converted as measured with the font at
    // the scales, when one was kept for them: false otherwise. A width is kept
    // until the text changes, and never for a text with a button code (^B),
    // whose glyph's width comes from a callback that may answer otherwise
    // next time.
    bool FindWidth(const void* font, float scaleX, float scaleY, float& width) const;
    void KeepWidth(const void* font, float scaleX, float scaleY, float width);

private:
    char* m_source = nullptr;      // the UTF-8 text converted, terminated
    char16_t* m_text = nullptr;    // its UTF-16 form, terminated
    uint32_t m_sourceBytes = 0;    // without the terminator
    uint32_t m_capacity = 0;       // bytes of m_source, characters of m_text
    int32_t m_length = 0;
    bool m_valid = false;
    bool m_hasButtonCode = false;
    bool m_widthKept = false;
    const void* m_widthFont = nullptr;
    float m_widthScaleX = 0.0f;
    float m_widthScaleY = 0.0f;
    float m_width = 0.0f;
};
