/*
 * Stands in for a display adapter with a list of modes and capabilities held in members, which
 * setters can replace, and creates null devices from them.
 */
#include "platform/gfx/PlatformGfxNullSystem.h"

#include "platform/gfx/PlatformGfxNullDevice.h"

PlatformGfxNullSystem::PlatformGfxNullSystem()
{
    m_modes = {
        {1920, 1080, 60, kGfxFormatX8R8G8B8},
        {1280, 720, 60, kGfxFormatX8R8G8B8},
        {1024, 768, 60, kGfxFormatX8R8G8B8},
    };
    // This is a copy, so a later SetModes leaves the current display mode alone.
    m_displayMode = m_modes[0];
}

uint32_t PlatformGfxNullSystem::GetAdapterModeCount(uint32_t format)
{
    return format == kGfxFormatX8R8G8B8 ? uint32_t(m_modes.size()) : 0;
}

PlatformGfxResult PlatformGfxNullSystem::EnumAdapterModes(uint32_t format, uint32_t index,
                                                          PlatformGfxDisplayMode& mode)
{
    // m_failModesFrom does not shorten GetAdapterModeCount: with three modes and FailModesFrom(1),
    // the count stays 3, index 0 succeeds and index 1 fails.
    if (format != kGfxFormatX8R8G8B8 || index >= m_modes.size() || index >= m_failModesFrom)
        return kGfxErrInvalidCall;
    mode = m_modes[index];
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullSystem::GetAdapterDisplayMode(PlatformGfxDisplayMode& mode)
{
    mode = m_displayMode;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullSystem::CheckDeviceMultiSampleType(uint32_t format, bool windowed,
                                                                    uint32_t multisampleType, uint32_t* qualityLevels)
{
    (void)windowed;  // windowed and full screen alike
    return PlatformGfxCheckMultisample(format, multisampleType, m_maxSamples, qualityLevels);
}

PlatformGfxResult PlatformGfxNullSystem::GetDeviceCaps(PlatformGfxCaps& caps)
{
    caps = m_caps;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxNullSystem::CreateDevice(PlatformWindow* window, uint32_t behaviourFlags,
                                                      const PlatformGfxPresentParams& params,
                                                      PlatformGfxDevice** device)
{
    (void)window;
    if (device == nullptr)
        return kGfxErrInvalidCall;
    *device = nullptr;
    // Stored before the availability check, so the flags of a failed creation can be read back as
    // well.
    m_lastBehaviourFlags = behaviourFlags;
    if (m_unavailable)
        return kGfxErrNotAvailable;
    *device = new PlatformGfxNullDevice(params, m_caps);
    return kGfxOk;
}
