#include "platform/window/PlatformWindow.h"

#include "platform/window/PlatformWindowX11.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps every shared object now loaded (the OpenGL drivers among them) loaded
// for the rest of the process. The drivers allocate state they never free and
// do not take well to being unloaded and loaded again when windows come and
// go; kept loaded, their state stays theirs.
void KeepLoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// The calls that reach the X server are made one thread at a time (the
// window thread's and those of the threads that draw), so that none is left
// waiting inside Xlib when another finds the connection gone: Xlib never
// wakes such a waiter. Once it is gone, no call is made (what they would
// free goes with the process).
std::recursive_mutex g_displayCalls;

bool DisplayGone() { return PlatformWindowX11::IsDisplayGone(); }
}  // namespace

PlatformWindow::DisplayCalls::DisplayCalls() { g_displayCalls.lock(); }

PlatformWindow::DisplayCalls::~DisplayCalls() { g_displayCalls.unlock(); }

bool PlatformWindow::DisplayCalls::Usable() const { return !DisplayGone(); }

bool PlatformWindow::TakeWindowSystemLoss(std::string& reason) { return PlatformWindowX11::TakeLoss(reason); }

bool PlatformWindow::IsWindowSystemLost() { return PlatformWindowX11::IsLost(); }

bool PlatformWindow::IsDisplayGone() { return DisplayGone(); }

PlatformWindow::~PlatformWindow() { Destroy(); }

bool PlatformWindow::InitVideo(const char** reason)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    // Closing the window is a request the game answers; it must not end the
    // program by itself.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The black fill before the renderer draws needs no accelerated renderer
    // behind the window surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    PlatformWindowX11::InstallErrorHandlers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        if (reason)
            *reason = SDL_GetError();
        return false;
    }
    return true;
}

void PlatformWindow::QuitVideo()
{
    const DisplayCalls calls;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && calls.Usable())
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool PlatformWindow::IsVideoInitialised() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool PlatformWindow::Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, Mode mode)
{
    if (m_window)
        return true;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (mode == kWindowed)
        flags |= SDL_WINDOW_RESIZABLE;
    else if (mode == kBorderless)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else
        flags |= SDL_WINDOW_BORDERLESS;
    int px = x == kDefaultPosition ? int(SDL_WINDOWPOS_UNDEFINED) : x;
    int py = y == kDefaultPosition ? int(SDL_WINDOWPOS_UNDEFINED) : y;
    int w = width > 0 ? width : 1;
    int h = height > 0 ? height : 1;
    // Borderless starts at the display's place and size: a full-screen
    // request that no window manager answers leaves the window as created.
    SDL_Rect desktop{};
    if (mode == kBorderless && SDL_GetDisplayBounds(0, &desktop) == 0)
    {
        px = desktop.x;
        py = desktop.y;
        w = desktop.w;
        h = desktop.h;
    }
    m_window = SDL_CreateWindow(title ? title : "", px, py, w, h, flags | SDL_WINDOW_OPENGL);
    m_openGL = m_window != nullptr;
    m_ownerThread = std::this_thread::get_id();
    if (m_openGL)
        KeepLoadedLibraries();
    if (!m_window)
        m_window = SDL_CreateWindow(title ? title : "", px, py, w, h, flags);
    PlatformWindowX11::InstallIOErrorExitHandler(m_window);
    m_confined = false;
    return m_window != nullptr;
}

void PlatformWindow::Destroy()
{
    const DisplayCalls calls;
    if (!calls.Usable())
    {
        m_glContext = nullptr;
        m_window = nullptr;
        m_openGL = false;
        m_confined = false;
        return;
    }
    DestroyGLContext();
    m_openGL = false;
    if (m_window)
    {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    m_confined = false;
}

bool PlatformWindow::EnterExclusiveFullscreen(int32_t width, int32_t height, int32_t refreshRate)
{
    const DisplayCalls calls;
    if (!m_window || !calls.Usable())
        return false;
    SDL_DisplayMode mode{};
    mode.w = width;
    mode.h = height;
    mode.refresh_rate = refreshRate;
    if (SDL_SetWindowDisplayMode(m_window, &mode) != 0)
        return false;
    return SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) == 0;
}

bool PlatformWindow::SetMode(Mode mode, int32_t width, int32_t height, int32_t refreshRate, bool maximised)
{
    const DisplayCalls calls;
    if (!m_window || !calls.Usable())
        return false;
    switch (mode)
    {
    case kBorderless:
        return CoverDesktop();
    case kExclusive:
        return EnterExclusiveFullscreen(width, height, refreshRate);
    case kWindowed:
    default:
        break;
    }
    if (SDL_SetWindowFullscreen(m_window, 0) != 0)
        return false;
    SDL_SetWindowBordered(m_window, SDL_TRUE);
    SDL_SetWindowResizable(m_window, SDL_TRUE);
    if (maximised)
    {
        SDL_MaximizeWindow(m_window);
        return true;
    }
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED)
        SDL_RestoreWindow(m_window);
    if (width > 0 && height > 0)
        SDL_SetWindowSize(m_window, width, height);
    return true;
}

// Borderless is an undecorated window that the game places over its display
// itself before it asks the window manager for the full-screen state: without
// a window manager (a bare X server) that request is never answered, and the
// window would keep its old size while the game draws for the whole display.
bool PlatformWindow::CoverDesktop()
{
    if ((SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0 && SDL_SetWindowFullscreen(m_window, 0) != 0)
        return false;
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED)
        SDL_RestoreWindow(m_window);
    const int display = std::max(SDL_GetWindowDisplayIndex(m_window), 0);
    SDL_Rect desktop{};
    if (SDL_GetDisplayBounds(display, &desktop) != 0)
        return false;
    SDL_SetWindowResizable(m_window, SDL_FALSE);
    SDL_SetWindowBordered(m_window, SDL_FALSE);
    SDL_SetWindowPosition(m_window, desktop.x, desktop.y);
    SDL_SetWindowSize(m_window, desktop.w, desktop.h);
    return SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

void PlatformWindow::Show(bool maximised)
{
    const DisplayCalls calls;
    if (!m_window || !calls.Usable())
        return;
    SDL_ShowWindow(m_window);
    if (maximised)
        SDL_MaximizeWindow(m_window);
    SDL_RaiseWindow(m_window);
    FillBlack();
}

bool PlatformWindow::IsShown() const { return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) != 0; }

void PlatformWindow::FillBlack()
{
    const DisplayCalls calls;
    // Until the renderer draws into the window, keep its client area black.
    // Once an OpenGL context draws into it, the window's pixels are its own.
    if (m_glContext || !calls.Usable())
        return;
    if (SDL_Surface* surface = SDL_GetWindowSurface(m_window))
    {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(m_window);
    }
}

void PlatformWindow::PumpEvents(EventCallback callback, void* userData)
{
    // The events are taken one at a time under the display's lock and
    // handled outside it (a handler may wait for the drawing thread, which
    // may wait for the lock to present).
    for (;;)
    {
        SDL_Event event;
        {
            const DisplayCalls calls;
            if (!calls.Usable() || !SDL_PollEvent(&event))
                return;
            if (m_window && event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
                FillBlack();
        }
        m_translator.Translate(event, callback, userData);
    }
}

bool PlatformWindow::GetPosition(int32_t& x, int32_t& y) const
{
    if (!m_window)
        return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(m_window, &wx, &wy);
    x = wx;
    y = wy;
    return true;
}

bool PlatformWindow::GetClientSize(int32_t& width, int32_t& height) const
{
    if (!m_window)
        return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    width = w;
    height = h;
    return true;
}

void PlatformWindow::SetCursorShown(bool shown)
{
    const DisplayCalls calls;
    if (IsVideoInitialised() && calls.Usable())
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void PlatformWindow::SetCursorConfined(bool confined)
{
    const DisplayCalls calls;
    if (!m_window || confined == m_confined || !calls.Usable())
        return;
    SDL_SetWindowMouseGrab(m_window, confined ? SDL_TRUE : SDL_FALSE);
    m_confined = confined;
}

void PlatformWindow::WarpCursor(int32_t x, int32_t y)
{
    const DisplayCalls calls;
    if (!m_window || !calls.Usable())
        return;
    m_translator.ExpectWarp(x, y);
    SDL_WarpMouseInWindow(m_window, x, y);
}

bool PlatformWindow::GetDesktopSize(int32_t& width, int32_t& height)
{
    SDL_DisplayMode mode;
    if (!IsVideoInitialised() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

bool PlatformWindow::GetVirtualScreen(PlatformRect& rect)
{
    if (!IsVideoInitialised())
        return false;
    const int count = SDL_GetNumVideoDisplays();
    bool any = false;
    SDL_Rect all{};
    for (int i = 0; i < count; ++i)
    {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        if (!any)
            all = bounds;
        else
            SDL_UnionRect(&all, &bounds, &all);
        any = true;
    }
    if (any)
        rect = {all.x, all.y, all.w, all.h};
    return any;
}

bool PlatformWindow::GetWorkArea(PlatformRect& rect)
{
    SDL_Rect bounds;
    if (!IsVideoInitialised() || SDL_GetDisplayUsableBounds(0, &bounds) != 0)
        return false;
    rect = {bounds.x, bounds.y, bounds.w, bounds.h};
    return true;
}

bool PlatformWindow::GetDisplayModes(std::vector<PlatformDisplayMode>& modes)
{
    modes.clear();
    if (!IsVideoInitialised())
        return false;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        const PlatformDisplayMode entry{uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate)};
        if (std::find(modes.begin(), modes.end(), entry) == modes.end())
            modes.push_back(entry);
    }
    if (modes.empty())
    {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
            return false;
        modes.push_back({uint32_t(desktop.w), uint32_t(desktop.h), uint32_t(desktop.refresh_rate)});
    }
    std::sort(modes.begin(), modes.end(), &PlatformDisplayMode::LargerFirst);
    return true;
}

bool PlatformWindow::SetClipboardText(const char* text)
{
    const DisplayCalls calls;
    if (!IsVideoInitialised() || text == nullptr || !calls.Usable())
        return false;
    return SDL_SetClipboardText(text) == 0;
}

bool PlatformWindow::GetClipboardText(std::string& text)
{
    const DisplayCalls calls;
    text.clear();
    if (!IsVideoInitialised() || !calls.Usable() || !SDL_HasClipboardText())
        return false;
    char* clip = SDL_GetClipboardText();
    if (clip == nullptr)
        return false;
    text = clip;
    SDL_free(clip);
    return true;
}

bool PlatformWindow::ShowErrorBox(const char* caption, const char* text, PlatformWindow* parent)
{
    const DisplayCalls calls;
    if (!IsVideoInitialised() || !calls.Usable())
        return false;
    SDL_Window* window = parent ? parent->m_window : nullptr;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, window) == 0;
}

bool PlatformWindow::CreateGLContext(int32_t major, int32_t minor, std::string& reason)
{
    const DisplayCalls calls;
    if (m_glContext)
        return true;
    if (!m_window || !m_openGL || !calls.Usable())
    {
        reason = "the window cannot hold an OpenGL context";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_glContext = SDL_GL_CreateContext(m_window);
    if (!m_glContext)
    {
        reason = SDL_GetError();
        return false;
    }
    KeepLoadedLibraries();
    return true;
}

void PlatformWindow::DestroyGLContext()
{
    const DisplayCalls calls;
    if (!m_glContext)
        return;
    if (!calls.Usable())
    {
        m_glContext = nullptr;
        return;
    }
    if (SDL_GL_GetCurrentContext() == m_glContext)
        SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_glContext);
    m_glContext = nullptr;
}

bool PlatformWindow::MakeGLContextCurrent()
{
    const DisplayCalls calls;
    if (!m_glContext)
        return false;
    if (SDL_GL_GetCurrentContext() == m_glContext)
        return true;
    if (!calls.Usable())
        return false;
    return SDL_GL_MakeCurrent(m_window, m_glContext) == 0;
}

void PlatformWindow::ReleaseGLContext()
{
    const DisplayCalls calls;
    if (!m_glContext || SDL_GL_GetCurrentContext() != m_glContext || !calls.Usable())
        return;
    SDL_GL_MakeCurrent(m_window, nullptr);
    // SDL frees the per-thread data that making a context current created
    // only for threads of its own; other threads let it go here.
    if (std::this_thread::get_id() != m_ownerThread)
        SDL_TLSCleanup();
}

bool PlatformWindow::IsGLContextCurrent() const
{
    return m_glContext && SDL_GL_GetCurrentContext() == m_glContext;
}

void PlatformWindow::SwapGLBuffers()
{
    const DisplayCalls calls;
    if (m_glContext && calls.Usable())
        SDL_GL_SwapWindow(m_window);
}

bool PlatformWindow::SetGLSwapInterval(int32_t interval)
{
    const DisplayCalls calls;
    if (s_refuseWaitingSwapIntervals && interval != 0)
        return false;
    return m_glContext && calls.Usable() && SDL_GL_SetSwapInterval(interval) == 0;
}

int32_t PlatformWindow::GetGLSwapInterval() const { return m_glContext ? SDL_GL_GetSwapInterval() : 0; }

bool PlatformWindow::GetDrawableSize(int32_t& width, int32_t& height) const
{
    if (!m_window)
        return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_window, &w, &h);
    width = w;
    height = h;
    return true;
}

void* PlatformWindow::GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }
