#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Image files from outside (resource packages, downloads) to 8-bit R, G, B, A
// pixels for the texture loader. PNG is read by libpng and JPEG by
// libjpeg-turbo; BMP and TGA by stb_image, each only after our own reading of
// its header has found a size within the limits. Every reader refuses a side
// of 0 or above kGfxMaxImageDimension before it reserves or resizes any
// pixels, and holds memory in proportion to what the file holds, not to the
// sizes it claims.

// The longest side an image file may have.
constexpr uint32_t kGfxMaxImageDimension = 8192;

struct PlatformGfxDecodedImage
{
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    // The file has an alpha channel (or, for PNG, a transparent colour).
    bool m_alpha = false;
    // Rows top to bottom, 4 bytes a pixel.
    std::vector<uint8_t> m_rgba;
};

// Both sides are 1 to kGfxMaxImageDimension.
bool PlatformGfxIsImageSizeValid(uint64_t width, uint64_t height);

// Decodes a PNG, JPEG, BMP or TGA file by its signature. False, with out
// untouched, when the bytes are none of these, are damaged or truncated, or
// give a size out of range.
bool PlatformGfxDecodeImage(const uint8_t* bytes, size_t size, PlatformGfxDecodedImage& out);

// The readers of each format behind PlatformGfxDecodeImage, with its contract.
bool PlatformGfxDecodePng(const uint8_t* bytes, size_t size, PlatformGfxDecodedImage& out);
bool PlatformGfxDecodeJpeg(const uint8_t* bytes, size_t size, PlatformGfxDecodedImage& out);
bool PlatformGfxDecodeBmpOrTga(const uint8_t* bytes, size_t size, PlatformGfxDecodedImage& out);
