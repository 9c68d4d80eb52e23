#pragma once

#include <cstdint>

#include "platform/gfx/PlatformGfxTypes.h"

class PlatformGfxDevice;

// Image files to device textures and back: what the texture loader and the
// render targets ask of the image library of the interface the engine was
// written for. PNG, JPEG, TGA and BMP are decoded as PlatformGfxImageDecode.h
// says; DDS files (DXT1-DXT5, 32-bit and 24-bit uncompressed) by a reader of
// our own. A side of 0 or beyond kGfxMaxImageDimension is refused.
//
// A decoded image that is not a power of two wide and high is stretched to
// the next powers of two, as textures made at the default size are; DXT
// images keep their size (blocks cannot be stretched).

// File formats for saving, in the numbering of the engine's interface.
enum PlatformGfxImageFileFormat : uint32_t
{
    kGfxImageBmp = 0,
    kGfxImageJpg = 1,
    kGfxImageTga = 2,
    kGfxImagePng = 3,
    kGfxImageDds = 4,
};

// A managed texture of one level from an image file's bytes. kGfxErrInvalidData
// when the bytes are no image this reads; the device's result when it refuses
// the texture.
PlatformGfxResult PlatformGfxCreateTextureFromFileInMemory(PlatformGfxDevice* device, const void* bytes,
                                                           uint32_t size, PlatformGfxId& texture);

// Writes a 32-bit texture's pixels to a file of the format (DDS: uncompressed
// A8R8G8B8; TGA is written as BMP).
PlatformGfxResult PlatformGfxSaveTextureToFile(PlatformGfxDevice* device, PlatformGfxId texture, const char* path,
                                               PlatformGfxImageFileFormat format);

// The next power of two at or above the value (1 for 0).
uint32_t PlatformGfxNextPowerOfTwo(uint32_t value);
