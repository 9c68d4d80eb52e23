/*
 * Serialises lists of textures, shapes, sprites and exports into one byte vector. Callers fill the
 * public members, and Build walks them in a fixed order, leaving the nested layout of a shape to
 * WriteShape. Multi-byte numbers pass through U16, U32 and F32, so their byte order does not
 * depend on the machine; shape colours are the exception and go out high byte first. References
 * between records, such as an index to a vertex or an export to a character, are not checked.
 */
#pragma once

// Writes runtime animation files ("vxa") that KyVxaReader reads: the magic
// "VXA!", two version bytes, then the textures, shapes, sprites and export
// names, all little-endian, strings zero-terminated, no padding.
//
// Header-only so that tests and tools include it without a library of its own.
// Counts are written as given, so tests can also build files whose counts
// disagree with their records.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class KyVxaWriter
{
public:
    // The data length is written from m_data and is not compared with the width and height.
    struct Texture
    {
        std::string m_name;
        uint32_t m_id = 0;
        uint32_t m_width = 0;
        uint32_t m_height = 0;
        std::vector<uint8_t> m_data;
    };

    // Takes 9 bytes as written: two floats and the index of a colour in the shape's colours or
    // palette.
    struct Vertex
    {
        float m_x = 0.0f;
        float m_y = 0.0f;
        uint8_t m_colorIndex = 0;
    };

    struct Draw
    {
        // Decides which of the fields below are written: 1 and 2 use the matrix and the gradient,
        // 2 also the focal point, 3 the bitmap name and the matrix. Other values write the indices
        // alone.
        uint8_t m_fillType = 0;
        // Starts as all zeros, not as an identity matrix, so fill types 1 to 3 need it set.
        float m_matrix[16] = {};
        uint8_t m_gradientColors[4][4] = {};
        uint8_t m_gradientRatios[4] = {};
        float m_focalPoint = 0.0f;
        std::string m_bitmapName;
        std::vector<uint16_t> m_indices;  // three per triangle
    };

    struct Shape
    {
        std::string m_name;
        uint32_t m_characterId = 0;
        float m_bounds[4] = {};
        std::vector<Vertex> m_vertices;
        // Chooses between m_paletteGroup and m_colors; just one of them reaches the file. A shape
        // made by Square can therefore be switched to a palette without clearing its colour.
        bool m_usePaletteGroup = false;
        uint32_t m_paletteGroup = 0;
        std::vector<uint32_t> m_colors;  // written most significant byte first
        std::vector<Draw> m_draws;
    };

    // A solid square from (0, 0) to (size, size), drawn as two triangles of
    // one colour (0xRRGGBBAA).
    static Shape Square(uint32_t characterId, float size = 10.0f, uint32_t colour = 0xFF0000FFu,
                        const char* name = "square")
    {
        Shape square;
        square.m_name = name;
        square.m_characterId = characterId;
        square.m_bounds[2] = size;  // left, top, right, bottom
        square.m_bounds[3] = size;
        // All four corners use colour index 0, the single entry of m_colors, or slot 0 once a
        // palette group is set.
        square.m_vertices = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
        square.m_colors = {colour};
        Draw fill;
        // Both triangles share the diagonal from corner 0 to corner 2.
        fill.m_indices = {0, 1, 2, 0, 2, 3};
        square.m_draws.push_back(fill);
        return square;
    }

    // Keep the field order: the animation tool fills this by position with id, frame count and the
    // finished tag stream.
    struct Sprite
    {
        uint16_t m_characterId = 0;
        // Written as set and not derived from the tags in m_bytes, so the caller keeps the two in
        // step.
        uint16_t m_frameCount = 0;
        std::vector<uint8_t> m_bytes;
    };

    struct Export
    {
        std::string m_name;
        uint16_t m_characterId = 0;
    };

    uint8_t m_versionMajor = 1;
    uint8_t m_versionMinor = 2;
    std::vector<Texture> m_textures;
    std::vector<Shape> m_shapes;
    std::vector<Sprite> m_sprites;
    std::vector<Export> m_exports;

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out;
        Bytes(out, "VXA!", 4);
        U8(out, m_versionMajor);
        U8(out, m_versionMinor);
        // Each list is preceded by its 32-bit count even when empty, so a file with no records is
        // 4 + 2 + 4 * 4 = 22 bytes long.
        U32(out, uint32_t(m_textures.size()));
        for (const Texture& t : m_textures)
        {
            String(out, t.m_name);
            U32(out, t.m_id);
            U32(out, t.m_width);
            U32(out, t.m_height);
            U32(out, uint32_t(t.m_data.size()));
            Bytes(out, t.m_data.data(), t.m_data.size());
        }
        U32(out, uint32_t(m_shapes.size()));
        for (const Shape& s : m_shapes)
            WriteShape(out, s);
        U32(out, uint32_t(m_sprites.size()));
        for (const Sprite& s : m_sprites)
        {
            U16(out, s.m_characterId);
            U16(out, s.m_frameCount);
            U32(out, uint32_t(s.m_bytes.size()));
            Bytes(out, s.m_bytes.data(), s.m_bytes.size());
        }
        U32(out, uint32_t(m_exports.size()));
        for (const Export& e : m_exports)
        {
            String(out, e.m_name);
            U16(out, e.m_characterId);
        }
        return out;
    }

    static void U8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
    static void U16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    static void U32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(v >> shift));
    }
    static void F32(std::vector<uint8_t>& out, float v)
    {
        uint32_t bits;
        // Copies the bit pattern rather than converting the value: 1.0f becomes 0x3F800000,
        // written as 00 00 80 3F.
        std::memcpy(&bits, &v, sizeof(bits));
        U32(out, bits);
    }
    static void String(std::vector<uint8_t>& out, const std::string& text)
    {
        // The length is not stored, so a zero byte inside the text would end it early for a
        // reader.
        Bytes(out, text.data(), text.size());
        out.push_back(0);
    }
    static void Bytes(std::vector<uint8_t>& out, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    }

private:
    static void WriteShape(std::vector<uint8_t>& out, const Shape& s)
    {
        String(out, s.m_name);
        U32(out, s.m_characterId);
        for (float b : s.m_bounds)
            F32(out, b);
        // The count has 16 bits, in line with the 16-bit indices that refer to the vertices.
        U16(out, uint16_t(s.m_vertices.size()));
        for (const Vertex& v : s.m_vertices)
        {
            F32(out, v.m_x);
            F32(out, v.m_y);
            U8(out, v.m_colorIndex);
        }
        U8(out, s.m_usePaletteGroup ? 1 : 0);
        if (s.m_usePaletteGroup)
        {
            U32(out, s.m_paletteGroup);
        }
        else
        {
            // An 8-bit count, so 255 colours is the most it can express; 256 would be written as
            // 0. The same holds for the draw count below.
            U8(out, uint8_t(s.m_colors.size()));
            for (uint32_t c : s.m_colors)
            {
                // Red comes first in the file: 0xFF8000FF is written as FF 80 00 FF, where U32
                // would reverse it.
                for (int shift = 24; shift >= 0; shift -= 8)
                    out.push_back(uint8_t(c >> shift));
            }
        }
        U8(out, uint8_t(s.m_draws.size()));
        for (const Draw& d : s.m_draws)
        {
            U8(out, d.m_fillType);
            // The matrix stands before the gradient's colours but after the bitmap's name, so the
            // two branches cannot share its loop.
            if (d.m_fillType == 1 || d.m_fillType == 2)
            {
                for (float m : d.m_matrix)
                    F32(out, m);
                for (const auto& colour : d.m_gradientColors)
                    Bytes(out, colour, 4);
                Bytes(out, d.m_gradientRatios, 4);
                if (d.m_fillType == 2)
                    F32(out, d.m_focalPoint);
            }
            else if (d.m_fillType == 3)
            {
                String(out, d.m_bitmapName);
                for (float m : d.m_matrix)
                    F32(out, m);
            }
            // Counts triangles, not indices: the square's 6 indices give 2. The division drops a
            // remainder while the loop writes every index, so 7 indices also give 2 but add 14
            // bytes.
            U16(out, uint16_t(d.m_indices.size() / 3));
            for (uint16_t index : d.m_indices)
                U16(out, index);
        }
    }
};
