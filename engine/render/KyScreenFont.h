#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyInlineGlyph.h"
#include "engine/resource/KyTextureReferenceTable.h"

class KyRenderContext;
class KyRenderer;
struct KyTextStyle;
namespace Math
{
class KyMatrix44;
}

// One glyph of a screen font: its rectangle in a texture page and how it sits
// on the pen, with the kerning pairs that start with it.
struct KyScreenFontChar
{
    struct Kerning
    {
        int32_t m_second = 0;
        int32_t m_amount = 0;
    };

    uint16_t m_x = 0;
    uint16_t m_y = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    int16_t m_xoffset = 0;
    int16_t m_yoffset = 0;
    int16_t m_xadvance = 0;
    uint16_t m_page = 0;
    uint32_t m_channelMask = 0;
    std::vector<Kerning> m_kerning;

    // The kerning amount before the character code next; 0 without a pair.
    int32_t FindKerning(int32_t next) const
    {
        for (const Kerning& pair : m_kerning)
            if (pair.m_second == next)
                return pair.m_amount;
        return 0;
    }
};

// What text measuring reports: the widest line, the y of the last line, and
// the top and bottom of the glyph boxes (moved so that the block is centred).
struct KyScreenFontBounds
{
    float m_width = 0.0f;
    float m_lastLineY = 0.0f;
    float m_top = 0.0f;
    float m_bottom = 0.0f;
};


// A bitmap font read from a binary BMFont file ("fonts\<name>.fnt"): a header
// "BMF" and a version byte, then blocks {type u8, size u32, content}: info (1,
// skipped), common (2; line height, base, page size, page count, and a float
// softness at byte 15 beyond the standard fields), pages (3; zero-terminated
// texture file names in "fonts"), chars (4; 20-byte records) and kerning pairs
// (5; 10-byte records). Every block is read within the bytes the file holds.
//
// Texts are UTF-16 and may carry inline text codes (KyTextCodes). Lines break
// only at line feeds; a text block is centred vertically on its y.
class KyScreenFont
{
public:
    static constexpr float kDefaultSoftness = 0.03f;
    // The depth of the glyph quads.
    static constexpr float kGlyphDepth = 0.0f;
    // The margin around each letter of a glyph's image, in the font's own
    // pixels: its distance field fades out there (tools/KyFontBaker.h).
    static constexpr float kGlyphFieldMargin = 4.0f;

    // Loads a page texture (a file of the folder "fonts") and hands out its
    // handle; the default uses the engine renderer's texture loader.
    using PageLoader = bool (*)(const char* fileName, const char* folder, KyTextureHandle& handle);
    static void SetPageLoader(PageLoader loader);

    // The process-wide inline-glyph callback: callers save it, install theirs,
    // draw and restore it.
    static const KyInlineGlyphCallback& GetInlineGlyphCallback();
    static void SetInlineGlyphCallback(const KyInlineGlyphCallback& callback);

    KyScreenFont();
    ~KyScreenFont();

    KyScreenFont(const KyScreenFont&) = delete;
    KyScreenFont& operator=(const KyScreenFont&) = delete;

    // Sets the name and reads "fonts\<name>.fnt"; false (logged) when the file
    // is missing, is not BMF, or has a block of an unknown type.
    bool Create(const char* name);
    // Reads a font file held in memory (Create's second half).
    bool CreateFromMemory(const char* name, const uint8_t* bytes, uint32_t size);

    void AddChar(const uint8_t* record);
    void AddKerningPair(const uint8_t* record);
    void LoadPage(const char* fileName);
    void ReleasePages();

    const KyScreenFontChar* FindChar(int32_t code) const;

    bool MeasureText(const char16_t* text, float scaleX, float scaleY, bool firstLineOnly,
                     KyScreenFontBounds& bounds) const;
    bool DrawText(KyRenderer* renderer, KyRenderContext* context, float x, float y, uint32_t colour,
                  const char16_t* text, float scaleX, float scaleY, int32_t alignment, const Math::KyMatrix44& matrix,
                  uint32_t outlineColour, float outlineWidth);

    const char* GetName() const { return m_name.CStr(); }
    bool IsLoaded() const { return m_loaded; }
    float GetSoftness() const { return m_softness; }
    float GetLineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(float spacing) { m_lineSpacing = spacing; }
    int16_t GetLineHeight() const { return m_lineHeight; }
    int16_t GetBase() const { return m_base; }
    int16_t GetScaleW() const { return m_scaleW; }
    int16_t GetScaleH() const { return m_scaleH; }
    const KyScreenFontChar& GetInvalidGlyph() const { return m_invalidGlyph; }
    uint32_t GetCharCount() const { return uint32_t(m_chars.size()); }
    uint32_t GetPageCount() const { return uint32_t(m_pages.size()); }
    const KyTextureHandle& GetPage(uint32_t index) const { return m_pages[index]; }

private:
    // The record drawn for a character: its own, else '?', else null.
    const KyScreenFontChar* GlyphFor(int32_t code) const;
    void ReadCommon(const uint8_t* block, uint32_t size);
    void ReadPages(const uint8_t* block, uint32_t size);

    KyStringFixed<64> m_name;
    float m_softness = kDefaultSoftness;
    float m_lineSpacing = 1.0f;
    int16_t m_lineHeight = 0;
    int16_t m_base = 0;
    int16_t m_scaleW = 0;
    int16_t m_scaleH = 0;
    KyScreenFontChar m_invalidGlyph;
    std::map<int32_t, std::unique_ptr<KyScreenFontChar>> m_chars;
    std::vector<KyTextureHandle> m_pages;
    bool m_loaded = false;
};
