#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyMatrix44.h"
#include "engine/render/KyRenderContext.h"
#include "platform/gfx/PlatformGfxTypes.h"

class PlatformGfxDevice;
class PlatformRenderer;
class PlatformShader;

// The render context on the graphics device. It remembers what the device
// holds (shader, state indices, viewport, scissor, textures and filters,
// render target) and its flush writes only what the stacks changed. Textured
// quads are joined into one triangle strip of up to 6000 vertices, drawn in one
// call when the state must change; lines, polygons, circles and meshes are
// drawn at once. State values keep the numbering of the engine's interface.
//
// Colours: 0xRRGGBBAA in engine code; the device receives 0xAARRGGBB, and a
// colour whose alpha byte is 0 or 1 becomes transparent black.
class PlatformRenderContext : public KyRenderContext
{
public:
    static constexpr uint32_t kBatchCapacity = 6000;
    static constexpr int32_t kShaderStackSize = 8;
    // The untextured shader of lines, polygons and circles.
    static constexpr uint32_t kFillShaderIndex = 1;
    static constexpr uint32_t kQuadVertexFormat = 0x0F;

    // A vertex of the batch and of the untextured shapes (28 bytes).
    struct BatchVertex
    {
        float m_x, m_y, m_z;
        uint32_t m_color0;  // the colour multipliers
        float m_u, m_v;
        uint32_t m_color1;  // the additive terms, each as add x 0.5 + 0.5
    };

    explicit PlatformRenderContext(PlatformRenderer* renderer);
    ~PlatformRenderContext() override;

    // Pushes the default state indices, writes the default device state,
    // applies shader 0 and sets up the screen camera.
    bool Init(uint32_t screenWidth, uint32_t screenHeight, int32_t depthIndex, int32_t alphaTestIndex,
              int32_t stencilIndex, int32_t colorWriteIndex);
    void BeginFrame(float dt, const KyViewport& viewport, const KyScissorState& scissor);
    void EndFrame();
    void ApplyDefaultDeviceState();
    // Forgets what the device holds (before a reset).
    void ResetDeviceCaches();
    // Writes the state in force; draws the pending batch first when anything
    // changes (or when forced, or when the batch is nearly full).
    void FlushD3dState(bool force);

    // --- KyRenderContext ---------------------------------------------------------
    void DrawMesh(PlatformVertexBuffer* vertices, PlatformIndexBuffer* indices) override;
    void DrawQuad(const Math::KyVector3& p0, const Math::KyVector3& p1, const Math::KyVector3& p2,
                  const Math::KyVector3& p3, const Math::KyVector2& uv0, const Math::KyVector2& uv1,
                  const Math::KyVector2& uv2, const Math::KyVector2& uv3) override;
    void DrawLine(const Math::KyVector2& p0, const Math::KyVector2& p1, uint32_t color) override;
    void DrawPolygon(const Math::KyVector2* points, uint32_t count, uint32_t color) override;
    void DrawCircle(const Math::KyVector2& centre, float radius, uint32_t color) override;
    void FlushBatch() override { FlushD3dState(true); }
    void ResetState() override;
    bool SetTexture(uint32_t stage, KyTexture* texture) override;
    void ApplyColorBlendMode(int32_t mode) override;
    void ApplyCamera(const Math::KyMatrix44& matrix) override;
    void PushRenderTarget(KyRenderTarget* target, bool clear) override;
    void PopRenderTarget() override;
    void ApplyRenderTarget() override;
    void SetRenderTargetDirty(bool dirty) override { m_renderTargetDirty = dirty; }
    bool IsRenderTargetDirty() const override { return m_renderTargetDirty; }
    void DrawObject(KyRenderTarget* object) override;
    bool BeginScene() override;
    bool PushShader(uint32_t shaderIndex) override;
    void PopShader() override;
    KyShader* GetCurrentShader() const override;

    // --- What the device saw, for tests and statistics --------------------------
    uint32_t GetBatchVertexCount() const { return m_batchCount; }
    const BatchVertex* GetBatch() const { return m_batch.get(); }
    // Batches drawn since construction.
    uint32_t GetBatchDrawCount() const { return m_batchDraws; }
    KyRenderTarget* GetBoundRenderTarget() const { return m_boundTarget; }
    int32_t GetShaderDepth() const { return m_shaderTop; }
    const Math::KyMatrix44& GetViewProjection() const { return m_viewProjection; }
    float GetFrameTime() const { return m_frameTime; }

    // 0xRRGGBBAA of a float colour, each component rounded and clamped.
    static uint32_t PackColor(const float (&rgba)[4]);
    // 0xAARRGGBB for the device; alpha bytes 0 and 1 give 0.
    static uint32_t ToDeviceColor(uint32_t rgba);
    // The device pixels of a scissor rectangle of the engine's screen.
    static PlatformGfxRect MapScissor(const KyScissorState& scissor, uint32_t screenWidth, uint32_t screenHeight,
                                      const PlatformGfxViewport& target);

private:
    PlatformGfxDevice* Device() const;
    void DrawPendingBatch();
    void DrawNow(uint32_t primitive, uint32_t primitiveCount, const BatchVertex* vertices);
    void BindRenderTargetEntry(const KyRenderTargetEntry& entry);
    void SetViewProjectionRegisters();
    void WriteStencilState(int32_t index);

    PlatformRenderer* m_renderer;
    bool m_renderTargetDirty = false;
    KyRenderTarget* m_boundTarget = nullptr;
    int32_t m_shaderTop = 0;
    PlatformShader* m_shaders[kShaderStackSize] = {};
    bool m_pixelRegisterDirty = false;
    float m_pixelRegister[4] = {};
    bool m_vertexRegistersDirty = false;
    float m_vertexRegisters[6][4] = {};
    std::unique_ptr<BatchVertex[]> m_batch;
    uint32_t m_batchCount = 0;
    uint32_t m_batchDraws = 0;
    float m_frameTime = 0.0f;
    PlatformGfxId m_boundTextures[kGfxSamplerStages] = {};
    uint32_t m_minFilters[kGfxSamplerStages] = {};
    uint32_t m_magFilters[kGfxSamplerStages] = {};
    Math::KyMatrix44 m_viewProjection;
};
