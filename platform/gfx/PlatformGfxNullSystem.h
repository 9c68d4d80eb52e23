#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/PlatformGfxSystem.h"

// The graphics system without a GPU: display modes and capabilities as set,
// devices of the null form. Tests can make device creation fail (no device
// available) and limit the multisampling it supports.
class PlatformGfxNullSystem : public PlatformGfxSystem
{
public:
    PlatformGfxNullSystem();

    uint32_t GetAdapterModeCount(uint32_t format) override;
    PlatformGfxResult EnumAdapterModes(uint32_t format, uint32_t index, PlatformGfxDisplayMode& mode) override;
    PlatformGfxResult GetAdapterDisplayMode(PlatformGfxDisplayMode& mode) override;
    PlatformGfxResult CheckDeviceMultiSampleType(uint32_t format, bool windowed, uint32_t multisampleType,
                                                 uint32_t* qualityLevels) override;
    PlatformGfxResult GetDeviceCaps(PlatformGfxCaps& caps) override;
    PlatformGfxResult CreateDevice(PlatformWindow* window, uint32_t behaviourFlags,
                                   const PlatformGfxPresentParams& params, PlatformGfxDevice** device) override;

    // The modes the adapter lists (duplicates allowed), in the listing's order.
    void SetModes(const std::vector<PlatformGfxDisplayMode>& modes) { m_modes = modes; }
    // The mode index from which EnumAdapterModes fails (none by default).
    void FailModesFrom(uint32_t index) { m_failModesFrom = index; }
    void SetDisplayMode(const PlatformGfxDisplayMode& mode) { m_displayMode = mode; }
    // The largest sample count supported (0 or 1: no multisampling).
    void SetMaxSamples(uint32_t samples) { m_maxSamples = samples; }
    void SetCaps(const PlatformGfxCaps& caps) { m_caps = caps; }
    // Device creation fails with kGfxErrNotAvailable while set.
    void SetUnavailable(bool unavailable) { m_unavailable = unavailable; }
    uint32_t GetLastBehaviourFlags() const { return m_lastBehaviourFlags; }

private:
    std::vector<PlatformGfxDisplayMode> m_modes;
    uint32_t m_failModesFrom = UINT32_MAX;
    PlatformGfxDisplayMode m_displayMode;
    uint32_t m_maxSamples = 16;
    PlatformGfxCaps m_caps;
    bool m_unavailable = false;
    uint32_t m_lastBehaviourFlags = 0;
};
