#pragma once

#include <cstdint>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyTexture.h"

class KyRenderContext;
class KyRenderer;

// An off-screen target drawn into through the render context's render-target
// stack: a colour texture, optionally multisampled, with an optional
// depth-stencil surface. The device form makes the device objects.
class KyRenderTarget : public KyCoreObject
{
public:
    struct ClearColor
    {
        float m_red = 0.0f;
        float m_green = 0.0f;
        float m_blue = 0.0f;
        float m_alpha = 0.0f;
    };

    KyRenderTarget() = default;
    ~KyRenderTarget() override = default;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Makes the colour texture (and the multisampled surface for levels 1-4:
    // 2, 4, 8 or 16 samples); false (logged) on failure or a second call.
    virtual bool Init(uint32_t width, uint32_t height, uint32_t multisampleLevel, const ClearColor& clearColor,
                      float clearDepth, uint8_t clearStencil) = 0;
    virtual bool CreateDepthStencil() { return true; }
    // Makes the target the device's render target, clearing it when asked.
    virtual void Bind(KyRenderer* renderer, KyRenderContext* context, bool clear) = 0;
    virtual void Unbind(KyRenderer* renderer, KyRenderContext* context) = 0;
    // While on, the target is drawn in the device's back buffer in place of
    // its own colour surface, under its own depth-stencil surface and with
    // its own clear values (the colour cleared opaque): for an image that
    // would only be copied to the screen unchanged. True when it is on; off
    // (false) where the back buffer cannot stand in for the target.
    virtual bool DrawIntoBackBuffer(KyRenderer* renderer, bool on)
    {
        (void)renderer;
        (void)on;
        return false;
    }
    // Resolves the samples of a multisampled target into its texture.
    virtual void DownsampleMsaa() = 0;
    // ".png", ".jpg" and ".dds" (any case) choose their format; anything else is BMP.
    virtual void SaveToFile(const char* path) = 0;

    KyTexture* GetTexture() const { return m_texture.Get(); }
    uint32_t GetMultisampleLevel() const { return m_multisampleLevel; }
    // The colour texture's size; 0 without a texture.
    uint32_t GetWidth() const { return m_texture.Get() != nullptr ? m_texture->GetWidth() : 0; }
    uint32_t GetHeight() const { return m_texture.Get() != nullptr ? m_texture->GetHeight() : 0; }
    const char* GetName() const { return m_name.CStr(); }
    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }

protected:
    KySmartPointer<KyTexture> m_texture;
    KyStringFixed<64> m_name;
    uint32_t m_multisampleLevel = 0;
};
