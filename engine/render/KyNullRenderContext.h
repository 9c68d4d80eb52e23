#pragma once

#include "engine/render/KyRenderContext.h"

// A render context without a device: it keeps every stack but draws nothing.
// It counts what would reach a device (blend modes and camera matrices
// applied, draws), so that headless runs and tests can see the traffic.
class KyNullRenderContext : public KyRenderContext
{
public:
    void DrawMesh(PlatformVertexBuffer* vertices, PlatformIndexBuffer* indices) override;
    void DrawQuad(const Math::KyVector3& p0, const Math::KyVector3& p1, const Math::KyVector3& p2,
                  const Math::KyVector3& p3, const Math::KyVector2& uv0, const Math::KyVector2& uv1,
                  const Math::KyVector2& uv2, const Math::KyVector2& uv3) override;
    void DrawLine(const Math::KyVector2& p0, const Math::KyVector2& p1, uint32_t color) override;
    void DrawPolygon(const Math::KyVector2* points, uint32_t count, uint32_t color) override;
    void DrawCircle(const Math::KyVector2& centre, float radius, uint32_t color) override;
    void FlushBatch() override {}
    void ResetState() override {}
    bool SetTexture(uint32_t stage, KyTexture* texture) override;
    void ApplyColorBlendMode(int32_t mode) override;
    void ApplyCamera(const Math::KyMatrix44& matrix) override;
    // Kept on the render-target stack (no clear happens).
    void PushRenderTarget(KyRenderTarget* target, bool clear) override;
    void PopRenderTarget() override;
    void ApplyRenderTarget() override { m_renderTargetDirty = false; }
    void SetRenderTargetDirty(bool dirty) override { m_renderTargetDirty = dirty; }
    bool IsRenderTargetDirty() const override { return m_renderTargetDirty; }
    void DrawObject(KyRenderTarget*) override {}
    bool BeginScene() override { return true; }
    bool PushShader(uint32_t) override { return true; }
    void PopShader() override {}
    KyShader* GetCurrentShader() const override { return nullptr; }

    uint32_t GetAppliedBlendModeCount() const { return m_appliedBlendModes; }
    int32_t GetLastAppliedBlendMode() const { return m_lastBlendMode; }
    uint32_t GetAppliedCameraCount() const { return m_appliedCameras; }
    const Math::KyMatrix44& GetLastAppliedCamera() const { return m_lastCamera; }
    // Quads, lines, polygons, circles and meshes drawn while active.
    uint32_t GetDrawCount() const { return m_draws; }

private:
    void CountDraw()
    {
        if (m_active)
            ++m_draws;
    }

    bool m_renderTargetDirty = false;
    uint32_t m_appliedBlendModes = 0;
    int32_t m_lastBlendMode = -1;
    uint32_t m_appliedCameras = 0;
    Math::KyMatrix44 m_lastCamera;
    uint32_t m_draws = 0;
};
