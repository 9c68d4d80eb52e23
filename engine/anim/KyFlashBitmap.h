#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/KyFlashCharacter.h"

// A lossless bitmap of a tag stream, inflated into 0xAARRGGBB pixels.
class KyFlashBitmap final : public KyFlashCharacter
{
public:
    static constexpr uint32_t kMaxPalette = 256;
    // Bitmaps larger than this are refused: the sizes come from the file.
    static constexpr uint32_t kMaxPixels = 4096u * 4096u;

    KyFlashBitmap() : KyFlashCharacter(kKindBitmap) {}

    void Reset() override;

    // Inflates the body's zlib stream (colour table, then rows) for format 3
    // (colour-mapped), 4 (15-bit RGB) or 5 (32-bit). 0, or -1 with nothing kept.
    int32_t Decode(const uint8_t* bytes, uint32_t size, uint32_t width, uint32_t height, uint32_t format,
                   uint32_t colorTableSize, bool withAlpha);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_rowLength = 0;
    uint32_t m_paletteWidth = 0;
    uint32_t m_bytesPerPixel = 0;
    bool m_decoded = false;
    std::vector<uint32_t> m_pixels;
    std::vector<uint8_t> m_indices;
    std::vector<uint8_t> m_palette;  // {R, G, B, A} per entry
    std::vector<uint8_t> m_alpha;

private:
    void FreePixels();
};
