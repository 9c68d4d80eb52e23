/*
 * Lists the adapter's display modes and picks from such a list the one nearest to a wanted size.
 * EnumerateAdapters fills and sorts the caller's list, and FindClosestMode answers with an index
 * into it. That index holds only while the list keeps its order, so sorting or enumerating again
 * makes it stale.
 */
#include "engine/render/PlatformDeviceEnum.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/KyLog.h"
#include "engine/render/PlatformDirectX.h"
#include "platform/gfx/PlatformGfxSystem.h"

const char* PlatformDeviceEnum::GetFormatName(uint32_t format)
{
    switch (format)
    {
    case kGfxFormatR8G8B8:
        return "D3DFMT_R8G8B8";
    case kGfxFormatA8R8G8B8:
        return "D3DFMT_A8R8G8B8";
    case kGfxFormatX8R8G8B8:
        return "D3DFMT_X8R8G8B8";
    case kGfxFormatR5G6B5:
        return "D3DFMT_R5G6B5";
    case kGfxFormatX1R5G5B5:
        return "D3DFMT_X1R5G5B5";
    case kGfxFormatA1R5G5B5:
        return "D3DFMT_A1R5G5B5";
    case kGfxFormatA4R4G4B4:
        return "D3DFMT_A4R4G4B4";
    case kGfxFormatR3G3B2:
        return "D3DFMT_R3G3B2";
    case kGfxFormatA8R3G3B2:
        return "D3DFMT_A8R3G3B2";
    case kGfxFormatX4R4G4B4:
        return "D3DFMT_X4R4G4B4";
    case kGfxFormatA2B10G10R10:
        return "D3DFMT_A2B10G10R10";
    case kGfxFormatA8B8G8R8:
        return "D3DFMT_A8B8G8R8";
    case kGfxFormatA2R10G10B10:
        return "D3DFMT_A2R10G10B10";
    case kGfxFormatA16B16G16R16:
        return "D3DFMT_A16B16G16R16";
    default:
        return "D3DFORMAT Unknown";
    }
}

bool PlatformDeviceEnum::EnumerateAdapters(std::vector<PlatformDisplayMode>& modes)
{
    // The graphics system has to be registered with PlatformDirectX first; without one the list is
    // left untouched.
    PlatformGfxSystem* system = PlatformDirectX::GetSystem();
    if (system == nullptr)
        return false;
    const uint32_t count = system->GetAdapterModeCount(kGfxFormatX8R8G8B8);
    for (uint32_t i = 0; i < count; ++i)
    {
        PlatformGfxDisplayMode mode;
        if (system->EnumAdapterModes(kGfxFormatX8R8G8B8, i, mode) != kGfxOk)
        {
            KyLog(kLogError, g_logChannelStartup, "PlatformDeviceEnum::EnumerateAdapters", "failed on mode %d",
                  int(i));
            return false;
        }
        // A height of zero is replaced by 1 in the aspect ratio, so the division is defined.
        KyLog(kLogDebug, g_logChannelStartup, "PlatformDeviceEnum::EnumerateAdapters",
              "Format: %s Width: %d Height: %d Refresh Rate: %d Aspect Ratio: %f", GetFormatName(mode.m_format),
              int(mode.m_width), int(mode.m_height), int(mode.m_refreshRate),
              double(float(mode.m_width) / float(mode.m_height ? mode.m_height : 1)));
        const PlatformDisplayMode entry{mode.m_width, mode.m_height, mode.m_refreshRate};
        // The search covers the whole list, so entries the caller already had in it are not added
        // a second time.
        if (std::find(modes.begin(), modes.end(), entry) == modes.end())
            modes.push_back(entry);
    }
    // The early return on a failed mode skips this step, so the list is then left unsorted.
    std::sort(modes.begin(), modes.end(), &PlatformDisplayMode::LargerFirst);
    return true;
}

uint32_t PlatformDeviceEnum::FindClosestMode(const std::vector<PlatformDisplayMode>& modes, uint32_t width,
                                             uint32_t height, uint32_t refreshRate)
{
    uint32_t best = 0;
    int64_t bestDistance = 100000;
    for (size_t i = 0; i < modes.size(); ++i)
    {
        const PlatformDisplayMode& mode = modes[i];
        // Widening to signed 64 bits first keeps the differences from wrapping. A request for
        // 1900x1000 is 20 + 80 = 100 away from 1920x1080.
        int64_t distance = std::llabs(int64_t(mode.m_width) - int64_t(width)) +
                           std::llabs(int64_t(mode.m_height) - int64_t(height));
        // One hertz weighs as much as one pixel, so 60 Hz against a wanted 75 Hz adds 15.
        if (refreshRate != 0)
            distance += std::llabs(int64_t(mode.m_refreshRate) - int64_t(refreshRate));
        if (distance == 0)
            return uint32_t(i);
        // The strict comparison keeps the earlier entry on a tie, which is the larger mode in a
        // list sorted by EnumerateAdapters.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = uint32_t(i);
        }
    }
    return best;
}
