/*
 * Turns a triangulated shape into a drawable mesh and draws it. CreateFromShape copies the
 * vertices, palette and fills into buffers and checks every index on the way, so Render can draw
 * without checking again. Render picks shader and blend mode by fill type from a table indexed by
 * the context's render type. That table is shared by all meshes and guarded by one lock.
 */
#include "engine/anim/KyVxaMesh.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/anim/KyVxaFileData.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyShader.h"
#include "engine/render/KyTexture.h"
#include "engine/render/PlatformVertexBuffer.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
// The order is the solid, gradient and bitmap shader, then the blend modes in the same order.
// Render types without an entry of their own use this set.
constexpr KyVxaMesh::RenderTypeShaders kDefaultShaders{8, 9, 10, 1, 1, 0};
std::vector<KyVxaMesh::RenderTypeShaders> s_renderTypes;
std::mutex s_renderTypesLock;

// The caller must already hold s_renderTypesLock; taking it here would deadlock, as std::mutex is
// not recursive.
void EnsureRenderTypes()
{
    if (s_renderTypes.empty())
        s_renderTypes.push_back(kDefaultShaders);
}

// The values go to the shader that is current now, so this has to follow PushShader; without a
// shader it does nothing. The count is in vectors of four floats, so a 4x4 matrix passes 4.
void SetVector(KyRenderContext& context, const char* name, const float* values, uint32_t count)
{
    if (KyShader* shader = context.GetCurrentShader())
    {
        if (count == 1)
            shader->SetVector(KyHash::Compute(name), values);
        else
            shader->SetVectorArray(KyHash::Compute(name), count, values);
    }
}
}  // namespace

KyVxaMeshDraw::KyVxaMeshDraw() = default;
KyVxaMeshDraw::~KyVxaMeshDraw() = default;
KyVxaMeshDraw::KyVxaMeshDraw(KyVxaMeshDraw&&) noexcept = default;
KyVxaMeshDraw& KyVxaMeshDraw::operator=(KyVxaMeshDraw&&) noexcept = default;

const KyTypeRecord* KyVxaMesh::GetStaticType()
{
    // Built on the first call, which also obtains the parent's record first, whatever the order of
    // static initialisation.
    static const KyTypeRecord s_record("KyVxaMesh", KyCoreObject::GetStaticType());
    return &s_record;
}

KyVxaMesh::KyVxaMesh() = default;

KyVxaMesh::~KyVxaMesh()
{
    for (KyVxaMeshDraw& draw : m_draws)
        draw.m_texture.Release();
}

bool KyVxaMesh::SetRenderTypeShaders(uint8_t renderType, uint8_t solidShader, uint8_t gradientShader,
                                     uint8_t bitmapShader, uint8_t solidBlend, uint8_t gradientBlend,
                                     uint8_t bitmapBlend)
{
    std::lock_guard<std::mutex> lock(s_renderTypesLock);
    EnsureRenderTypes();
    // Setting type 5 in a table of one entry grows it to six, and types 1 to 4 get the defaults.
    // Setting a lower type later never shrinks it.
    if (s_renderTypes.size() <= renderType)
        s_renderTypes.resize(size_t(renderType) + 1, kDefaultShaders);
    s_renderTypes[renderType] =
        RenderTypeShaders{solidShader, gradientShader, bitmapShader, solidBlend, gradientBlend, bitmapBlend};
    return true;
}

void KyVxaMesh::ReleaseRenderTypeShaders()
{
    std::lock_guard<std::mutex> lock(s_renderTypesLock);
    // From here on every render type reads as the defaults until the table is filled again.
    s_renderTypes.clear();
    s_renderTypes.shrink_to_fit();
}

// Meshes are built on loader threads (which may grow the table) while the
// game thread draws: readers take the lock too.
KyVxaMesh::RenderTypeShaders KyVxaMesh::GetRenderTypeShaders(uint8_t renderType)
{
    std::lock_guard<std::mutex> lock(s_renderTypesLock);
    // Returned by value, because a reference into the vector could dangle once another thread
    // grows the table.
    return renderType < s_renderTypes.size() ? s_renderTypes[renderType] : kDefaultShaders;
}

uint32_t KyVxaMesh::GetRenderTypeCount()
{
    std::lock_guard<std::mutex> lock(s_renderTypesLock);
    return uint32_t(s_renderTypes.size());
}

KySmartPointer<KyVxaMesh> KyVxaMesh::CreateFromShape(const KyVxaShape& shape)
{
    KySmartPointer<KyVxaMesh> mesh(new KyVxaMesh());
    {
        // The lock covers only this step, so the slow building below does not hold up threads that
        // read the table.
        std::lock_guard<std::mutex> lock(s_renderTypesLock);
        EnsureRenderTypes();
    }
    const uint32_t vertexCount = uint32_t(shape.m_vertices.size());
    const bool ownPalette = !shape.m_paletteGroup.IsValid();
    // A shape that uses a palette group has its colours resolved only at draw time, so its indices
    // are checked against the largest palette possible.
    const uint32_t colourCount = ownPalette ? shape.m_colorCount : KyVxaPalette::kMaxColors;
    if (vertexCount > 0)
    {
        std::vector<float> vertices(size_t(vertexCount) * 3);
        bool badColour = false;
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            const KyVxaVertex& v = shape.m_vertices[i];
            uint8_t colour = v.m_colorIndex;
            // In a shape with 4 colours, index 6 becomes 0. With no colours at all there is
            // nothing to check against, and the index passes unchanged. The flag gives one log
            // line per shape rather than one per vertex.
            if (colour >= colourCount && colourCount > 0)
            {
                colour = 0;
                badColour = true;
            }
            vertices[i * 3 + 0] = v.m_x;
            vertices[i * 3 + 1] = v.m_y;
            // The colour index travels as the third float of the vertex, after x and y.
            vertices[i * 3 + 2] = float(colour);
        }
        if (badColour)
            KyLog(kLogError, g_logChannelDefault, "KyVxaMesh::CreateFromShape",
                  "Shape %s names colours beyond its %u; they draw in colour 0", shape.m_name.CStr(), colourCount);
        auto buffer = std::make_unique<PlatformVertexBuffer>();
        buffer->Create(vertexCount, vertices.data());
        mesh->m_vertices = std::move(buffer);
    }
    if (!ownPalette)
    {
        mesh->m_paletteGroup = shape.m_paletteGroup.GetValue();
    }
    else
    {
        mesh->m_ownPalette = std::make_unique<KyVxaPalette>();
        // Added in the shape's order, because vertices name their colour by position.
        for (uint32_t i = 0; i < shape.m_colorCount && i < KyVxaPalette::kMaxColors; ++i)
            mesh->m_ownPalette->AddPackedColor(shape.m_colors[i]);
    }
    for (uint32_t d = 0; d < shape.m_drawCount && d < KyVxaShape::kMaxDraws; ++d)
    {
        const KyVxaShapeDraw& source = shape.m_draws[d];
        bool inRange = true;
        // One index outside the vertex buffer drops the whole draw. In a shape without vertices,
        // that means every draw that has indices.
        for (uint16_t index : source.m_indices)
            inRange = inRange && index < vertexCount;
        if (!inRange || source.m_indices.size() % 3 != 0)
        {
            KyLog(kLogError, g_logChannelDefault, "KyVxaMesh::CreateFromShape",
                  "Draw %u of shape %s names vertices beyond its %u; the draw is dropped", d, shape.m_name.CStr(),
                  vertexCount);
            continue;
        }
        if (mesh->m_drawCount >= kMaxDraws)
            break;
        // The slot follows the mesh's own count, not d, and the count rises only once the draw is
        // complete. If source draw 0 is dropped, draw 1 lands in slot 0 and Render meets no gaps.
        KyVxaMeshDraw& draw = mesh->m_draws[mesh->m_drawCount];
        draw.m_fillType = source.m_fillType;
        std::memcpy(draw.m_fillMatrix.m, source.m_fillMatrix, sizeof(source.m_fillMatrix));
        draw.m_focalPoint = source.m_focalPoint;
        std::memcpy(draw.m_gradientColors, source.m_gradientColors, sizeof(source.m_gradientColors));
        std::memcpy(draw.m_gradientRatios, source.m_gradientRatios, sizeof(source.m_gradientRatios));
        if (source.m_bitmapName.Length() > 0)
        {
            // Without a reference table the draw is still kept, with its texture handle left as
            // constructed.
            if (KyTextureReferenceTable* textures = KyTextureReferenceTable::PeekInstance())
                draw.m_texture = textures->FindHandle(source.m_bitmapName.CStr());
        }
        draw.m_indices = std::make_unique<PlatformIndexBuffer>();
        draw.m_indices->Create(uint32_t(source.m_indices.size()), source.m_indices.data());
        ++mesh->m_drawCount;
    }
    return mesh;
}

void KyVxaMesh::Render(uint32_t, KyRenderContext* context) const
{
    if (context == nullptr || !m_vertices || m_drawCount == 0)
        return;
    // One locked look-up per mesh: the render type holds for all its draws.
    const RenderTypeShaders shaders = GetRenderTypeShaders(context->GetRenderType());
    for (uint32_t d = 0; d < m_drawCount; ++d)
    {
        const KyVxaMeshDraw& draw = m_draws[d];
        // A fill whose shader cannot be pushed (a full stack, or a render type
        // naming a shader the game does not have) is not drawn, and only what
        // was pushed here is popped.
        const bool solid = draw.m_fillType == 0;
        // Types 1 and 2 are the linear and radial gradients; any value other than 0, 1 or 2 is
        // drawn as a bitmap fill.
        const bool gradient = draw.m_fillType == 1 || draw.m_fillType == 2;
        context->PushColorBlendMode(solid ? shaders.m_solidBlend
                                          : gradient ? shaders.m_gradientBlend : shaders.m_bitmapBlend);
        if (!context->PushShader(solid ? shaders.m_solidShader
                                       : gradient ? shaders.m_gradientShader : shaders.m_bitmapShader))
        {
            context->PopColorBlendMode();
            continue;
        }
        if (solid)
        {
            const KyVxaPalette* palette = m_ownPalette.get();
            if (m_paletteGroup != 0)
            {
                // Cleared first, so a failed look-up never falls back to another palette. The
                // group is resolved on each draw from the context, which lets one mesh appear in
                // different colours. If nothing is found, no palette is applied but the mesh is
                // still drawn.
                palette = nullptr;
                const KyPalettePair pair = context->FindPalette(m_paletteGroup);
                const KyVxaReferenceTable* table = KyVxaReferenceTable::PeekInstance();
                if (const KyVxaPaletteLibrary* library = table ? table->GetPaletteLibrary() : nullptr)
                    palette = library->ResolveHandle(KyVxaPaletteKey(pair.m_groupKey, pair.m_paletteKey));
            }
            if (palette != nullptr)
                palette->Apply(context);
        }
        else if (gradient)
        {
            SetVector(*context, "gGradientMatrix", &draw.m_fillMatrix.m[0][0], 4);
            SetVector(*context, "gGradientColors", &draw.m_gradientColors[0][0], 4);
            SetVector(*context, "gGradientRatios", draw.m_gradientRatios, 1);
            // Packs the number of stops, a radial flag and the focal point into one vector: a
            // radial fill with focal point 0.5 sends 4, 1, 0.5, 0.
            const float numGradients[4] = {4.0f, draw.m_fillType == 2 ? 1.0f : 0.0f, draw.m_focalPoint, 0.0f};
            SetVector(*context, "gNumGradients", numGradients, 1);
        }
        else
        {
            SetVector(*context, "gGradientMatrix", &draw.m_fillMatrix.m[0][0], 4);
            if (KyTexture* texture = draw.m_texture.Get())
                context->SetTexture(0, texture);
        }
        context->DrawMesh(m_vertices.get(), draw.m_indices.get());
        context->PopShader();
        context->PopColorBlendMode();
    }
}

bool KyVxaMesh::DeclareShaderConstants(uint32_t shaderType, KyShader* shader)
{
    // Other shader types get nothing registered and the answer false. The two accepted types share
    // the palette constant and differ only in the name of the pixel-stage one.
    if (shader == nullptr || (shaderType != 12 && shaderType != 13))
        return false;
    shader->RegisterConstant(KyHash::Compute("gPalette"), 0, 1024, KyShader::kStageVertex);
    shader->RegisterConstant(KyHash::Compute(shaderType == 12 ? "gDissolveParams" : "gExperimentParams"), 0, 16,
                             KyShader::kStagePixel);
    return true;
}
