#include "platform/gfx/PlatformGfxImageDecode.h"

#include <cstring>

#include "platform/gfx/PlatformGfxByteOrder.h"

// stb_image reads only BMP and TGA here, and only for this file: PNG and JPEG
// have their own libraries, and no other code may reach stb's decoders past
// the header checks below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == kGfxMaxImageDimension);

namespace
{

// The size a BMP header gives, when the header is one stb reads and the file
// holds every row it claims (stb reads no compressed BMP).
bool CheckBmpHeader(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height)
{
    if (size < 30)
        return false;
    const uint32_t dataOffset = PlatformGfxReadLE32(bytes + 10);
    const uint32_t headerSize = PlatformGfxReadLE32(bytes + 14);
    int64_t w = 0, h = 0;
    uint32_t bits = 0;
    if (headerSize == 12)
    {
        w = PlatformGfxReadLE16(bytes + 18);
        h = PlatformGfxReadLE16(bytes + 20);
        bits = PlatformGfxReadLE16(bytes + 24);
    }
    else
    {
        if (size < 34)
            return false;
        w = int32_t(PlatformGfxReadLE32(bytes + 18));
        h = int32_t(PlatformGfxReadLE32(bytes + 22));  // negative: rows top to bottom
        bits = PlatformGfxReadLE16(bytes + 28);
        const uint32_t compression = PlatformGfxReadLE32(bytes + 30);
        if (compression != 0 && compression != 3)
            return false;
    }
    if (h < 0)
        h = -h;
    if (w <= 0 || !PlatformGfxIsImageSizeValid(uint64_t(w), uint64_t(h)))
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    const uint64_t rowBytes = (uint64_t(w) * bits + 31) / 32 * 4;
    if (dataOffset > size || rowBytes * uint64_t(h) > size - dataOffset)
        return false;
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

// The size a TGA header gives, when the file can hold that many pixels:
// uncompressed ones whole, run-length ones at most 128 pixels for every two
// bytes (a packet's header and one value).
bool CheckTgaHeader(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height)
{
    constexpr size_t kHeader = 18;
    if (size < kHeader)
        return false;
    const uint8_t idLength = bytes[0];
    const uint8_t colorMapType = bytes[1];
    const uint8_t imageType = bytes[2];
    const uint32_t mapEntries = PlatformGfxReadLE16(bytes + 5);
    const uint32_t mapEntryBits = bytes[7];
    const uint32_t w = PlatformGfxReadLE16(bytes + 12);
    const uint32_t h = PlatformGfxReadLE16(bytes + 14);
    const uint32_t bits = bytes[16];
    if (colorMapType > 1 || !PlatformGfxIsImageSizeValid(w, h))
        return false;
    const bool runLength = imageType == 9 || imageType == 10 || imageType == 11;
    if (!runLength && imageType != 1 && imageType != 2 && imageType != 3)
        return false;
    const uint64_t pixels = uint64_t(w) * h;
    const uint64_t header = kHeader + idLength + (colorMapType == 1 ? uint64_t(mapEntries) * ((mapEntryBits + 7) / 8) : 0);
    if (header > size)
        return false;
    const uint64_t data = size - header;
    if (runLength ? pixels > data * 64 : pixels * ((bits + 7) / 8) > data)
        return false;
    width = w;
    height = h;
    return true;
}
}  // namespace

bool PlatformGfxIsImageSizeValid(uint64_t width, uint64_t height)
{
    return width >= 1 && height >= 1 && width <= kGfxMaxImageDimension && height <= kGfxMaxImageDimension;
}

bool PlatformGfxDecodeBmpOrTga(const uint8_t* bytes, size_t size, PlatformGfxDecodedImage& out)
{
    if (bytes == nullptr || size > 0x7FFFFFFFu)
        return false;
    const bool bmp = size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    uint32_t width = 0, height = 0;
    if (!(bmp ? CheckBmpHeader(bytes, size, width, height) : CheckTgaHeader(bytes, size, width, height)))
        return false;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4);
    if (pixels == nullptr)
        return false;
    // stb must have read the header as we did.
    const bool same = uint32_t(w) == width && uint32_t(h) == height;
    if (same)
    {
        PlatformGfxDecodedImage image;
        image.m_width = width;
        image.m_height = height;
        image.m_alpha = channels == 2 || channels == 4;
        image.m_rgba.assign(pixels, pixels + size_t(width) * height * 4);
        out = std::move(image);
    }
    stbi_image_free(pixels);
    return same;
}

bool PlatformGfxDecodeImage(const uint8_t* bytes, size_t size, PlatformGfxDecodedImage& out)
{
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes == nullptr || size == 0)
        return false;
    if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0)
        return PlatformGfxDecodePng(bytes, size, out);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return PlatformGfxDecodeJpeg(bytes, size, out);
    // BMP by its signature; TGA has none and is whatever is left.
    return PlatformGfxDecodeBmpOrTga(bytes, size, out);
}
