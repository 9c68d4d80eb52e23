#include "platform/window/PlatformWindow.h"

#include <SDL.h>

PlatformWindow::~PlatformWindow() { Destroy(); }

bool PlatformWindow::InitVideo(const char** reason)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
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

bool PlatformWindow::Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, bool fullscreen,
                            bool borderless)
{
    if (m_window)
        return true;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen)
        flags |= borderless ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    const int px = x < 0 ? int(SDL_WINDOWPOS_CENTERED) : x;
    const int py = y < 0 ? int(SDL_WINDOWPOS_CENTERED) : y;
    m_window = SDL_CreateWindow(title, px, py, width, height, flags);
    return m_window != nullptr;
}

void PlatformWindow::Destroy()
{
    if (m_window)
    {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
}

void PlatformWindow::Show()
{
    if (!m_window)
        return;
    SDL_ShowWindow(m_window);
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
        PlatformWindowEvent out;
        switch (event.type)
        {
        case SDL_QUIT:
            out.m_type = PlatformWindowEvent::kQuit;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event)
            {
            case SDL_WINDOWEVENT_CLOSE:
                out.m_type = PlatformWindowEvent::kClose;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                out.m_type = PlatformWindowEvent::kFocusGained;
                if (callback)
                    callback(userData, out);
                out.m_type = PlatformWindowEvent::kActivated;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                out.m_type = PlatformWindowEvent::kDeactivated;
                out.m_minimised = m_minimised;
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                m_minimised = true;
                out.m_type = PlatformWindowEvent::kDeactivated;
                out.m_minimised = true;
                break;
            case SDL_WINDOWEVENT_RESTORED:
                m_minimised = false;
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                FillBlack();
                out.m_type = PlatformWindowEvent::kExposed;
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
        if (out.m_type != PlatformWindowEvent::kNone && callback)
            callback(userData, out);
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

bool PlatformWindow::GetDesktopSize(int32_t& width, int32_t& height)
{
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

bool PlatformWindow::ShowErrorBox(const char* caption, const char* text, PlatformWindow* parent)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_Window* window = parent ? parent->m_window : nullptr;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, window) == 0;
}
