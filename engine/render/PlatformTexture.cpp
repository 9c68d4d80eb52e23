/*
 * Fills a device texture from RGBA8 pixels and owns the one device reference the object holds.
 * CreateTexture2d builds and fills the new image in a local id and hands it to SetD3DTexture only
 * when each device call it checks has succeeded, so a failure leaves the earlier image in place.
 * SetD3DTexture is where the held id changes; the destructor goes through it too, with 0, after
 * the release listeners have run.
 */
#include "engine/render/PlatformTexture.h"

#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/PlatformDirectX.h"
#include "platform/gfx/PlatformGfxDevice.h"

KY_DEFINE_TYPE_RECORD(PlatformTexture, KyTexture::GetStaticType())

namespace
{
const char* const kCreate = "PlatformTexture::CreateTexture2d";
}

PlatformTexture::PlatformTexture(uint32_t width, uint32_t height) : KyTexture(width, height) {}

PlatformTexture::~PlatformTexture()
{
    // A listener may remove itself while it is called.
    std::map<void*, ReleaseListener> listeners;
    // After the swap the member map is empty, so RemoveReleaseListener called from a callback
    // erases nothing and the loop's iterators stay valid. A listener added during the loop is not
    // called.
    listeners.swap(m_releaseListeners);
    for (auto& entry : listeners)
        if (entry.second)
            entry.second(this);
    KyLog(kLogStatus, g_logChannelDefault, "PlatformTexture::~PlatformTexture",
          "Releasing directx9 texture %p for owner %p", reinterpret_cast<void*>(uintptr_t(m_deviceTexture)),
          static_cast<void*>(this));
    SetD3DTexture(0);
}

uint32_t PlatformTexture::GetPlatformFormat() const
{
    switch (m_format)
    {
    case 1:
        return kGfxFormatA8R8G8B8;
    case 3:
        return kGfxFormatR5G6B5;
    case 7:
        return kGfxFormatDXT1;
    case 8:
        return kGfxFormatDXT2;
    case 9:
        return kGfxFormatDXT3;
    case 10:
        return kGfxFormatDXT4;
    case 11:
        return kGfxFormatDXT5;
    // A format number without a case above is reported as R8G8B8, not as an error.
    default:
        return kGfxFormatR8G8B8;
    }
}

void PlatformTexture::SetD3DTexture(PlatformGfxId texture)
{
    // Setting the held id again must not release it, or the member would keep an id whose
    // reference is gone.
    if (texture == m_deviceTexture)
        return;
    if (m_deviceTexture != 0)
    {
        if (PlatformGfxDevice* device = PlatformDirectX::GetDevice())
            device->ReleaseResource(m_deviceTexture);
    }
    m_deviceTexture = texture;
}

bool PlatformTexture::CreateTexture2d(const uint8_t* pixels)
{
    if (m_format != kFormatRGBA8)
    {
        KyLog(kLogError, g_logChannelDefault, kCreate, "Invalid texture format (must be RGBA8)");
        return false;
    }
    PlatformGfxDevice* device = PlatformDirectX::GetDevice();
    PlatformGfxId texture = 0;
    // The tests run left to right, so a missing device or null pixels end here before a texture
    // exists, and there is nothing to release.
    if (device == nullptr || pixels == nullptr ||
        device->CreateTexture(m_width, m_height, 1, 0, kGfxFormatA8R8G8B8, kGfxPoolManaged, texture) != kGfxOk)
    {
        KyLog(kLogError, g_logChannelDefault, kCreate, "D3DXCreateTexture failed");
        return false;
    }
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    if (device->LockTexture(texture, 0, bits, pitch) != kGfxOk)
    {
        KyLog(kLogError, g_logChannelDefault, kCreate, "failed to lock d3d9 texture");
        device->ReleaseResource(texture);
        return false;
    }
    // R, G, B, A in, B, G, R, A out.
    for (uint32_t y = 0; y < m_height; ++y)
    {
        const uint8_t* source = pixels + size_t(y) * m_width * 4;
        // Source rows are packed, while device rows advance by the locked pitch, which may be
        // larger. With a width of 3 and a pitch of 16, row 2 is read from byte 24 and written from
        // byte 32.
        uint8_t* dest = bits + size_t(y) * pitch;
        for (uint32_t x = 0; x < m_width; ++x)
        {
            dest[x * 4 + 0] = source[x * 4 + 2];
            dest[x * 4 + 1] = source[x * 4 + 1];
            dest[x * 4 + 2] = source[x * 4 + 0];
            dest[x * 4 + 3] = source[x * 4 + 3];
        }
    }
    device->UnlockTexture(texture, 0);
    PlatformGfxSurfaceDesc desc;
    if (device->GetLevelDesc(texture, 0, desc) != kGfxOk)
    {
        KyLog(kLogError, g_logChannelDefault, kCreate, "GetLevelDesc failed");
        // The new texture is still only in the local id, so each failure after its creation has to
        // release it here.
        device->ReleaseResource(texture);
        return false;
    }
    SetD3DTexture(texture);
    return true;
}
