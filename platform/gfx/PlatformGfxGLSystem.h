#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/PlatformGfxSystem.h"

// The graphics system on SDL's video subsystem and OpenGL: the primary
// display's modes, and devices that draw through a window's OpenGL context.
// Multisampling is known once a device exists (it asks the context); before
// that only "none" is offered.
class PlatformGfxGLSystem : public PlatformGfxSystem
{
public:
    uint32_t GetAdapterModeCount(uint32_t format) override;
    PlatformGfxResult EnumAdapterModes(uint32_t format, uint32_t index, PlatformGfxDisplayMode& mode) override;
    PlatformGfxResult GetAdapterDisplayMode(PlatformGfxDisplayMode& mode) override;
    PlatformGfxResult CheckDeviceMultiSampleType(uint32_t format, bool windowed, uint32_t multisampleType,
                                                 uint32_t* qualityLevels) override;
    PlatformGfxResult GetDeviceCaps(PlatformGfxCaps& caps) override;
    PlatformGfxResult CreateDevice(PlatformWindow* window, uint32_t behaviourFlags,
                                   const PlatformGfxPresentParams& params, PlatformGfxDevice** device) override;

    // Why the last CreateDevice failed.
    const char* GetLastError() const { return m_lastError.c_str(); }

private:
    uint32_t m_maxSamples = 0;
    uint32_t m_sampleCounts = 0;
    uint32_t m_maxTextureSize = 4096;
    std::string m_lastError;
};
