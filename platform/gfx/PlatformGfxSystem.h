#pragma once

#include <cstdint>

#include "platform/gfx/PlatformGfxTypes.h"

class PlatformGfxDevice;
class PlatformWindow;

// The graphics system of the display adapter: its display modes, what it
// supports, and the creation of its device. One per process; the engine picks
// the OpenGL form when it has a window and the null form otherwise.
class PlatformGfxSystem
{
public:
    virtual ~PlatformGfxSystem() = default;

    // The display modes of the primary adapter in the format, as the driver
    // lists them (duplicates included).
    virtual uint32_t GetAdapterModeCount(uint32_t format) = 0;
    virtual PlatformGfxResult EnumAdapterModes(uint32_t format, uint32_t index, PlatformGfxDisplayMode& mode) = 0;
    virtual PlatformGfxResult GetAdapterDisplayMode(PlatformGfxDisplayMode& mode) = 0;
    // kGfxOk when the back-buffer format supports the multisample type (a
    // sample count, 0 for none), windowed or full screen; qualityLevels (may be
    // null) receives the number of quality levels.
    virtual PlatformGfxResult CheckDeviceMultiSampleType(uint32_t format, bool windowed, uint32_t multisampleType,
                                                         uint32_t* qualityLevels) = 0;
    virtual PlatformGfxResult GetDeviceCaps(PlatformGfxCaps& caps) = 0;
    // Creates the device for the window with the behaviour flags; the device
    // belongs to the caller.
    virtual PlatformGfxResult CreateDevice(PlatformWindow* window, uint32_t behaviourFlags,
                                           const PlatformGfxPresentParams& params, PlatformGfxDevice** device) = 0;
};

// Sample counts as a set: bit n stands for n samples a pixel (2 to 31).
inline uint32_t PlatformGfxSampleCountBit(uint32_t samples) { return samples >= 2 && samples < 32 ? 1u << samples : 0u; }

// The most samples, up to `requested`, among the counts in `sampleCounts`
// (a set of PlatformGfxSampleCountBit); 0 (no multisampling) when there is
// none. A driver that would round a count it does not have up to one it has
// costs more than was asked for; this takes the next count down instead.
inline uint32_t PlatformGfxChooseSamples(uint32_t requested, uint32_t sampleCounts)
{
    for (uint32_t samples = requested < 32 ? requested : 31; samples >= 2; --samples)
        if (sampleCounts & PlatformGfxSampleCountBit(samples))
            return samples;
    return 0;
}

// The multisample answer of a system whose largest sample count is maxSamples:
// true-colour back buffers take no multisampling or 2 up to maxSamples
// samples, with one quality level; with `sampleCounts` (a set of
// PlatformGfxSampleCountBit) only the counts in it.
inline PlatformGfxResult PlatformGfxCheckMultisample(uint32_t format, uint32_t multisampleType, uint32_t maxSamples,
                                                     uint32_t* qualityLevels, uint32_t sampleCounts = ~0u)
{
    if (qualityLevels)
        *qualityLevels = 0;
    if (format != kGfxFormatX8R8G8B8 && format != kGfxFormatA8R8G8B8)
        return kGfxErrNotAvailable;
    if (multisampleType != kGfxMultisampleNone &&
        (multisampleType < 2 || multisampleType > maxSamples || !(sampleCounts & PlatformGfxSampleCountBit(multisampleType))))
        return kGfxErrNotAvailable;
    if (qualityLevels)
        *qualityLevels = 1;
    return kGfxOk;
}
