#pragma once

#include <cstdint>

#include "engine/render/KyRenderTarget.h"
#include "platform/gfx/PlatformGfxTypes.h"

// The render target on the graphics device: a render-target texture, its
// level-0 surface, a multisampled surface drawn into instead when the target
// has samples (resolved into the texture by DownsampleMsaa), and an optional
// depth-stencil surface of the same size and samples.
class PlatformRenderTarget : public KyRenderTarget
{
public:
    PlatformRenderTarget() = default;
    ~PlatformRenderTarget() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    static PlatformRenderTarget* Create() { return new PlatformRenderTarget(); }
    // A target made and initialised at once; null (the half-made target
    // destroyed) when initialisation fails.
    static PlatformRenderTarget* Create(uint32_t width, uint32_t height, uint32_t multisampleLevel,
                                        const ClearColor& clearColor, float clearDepth, uint8_t clearStencil);

    bool Init(uint32_t width, uint32_t height, uint32_t multisampleLevel, const ClearColor& clearColor,
              float clearDepth, uint8_t clearStencil) override;
    bool CreateDepthStencil() override;
    void Bind(KyRenderer* renderer, KyRenderContext* context, bool clear) override;
    void Unbind(KyRenderer*, KyRenderContext*) override {}
    // The back buffer stands in for a target of its size without samples
    // (on either) that has a depth-stencil surface of its own.
    bool DrawIntoBackBuffer(KyRenderer* renderer, bool on) override;
    bool DrawsIntoBackBuffer() const { return m_backBuffer != 0; }
    void DownsampleMsaa() override;
    void SaveToFile(const char* path) override;

    PlatformGfxId GetRenderSurface() const { return m_renderSurface; }
    PlatformGfxId GetTextureSurface() const { return m_textureSurface; }
    PlatformGfxId GetDepthStencilSurface() const { return m_depthStencil; }
    // The device's sample count of a level (0 for none).
    static uint32_t SamplesOfLevel(uint32_t level);

private:
    PlatformGfxId m_renderSurface = 0;
    PlatformGfxId m_textureSurface = 0;
    PlatformGfxId m_depthStencil = 0;
    // The back buffer's surface while the target is drawn there, else 0.
    PlatformGfxId m_backBuffer = 0;
    ClearColor m_clearColor;
    float m_clearDepth = 1.0f;
    uint8_t m_clearStencil = 0;
};
