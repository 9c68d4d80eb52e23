#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// The system preferences that start-up reads, named by their XML attributes.
struct KySystemPreferences
{
    uint8_t m_windowIsFullscreen = 0;   // "windowisfullscreen"
    uint8_t m_windowIsWindowMode = 1;   // "windowiswindowmode"
    uint8_t m_windowVsync = 1;          // "windowvsync"
    uint32_t m_antialiasingMode = 0;    // "antialiasing"
    uint32_t m_antialiasingLevel = 0;
    uint32_t m_maxFrameRate = 0;        // "maxframerate"
    int32_t m_windowX = -1;             // "windowx"
    int32_t m_windowY = -1;             // "windowy"
    int32_t m_windowWidth = -1;         // "windowwidth"
    int32_t m_windowHeight = -1;        // "windowheight"
    int32_t m_windowFullscreenWidth = -1;   // "windowfullscreenwidth"
    int32_t m_windowFullscreenHeight = -1;  // "windowfullscreenheight"
    uint32_t m_windowFullscreenRefreshRate = 0;  // "windowfullscreenrefreshrate"
    KyStringFixed<64> m_outputDevice;   // "outputdevice"
};

// The preferences files. Placeholder: holds the built-in defaults; reading and
// writing "vykb_preferences.xml" comes with the preferences issue.
class KyGamePreferencesManager
{
public:
    bool LoadSystemPreferences() { return true; }
    KySystemPreferences& GetSystemPreferences() { return m_system; }

private:
    KySystemPreferences m_system;
};
