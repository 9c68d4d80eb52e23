#pragma once

// Bakes a TrueType font into a screen font: signed-distance glyphs (alpha 0.5
// on the outline, white colour) packed into square RGBA pages, the glyph
// records and the kerning pairs of the printable ASCII range. Characters the
// font lacks can come from a fallback font (for example one with the CJK
// ideographs), drawn at the same pixel height on the main font's baseline.
// The including file compiles stb_truetype's implementation.

#include <stb/stb_truetype.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/KyScreenFontWriter.h"

class KyFontBaker
{
public:
    struct Page
    {
        std::vector<uint8_t> m_rgba;  // m_size x m_size pixels
    };

    int32_t m_pixelHeight = 32;
    // The line box as a multiple of the pixel height (0: the font's own line
    // height). The game's texts are drawn well above scale 1 while multi-line
    // text steps by the unscaled line height, so the game font gets a tall
    // box with its glyphs centred in it.
    float m_lineBox = 0.0f;
    int32_t m_padding = 4;
    int32_t m_pageSize = 512;
    float m_softness = 0.06f;

    // False when the font, or the fallback font when one is given, cannot be read.
    bool Bake(const std::vector<uint8_t>& ttf, const std::vector<int32_t>& codepoints, const std::string& name,
              KyScreenFontWriter& font, std::vector<Page>& pages, const std::vector<uint8_t>* fallbackTtf = nullptr)
    {
        stbtt_fontinfo info;
        if (!Open(ttf, info))
            return false;
        stbtt_fontinfo fallback;
        if (fallbackTtf != nullptr && !Open(*fallbackTtf, fallback))
            return false;
        const float scale = stbtt_ScaleForPixelHeight(&info, float(m_pixelHeight));
        const float fallbackScale = fallbackTtf != nullptr ? stbtt_ScaleForPixelHeight(&fallback, float(m_pixelHeight)) : 0.0f;
        int ascent = 0, descent = 0, lineGap = 0;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
        const int32_t natural = int32_t(std::lround(float(ascent - descent + lineGap) * scale));
        const int32_t boxed = int32_t(std::lround(m_lineBox * float(m_pixelHeight)));
        const int32_t lineHeight = boxed > natural ? boxed : natural;
        const int32_t base = int32_t(std::lround(float(ascent) * scale)) + (lineHeight - natural) / 2;
        font.m_fontName = name;
        font.m_fontSize = int16_t(m_pixelHeight);
        font.m_lineHeight = uint16_t(lineHeight);
        font.m_base = uint16_t(base);
        font.m_scaleW = uint16_t(m_pageSize);
        font.m_scaleH = uint16_t(m_pageSize);
        font.m_softness = m_softness;

        pages.clear();
        int32_t penX = 1, penY = 1, shelf = 0;
        for (int32_t code : codepoints)
        {
            const stbtt_fontinfo* source = &info;
            float sourceScale = scale;
            int glyphIndex = stbtt_FindGlyphIndex(&info, code);
            if (glyphIndex == 0 && fallbackTtf != nullptr)
            {
                if (const int other = stbtt_FindGlyphIndex(&fallback, code); other != 0)
                {
                    source = &fallback;
                    sourceScale = fallbackScale;
                    glyphIndex = other;
                }
            }
            if (glyphIndex == 0 && code != 0xFFFD)
                continue;
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(source, glyphIndex, &advance, &bearing);
            int w = 0, h = 0, xoff = 0, yoff = 0;
            unsigned char* sdf = stbtt_GetGlyphSDF(source, sourceScale, glyphIndex, m_padding, 128,
                                                   128.0f / float(m_padding), &w, &h, &xoff, &yoff);
            if (w + 2 > m_pageSize || h + 2 > m_pageSize)
            {
                stbtt_FreeSDF(sdf, nullptr);
                continue;
            }
            if (penX + w + 1 > m_pageSize)
            {
                penX = 1;
                penY += shelf + 1;
                shelf = 0;
            }
            if (pages.empty() || penY + h + 1 > m_pageSize)
            {
                pages.push_back(Page());
                pages.back().m_rgba.assign(size_t(m_pageSize) * size_t(m_pageSize) * 4, 0);
                for (size_t i = 0; i < pages.back().m_rgba.size(); i += 4)
                    pages.back().m_rgba[i] = pages.back().m_rgba[i + 1] = pages.back().m_rgba[i + 2] = 255;
                penX = 1;
                penY = 1;
                shelf = 0;
            }
            Page& page = pages.back();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    page.m_rgba[(size_t(penY + y) * size_t(m_pageSize) + size_t(penX + x)) * 4 + 3] =
                        sdf[y * w + x];
            stbtt_FreeSDF(sdf, nullptr);
            font.AddGlyph(code, uint16_t(penX), uint16_t(penY), uint16_t(w), uint16_t(h), int16_t(xoff),
                          int16_t(base + yoff), int16_t(std::lround(float(advance) * sourceScale)),
                          uint8_t(pages.size() - 1));
            penX += w + 1;
            if (h > shelf)
                shelf = h;
        }
        for (int32_t first = 32; first < 127; ++first)
            for (int32_t second = 32; second < 127; ++second)
            {
                const int kern = stbtt_GetCodepointKernAdvance(&info, first, second);
                const long amount = std::lround(float(kern) * scale);
                if (amount != 0)
                    font.AddKerning(first, second, int16_t(amount));
            }
        for (size_t i = 0; i < pages.size(); ++i)
            font.m_pages.push_back(name + "_" + std::to_string(i) + ".png");
        return true;
    }

private:
    static bool Open(const std::vector<uint8_t>& ttf, stbtt_fontinfo& info)
    {
        return !ttf.empty() && stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)) != 0;
    }
};
