/*
 * Creates the device surfaces of an offscreen target, binds and clears them, and resolves or saves
 * the result. Init must come first: CreateDepthStencil takes its size from the texture made there,
 * and Bind does nothing without a render surface. When the render surface and the texture surface
 * are the same id, the target has no samples of its own; the destructor, DrawIntoBackBuffer and
 * DownsampleMsaa all rely on that equality. A multisampled target is drawn, then resolved by
 * DownsampleMsaa, before its texture shows the drawing.
 */
#include "engine/render/PlatformRenderTarget.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformTexture.h"
#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxImage.h"

KY_DEFINE_TYPE_RECORD(KyRenderTarget, KyCoreObject::GetStaticType())
KY_DEFINE_TYPE_RECORD(PlatformRenderTarget, KyRenderTarget::GetStaticType())

namespace
{
const char* const kInit = "PlatformRenderTarget::Init";

// Rounds to the nearest byte and clamps: 0.5 gives 127.5 + 0.5 = 128, negative values give 0 and
// values above 1 give 255.
uint32_t PackComponent(float c)
{
    const float v = c * 255.0f + 0.5f;
    return v <= 0.0f ? 0u : (v >= 255.0f ? 255u : uint32_t(v));
}

void ReleaseSurface(PlatformGfxDevice* device, PlatformGfxId& id)
{
    // An id of 0 means nothing is held, and the id is zeroed below even without a device, so a
    // second call does nothing.
    if (id == 0)
        return;
    KyLog(kLogStatus, g_logChannelDefault, "PlatformRenderTarget::~PlatformRenderTarget", "Releasing %p",
          reinterpret_cast<void*>(uintptr_t(id)));
    if (device != nullptr)
        device->ReleaseResource(id);
    id = 0;
}

void* AsPointer(PlatformGfxId id) { return reinterpret_cast<void*>(uintptr_t(id)); }
}  // namespace

uint32_t PlatformRenderTarget::SamplesOfLevel(uint32_t level)
{
    // Level 3 gives 8 samples; level 0 and levels from 5 up give 0, which Init takes as no
    // multisampling.
    static const uint32_t kSamples[] = {0, 2, 4, 8, 16};
    return level < 5 ? kSamples[level] : 0;
}

PlatformRenderTarget* PlatformRenderTarget::Create(uint32_t width, uint32_t height, uint32_t multisampleLevel,
                                                   const ClearColor& clearColor, float clearDepth,
                                                   uint8_t clearStencil)
{
    PlatformRenderTarget* target = new PlatformRenderTarget();
    if (!target->Init(width, height, multisampleLevel, clearColor, clearDepth, clearStencil))
    {
        // The destructor releases whatever surfaces Init had stored before it failed.
        delete target;
        return nullptr;
    }
    return target;
}

PlatformRenderTarget::~PlatformRenderTarget()
{
    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    // Must be read before the first release, which zeroes m_textureSurface. Compared afterwards,
    // the shared id of a target without samples would look like a separate surface and be released
    // twice.
    const bool multisampled = m_renderSurface != m_textureSurface;
    ReleaseSurface(device, m_textureSurface);
    m_texture = nullptr;
    if (multisampled)
        ReleaseSurface(device, m_renderSurface);
    m_renderSurface = 0;
    ReleaseSurface(device, m_depthStencil);
}

bool PlatformRenderTarget::Init(uint32_t width, uint32_t height, uint32_t multisampleLevel,
                                const ClearColor& clearColor, float clearDepth, uint8_t clearStencil)
{
    // m_texture is set before the first device call, so this also refuses a second Init on an
    // object whose first one failed on the device.
    if (m_texture.Get() != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kInit, "Render target is already initialized");
        return false;
    }
    m_multisampleLevel = multisampleLevel;
    m_clearColor = clearColor;
    m_clearDepth = clearDepth;
    m_clearStencil = clearStencil;
    PlatformTexture* texture = new PlatformTexture(width, height);
    m_texture = texture;
    const uint32_t format = texture->GetPlatformFormat();

    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    PlatformGfxId deviceTexture = 0;
    // A missing device becomes an error code, so it takes the same failure path as a refused
    // texture.
    PlatformGfxResult result =
        device != nullptr
            ? device->CreateTexture(width, height, 1, kGfxUsageRenderTarget, format, kGfxPoolDefault, deviceTexture)
            : kGfxErrNotAvailable;
    if (result != kGfxOk)
    {
        KyLog(kLogError, g_logChannelDefault, kInit, "Failed to create render target texture (0x%x) (%s)", result, "");
        return false;
    }
    KyLog(kLogStatus, g_logChannelDefault, kInit, "Created texture %p", AsPointer(deviceTexture));
    result = device->GetSurfaceLevel(deviceTexture, 0, m_textureSurface);
    if (result != kGfxOk)
    {
        // Until SetD3DTexture at the end, the device texture is known only to this local id, so
        // each failure path has to release it here.
        device->ReleaseResource(deviceTexture);
        KyLog(kLogError, g_logChannelDefault, kInit, "GetSurfaceLevel failed (0x%x) (%s)", result, "");
        return false;
    }
    KyLog(kLogStatus, g_logChannelDefault, kInit, "Texture has surface %p", AsPointer(m_textureSurface));
    const uint32_t samples = SamplesOfLevel(multisampleLevel);
    if (samples > 0)
    {
        result = device->CreateRenderTarget(width, height, format, samples, m_renderSurface);
        if (result != kGfxOk)
        {
            device->ReleaseResource(deviceTexture);
            KyLog(kLogError, g_logChannelDefault, kInit, "Unable to create msaa %ux render target (0x%x) (%s)",
                  samples, result, "");
            device->ReleaseResource(m_textureSurface);
            // Both ids go back to 0, so the destructor finds them equal and has nothing left to
            // release.
            m_textureSurface = 0;
            m_renderSurface = 0;
            return false;
        }
        KyLog(kLogStatus, g_logChannelDefault, kInit, "Created render target %p", AsPointer(m_renderSurface));
    }
    else
    {
        // The shared id marks the target as having no samples; DownsampleMsaa then has nothing to
        // copy.
        m_renderSurface = m_textureSurface;
    }
    KyLog(kLogStatus, g_logChannelDefault, kInit, "Setting m_spTexture %p directx9 texture to %p",
          static_cast<void*>(texture), AsPointer(deviceTexture));
    // Handed over last, when no later step can fail, so the texture object never receives an id
    // that a failure path has released.
    texture->SetD3DTexture(deviceTexture);
    texture->SetLoaded(true);
    return true;
}

bool PlatformRenderTarget::CreateDepthStencil()
{
    if (m_texture.Get() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderTarget::CreateDepthStencil",
              "Cannot create depth stencil buffer without render target texture");
        return false;
    }
    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    if (device == nullptr)
        return false;
    // The new surface is created before the old one is released, so a failed call leaves the
    // existing depth-stencil in place.
    PlatformGfxId surface = 0;
    if (device->CreateDepthStencilSurface(m_texture->GetWidth(), m_texture->GetHeight(), kGfxFormatD24S8,
                                          SamplesOfLevel(m_multisampleLevel), surface) != kGfxOk)
        return false;
    if (m_depthStencil != 0)
        device->ReleaseResource(m_depthStencil);
    m_depthStencil = surface;
    KyLog(kLogStatus, g_logChannelDefault, "PlatformRenderTarget::CreateDepthStencil", "Created depth stencil surface %p",
          AsPointer(surface));
    return true;
}

bool PlatformRenderTarget::DrawIntoBackBuffer(KyRenderer* renderer, bool on)
{
    // Cleared first, so turning the mode off or failing any test below puts the target back on its
    // own surface at the next Bind.
    m_backBuffer = 0;
    PlatformRenderer* platform = dynamic_cast<PlatformRenderer*>(renderer);
    const PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    if (!on || platform == nullptr || device == nullptr || m_depthStencil == 0 || m_renderSurface != m_textureSurface)
        return false;
    const PlatformGfxPresentParams& params = device->GetPresentParams();
    // The sizes must match exactly: a 1280 x 720 target is refused on a 1920 x 1080 back buffer.
    // Sample types 0 and 1 both pass as not multisampled.
    if (params.m_multisampleType >= 2 || params.m_backBufferWidth != GetWidth() ||
        params.m_backBufferHeight != GetHeight())
        return false;
    m_backBuffer = platform->GetBackBufferSurface();
    return m_backBuffer != 0;
}

void PlatformRenderTarget::Bind(KyRenderer*, KyRenderContext*, bool clear)
{
    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    if (device == nullptr || m_renderSurface == 0)
        return;
    device->SetRenderTarget(0, m_backBuffer != 0 ? m_backBuffer : m_renderSurface);
    device->SetDepthStencilSurface(m_depthStencil);
    if (!clear)
        return;
    // On the back buffer the colour is cleared opaque, as a copy of the
    // target to the screen would leave it.
    const float alpha = m_backBuffer != 0 ? 1.0f : m_clearColor.m_alpha;
    // Packed as 0xAARRGGBB: red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF8000.
    const uint32_t colour = PackComponent(alpha) << 24 | PackComponent(m_clearColor.m_red) << 16 |
                            PackComponent(m_clearColor.m_green) << 8 | PackComponent(m_clearColor.m_blue);
    uint32_t flags = kGfxClearTarget;
    // Depth and stencil are cleared only when this target has a surface for them.
    if (m_depthStencil != 0)
        flags |= kGfxClearZBuffer | kGfxClearStencil;
    device->Clear(flags, colour, m_clearDepth, m_clearStencil);
}

void PlatformRenderTarget::DownsampleMsaa()
{
    if (m_renderSurface == m_textureSurface)
        return;
    // Failure is only logged; the caller gets no result to test.
    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    if (device == nullptr || device->StretchRect(m_renderSurface, m_textureSurface, kGfxFilterLinear) != kGfxOk)
        KyLog(kLogError, g_logChannelDefault, "PlatformRenderTarget::DownsampleMsaa",
              "Unable to copy render target to texture.");
}

void PlatformRenderTarget::SaveToFile(const char* path)
{
    PlatformTexture* texture = static_cast<PlatformTexture*>(m_texture.Get());
    if (path == nullptr || texture == nullptr)
        return;
    std::string extension;
    // Takes everything from the last dot in lower case, so "shot.PNG" is saved as PNG. A path
    // without a dot, or with an extension not listed below, is saved as BMP. The cast to unsigned
    // char is needed because tolower is undefined for negative char values.
    if (const char* dot = std::strrchr(path, '.'))
        for (const char* c = dot; *c != '\0'; ++c)
            extension += char(std::tolower(static_cast<unsigned char>(*c)));
    PlatformGfxImageFileFormat format = kGfxImageBmp;
    if (extension == ".png")
        format = kGfxImagePng;
    else if (extension == ".jpg")
        format = kGfxImageJpg;
    else if (extension == ".dds")
        format = kGfxImageDds;
    // Saves the texture, not the surface drawn into, so a multisampled target has to be resolved
    // by DownsampleMsaa first.
    PlatformGfxSaveTextureToFile(PlatformDirectX::GetDevice(), texture->GetD3DTexture(), path, format);
}
