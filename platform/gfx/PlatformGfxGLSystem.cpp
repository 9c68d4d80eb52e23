/*
 * Answers questions about the primary display's modes through SDL and creates the OpenGL devices.
 * Counting and enumerating modes go through one filter, so both number the same list. A successful
 * CreateDevice copies the sample and texture limits out of the new device into members, and the
 * multisample check and the caps query read them from there.
 */
#include "platform/gfx/PlatformGfxGLSystem.h"

#include <SDL.h>

#include "platform/gfx/PlatformGfxGLDevice.h"
#include "platform/window/PlatformWindow.h"

namespace
{
// The modes of 32-bit pixels (24 bits of colour) stand for X8R8G8B8.
bool IsTrueColourMode(const SDL_DisplayMode& mode)
{
    // A packed 24-bit format has 3 bytes a pixel and fails the first test; 4-byte formats with 24
    // or 32 counted bits pass, whatever their channel order.
    return SDL_BYTESPERPIXEL(mode.format) == 4 && SDL_BITSPERPIXEL(mode.format) >= 24 && mode.w > 0 && mode.h > 0;
}

// The true-colour modes of display 0 in SDL's order.
int32_t TrueColourModeIndex(uint32_t index)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return -1;
    // SDL gives a negative count on failure; the loop then never runs and the result is -1.
    const int count = SDL_GetNumDisplayModes(0);
    uint32_t seen = 0;
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || !IsTrueColourMode(mode))
            continue;
        // Compares before counting: if SDL's modes are 16-bit, 32-bit, 32-bit, index 1 skips mode
        // 0, passes mode 1 and returns 2.
        if (seen++ == index)
            return i;
    }
    return -1;
}
}  // namespace

uint32_t PlatformGfxGLSystem::GetAdapterModeCount(uint32_t format)
{
    if (format != kGfxFormatX8R8G8B8 || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return 0;
    uint32_t count = 0;
    // Indices are dense from 0, so the first one refused is the count.
    while (TrueColourModeIndex(count) >= 0)
        ++count;
    return count;
}

PlatformGfxResult PlatformGfxGLSystem::EnumAdapterModes(uint32_t format, uint32_t index, PlatformGfxDisplayMode& mode)
{
    // A foreign format becomes -1 and shares the error path of an index past the end, which leaves
    // mode unwritten.
    const int32_t sdlIndex = format == kGfxFormatX8R8G8B8 ? TrueColourModeIndex(index) : -1;
    SDL_DisplayMode sdlMode;
    if (sdlIndex < 0 || SDL_GetDisplayMode(0, sdlIndex, &sdlMode) != 0)
        return kGfxErrInvalidCall;
    mode = PlatformGfxDisplayMode{uint32_t(sdlMode.w), uint32_t(sdlMode.h), uint32_t(sdlMode.refresh_rate),
                                  kGfxFormatX8R8G8B8};
    return kGfxOk;
}

PlatformGfxResult PlatformGfxGLSystem::GetAdapterDisplayMode(PlatformGfxDisplayMode& mode)
{
    SDL_DisplayMode sdlMode;
    // Unlike the enumeration, this applies no pixel filter: the desktop's mode is reported as
    // X8R8G8B8 whatever SDL says its format is.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetCurrentDisplayMode(0, &sdlMode) != 0)
        return kGfxErrNotAvailable;
    mode = PlatformGfxDisplayMode{uint32_t(sdlMode.w), uint32_t(sdlMode.h), uint32_t(sdlMode.refresh_rate),
                                  kGfxFormatX8R8G8B8};
    return kGfxOk;
}

PlatformGfxResult PlatformGfxGLSystem::CheckDeviceMultiSampleType(uint32_t format, bool windowed,
                                                                  uint32_t multisampleType, uint32_t* qualityLevels)
{
    (void)windowed;  // the back buffer is the device's own either way
    return PlatformGfxCheckMultisample(format, multisampleType, m_maxSamples, qualityLevels, m_sampleCounts);
}

PlatformGfxResult PlatformGfxGLSystem::GetDeviceCaps(PlatformGfxCaps& caps)
{
    caps = PlatformGfxCaps();
    // The limit is the member's default of 4096 until a device has been created.
    caps.m_maxTextureWidth = m_maxTextureSize;
    caps.m_maxTextureHeight = m_maxTextureSize;
    return kGfxOk;
}

PlatformGfxResult PlatformGfxGLSystem::CreateDevice(PlatformWindow* window, uint32_t behaviourFlags,
                                                    const PlatformGfxPresentParams& params,
                                                    PlatformGfxDevice** device)
{
    (void)behaviourFlags;  // OpenGL has no vertex-processing or threading modes to choose
    if (device == nullptr)
        return kGfxErrInvalidCall;
    *device = nullptr;
    if (window == nullptr || !window->HasOpenGL())
    {
        m_lastError = "the window cannot draw with OpenGL";
        return kGfxErrNotAvailable;
    }
    PlatformGfxGLDevice* created = new PlatformGfxGLDevice(window, params);
    if (!created->Initialise())
    {
        // The text is copied before the delete because it is asked of the device itself.
        m_lastError = created->GetLastErrorText();
        delete created;
        return kGfxErrNotAvailable;
    }
    // Reached only on success, so a failed creation keeps the limits learned from an earlier
    // device.
    m_maxSamples = created->GetMaxSamples();
    m_sampleCounts = created->GetSampleCounts();
    m_maxTextureSize = created->GetMaxTextureSize();
    m_lastError.clear();
    *device = created;
    return kGfxOk;
}
