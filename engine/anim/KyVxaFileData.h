#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"

// What a runtime animation file ("vxa") holds once read: its textures, its
// shapes already triangulated, the timelines of its sprites and the export
// names of its sprites. The loader turns these into device textures, meshes
// and movie-clip definitions.

// One texture: an encoded image file, or width x height pixels of 4 bytes
// (A, R, G, B) when the file's second version byte is 0 or 1.
struct KyVxaTextureData
{
    KyStringFixed<64> m_name;
    uint32_t m_id = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_dataSize = 0;
    std::unique_ptr<uint8_t[]> m_data;
};

struct KyVxaVertex
{
    float m_x = 0.0f;
    float m_y = 0.0f;
    uint8_t m_colorIndex = 0;  // into the shape's palette
};

// One fill of a shape and the triangles it covers.
struct KyVxaShapeDraw
{
    enum FillType : uint32_t
    {
        kFillSolid = 0,
        kFillLinearGradient = 1,
        kFillRadialGradient = 2,
        kFillBitmap = 3,
    };

    uint32_t m_fillType = kFillSolid;
    std::vector<uint16_t> m_indices;  // three per triangle, into the shape's vertices
    float m_fillMatrix[16] = {};
    float m_focalPoint = 0.0f;
    float m_gradientColors[4][4] = {};
    float m_gradientRatios[4] = {};
    KyStringFixed<64> m_bitmapName;
};

class KyVxaShape
{
public:
    static constexpr uint32_t kMaxColors = 64;
    static constexpr uint32_t kMaxDraws = 8;

    // Keeps the colour unless the shape holds kMaxColors already (logged).
    void AddColor(uint32_t color);
    // Keeps the draw unless the shape holds kMaxDraws already (logged).
    void AddDraw(KyVxaShapeDraw&& draw);

    KyStringFixed<64> m_name;
    uint32_t m_characterId = 0;  // the low 16 bits name the shape in timelines
    KyBounds2D m_bounds;
    std::vector<KyVxaVertex> m_vertices;
    uint8_t m_colorCount = 0;
    uint32_t m_colors[kMaxColors] = {};  // first file byte most significant
    KyHash m_paletteGroup;               // set when the shape takes a palette group's colours
    uint8_t m_drawCount = 0;
    KyVxaShapeDraw m_draws[kMaxDraws];
};

struct KyVxaSpriteData
{
    uint16_t m_characterId = 0;
    uint16_t m_frameCount = 0;
    uint32_t m_byteCount = 0;
    std::unique_ptr<uint8_t[]> m_bytes;  // the timeline's tag stream
};

struct KyVxaFileData
{
    uint8_t m_versionMinor = 0;  // the second version byte of the file (> 1: textures are image files)
    uint8_t m_versionMajor = 0;  // the first version byte
    std::vector<std::unique_ptr<KyVxaTextureData>> m_textures;
    std::vector<std::unique_ptr<KyVxaShape>> m_shapes;
    std::vector<KyVxaSpriteData> m_sprites;
    std::unordered_map<uint16_t, KyStringFixed<64>> m_exportNames;
};
