#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KyMatrix44.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/resource/KyTextureReferenceTable.h"

class KyRenderContext;
class KyShader;
class KyVxaPalette;
class KyVxaShape;
class PlatformIndexBuffer;
class PlatformVertexBuffer;

// One fill of a mesh: its triangles and fill parameters.
struct KyVxaMeshDraw
{
    uint32_t m_fillType = 0;  // 0 solid, 1 linear, 2 radial gradient, 3 bitmap
    std::unique_ptr<PlatformIndexBuffer> m_indices;
    Math::KyMatrix44 m_fillMatrix;
    float m_focalPoint = 0.0f;
    float m_gradientColors[4][4] = {};
    float m_gradientRatios[4] = {};
    KyTextureHandle m_texture;

    KyVxaMeshDraw();
    ~KyVxaMeshDraw();
    KyVxaMeshDraw(KyVxaMeshDraw&&) noexcept;
    KyVxaMeshDraw& operator=(KyVxaMeshDraw&&) noexcept;
};

// The runtime mesh of one animation shape: a vertex buffer of 12-byte
// vertices (x, y, palette index), an index buffer per draw, and the shape's
// own palette unless it takes its colours from a palette group. Triangle
// indices are checked against the vertices and colour indices against the
// palette when the mesh is built: a draw naming a missing vertex is dropped,
// a colour beyond the palette becomes colour 0 (both logged).
class KyVxaMesh : public KyCoreObject
{
public:
    static constexpr uint32_t kMaxDraws = 8;

    struct RenderTypeShaders
    {
        uint8_t m_solidShader, m_gradientShader, m_bitmapShader;
        uint8_t m_solidBlend, m_gradientBlend, m_bitmapBlend;
    };

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override { return GetStaticType(); }

    KyVxaMesh();
    ~KyVxaMesh() override;

    static KySmartPointer<KyVxaMesh> CreateFromShape(const KyVxaShape& shape);
    void Render(uint32_t unused, KyRenderContext* context) const;

    static bool SetRenderTypeShaders(uint8_t renderType, uint8_t solidShader, uint8_t gradientShader,
                                     uint8_t bitmapShader, uint8_t solidBlend, uint8_t gradientBlend,
                                     uint8_t bitmapBlend);
    static void ReleaseRenderTypeShaders();
    // The start-up's hook for the shaders' constant declarations. Shader 12
    // (the dissolving colour fill) and 13: "gPalette" in vertex register 0
    // (1024 bytes) and "gDissolveParams" or "gExperimentParams" in pixel
    // register 0 (16 bytes); false and nothing declared for any other.
    static bool DeclareShaderConstants(uint32_t shaderType, KyShader* shader);
    static RenderTypeShaders GetRenderTypeShaders(uint8_t renderType);
    static uint32_t GetRenderTypeCount();

    PlatformVertexBuffer* GetVertexBuffer() const { return m_vertices.get(); }
    const KyVxaPalette* GetOwnPalette() const { return m_ownPalette.get(); }
    uint32_t GetPaletteGroup() const { return m_paletteGroup; }
    uint8_t GetDrawCount() const { return m_drawCount; }
    const KyVxaMeshDraw& GetDraw(uint32_t index) const { return m_draws[index]; }

private:
    std::unique_ptr<PlatformVertexBuffer> m_vertices;
    std::unique_ptr<KyVxaPalette> m_ownPalette;
    uint32_t m_paletteGroup = 0;
    KyVxaMeshDraw m_draws[kMaxDraws];
    uint8_t m_drawCount = 0;
};
