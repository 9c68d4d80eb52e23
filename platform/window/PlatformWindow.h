#pragma once

#include <cstdint>

// Window events as the engine's window procedure needs them, free of SDL's numbering.
struct PlatformWindowEvent
{
    enum Type : uint32_t
    {
        kNone = 0,
        kQuit,         // the application was asked to end (as a quit message)
        kClose,        // the user asked to close the window
        kActivated,    // the window became active (focused, not minimised)
        kDeactivated,  // the window lost activation; m_minimised tells why
        kFocusGained,
        kExposed,
    };
    Type m_type = kNone;
    bool m_minimised = false;
};

// The main window on SDL2. Every call is made on the window (main) thread.
class PlatformWindow
{
public:
    using EventCallback = void (*)(void* userData, const PlatformWindowEvent& event);

    PlatformWindow() = default;
    ~PlatformWindow();

    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    // Brings up SDL's video subsystem; false (with a reason) when there is no display.
    static bool InitVideo(const char** reason);
    static void QuitVideo();

    // x or y of -1 centres the window.
    bool Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, bool fullscreen,
                bool borderless);
    void Destroy();
    bool IsOpen() const { return m_window != nullptr; }

    // Dispatches every pending event to the callback.
    void PumpEvents(EventCallback callback, void* userData);

    void Show();
    bool GetPosition(int32_t& x, int32_t& y) const;
    bool GetClientSize(int32_t& width, int32_t& height) const;
    static bool GetDesktopSize(int32_t& width, int32_t& height);

    // A modal message box over the window (or none), or false when it cannot be shown.
    static bool ShowErrorBox(const char* caption, const char* text, PlatformWindow* parent);

private:
    void FillBlack();

    struct SDL_Window* m_window = nullptr;
    bool m_minimised = false;
};
