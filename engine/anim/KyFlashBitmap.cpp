#include "engine/anim/KyFlashBitmap.h"

#include <algorithm>
#include <zlib.h>

#include "engine/core/KyLog.h"

namespace
{
// The first step of an inflation buffer; it doubles as data arrives.
constexpr size_t kFirstInflateStep = 4096;

// Inflates exactly size bytes into out from the stream, fed one input byte at
// a time because the compressed length is not known. out grows as data
// inflates (to at most twice what arrived, or the first step), so a header
// claiming a large bitmap over a short stream costs only what the stream
// holds. False on a zlib error (logged under what) or when the stream or the
// input ends first.
bool InflateInto(z_stream& stream, const uint8_t* input, uint32_t inputSize, uint32_t& used,
                 std::vector<uint8_t>& out, size_t size, const char* what)
{
    out.clear();
    size_t filled = 0;
    while (filled < size)
    {
        if (filled == out.size())
            out.resize(std::min(size, std::max(out.size() * 2, kFirstInflateStep)));
        stream.next_out = out.data() + filled;
        stream.avail_out = uInt(out.size() - filled);
        // Once the input is spent, zlib may still hold output for the room just made.
        const uInt offered = used < inputSize ? 1 : 0;
        stream.next_in = const_cast<Bytef*>(input + used);
        stream.avail_in = offered;
        const int result = inflate(&stream, Z_NO_FLUSH);
        used += offered - stream.avail_in;
        filled = out.size() - stream.avail_out;
        if (result == Z_STREAM_END)
            return filled == size;
        if (result == Z_BUF_ERROR && offered == 0)
            return false;
        if (result != Z_OK && result != Z_BUF_ERROR)
        {
            KyLog(kLogError, g_logChannelDefault, "KyFlashBitmap::Decode", "%s : %s", what,
                  stream.msg != nullptr ? stream.msg : zError(result));
            return false;
        }
    }
    return true;
}
}  // namespace

void KyFlashBitmap::FreePixels()
{
    m_pixels.clear();
    m_indices.clear();
    m_palette.clear();
    m_alpha.clear();
    m_decoded = false;
}

void KyFlashBitmap::Reset()
{
    FreePixels();
    m_width = m_height = m_rowLength = m_paletteWidth = m_bytesPerPixel = 0;
    KyFlashCharacter::Reset();
}

int32_t KyFlashBitmap::Decode(const uint8_t* bytes, uint32_t size, uint32_t width, uint32_t height, uint32_t format,
                              uint32_t colorTableSize, bool withAlpha)
{
    FreePixels();
    if (format < 3 || format > 5 || width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels)
        return -1;
    uint32_t row = width;
    if (format == 3)
        row = (width + 3u) & ~3u;
    else if (format == 4)
        row = (width + 1u) & ~1u;
    const uint32_t bytesPerPixel = format == 3 ? 1 : (format == 4 ? 2 : 4);

    z_stream stream{};
    if (inflateInit_(&stream, "1.1.4", int(sizeof(z_stream))) != Z_OK && inflateInit(&stream) != Z_OK)
        return -1;
    uint32_t used = 0;
    std::vector<uint8_t> table;
    const uint32_t entryBytes = withAlpha ? 4 : 3;
    if (format == 3 &&
        !InflateInto(stream, bytes, size, used, table, size_t(colorTableSize + 1) * entryBytes, "Zlib cmap error"))
    {
        inflateEnd(&stream);
        return -1;
    }
    std::vector<uint8_t> data;
    if (!InflateInto(stream, bytes, size, used, data, size_t(row) * height * bytesPerPixel, "Zlib data error"))
    {
        inflateEnd(&stream);
        return -1;
    }
    inflateEnd(&stream);

    m_width = width;
    m_height = height;
    m_rowLength = row;
    m_bytesPerPixel = bytesPerPixel;
    m_pixels.resize(size_t(width) * height);
    m_indices.resize(size_t(width) * height);
    if (format == 3)
    {
        const uint32_t entries = colorTableSize + 1;
        m_paletteWidth = entries;
        m_palette.resize(entries * 4);
        for (uint32_t i = 0; i < entries; ++i)
        {
            m_palette[i * 4 + 0] = table[i * entryBytes + 0];
            m_palette[i * 4 + 1] = table[i * entryBytes + 1];
            m_palette[i * 4 + 2] = table[i * entryBytes + 2];
            m_palette[i * 4 + 3] = withAlpha ? table[i * entryBytes + 3] : 255;
        }
        if (withAlpha)
            m_alpha.resize(size_t(width) * height);
        bool reported = false;
        for (uint32_t y = 0; y < height; ++y)
        {
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint8_t index = data[size_t(y) * row + x];
                const size_t at = size_t(y) * width + x;
                m_indices[at] = index;
                if (index >= entries)
                {
                    // Once a bitmap: a damaged one could repeat it for every pixel.
                    if (!reported)
                        KyLog(kLogWarning, g_logChannelDefault, "KyFlashBitmap::Decode", "Hmm. Idx %d out of range(%ld)",
                              index, long(entries));
                    reported = true;
                    m_pixels[at] = 0xFFFFFFFFu;
                    continue;
                }
                const uint8_t* p = &m_palette[index * 4u];
                if (withAlpha)
                    m_alpha[at] = p[3];
                m_pixels[at] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            }
        }
    }
    else
    {
        for (uint32_t y = 0; y < height; ++y)
        {
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint8_t* p = &data[(size_t(y) * row + x) * bytesPerPixel];
                uint32_t argb;
                if (format == 5)
                {
                    argb = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
                }
                else
                {
                    // 15-bit RGB, big-endian: 0RRRRRGG GGGBBBBB; each channel widened to 8 bits.
                    const uint32_t v = (uint32_t(p[0]) << 8) | p[1];
                    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                    argb = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
                }
                const size_t at = size_t(y) * width + x;
                m_pixels[at] = argb;
                // The palette of distinct colours, at most 256 entries; a colour beyond them keeps index 0.
                uint32_t index = 0;
                const uint32_t count = uint32_t(m_palette.size() / 4);
                bool found = false;
                for (uint32_t i = 0; i < count && !found; ++i)
                {
                    const uint8_t* q = &m_palette[i * 4];
                    if (q[0] == uint8_t(argb >> 16) && q[1] == uint8_t(argb >> 8) && q[2] == uint8_t(argb) &&
                        q[3] == uint8_t(argb >> 24))
                    {
                        index = i;
                        found = true;
                    }
                }
                if (!found && count < kMaxPalette)
                {
                    m_palette.insert(m_palette.end(),
                                     {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
                    index = count;
                }
                m_indices[at] = uint8_t(index);
            }
        }
        m_paletteWidth = uint32_t(m_palette.size() / 4);
    }
    m_decoded = true;
    return 0;
}
