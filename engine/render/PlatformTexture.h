#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "engine/render/KyTexture.h"
#include "platform/gfx/PlatformGfxTypes.h"

// A texture with an image on the graphics device. Listeners registered by
// their owners hear of its destruction (before the device image goes).
class PlatformTexture : public KyTexture
{
public:
    using ReleaseListener = std::function<void(PlatformTexture*)>;

    PlatformTexture() : PlatformTexture(0, 0) {}
    PlatformTexture(uint32_t width, uint32_t height);
    ~PlatformTexture() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The device format of the texture's pixel format.
    uint32_t GetPlatformFormat() const override;

    // Makes a device image of the texture's size from RGBA8 pixels (rows of
    // width x 4 bytes, R, G, B, A). False (logged) unless the format is RGBA8
    // and the device made, filled and described the image.
    bool CreateTexture2d(const uint8_t* pixels);

    // Takes over the caller's reference of a device texture (0: none),
    // releasing the one held before.
    void SetD3DTexture(PlatformGfxId texture);
    PlatformGfxId GetD3DTexture() const { return m_deviceTexture; }

    void AddReleaseListener(void* owner, ReleaseListener listener) { m_releaseListeners[owner] = std::move(listener); }
    void RemoveReleaseListener(void* owner) { m_releaseListeners.erase(owner); }

private:
    std::map<void*, ReleaseListener> m_releaseListeners;
    PlatformGfxId m_deviceTexture = 0;
};
