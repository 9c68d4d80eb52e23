/*
 * Draws quads, lines, polygons, circles and meshes through the graphics device, holding back quads
 * and most state changes until they are needed. Recorded state is written by FlushD3dState, which
 * compares it with what was last applied. Quads gather in one triangle strip, so the pending batch
 * has to be drawn before state it depends on changes. DrawQuad flushes and then appends, while the
 * other shapes and meshes flush with force and draw at once. Shaders and render targets are stacks
 * whose top takes effect at the next flush.
 */
#include "engine/render/PlatformRenderContext.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/render/KyRenderTarget.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformShader.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/PlatformVertexBuffer.h"
#include "platform/gfx/PlatformGfxDevice.h"

namespace
{
constexpr float kQuadDepth = 100.0f;
// Zero addition in the encoding DrawQuad uses for its second colour: 0 * 0.5 + 0.5 is 0.5, which
// packs to 128, or 0x80, in each channel.
constexpr uint32_t kNoAddition = 0x80808080u;
constexpr uint32_t kPolygonLocalVertices = 12;

struct BlendMode
{
    uint32_t m_source, m_dest, m_op, m_enable;
};

// Indexed by the colour blend mode, so the order of the rows matters. Mode 0 adds the source to
// the target scaled by one minus source alpha, which suits colours already multiplied by alpha;
// mode 8 turns blending off.
const BlendMode kBlendModes[] = {
    {kGfxBlendOne, kGfxBlendInvSrcAlpha, kGfxBlendOpAdd, 1},
    {kGfxBlendSrcAlpha, kGfxBlendInvSrcAlpha, kGfxBlendOpAdd, 1},
    {kGfxBlendSrcAlpha, kGfxBlendOne, kGfxBlendOpAdd, 1},
    {kGfxBlendSrcAlpha, kGfxBlendOne, kGfxBlendOpRevSubtract, 1},
    {kGfxBlendInvDestColor, kGfxBlendInvSrcColor, kGfxBlendOpAdd, 1},
    {kGfxBlendDestColor, kGfxBlendInvSrcAlpha, kGfxBlendOpAdd, 1},
    {kGfxBlendOne, kGfxBlendOne, kGfxBlendOpMax, 1},
    {kGfxBlendInvDestColor, kGfxBlendInvSrcAlpha, kGfxBlendOpAdd, 1},
    {kGfxBlendOne, kGfxBlendInvSrcAlpha, kGfxBlendOpAdd, 0},
};

int32_t RoundToInt(float v) { return int32_t(v + 0.5f); }
}  // namespace

PlatformRenderContext::PlatformRenderContext(PlatformRenderer* renderer)
    : m_renderer(renderer), m_batch(new BatchVertex[kBatchCapacity])
{
}

PlatformRenderContext::~PlatformRenderContext() = default;

PlatformGfxDevice* PlatformRenderContext::Device() const { return PlatformDirectX::GetDevice(); }

// The first component ends up in the top byte: {1, 0.5, 0, 1} gives 0xFF8000FF.
uint32_t PlatformRenderContext::PackColor(const float (&rgba)[4])
{
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i)
    {
        float v = rgba[i] * 255.0f + 0.5f;
        // Clamped before the cast, since a larger value would spill into the neighbouring bytes
        // and a negative one has no defined conversion.
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        packed = (packed << 8) | uint32_t(v);
    }
    return packed;
}

// Moves alpha from the lowest byte to the highest, the order the device's vertex colours use:
// 0xFF8000FF becomes 0xFFFF8000. An alpha of 0 or 1 turns the whole colour to 0, colour channels
// included.
uint32_t PlatformRenderContext::ToDeviceColor(uint32_t rgba)
{
    if ((rgba & 0xFFu) <= 1)
        return 0;
    return (rgba >> 8) | (rgba << 24);
}

// Scales a scissor rectangle from screen units to the target viewport. With a 1920 wide screen and
// a 960 wide target at x 0, a scissor at 480 with width 960 gives left 240 and right 720.
PlatformGfxRect PlatformRenderContext::MapScissor(const KyScissorState& scissor, uint32_t screenWidth,
                                                  uint32_t screenHeight, const PlatformGfxViewport& target)
{
    const float W = float(screenWidth ? screenWidth : 1);
    const float H = float(screenHeight ? screenHeight : 1);
    const float Wt = float(target.m_width);
    const float Ht = float(target.m_height);
    auto f = [&](float v) { return (v - W / 2.0f) / W * Wt + Wt / 2.0f + float(target.m_x); };
    auto g = [&](float v) { return (v - H / 2.0f) / H * Ht + Ht / 2.0f + float(target.m_y); };
    PlatformGfxRect rect;
    rect.m_left = RoundToInt(f(float(scissor.m_x)));
    rect.m_top = RoundToInt(g(float(scissor.m_y)));
    // The size is rounded on its own, so it does not vary with the corner's fraction: left 10.4
    // and width 5.3 give 10 and 15, where rounding the right edge itself would give 16.
    rect.m_right = rect.m_left + RoundToInt(f(float(scissor.m_x + scissor.m_width)) - f(float(scissor.m_x)));
    rect.m_bottom = rect.m_top + RoundToInt(g(float(scissor.m_y + scissor.m_height)) - g(float(scissor.m_y)));
    return rect;
}

// ---------------------------------------------------------------------------
// Frame and device state

bool PlatformRenderContext::Init(uint32_t screenWidth, uint32_t screenHeight, int32_t depthIndex,
                                 int32_t alphaTestIndex, int32_t stencilIndex, int32_t colorWriteIndex)
{
    PushDepthStateIndex(depthIndex);
    PushAlphaTestStateIndex(alphaTestIndex);
    PushStencilStateIndex(stencilIndex);
    PushColorWriteStateIndex(colorWriteIndex);
    ApplyDefaultDeviceState();
    m_shaderTop = 0;
    m_shaders[0] = m_renderer->GetShader(0);
    if (m_shaders[0] != nullptr)
    {
        // Shader 0 is the bottom of the stack and is applied right away; noting its index keeps
        // the next flush from taking it for a new shader.
        m_shaders[0]->Apply(Device());
        m_lastShaderIndex = m_shaders[0]->GetIndex();
    }
    return InitScreenCamera(screenWidth, screenHeight);
}

void PlatformRenderContext::BeginFrame(float dt, const KyViewport& viewport, const KyScissorState& scissor)
{
    m_batchCount = 0;
    m_statistics.Clear();
    for (PlatformGfxId& texture : m_boundTextures)
        texture = 0;
    m_frameTime = dt;
    PushViewport(viewport);
    PushScissorState(scissor);
    RefreshCurrentCamera();
}

void PlatformRenderContext::EndFrame()
{
    // Has to happen here, because the next BeginFrame empties the batch without drawing it.
    DrawPendingBatch();
    PopScissorState();
    PopViewport();
}

// Puts the device into a known starting state directly, without the comparisons of FlushD3dState.
// The blend settings equal mode 0 of kBlendModes.
void PlatformRenderContext::ApplyDefaultDeviceState()
{
    PlatformGfxDevice* device = Device();
    if (device == nullptr)
        return;
    device->SetRenderState(kGfxRsCullMode, kGfxCullNone);
    for (uint32_t stage = 0; stage < kGfxSamplerStages; ++stage)
    {
        device->SetSamplerState(stage, kGfxSampMagFilter, kGfxFilterLinear);
        device->SetSamplerState(stage, kGfxSampMinFilter, kGfxFilterLinear);
        device->SetSamplerState(stage, kGfxSampMipFilter, kGfxFilterNone);
        device->SetSamplerState(stage, kGfxSampAddressU, kGfxAddressClamp);
        device->SetSamplerState(stage, kGfxSampAddressV, kGfxAddressClamp);
        device->SetSamplerState(stage, kGfxSampAddressW, kGfxAddressClamp);
    }
    device->SetRenderState(kGfxRsColorWriteEnable, 15);
    device->SetRenderState(kGfxRsAlphaBlendEnable, 1);
    device->SetRenderState(kGfxRsSrcBlend, kGfxBlendOne);
    device->SetRenderState(kGfxRsDestBlend, kGfxBlendInvSrcAlpha);
    device->SetRenderState(kGfxRsBlendOp, kGfxBlendOpAdd);
    device->SetRenderState(kGfxRsZFunc, kGfxCmpAlways);
    device->SetRenderState(kGfxRsZWriteEnable, 0);
    device->SetRenderState(kGfxRsAlphaTestEnable, 1);
    device->SetRenderState(kGfxRsAlphaFunc, kGfxCmpAlways);
    device->SetRenderState(kGfxRsAlphaRef, 0);
    device->SetRenderState(kGfxRsCullMode, kGfxCullNone);
    device->SetRenderState(kGfxRsFillMode, kGfxFillSolid);
    m_fillModeDirty = false;
    for (uint32_t stage = 0; stage < kGfxSamplerStages; ++stage)
    {
        m_minFilters[stage] = kGfxFilterLinear;
        m_magFilters[stage] = kGfxFilterLinear;
    }
    device->SetViewport(m_renderer->GetGameViewport());
}

// Forgets what the device was last given, without touching the device or drawing the batch, whose
// vertices are discarded.
void PlatformRenderContext::ResetDeviceCaches()
{
    for (uint32_t stage = 0; stage < kGfxSamplerStages; ++stage)
    {
        m_boundTextures[stage] = 0;
        m_minFilters[stage] = 0;
        m_magFilters[stage] = 0;
    }
    m_batchCount = 0;
    // An all-zero matrix differs from any usable camera, so the next ApplyCamera does not take its
    // matrix for the current one.
    std::memset(m_viewProjection.m, 0, sizeof(m_viewProjection.m));
    m_lastShaderIndex = -1;
}

// ---------------------------------------------------------------------------
// Flush

void PlatformRenderContext::DrawPendingBatch()
{
    // A strip of n vertices holds n - 2 triangles. Two quads take 10 vertices and so 8 triangles,
    // of which the 4 that join them have no area.
    if (m_batchCount == 0)
        return;
    if (PlatformGfxDevice* device = Device(); device != nullptr && m_batchCount >= 3)
    {
        device->DrawPrimitiveUP(kGfxPrimTriangleStrip, m_batchCount - 2, m_batch.get(), sizeof(BatchVertex));
        ++m_batchDraws;
    }
    // Emptied even when there is no device, so the count cannot run past the capacity.
    m_batchCount = 0;
}

// Works in two stages: it finds out what differs from the last applied state and draws the batch
// under the old state, then writes the differences. With force the batch is drawn even if nothing
// changed, for callers that draw at once.
void PlatformRenderContext::FlushD3dState(bool force)
{
    PlatformGfxDevice* device = Device();
    PlatformShader* shader = m_shaders[m_shaderTop];
    const bool shaderChange = shader != nullptr &&
                              (shader->GetIndex() != m_lastShaderIndex || shader->AreConstantsDirty() ||
                               m_pixelRegisterDirty || m_vertexRegistersDirty);
    // Copies, since the viewport flag is cleared before the scissor step asks for it.
    const bool viewportDirty = m_viewportDirty;
    const bool scissorDirty = m_scissorDirty;
    const int32_t depth = GetDepthStateIndex();
    const int32_t alphaTest = GetAlphaTestStateIndex();
    const int32_t stencil = GetStencilStateIndex();
    const int32_t colorWrite = GetColorWriteStateIndex();

    // A quad adds at most 6 vertices, 4 corners and 2 joining ones, so drawing at this point
    // leaves room for the one that follows.
    if (force || m_batchCount + 6 >= kBatchCapacity || shaderChange || viewportDirty ||
        depth != m_lastAppliedDepthState || alphaTest != m_lastAppliedAlphaTestState ||
        stencil != m_lastAppliedStencilState || m_maskChanged || colorWrite != m_lastAppliedColorWriteState ||
        m_renderTargetDirty || scissorDirty)
        DrawPendingBatch();
    if (device == nullptr)
        return;

    // Comes before the scissor step, since it sets m_boundTarget, which decides below what the
    // scissor is mapped to.
    if (m_renderTargetDirty)
        ApplyRenderTarget();

    if (shaderChange)
    {
        if (m_pixelRegisterDirty)
        {
            device->SetPixelShaderConstantF(0, m_pixelRegister, 1);
            m_pixelRegisterDirty = false;
        }
        if (m_vertexRegistersDirty)
        {
            // Registers 0 to 3 hold the matrix, 4 the colour multiplier and 5 the colour addition,
            // as DrawMesh lays them out.
            device->SetVertexShaderConstantF(0, &m_vertexRegisters[0][0], 6);
            m_vertexRegistersDirty = false;
        }
        shader->Apply(device);
        m_lastShaderIndex = shader->GetIndex();
    }

    if (viewportDirty)
    {
        const KyViewport& v = GetViewport();
        device->SetViewport(PlatformGfxViewport{v.m_x, v.m_y, v.m_width, v.m_height, v.m_minDepth, v.m_maxDepth});
        m_viewportDirty = false;
    }
    // With a render target bound the rectangle depends on the current viewport, so a new viewport
    // needs a new rectangle even if the scissor is unchanged.
    if (scissorDirty || viewportDirty)
    {
        const KyScissorState& scissor = GetScissorState();
        PlatformGfxViewport target = m_renderer->GetGameViewport();
        if (m_boundTarget != nullptr)
        {
            const KyViewport& v = GetViewport();
            target = PlatformGfxViewport{v.m_x, v.m_y, v.m_width, v.m_height, v.m_minDepth, v.m_maxDepth};
        }
        device->SetScissorRect(MapScissor(scissor, m_renderer->GetScreenWidth(), m_renderer->GetScreenHeight(), target));
        device->SetRenderState(kGfxRsScissorTestEnable, scissor.m_enable != 0 ? 1 : 0);
        m_scissorDirty = false;
    }

    if (depth != m_lastAppliedDepthState)
    {
        if (const KyDepthState* state = m_renderer->GetDepthState(depth))
        {
            device->SetRenderState(kGfxRsZEnable, state->m_testEnable);
            device->SetRenderState(kGfxRsZWriteEnable, state->m_writeEnable);
            device->SetRenderState(kGfxRsZFunc, state->m_compareFunction);
        }
        m_lastAppliedDepthState = depth;
    }
    if (alphaTest != m_lastAppliedAlphaTestState)
    {
        if (const KyAlphaTestState* state = m_renderer->GetAlphaTestState(alphaTest))
        {
            device->SetRenderState(kGfxRsAlphaTestEnable, state->m_enable);
            device->SetRenderState(kGfxRsAlphaRef, state->m_reference);
            device->SetRenderState(kGfxRsAlphaFunc, kGfxCmpGreater);
        }
        m_lastAppliedAlphaTestState = alphaTest;
    }
    // A changed mask alters the reference value and can select another state, even when the index
    // stays the same.
    if (stencil != m_lastAppliedStencilState || m_maskChanged)
        WriteStencilState(stencil);
    if (colorWrite != m_lastAppliedColorWriteState)
    {
        if (const KyColorWriteState* state = m_renderer->GetColorWriteState(colorWrite))
            device->SetRenderState(kGfxRsColorWriteEnable, (state->m_red ? 1u : 0u) | (state->m_green ? 2u : 0u) |
                                                               (state->m_blue ? 4u : 0u) | (state->m_alpha ? 8u : 0u));
        m_lastAppliedColorWriteState = colorWrite;
    }
    if (m_fillModeDirty)
    {
        device->SetRenderState(kGfxRsFillMode, m_fillMode);
        m_fillModeDirty = false;
    }
}

void PlatformRenderContext::WriteStencilState(int32_t index)
{
    PlatformGfxDevice* device = Device();
    const uint32_t maskState = GetMaskState();
    if (const KyStencilState* state = m_renderer->GetStencilState(index, maskState))
    {
        if (state->m_invalidForMasking)
            KyLog(kLogError, g_logChannelDefault, "PlatformRenderContext::FlushD3dState",
                  "invalid mask state (index %u mask state %u)-objects will be drawn incorrectly", uint32_t(index),
                  maskState);
        device->SetRenderState(kGfxRsStencilEnable, state->m_enable);
        device->SetRenderState(kGfxRsStencilFail, state->m_failOperation);
        device->SetRenderState(kGfxRsStencilPass, state->m_passOperation);
        // The mask id takes the upper six bits of the 8-bit reference and leaves the low two to
        // the state: id 3 with reference 1 gives 13. Ids from 64 on repeat earlier values.
        device->SetRenderState(kGfxRsStencilRef, ((uint32_t(GetActiveMaskId()) * 4) & 0xFFu) | state->m_reference);
        device->SetRenderState(kGfxRsStencilMask, state->m_readMask);
        device->SetRenderState(kGfxRsStencilWriteMask, state->m_writeMask);
        device->SetRenderState(kGfxRsStencilFunc, state->m_compareFunction);
    }
    m_lastAppliedStencilState = index;
    m_maskChanged = false;
}

// ---------------------------------------------------------------------------
// Drawing

void PlatformRenderContext::DrawQuad(const Math::KyVector3& p0, const Math::KyVector3& p1, const Math::KyVector3& p2,
                                     const Math::KyVector3& p3, const Math::KyVector2& uv0, const Math::KyVector2& uv1,
                                     const Math::KyVector2& uv2, const Math::KyVector2& uv3)
{
    if (!m_active)
        return;
    // Colours travel in the vertices, so quads with different colour transforms can share a batch.
    const KyColorTransform& colour = GetColorTransform();
    const uint32_t color0 = ToDeviceColor(PackColor(colour.m_multiply));
    // A vertex colour cannot hold negative values, so additions are halved and shifted: -1 becomes
    // 0, 0 becomes 128 and 1 becomes 255.
    const float added[4] = {colour.m_add[0] * 0.5f + 0.5f, colour.m_add[1] * 0.5f + 0.5f,
                            colour.m_add[2] * 0.5f + 0.5f, colour.m_add[3] * 0.5f + 0.5f};
    const uint32_t color1 = ToDeviceColor(PackColor(added));
    // Has to precede the writes below: quads already batched are drawn under their old state, and
    // the new one joins a batch that matches the current state.
    FlushD3dState(false);
    const PlatformShader* shader = m_shaders[m_shaderTop];
    if (shader == nullptr || (shader->GetVertexFormat() & kQuadVertexFormat) != kQuadVertexFormat)
        return;
    auto vertex = [&](const Math::KyVector3& p, const Math::KyVector2& uv) {
        return BatchVertex{p.x, p.y, kQuadDepth, color0, uv.x, uv.y, color1};
    };
    BatchVertex* batch = m_batch.get();
    // Joins the new quad to the strip by repeating the last vertex and the new first one, which
    // yields triangles without area.
    if (m_batchCount >= 4)
    {
        batch[m_batchCount] = batch[m_batchCount - 1];
        batch[m_batchCount + 1] = vertex(p0, uv0);
        m_batchCount += 2;
    }
    // The strip order p0, p1, p3, p2 makes the triangles p0 p1 p3 and p1 p3 p2, so the points are
    // expected in order around the quad.
    batch[m_batchCount++] = vertex(p0, uv0);
    batch[m_batchCount++] = vertex(p1, uv1);
    batch[m_batchCount++] = vertex(p3, uv3);
    batch[m_batchCount++] = vertex(p2, uv2);
}

void PlatformRenderContext::DrawNow(uint32_t primitive, uint32_t primitiveCount, const BatchVertex* vertices)
{
    // Without the fill shader (a full stack) the vertices would meet the
    // caller's shader: nothing is drawn then.
    if (!PushShader(kFillShaderIndex))
        return;
    // The flush draws the batched quads first, still under their own shader, and applies the fill
    // shader after that.
    FlushD3dState(true);
    if (PlatformGfxDevice* device = Device())
        device->DrawPrimitiveUP(primitive, primitiveCount, vertices, sizeof(BatchVertex));
    PopShader();
}

void PlatformRenderContext::DrawLine(const Math::KyVector2& p0, const Math::KyVector2& p1, uint32_t color)
{
    if (!m_active)
        return;
    const uint32_t device = ToDeviceColor(color);
    const BatchVertex line[2] = {{p0.x, p0.y, kQuadDepth, device, 0, 0, kNoAddition},
                                 {p1.x, p1.y, kQuadDepth, device, 0, 0, kNoAddition}};
    DrawNow(kGfxPrimLineList, 1, line);
}

// The points are a list of separate triangles, not an outline: 7 points give 2 triangles and the
// last point is not used.
void PlatformRenderContext::DrawPolygon(const Math::KyVector2* points, uint32_t count, uint32_t color)
{
    if (!m_active || points == nullptr || count < 3)
        return;
    const uint32_t device = ToDeviceColor(color);
    BatchVertex local[kPolygonLocalVertices];
    std::vector<BatchVertex> heap;
    BatchVertex* vertices = local;
    if (count > kPolygonLocalVertices)
    {
        heap.resize(count);
        vertices = heap.data();
    }
    for (uint32_t i = 0; i < count; ++i)
        vertices[i] = {points[i].x, points[i].y, kQuadDepth, device, 0, 0, kNoAddition};
    DrawNow(kGfxPrimTriangleList, count / 3, vertices);
}

// Draws the outline as a line strip. The segment count is a quarter of the radius, held between 20
// and 100: a radius of 200 gives 50, one of 40 gives 20.
void PlatformRenderContext::DrawCircle(const Math::KyVector2& centre, float radius, uint32_t color)
{
    if (!m_active)
        return;
    int32_t segments = int32_t(radius * 0.25f);
    segments = segments < 20 ? 20 : (segments > 100 ? 100 : segments);
    const uint32_t device = ToDeviceColor(color);
    BatchVertex vertices[101];
    const double step = 2.0 * 3.14159265358979323846 / double(segments);
    for (int32_t k = 0; k < segments; ++k)
    {
        const double angle = double(k) * step;
        vertices[k] = {centre.x + radius * float(std::cos(angle)), centre.y + radius * float(std::sin(angle)),
                       kQuadDepth, device, 0, 0, kNoAddition};
    }
    // A copy of the first vertex closes the ring exactly, with no rounding error from computing
    // the full angle.
    vertices[segments] = vertices[0];
    DrawNow(kGfxPrimLineStrip, uint32_t(segments), vertices);
}

void PlatformRenderContext::SetViewProjectionRegisters()
{
    std::memcpy(m_vertexRegisters, m_viewProjection.m, sizeof(m_viewProjection.m));
    m_vertexRegistersDirty = true;
}

void PlatformRenderContext::DrawMesh(PlatformVertexBuffer* vertices, PlatformIndexBuffer* indices)
{
    if (!m_active || vertices == nullptr || indices == nullptr)
        return;
    const Math::KyMatrix44 combined = GetTransformMatrix() * m_viewProjection;
    std::memcpy(m_vertexRegisters, combined.m, sizeof(combined.m));
    const KyColorTransform& colour = GetColorTransform();
    std::memcpy(m_vertexRegisters[4], colour.m_multiply, sizeof(colour.m_multiply));
    std::memcpy(m_vertexRegisters[5], colour.m_add, sizeof(colour.m_add));
    m_vertexRegistersDirty = true;
    // Batched quads are drawn before the new registers are uploaded, so they still get the
    // registers they were batched with and come before the mesh.
    FlushD3dState(true);
    PlatformGfxDevice* device = Device();
    if (device != nullptr && indices->GetCount() >= 3)
    {
        device->SetStreamSource(0, vertices->GetBuffer(), PlatformVertexBuffer::kVertexSize);
        device->SetIndices(indices->GetBuffer());
        device->DrawIndexedPrimitive(kGfxPrimTriangleList, 0, 0, vertices->GetCount(), 0, indices->GetCount() / 3);
    }
    // Puts the plain camera matrix back; needed even if no triangle was drawn, since the registers
    // were already changed.
    SetViewProjectionRegisters();
}

// ---------------------------------------------------------------------------
// Device state operations

void PlatformRenderContext::ApplyCamera(const Math::KyMatrix44& matrix)
{
    if (!m_active)
        return;
    if (std::memcmp(matrix.m, m_viewProjection.m, sizeof(matrix.m)) == 0)
        return;
    // One matrix serves the whole batch, so quads made for the old camera go first.
    DrawPendingBatch();
    m_viewProjection = matrix;
    if (m_shaders[m_shaderTop] != nullptr)
    {
        std::memcpy(m_vertexRegisters, matrix.m, sizeof(matrix.m));
        std::memset(m_vertexRegisters[4], 0, sizeof(float) * 8);
        m_vertexRegistersDirty = true;
    }
}

bool PlatformRenderContext::SetTexture(uint32_t stage, KyTexture* texture)
{
    if (!m_active || stage >= kGfxSamplerStages)
        return false;
    const PlatformTexture* platform = dynamic_cast<const PlatformTexture*>(texture);
    const PlatformGfxId image = platform != nullptr ? platform->GetD3DTexture() : 0;
    if (image == m_boundTextures[stage])
        return true;
    m_boundTextures[stage] = image;
    // The device still has the old texture here, which the batched quads need.
    DrawPendingBatch();
    PlatformGfxDevice* device = Device();
    if (device == nullptr)
        return false;
    const bool bound = device->SetTexture(stage, image) == kGfxOk;
    const uint32_t filter =
        (texture != nullptr && texture->GetFilter() == KyTexture::kFilterPoint) ? kGfxFilterPoint : kGfxFilterLinear;
    if (filter != m_minFilters[stage] || filter != m_magFilters[stage])
    {
        device->SetSamplerState(stage, kGfxSampMinFilter, filter);
        device->SetSamplerState(stage, kGfxSampMagFilter, filter);
        m_minFilters[stage] = filter;
        m_magFilters[stage] = filter;
    }
    return bound;
}

void PlatformRenderContext::ApplyColorBlendMode(int32_t mode)
{
    // FlushD3dState does not track blend modes, so the batch is drawn here and the new mode
    // written directly. A mode outside the table leaves the device's blending alone.
    DrawPendingBatch();
    PlatformGfxDevice* device = Device();
    if (device == nullptr || mode < 0 || mode >= int32_t(sizeof(kBlendModes) / sizeof(kBlendModes[0])))
        return;
    const BlendMode& blend = kBlendModes[mode];
    device->SetRenderState(kGfxRsSrcBlend, blend.m_source);
    device->SetRenderState(kGfxRsDestBlend, blend.m_dest);
    device->SetRenderState(kGfxRsBlendOp, blend.m_op);
    device->SetRenderState(kGfxRsAlphaBlendEnable, blend.m_enable);
}

void PlatformRenderContext::ResetState()
{
    // Makes the recorded values count as out of date, so that the flush at the end writes the
    // states again.
    m_viewportDirty = true;
    m_scissorDirty = true;
    m_renderTargetDirty = true;
    m_lastAppliedDepthState = -1;
    m_lastAppliedAlphaTestState = -1;
    m_lastAppliedStencilState = -1;
    m_lastAppliedColorWriteState = -1;
    m_pixelRegisterDirty = true;
    m_vertexRegistersDirty = true;
    for (uint32_t stage = 0; stage < kGfxSamplerStages; ++stage)
    {
        m_boundTextures[stage] = 0;
        m_minFilters[stage] = 0;
        m_magFilters[stage] = 0;
    }
    m_lastShaderIndex = -1;
    ApplyColorBlendMode(GetColorBlendMode());
    FlushD3dState(true);
}

// ---------------------------------------------------------------------------
// Render targets

void PlatformRenderContext::BindRenderTargetEntry(const KyRenderTargetEntry& entry)
{
    if (entry.m_target != nullptr)
        entry.m_target->Bind(m_renderer, this, entry.m_clear != 0);
    else
        m_renderer->RestoreBackBuffer();
}

void PlatformRenderContext::ApplyRenderTarget()
{
    KyRenderTargetEntry& entry = m_renderTargets.Top();
    if (m_boundTarget != entry.m_target)
    {
        if (m_boundTarget != nullptr)
            m_boundTarget->Unbind(m_renderer, this);
        m_boundTarget = entry.m_target;
        BindRenderTargetEntry(entry);
    }
    // The clear happens once: coming back to this entry after a pop must not wipe what was drawn.
    entry.m_clear = 0;
    m_renderTargetDirty = false;
}

void PlatformRenderContext::PushRenderTarget(KyRenderTarget* target, bool clear)
{
    if (target == nullptr || !m_active)
        return;
    if (m_renderTargets.GetTop() + 1 >= kRenderTargetStackSize)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderContext::PushRenderTarget", "Stack overflow");
        return;
    }
    uint8_t flag = clear ? 1 : 0;
    // A clear still pending for the same target further down moves to the new entry, which is
    // bound first. Left in place, it could run after the pop and wipe what the new entry drew.
    for (int32_t i = 0; i <= m_renderTargets.GetTop(); ++i)
    {
        KyRenderTargetEntry& entry = m_renderTargets.At(i);
        if (entry.m_target == target && entry.m_clear)
        {
            entry.m_clear = 0;
            flag = 1;
        }
    }
    m_renderTargets.Push(KyRenderTargetEntry{target, flag});
    // Binding waits for the next flush, so a push and pop with no drawing between them costs no
    // bind unless a clear is pending.
    m_renderTargetDirty = true;
}

void PlatformRenderContext::PopRenderTarget()
{
    if (!m_active)
        return;
    if (m_renderTargets.GetTop() == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderContext::PopRenderTarget", "Stack underflow");
        return;
    }
    m_renderTargetDirty = true;
    const KyRenderTargetEntry popped = m_renderTargets.Top();
    if (popped.m_target != nullptr && popped.m_clear)
    {
        // Never bound: the clear still happens.
        DrawPendingBatch();
        popped.m_target->Bind(m_renderer, this, true);
        popped.m_target->Unbind(m_renderer, this);
        // Puts the target below back on the device and records it as bound, so the next flush does
        // not bind it again.
        BindRenderTargetEntry(m_renderTargets.At(m_renderTargets.GetTop() - 1));
        m_boundTarget = m_renderTargets.At(m_renderTargets.GetTop() - 1).m_target;
    }
    m_renderTargets.Pop();
}

void PlatformRenderContext::DrawObject(KyRenderTarget* object)
{
    if (object != nullptr)
        object->DownsampleMsaa();
}

// ---------------------------------------------------------------------------
// Shaders

bool PlatformRenderContext::BeginScene()
{
    // Discards shaders left on the stack and starts from shader 0, applied at once as in Init.
    m_shaderTop = 0;
    m_shaders[0] = m_renderer->GetShader(0);
    if (m_shaders[0] != nullptr)
    {
        m_shaders[0]->Apply(Device());
        m_lastShaderIndex = m_shaders[0]->GetIndex();
    }
    return true;
}

// Only selects the shader; FlushD3dState applies it. On false nothing was pushed, so the caller
// must not call PopShader, which would remove a shader pushed earlier.
bool PlatformRenderContext::PushShader(uint32_t shaderIndex)
{
    if (!m_active)
        return false;
    if (m_shaderTop + 1 >= kShaderStackSize)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderContext::PushShader", "Stack overflow");
        return false;
    }
    if (shaderIndex >= m_renderer->GetShaderCount())
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderContext::PushShader", "invalid shader %d",
              int32_t(shaderIndex));
        return false;
    }
    m_shaders[++m_shaderTop] = m_renderer->GetShader(shaderIndex);
    return true;
}

// Slot 0 stays, so there is a stack entry for GetCurrentShader and the flush to read.
void PlatformRenderContext::PopShader()
{
    if (!m_active)
        return;
    if (m_shaderTop == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderContext::PopShader", "Stack underflow");
        return;
    }
    --m_shaderTop;
}

// The device may not have this shader yet if no flush followed the push or pop.
KyShader* PlatformRenderContext::GetCurrentShader() const { return m_shaders[m_shaderTop]; }
