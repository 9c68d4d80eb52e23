#include "platform/window/PlatformWindow.h"

#include <SDL.h>

#include <algorithm>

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
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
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
    const int px = x == kDefaultPosition ? int(SDL_WINDOWPOS_UNDEFINED) : x;
    const int py = y == kDefaultPosition ? int(SDL_WINDOWPOS_UNDEFINED) : y;
    m_window = SDL_CreateWindow(title ? title : "", px, py, width > 0 ? width : 1, height > 0 ? height : 1, flags);
    m_confined = false;
    return m_window != nullptr;
}

void PlatformWindow::Destroy()
{
    if (m_window)
    {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    m_confined = false;
}

bool PlatformWindow::EnterExclusiveFullscreen(int32_t width, int32_t height, int32_t refreshRate)
{
    if (!m_window)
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
    if (!m_window)
        return false;
    switch (mode)
    {
    case kBorderless:
        return SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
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

void PlatformWindow::Show(bool maximised)
{
    if (!m_window)
        return;
    SDL_ShowWindow(m_window);
    if (maximised)
        SDL_MaximizeWindow(m_window);
    SDL_RaiseWindow(m_window);
    FillBlack();
}

void PlatformWindow::FillBlack()
{
    // Until the renderer draws into the window, keep its client area black.
    if (SDL_Surface* surface = SDL_GetWindowSurface(m_window))
    {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(m_window);
    }
}

void PlatformWindow::PumpEvents(EventCallback callback, void* userData)
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (m_window && event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            FillBlack();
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
    if (IsVideoInitialised())
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void PlatformWindow::SetCursorConfined(bool confined)
{
    if (!m_window || confined == m_confined)
        return;
    SDL_SetWindowMouseGrab(m_window, confined ? SDL_TRUE : SDL_FALSE);
    m_confined = confined;
}

void PlatformWindow::WarpCursor(int32_t x, int32_t y)
{
    if (!m_window)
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
    std::sort(modes.begin(), modes.end(), [](const PlatformDisplayMode& a, const PlatformDisplayMode& b) {
        if (a.m_width != b.m_width)
            return a.m_width > b.m_width;
        if (a.m_height != b.m_height)
            return a.m_height > b.m_height;
        return a.m_refreshRate > b.m_refreshRate;
    });
    return true;
}

bool PlatformWindow::SetClipboardText(const char* text)
{
    if (!IsVideoInitialised() || text == nullptr)
        return false;
    return SDL_SetClipboardText(text) == 0;
}

bool PlatformWindow::GetClipboardText(std::string& text)
{
    text.clear();
    if (!IsVideoInitialised() || !SDL_HasClipboardText())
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
    if (!IsVideoInitialised())
        return false;
    SDL_Window* window = parent ? parent->m_window : nullptr;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, window) == 0;
}
