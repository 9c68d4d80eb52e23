#pragma once

#include <cstdint>

// A request to change the display mode or to reset the device.
struct KyDisplayChangeRequest
{
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_refreshRate = 0;
    uint32_t m_antialiasingMode = 0;
    uint32_t m_antialiasingLevel = 0;
    bool m_fullscreen = false;
    bool m_windowMode = true;
    bool m_verticalSync = true;
    bool m_maximised = false;
};
