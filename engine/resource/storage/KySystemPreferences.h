#pragma once

#include <cstdint>
#include <unordered_set>

#include "engine/core/KyStringFixed.h"

// The machine's settings, kept in the system preferences file; each field's
// name in the file and its section follow it.
struct KySystemPreferences
{
    KySystemPreferences()
    {
        m_mutedUsers.max_load_factor(1.0f);
        m_mutedUsers.rehash(8);
    }

    uint8_t m_windowIsFullscreen = 1;   // "windowisfullscreen" (display)
    uint8_t m_windowIsWindowMode = 1;   // "windowiswindowmode" (display)
    uint8_t m_windowVsync = 1;          // "windowvsync" (display)
    uint8_t m_hasAdjustedViewport = 0;  // "hasadjustedviewport" (root)
    uint32_t m_antialiasingMode = 1;    // "antialiasing" (display): 0 none, 1 multisample, 2 FXAA
    uint32_t m_antialiasingLevel = 1;   // inside "antialiasing": 0 none, 1 two samples .. 4 sixteen
    uint32_t m_maxFrameRate = 0;        // "maxframerate" (display)
    KyStringFixed<64> m_ledControllerSerialPort = "COM3";  // "ledcontrollerserialport" (root)
    uint8_t m_depthOfField = 1;         // "dof" (display)
    int32_t m_gpuTestResult = -1;       // "gputestresult" (root)
    KyStringFixed<64> m_outputDevice;   // "outputdevice" (audio)
    float m_masterVolume = 0.46415892f; // "mastervolume" (audio)
    int32_t m_windowX = -1;             // "windowx" (display)
    int32_t m_windowY = -1;             // "windowy" (display)
    int32_t m_windowWidth = -1;         // "windowwidth" (display)
    int32_t m_windowHeight = -1;        // "windowheight" (display)
    int32_t m_windowFullscreenWidth = -1;        // "windowfullscreenwidth" (display)
    int32_t m_windowFullscreenHeight = -1;       // "windowfullscreenheight" (display)
    uint32_t m_windowFullscreenRefreshRate = 0;  // "windowfullscreenrefreshrate" (display)
    uint32_t m_textureQuality = 2;      // "texturequality" (display), 0 to 2
    std::unordered_set<uint64_t> m_mutedUsers;  // "muteduser" (root), online ids
};
