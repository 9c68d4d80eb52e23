// Xlib's error handlers for the window (see PlatformWindowX11.h). Compiled
// on its own, never joined with other sources: the X headers define macros
// (None, Bool, Status, Window, ...) that other sources' names would meet.
#include "platform/window/PlatformWindowX11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// Set once the loss is told; g_windowSystemLoss holds its line from then on.
std::atomic<bool> g_windowSystemLost{false};
std::atomic<bool> g_windowSystemLossClaimed{false};
std::atomic<bool> g_windowSystemLossTaken{false};
// Set by the I/O error handler: the connection to the X server is gone, and
// a call into Xlib from then on may wait for ever on the display's lock.
std::atomic<bool> g_displayGone{false};
char g_windowSystemLoss[160] = "";

void MarkWindowSystemLost(const char* text)
{
    // Only the first loss is told: the ones after it follow from it.
    if (g_windowSystemLossClaimed.exchange(true))
        return;
    std::snprintf(g_windowSystemLoss, sizeof(g_windowSystemLoss), "%s", text);
    g_windowSystemLost.store(true);
}

int OnXError(Display*, XErrorEvent* error)
{
    if (g_windowSystemLossClaimed.load())
        return 0;
    const int code = error->error_code;
    const char* name = code == BadWindow     ? "BadWindow"
                       : code == BadDrawable ? "BadDrawable"
                       : code == BadMatch    ? "BadMatch"
                       : code == BadAccess   ? "BadAccess"
                                             : "an X protocol error";
    char text[160];
    std::snprintf(text, sizeof(text), "the X server answered %s (code %d, request %d.%d, resource 0x%lx)", name, code,
                  int(error->request_code), int(error->minor_code), static_cast<unsigned long>(error->resourceid));
    MarkWindowSystemLost(text);
    return 0;
}

int OnXIOError(Display*)
{
    g_displayGone.store(true);
    MarkWindowSystemLost("the connection to the X server was lost");
    return 0;
}

// Called by Xlib (1.7 and later) in the place of its exit() once the I/O
// error handler returns; the display's calls fail from then on.
void OnXIOErrorExit(Display*, void*) {}

using XErrorHandlerSetter = int (*(*)(int (*)(Display*, XErrorEvent*)))(Display*, XErrorEvent*);
using XIOErrorHandlerSetter = int (*(*)(int (*)(Display*)))(Display*);
using XIOErrorExitHandlerSetter = void (*)(Display*, void (*)(Display*, void*), void*);

// Xlib as SDL loaded it (null when it is not loaded).
void* LoadedXlib() { return dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD); }

void InstallXErrorHandlers()
{
    void* xlib = LoadedXlib();
    if (xlib == nullptr)
        return;
    if (auto setError = reinterpret_cast<XErrorHandlerSetter>(dlsym(xlib, "XSetErrorHandler")))
        setError(&OnXError);
    if (auto setIOError = reinterpret_cast<XIOErrorHandlerSetter>(dlsym(xlib, "XSetIOErrorHandler")))
        setIOError(&OnXIOError);
}

void InstallXIOErrorExitHandler(SDL_Window* window)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    void* xlib = driver != nullptr && std::strcmp(driver, "x11") == 0 ? LoadedXlib() : nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (xlib == nullptr || window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return;
    if (auto setExit = reinterpret_cast<XIOErrorExitHandlerSetter>(dlsym(xlib, "XSetIOErrorExitHandler")))
        setExit(info.info.x11.display, &OnXIOErrorExit, nullptr);
}
}  // namespace

namespace PlatformWindowX11
{
void InstallErrorHandlers() { InstallXErrorHandlers(); }

void InstallIOErrorExitHandler(SDL_Window* window) { InstallXIOErrorExitHandler(window); }

bool TakeLoss(std::string& reason)
{
    if (!g_windowSystemLost.load() || g_windowSystemLossTaken.exchange(true))
        return false;
    reason = g_windowSystemLoss;
    return true;
}

bool IsLost() { return g_windowSystemLost.load(); }

bool IsDisplayGone() { return g_displayGone.load(); }
}  // namespace PlatformWindowX11
