/*
 * Parses a VXA file from a memory stream into textures, shapes, sprites and export names, in that
 * order. ReadFile drives the section loops and hands textures and shapes to ReadTexture and
 * ReadShape, which use ReadString and ReadGradient for their parts. The raw reads do no checking
 * of their own here, so a Fits call goes ahead of each fixed block or array, while ReadString
 * tests for the end at every byte. A failure is noted by Fail and passed up as false, and ReadFile
 * logs it with the stream position.
 */
#include "engine/anim/KyVxaReader.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyLog.h"

namespace
{
// The fewest bytes each kind of record can take, for checking counts before
// anything is allocated.
constexpr uint64_t kMinTextureRecord = 1 + 4 * 4;
// 26 bytes: the name's zero byte, the id, four bounds, the vertex count, the palette flag, the
// colour count and the draw count. A shape using a palette group has four bytes in place of the
// colour count, so the smaller case is the one counted.
constexpr uint64_t kMinShapeRecord = 1 + 4 + 4 * 4 + 2 + 1 + 1 + 1;
constexpr uint64_t kMinDrawRecord = 1 + 2;
constexpr uint64_t kVertexRecord = 4 + 4 + 1;
constexpr uint64_t kSpriteHeader = 2 + 2 + 4;
constexpr uint64_t kMinExportRecord = 1 + 2;
// 84 bytes: sixteen matrix floats, four colours of four bytes and four ratio bytes. It must change
// together with the loops in ReadGradient, which rely on this one check.
constexpr uint64_t kGradientBlock = 16 * 4 + 4 * 4 + 4;
}  // namespace

void KyVxaShape::AddColor(uint32_t color)
{
    // A colour too many is dropped without failing, so ReadShape can go on through the rest of the
    // record.
    if (m_colorCount >= kMaxColors)
    {
        KyLog(kLogError, g_logChannelDefault, "KyVxaShape::AddColor", "Shape %s has too many colors (max is %u)",
              m_name.CStr(), kMaxColors);
        return;
    }
    m_colors[m_colorCount++] = color;
}

void KyVxaShape::AddDraw(KyVxaShapeDraw&& draw)
{
    // When the shape is full the draw is not moved from and simply dies with the caller's local.
    if (m_drawCount >= kMaxDraws)
    {
        KyLog(kLogError, g_logChannelDefault, "KyVxaShape::AddDraw", "Shape %s has too many draws", m_name.CStr());
        return;
    }
    m_draws[m_drawCount++] = std::move(draw);
}

uint32_t KyVxaReader::Remaining() const
{
    // The comparison keeps the unsigned subtraction from wrapping to a huge count if the position
    // is ever beyond the size.
    return m_stream.GetPosition() < m_stream.GetSize() ? m_stream.GetSize() - m_stream.GetPosition() : 0;
}

bool KyVxaReader::Fail(const char* what)
{
    // Only the pointer is kept, so the text must outlive the reader; the callers here pass
    // literals. Returning false lets them write return Fail(...).
    m_error = what;
    return false;
}

bool KyVxaReader::Fits(uint64_t count, uint64_t recordSize, const char* what)
{
    // The product is formed in 64 bits, so a 32-bit count from the file times a small record size
    // cannot wrap and pass by mistake.
    if (count * recordSize > Remaining())
        return Fail(what);
    return true;
}

float KyVxaReader::ReadF32()
{
    // Copies the bit pattern instead of converting the number. The caller must have checked for
    // four bytes, and NaN or infinity passes through unchanged.
    const uint32_t bits = m_stream.ReadU32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool KyVxaReader::ReadString(KyStringFixed<64>& text)
{
    char buffer[256];
    uint32_t length = 0;
    text = "";
    for (;;)
    {
        if (m_stream.IsEndOfStream())
            return Fail("a name runs past the end of the file");
        const char c = char(m_stream.ReadU8());
        if (c == '\0')
            break;
        // One place is kept for the terminator, so a full buffer holds 255 characters. A name of
        // 300 is appended as 255 and then 45. The stream is read up to the zero byte whatever the
        // length, which leaves it at the field that follows.
        if (length + 1 == sizeof(buffer))
        {
            buffer[length] = '\0';
            text.Append(buffer);
            length = 0;
        }
        buffer[length++] = c;
    }
    buffer[length] = '\0';
    text.Append(buffer);
    return true;
}

bool KyVxaReader::ReadTexture(KyVxaTextureData& texture)
{
    if (!ReadString(texture.m_name))
        return false;
    if (!Fits(1, 16, "a texture record is cut short"))
        return false;
    texture.m_id = m_stream.ReadU32();
    texture.m_width = m_stream.ReadU32();
    texture.m_height = m_stream.ReadU32();
    const uint32_t size = m_stream.ReadU32();
    if (!Fits(size, 1, "a texture's data run past the end of the file"))
        return false;
    // The size was checked against the remaining bytes first, so a false size cannot cause a huge
    // allocation. At least one byte is requested, so an empty texture still gets a valid pointer,
    // and nothrow makes a failed allocation return null for the test below.
    texture.m_data.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!texture.m_data)
        return Fail("no memory for a texture's data");
    for (uint32_t i = 0; i < size; ++i)
        texture.m_data[i] = m_stream.ReadU8();
    texture.m_dataSize = size;
    return true;
}

bool KyVxaReader::ReadGradient(KyVxaShapeDraw& draw)
{
    if (!Fits(1, kGradientBlock, "a gradient is cut short"))
        return false;
    for (float& value : draw.m_fillMatrix)
        value = ReadF32();
    for (auto& colour : draw.m_gradientColors)
        for (float& component : colour)
            component = float(m_stream.ReadU8()) / 255.0f;
    for (float& ratio : draw.m_gradientRatios)
        ratio = float(m_stream.ReadU8()) / 255.0f;
    return true;
}

bool KyVxaReader::ReadShape(KyVxaShape& shape)
{
    if (!ReadString(shape.m_name))
        return false;
    if (!Fits(1, 4 + 16 + 2, "a shape record is cut short"))
        return false;
    shape.m_characterId = m_stream.ReadU32();
    shape.m_bounds.m_left = ReadF32();
    shape.m_bounds.m_top = ReadF32();
    shape.m_bounds.m_right = ReadF32();
    shape.m_bounds.m_bottom = ReadF32();

    const uint16_t vertexCount = m_stream.ReadU16();
    // For example, 100 vertices need 900 bytes; the test comes before the resize.
    if (!Fits(vertexCount, kVertexRecord, "a shape's vertices run past the end of the file"))
        return false;
    shape.m_vertices.resize(vertexCount);
    for (KyVxaVertex& vertex : shape.m_vertices)
    {
        vertex.m_x = ReadF32();
        vertex.m_y = ReadF32();
        vertex.m_colorIndex = m_stream.ReadU8();
        // This limit applies to every shape. The exact one is known only once the shape's own
        // colours have been read, further down.
        if (vertex.m_colorIndex >= KyVxaShape::kMaxColors)
            return Fail("a vertex names a colour outside the palette");
    }

    if (!Fits(1, 1, "a shape record is cut short"))
        return false;
    const uint8_t paletteFlag = m_stream.ReadU8();
    // A shape has either a palette group key or its own colours in the file, never both.
    if (paletteFlag != 0)
    {
        if (!Fits(1, 4, "a shape record is cut short"))
            return false;
        shape.m_paletteGroup = KyHash::FromValue(m_stream.ReadU32());
    }
    else
    {
        if (!Fits(1, 1, "a shape record is cut short"))
            return false;
        const uint8_t colorCount = m_stream.ReadU8();
        if (!Fits(colorCount, 4, "a shape's colours run past the end of the file"))
            return false;
        for (uint32_t i = 0; i < colorCount; ++i)
        {
            // The first byte in the file is the most significant.
            uint32_t colour = 0;
            for (int b = 0; b < 4; ++b)
                colour = (colour << 8) | m_stream.ReadU8();
            shape.AddColor(colour);
        }
        for (const KyVxaVertex& vertex : shape.m_vertices)
        {
            // Compared with the colours actually kept, so with 10 colours index 10 is refused. A
            // shape with an empty palette skips the test.
            if (shape.m_colorCount > 0 && vertex.m_colorIndex >= shape.m_colorCount)
                return Fail("a vertex names a colour outside the palette");
        }
    }

    if (!Fits(1, 1, "a shape record is cut short"))
        return false;
    const uint8_t drawCount = m_stream.ReadU8();
    // Only a lower bound, three bytes per draw. Gradient and bitmap fills take more, so each draw
    // is checked again as it is read.
    if (!Fits(drawCount, kMinDrawRecord, "a shape's draws run past the end of the file"))
        return false;
    for (uint32_t d = 0; d < drawCount; ++d)
    {
        KyVxaShapeDraw draw;
        if (!Fits(1, 1, "a draw is cut short"))
            return false;
        draw.m_fillType = m_stream.ReadU8();
        switch (draw.m_fillType)
        {
        case KyVxaShapeDraw::kFillSolid:
            break;
        case KyVxaShapeDraw::kFillLinearGradient:
            if (!ReadGradient(draw))
                return false;
            break;
        case KyVxaShapeDraw::kFillRadialGradient:
            // The focal point follows the 84-byte gradient block and needs its own check.
            if (!ReadGradient(draw) || !Fits(1, 4, "a gradient is cut short"))
                return false;
            draw.m_focalPoint = ReadF32();
            break;
        case KyVxaShapeDraw::kFillBitmap:
            if (!ReadString(draw.m_bitmapName) || !Fits(16, 4, "a bitmap fill is cut short"))
                return false;
            for (float& value : draw.m_fillMatrix)
                value = ReadF32();
            break;
        default:
            KyLog(kLogError, g_logChannelDefault, "KyVxaReader::ReadShape", "Unexpected fill type.");
            return Fail("a draw has an unknown fill type");
        }
        if (!Fits(1, 2, "a draw is cut short"))
            return false;
        const uint16_t triangles = m_stream.ReadU16();
        // Three 16-bit indices per triangle: 100 triangles take 600 bytes.
        if (!Fits(uint64_t(triangles) * 3, 2, "a draw's triangles run past the end of the file"))
            return false;
        draw.m_indices.resize(size_t(triangles) * 3);
        for (uint16_t& index : draw.m_indices)
        {
            index = m_stream.ReadU16();
            // In a shape without vertices any index fails here, so its draws can only have zero
            // triangles.
            if (index >= vertexCount)
                return Fail("a triangle names a vertex outside its shape");
        }
        // Draws beyond the eighth are still parsed in full before AddDraw drops them, which keeps
        // the stream in step for the next record.
        shape.AddDraw(std::move(draw));
    }
    return true;
}

bool KyVxaReader::ReadFile(KyVxaFileData& data)
{
    m_error = "";
    if (Remaining() < 4 || m_stream.ReadU32() != kMagic)
        return Fail("not a VXA file");

    // The lambda brings every failure of the sections below to the single log call after it.
    bool ok = [&]() {
        if (!Fits(1, 2 + 4, "the header is cut short"))
            return false;
        data.m_versionMajor = m_stream.ReadU8();
        data.m_versionMinor = m_stream.ReadU8();

        const uint32_t textureCount = m_stream.ReadU32();
        if (!Fits(textureCount, kMinTextureRecord, "the texture count exceeds the file"))
            return false;
        for (uint32_t i = 0; i < textureCount; ++i)
        {
            auto texture = std::make_unique<KyVxaTextureData>();
            if (!ReadTexture(*texture))
                return false;
            // Stored only when complete, so after a failure the data hold no half-read texture.
            // Records are appended to whatever the data already contain.
            data.m_textures.push_back(std::move(texture));
        }

        if (!Fits(1, 4, "the shape count is missing"))
            return false;
        const uint32_t shapeCount = m_stream.ReadU32();
        if (!Fits(shapeCount, kMinShapeRecord, "the shape count exceeds the file"))
            return false;
        for (uint32_t i = 0; i < shapeCount; ++i)
        {
            auto shape = std::make_unique<KyVxaShape>();
            // A failed shape leaves the stream inside its record: nothing
            // after it can be trusted, so the file is refused.
            if (!ReadShape(*shape))
                return false;
            data.m_shapes.push_back(std::move(shape));
        }

        if (!Fits(1, 4, "the sprite count is missing"))
            return false;
        const uint32_t spriteCount = m_stream.ReadU32();
        if (!Fits(spriteCount, kSpriteHeader, "the sprite count exceeds the file"))
            return false;
        // The count has passed the test of eight bytes per sprite, so the file size bounds this
        // reservation.
        data.m_sprites.reserve(spriteCount);
        for (uint32_t i = 0; i < spriteCount; ++i)
        {
            // Checked again for each sprite because the timelines of the earlier ones have used up
            // bytes the count test could not foresee.
            if (!Fits(1, kSpriteHeader, "a sprite record is cut short"))
                return false;
            KyVxaSpriteData sprite;
            sprite.m_characterId = m_stream.ReadU16();
            sprite.m_frameCount = m_stream.ReadU16();
            const uint32_t byteCount = m_stream.ReadU32();
            if (!Fits(byteCount, 1, "a sprite's timeline runs past the end of the file"))
                return false;
            sprite.m_bytes.reset(new (std::nothrow) uint8_t[byteCount > 0 ? byteCount : 1]);
            if (!sprite.m_bytes)
                return Fail("no memory for a sprite's timeline");
            for (uint32_t b = 0; b < byteCount; ++b)
                sprite.m_bytes[b] = m_stream.ReadU8();
            sprite.m_byteCount = byteCount;
            data.m_sprites.push_back(std::move(sprite));
        }

        if (!Fits(1, 4, "the export count is missing"))
            return false;
        const uint32_t exportCount = m_stream.ReadU32();
        if (!Fits(exportCount, kMinExportRecord, "the export count exceeds the file"))
            return false;
        for (uint32_t i = 0; i < exportCount; ++i)
        {
            KyStringFixed<64> name;
            if (!ReadString(name) || !Fits(1, 2, "an export record is cut short"))
                return false;
            const uint16_t id = m_stream.ReadU16();
            // A later record with the same id replaces the earlier name.
            data.m_exportNames[id] = name;
        }
        return true;
    }();

    if (!ok)
        KyLog(kLogError, g_logChannelDefault, "KyVxaReader::ReadFile", "Refusing VXA file: %s (at byte %u of %u)",
              m_error, m_stream.GetPosition(), m_stream.GetSize());
    return ok;
}
