/*
 * Builds a complete font file in memory: callers fill the public fields and lists, directly or
 * through AddGlyph and AddKerning, and Build turns them into bytes without changing the object.
 * Build gathers the content of each block in a vector of its own, because Block has to write the
 * size ahead of the content. Integers wider than a byte go through Put16 and Put32, low byte
 * first. Ranges, duplicate ids and page numbers are not checked, so what the caller sets is what
 * gets written.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writes binary BMFont files of the screen fonts for tests and data/: header
// "BMF" 3, then the info (1), common (2, with the softness float at byte 15),
// pages (3), chars (4) and kerning (5) blocks.
class KyScreenFontWriter
{
public:
    // One record of the chars block, 20 bytes as written: 4 for the id, 14 for the seven 16-bit
    // fields and 1 each for page and channel.
    struct Glyph
    {
        int32_t m_id = 0;
        uint16_t m_x = 0;
        uint16_t m_y = 0;
        uint16_t m_width = 0;
        uint16_t m_height = 0;
        int16_t m_xoffset = 0;
        int16_t m_yoffset = 0;
        int16_t m_xadvance = 0;
        uint8_t m_page = 0;
        uint8_t m_channel = 15;
    };
    // Keep the field order, since AddKerning fills this by position. A written pair takes 10
    // bytes.
    struct Kerning
    {
        int32_t m_first = 0;
        int32_t m_second = 0;
        int16_t m_amount = 0;
    };

    std::string m_fontName = "font";
    int16_t m_fontSize = 32;
    uint16_t m_lineHeight = 32;
    uint16_t m_base = 26;
    uint16_t m_scaleW = 256;
    uint16_t m_scaleH = 256;
    // Written after the 15 standard bytes of the common block unless
    // m_writeSoftness is false.
    float m_softness = 0.0f;
    // When false the common block is 15 bytes long instead of 19.
    bool m_writeSoftness = true;
    std::vector<std::string> m_pages;
    std::vector<Glyph> m_glyphs;
    std::vector<Kerning> m_kerning;

    // The channel is no parameter here and keeps its default of 15; a glyph with another value has
    // to be pushed to m_glyphs directly.
    void AddGlyph(int32_t id, uint16_t x, uint16_t y, uint16_t width, uint16_t height, int16_t xoffset,
                  int16_t yoffset, int16_t xadvance, uint8_t page = 0)
    {
        Glyph glyph;
        glyph.m_id = id;
        glyph.m_x = x;
        glyph.m_y = y;
        glyph.m_width = width;
        glyph.m_height = height;
        glyph.m_xoffset = xoffset;
        glyph.m_yoffset = yoffset;
        glyph.m_xadvance = xadvance;
        glyph.m_page = page;
        m_glyphs.push_back(glyph);
    }
    void AddKerning(int32_t first, int32_t second, int16_t amount) { m_kerning.push_back({first, second, amount}); }

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out = {'B', 'M', 'F', 3};
        // Info: size, bit field, charset, stretch, aa, padding x4, spacing x2, outline, name.
        std::vector<uint8_t> info;
        Put16(info, uint16_t(m_fontSize));
        info.insert(info.end(), {0, 0, 100, 0, 1, 1, 1, 1, 1, 1, 0});
        info.insert(info.end(), m_fontName.begin(), m_fontName.end());
        info.push_back(0);
        Block(out, 1, info);

        std::vector<uint8_t> common;
        Put16(common, m_lineHeight);
        Put16(common, m_base);
        Put16(common, m_scaleW);
        Put16(common, m_scaleH);
        Put16(common, uint16_t(m_pages.size()));
        common.insert(common.end(), {0, 1, 0, 0, 0});
        if (m_writeSoftness)
        {
            uint8_t bytes[4];
            std::memcpy(bytes, &m_softness, 4);
            common.insert(common.end(), bytes, bytes + 4);
        }
        Block(out, 2, common);

        std::vector<uint8_t> pages;
        for (const std::string& page : m_pages)
        {
            // Each name ends in its own zero byte, so "a.png" and "b.png" make a block of 12
            // bytes.
            pages.insert(pages.end(), page.begin(), page.end());
            pages.push_back(0);
        }
        Block(out, 3, pages);

        std::vector<uint8_t> chars;
        for (const Glyph& g : m_glyphs)
        {
            // No glyph count is stored; it follows from the block size, as 60 bytes mean 60 / 20 =
            // 3 glyphs.
            Put32(chars, uint32_t(g.m_id));
            Put16(chars, g.m_x);
            Put16(chars, g.m_y);
            Put16(chars, g.m_width);
            Put16(chars, g.m_height);
            // The cast keeps the two's complement bits: an offset of -2 becomes 0xFFFE and is
            // written as FE FF.
            Put16(chars, uint16_t(g.m_xoffset));
            Put16(chars, uint16_t(g.m_yoffset));
            Put16(chars, uint16_t(g.m_xadvance));
            chars.push_back(g.m_page);
            chars.push_back(g.m_channel);
        }
        Block(out, 4, chars);

        // Without pairs the block is left out altogether, while empty page and glyph lists still
        // write a block of size 0.
        if (!m_kerning.empty())
        {
            std::vector<uint8_t> kerning;
            for (const Kerning& k : m_kerning)
            {
                Put32(kerning, uint32_t(k.m_first));
                Put32(kerning, uint32_t(k.m_second));
                Put16(kerning, uint16_t(k.m_amount));
            }
            Block(out, 5, kerning);
        }
        return out;
    }

    static void Block(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& content)
    {
        out.push_back(type);
        // The size covers the content alone, not the five bytes of type and size before it.
        Put32(out, uint32_t(content.size()));
        out.insert(out.end(), content.begin(), content.end());
    }
    static void Put16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
};
