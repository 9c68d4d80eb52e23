/*
 * Turns image files held in memory into managed textures of one level, and writes level 0 of a
 * texture back to a file. Loading splits on the DDS signature: block-compressed data goes to the
 * device as it is, while uncompressed DDS pixels and the other decoded formats become RGBA and
 * share one path that enlarges, reorders and uploads them. Saving reads the pixels as 32-bit ARGB
 * values, then either builds a DDS file in memory or hands RGBA bytes to the stb writer.
 */
#include "platform/gfx/PlatformGfxImage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/PlatformGfxByteOrder.h"
#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxImageDecode.h"

// The resizer's and the writer's implementations live in this file only.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

namespace
{

// Fills a texture's level 0 from rows of pitch bytes.
PlatformGfxResult Upload(PlatformGfxDevice* device, PlatformGfxId texture, const uint8_t* rows, uint32_t rowBytes,
                         uint32_t rowCount)
{
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    // The device chooses the pitch, which may exceed rowBytes, so rows are copied one at a time.
    // For block formats a row is a row of blocks, not of pixels.
    const PlatformGfxResult locked = device->LockTexture(texture, 0, bits, pitch);
    if (locked != kGfxOk)
        return locked;
    for (uint32_t row = 0; row < rowCount; ++row)
        std::memcpy(bits + size_t(row) * pitch, rows + size_t(row) * rowBytes, rowBytes);
    return device->UnlockTexture(texture, 0);
}

// RGBA bytes of width x height to an A8R8G8B8 or X8R8G8B8 texture enlarged
// to powers of two. A side of 0 or beyond the limit is refused before
// anything is resized.
PlatformGfxResult CreateFromRgba(PlatformGfxDevice* device, const uint8_t* rgba, uint32_t width, uint32_t height,
                                 bool alpha, PlatformGfxId& texture)
{
    // The limit of 8192 is itself a power of two, so enlarging cannot push a side past it, and the
    // int casts and buffer sizes below stay in range.
    if (!PlatformGfxIsImageSizeValid(width, height))
        return kGfxErrInvalidData;
    const uint32_t w = PlatformGfxNextPowerOfTwo(width);
    const uint32_t h = PlatformGfxNextPowerOfTwo(height);
    std::vector<uint8_t> scaled;
    const uint8_t* source = rgba;
    // A 300 x 200 image becomes 512 x 256; one that already fits, such as 256 x 64, is used
    // without a copy.
    if (w != width || h != height)
    {
        scaled.resize(size_t(w) * h * 4);
        // A stride of 0 means tightly packed rows. Alpha is filtered as a plain fourth channel,
        // with no weighting of the colours by it.
        if (!stbir_resize_uint8(rgba, int(width), int(height), 0, scaled.data(), int(w), int(h), 0, 4))
            return kGfxErrOutOfMemory;
        source = scaled.data();
    }
    std::vector<uint8_t> bgra(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i)
    {
        // A8R8G8B8 names a little-endian 32-bit value, so its bytes in memory run B, G, R, A: red
        // and blue change places.
        bgra[i * 4 + 0] = source[i * 4 + 2];
        bgra[i * 4 + 1] = source[i * 4 + 1];
        bgra[i * 4 + 2] = source[i * 4 + 0];
        bgra[i * 4 + 3] = alpha ? source[i * 4 + 3] : 0xFF;
    }
    PlatformGfxResult result = device->CreateTexture(w, h, 1, 0, alpha ? kGfxFormatA8R8G8B8 : kGfxFormatX8R8G8B8,
                                                     kGfxPoolManaged, texture);
    if (result != kGfxOk)
        return result;
    result = Upload(device, texture, bgra.data(), w * 4, h);
    // The texture already exists here, so it is released and the id zeroed; the caller never
    // receives the id of a released texture.
    if (result != kGfxOk)
    {
        device->ReleaseResource(texture);
        texture = 0;
    }
    return result;
}

// A DDS file: "DDS ", a 124-byte header, then level 0 (further levels ignored).
PlatformGfxResult CreateFromDds(PlatformGfxDevice* device, const uint8_t* bytes, uint32_t size,
                                PlatformGfxId& texture)
{
    constexpr uint32_t kHeader = 4 + 124;
    constexpr uint32_t kFourCC = 0x4;
    constexpr uint32_t kRgb = 0x40;
    constexpr uint32_t kAlphaPixels = 0x1;
    // The size test must come first: it covers every header read below, the furthest ending at
    // byte 108. Offsets count from the start of the file, so they include the 4 signature bytes.
    // Offset 76 holds the pixel format's own size, 32.
    if (size < kHeader || PlatformGfxReadLE32(bytes + 4) != 124 || PlatformGfxReadLE32(bytes + 76) != 32)
        return kGfxErrInvalidData;
    const uint32_t height = PlatformGfxReadLE32(bytes + 12);
    const uint32_t width = PlatformGfxReadLE32(bytes + 16);
    const uint32_t flags = PlatformGfxReadLE32(bytes + 80);
    const uint32_t fourCC = PlatformGfxReadLE32(bytes + 84);
    const uint32_t bitCount = PlatformGfxReadLE32(bytes + 88);
    const uint32_t redMask = PlatformGfxReadLE32(bytes + 92);
    const uint32_t greenMask = PlatformGfxReadLE32(bytes + 96);
    const uint32_t blueMask = PlatformGfxReadLE32(bytes + 100);
    const uint32_t alphaMask = PlatformGfxReadLE32(bytes + 104);
    if (!PlatformGfxIsImageSizeValid(width, height))
        return kGfxErrInvalidData;
    const uint8_t* data = bytes + kHeader;
    const uint32_t available = size - kHeader;

    if (flags & kFourCC)
    {
        if (!PlatformGfxIsBlockFormat(fourCC))
            return kGfxErrInvalidData;
        const uint32_t rowBytes = PlatformGfxRowPitch(fourCC, width);
        const uint32_t rows = PlatformGfxRowCount(fourCC, height);
        // Only level 0 has to be present. In DXT1, an 8 x 8 image needs two rows of 16 bytes, 32
        // in all.
        if (uint64_t(rowBytes) * rows > available)
            return kGfxErrInvalidData;
        PlatformGfxResult result = device->CreateTexture(width, height, 1, 0, fourCC, kGfxPoolManaged, texture);
        if (result != kGfxOk)
            return result;
        result = Upload(device, texture, data, rowBytes, rows);
        if (result != kGfxOk)
        {
            device->ReleaseResource(texture);
            texture = 0;
        }
        return result;
    }
    if (!(flags & kRgb) || (bitCount != 32 && bitCount != 24))
        return kGfxErrInvalidData;
    const uint32_t pixelBytes = bitCount / 8;
    // Rows are taken as tightly packed; the header's pitch field is not consulted.
    if (uint64_t(width) * height * pixelBytes > available)
        return kGfxErrInvalidData;
    // Uncompressed pixels by their channel masks, to RGBA.
    auto channel = [](uint32_t pixel, uint32_t mask) -> uint8_t {
        // An absent colour channel reads as full. The early return also keeps the shift loop below
        // from searching a zero mask for a set bit without end.
        if (mask == 0)
            return 0xFF;
        uint32_t shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const uint32_t bits = mask >> shift;
        const uint32_t value = (pixel & mask) >> shift;
        // Scales a narrow channel to 0-255 with rounding: for a 5-bit mask, bits is 31 and value
        // 16 gives (4080 + 15) / 31 = 132. An 8-bit channel passes through unchanged.
        return uint8_t(bits >= 255 ? value & 0xFF : (value * 255 + bits / 2) / bits);
    };
    // Both the flag and a mask are needed; otherwise the texture is made as X8R8G8B8 with alpha
    // 0xFF.
    const bool alpha = (flags & kAlphaPixels) && alphaMask != 0;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i)
    {
        uint32_t pixel = 0;
        // Puts the pixel together low byte first, so the masks work on any host. The 24-bit bytes
        // 10 20 30 (hex) give 0x00302010, and a red mask of 0x00FF0000 picks out 0x30.
        for (uint32_t b = 0; b < pixelBytes; ++b)
            pixel |= uint32_t(data[i * pixelBytes + b]) << (8 * b);
        rgba[i * 4 + 0] = channel(pixel, redMask);
        rgba[i * 4 + 1] = channel(pixel, greenMask);
        rgba[i * 4 + 2] = channel(pixel, blueMask);
        rgba[i * 4 + 3] = alpha ? channel(pixel, alphaMask) : 0xFF;
    }
    return CreateFromRgba(device, rgba.data(), width, height, alpha, texture);
}

void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    // Emits the low byte first whatever the host's byte order: 124 becomes 7C 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}
}  // namespace

uint32_t PlatformGfxNextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    // The second test ends the loop at the top bit, where another shift would give 0 and never
    // finish. So 300 gives 512, 512 stays 512, and a value above 0x80000000 gives 0x80000000,
    // which is below it.
    while (result < value && result < 0x80000000u)
        result <<= 1;
    return result;
}

PlatformGfxResult PlatformGfxCreateTextureFromFileInMemory(PlatformGfxDevice* device, const void* bytes,
                                                           uint32_t size, PlatformGfxId& texture)
{
    // Cleared before any check, so input refused before a texture is created leaves the id at 0.
    texture = 0;
    if (device == nullptr)
        return kGfxErrInvalidCall;
    // The upper bound keeps the size within a signed 32-bit int, which the stb decoder takes.
    if (bytes == nullptr || size == 0 || size > 0x7FFFFFFFu)
        return kGfxErrInvalidData;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Must come before the general decoder, which treats any unrecognised signature as a possible
    // TGA.
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
        return CreateFromDds(device, data, size, texture);
    PlatformGfxDecodedImage image;
    if (!PlatformGfxDecodeImage(data, size, image))
        return kGfxErrInvalidData;
    return CreateFromRgba(device, image.m_rgba.data(), image.m_width, image.m_height, image.m_alpha, texture);
}

PlatformGfxResult PlatformGfxSaveTextureToFile(PlatformGfxDevice* device, PlatformGfxId texture, const char* path,
                                               PlatformGfxImageFileFormat format)
{
    if (device == nullptr || path == nullptr)
        return kGfxErrInvalidCall;
    PlatformGfxSurfaceDesc desc;
    PlatformGfxResult result = device->GetLevelDesc(texture, 0, desc);
    if (result != kGfxOk)
        return result;
    const size_t count = size_t(desc.m_width) * desc.m_height;
    // ReadTexturePixels is given no buffer size, so the vector must hold exactly what level 0
    // needs: one value per pixel.
    std::vector<uint32_t> argb(count);
    result = device->ReadTexturePixels(texture, argb.data());
    if (result != kGfxOk)
        return result;
    const int w = int(desc.m_width);
    const int h = int(desc.m_height);
    if (format == kGfxImageDds)
    {
        std::vector<uint8_t> out;
        out.insert(out.end(), {'D', 'D', 'S', ' '});
        PutLE32(out, 124);
        PutLE32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
        PutLE32(out, desc.m_height);
        PutLE32(out, desc.m_width);
        PutLE32(out, desc.m_width * 4);
        // These 13 zeros fill bytes 24 to 75, so the pixel format starts at 76, where
        // CreateFromDds looks for it.
        for (int i = 0; i < 13; ++i)  // depth, mip count, reserved
            PutLE32(out, 0);
        PutLE32(out, 32);
        PutLE32(out, 0x40 | 0x1);  // RGB with alpha
        PutLE32(out, 0);
        PutLE32(out, 32);
        // Red, green, blue and alpha masks in the A8R8G8B8 layout, matching the values written
        // below, so CreateFromDds reads the same channels back.
        PutLE32(out, 0x00FF0000u);
        PutLE32(out, 0x0000FF00u);
        PutLE32(out, 0x000000FFu);
        PutLE32(out, 0xFF000000u);
        PutLE32(out, 0x1000);  // a texture
        // Four zeros complete the 128 bytes before the pixels; changing the number of fields above
        // would shift the pixel data.
        for (int i = 0; i < 4; ++i)
            PutLE32(out, 0);
        for (uint32_t pixel : argb)
            PutLE32(out, pixel);
        FILE* file = std::fopen(path, "wb");
        if (file == nullptr)
            return kGfxErrNotFound;
        const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
        // fclose stands first so that it runs even after a short write; it can also report a
        // failure to flush buffered data.
        return (std::fclose(file) == 0 && written) ? kGfxOk : kGfxErrInvalidCall;
    }
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i)
    {
        // The stb writers take bytes in R, G, B, A order: 0x80FF4020 becomes FF 40 20 80.
        rgba[i * 4 + 0] = uint8_t(argb[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(argb[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(argb[i]);
        rgba[i * 4 + 3] = uint8_t(argb[i] >> 24);
    }
    int ok = 0;
    switch (format)
    {
    case kGfxImagePng:
        ok = stbi_write_png(path, w, h, 4, rgba.data(), w * 4);
        break;
    case kGfxImageJpg:
        // JPEG has no alpha, so the writer ignores the fourth byte; 95 is the quality out of 100.
        ok = stbi_write_jpg(path, w, h, 4, rgba.data(), 95);
        break;
    default:
        ok = stbi_write_bmp(path, w, h, 4, rgba.data());
        break;
    }
    // The stb writers return 0 on failure, and every such failure is reported with the same code
    // as a DDS file that cannot be opened.
    return ok ? kGfxOk : kGfxErrNotFound;
}
