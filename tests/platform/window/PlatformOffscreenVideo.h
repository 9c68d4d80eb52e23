#pragma once

#include <cstdlib>
#include <string>

#include "platform/window/PlatformWindow.h"

// Window tests run on SDL's offscreen video driver, which needs no display
// server. Chooses it for this process and checks that it starts; false (with
// SDL's reason) when it cannot, and the caller skips.
inline bool UseOffscreenVideo(std::string& reason)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const char* error = "";
    if (!PlatformWindow::InitVideo(&error))
    {
        reason = std::string("SDL offscreen video driver unavailable: ") + (error ? error : "");
        return false;
    }
    PlatformWindow::QuitVideo();
    return true;
}
