#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/PlatformEventTranslator.h"

// A rectangle on the desktop, in screen pixels.
struct PlatformRect
{
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// A full-screen display mode.
struct PlatformDisplayMode
{
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_refreshRate = 0;

    bool operator==(const PlatformDisplayMode&) const = default;
    // The order of mode lists: width, then height, then refresh rate, largest first.
    static bool LargerFirst(const PlatformDisplayMode& a, const PlatformDisplayMode& b)
    {
        if (a.m_width != b.m_width)
            return a.m_width > b.m_width;
        if (a.m_height != b.m_height)
            return a.m_height > b.m_height;
        return a.m_refreshRate > b.m_refreshRate;
    }
};

// The main window on SDL2. Every call is made on the window (main) thread,
// the thread that brought up the video subsystem.
class PlatformWindow
{
public:
    // How the window covers the display.
    enum Mode : uint32_t
    {
        kWindowed,    // a framed, resizable window
        kBorderless,  // a borderless window covering the desktop at its own mode
        kExclusive,   // exclusive full screen at a display mode of its own
    };

    // Position for Create when no position is given: the system chooses.
    static constexpr int32_t kDefaultPosition = INT32_MIN;

    using EventCallback = PlatformEventTranslator::Callback;

    PlatformWindow() = default;
    ~PlatformWindow();

    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    // Brings up SDL's video subsystem; false (with a reason) when there is no display.
    static bool InitVideo(const char** reason);
    static void QuitVideo();
    static bool IsVideoInitialised();
    // The window system lost under the program (an X protocol error on the
    // window, such as another client destroying it, or the X server's
    // connection gone): true once, with a line that says what happened, for
    // the window thread to end the program through its shutdown.
    static bool TakeWindowSystemLoss(std::string& reason);
    // Whether the window system was lost (the window's calls fail from then on).
    static bool IsWindowSystemLost();
    // Whether the connection to the X server itself was lost. The window's
    // calls are not made from then on, and the process must end without the
    // graphics drivers' unload handlers, which would wait on the lost display.
    static bool IsDisplayGone();
    // Held around calls that reach the X server from any thread (the
    // window's own calls take it): Xlib is entered by one thread at a time,
    // and no call is made once the X server is gone (Usable false).
    class DisplayCalls
    {
    public:
        DisplayCalls();
        ~DisplayCalls();
        DisplayCalls(const DisplayCalls&) = delete;
        DisplayCalls& operator=(const DisplayCalls&) = delete;
        bool Usable() const;
    };

    // Creates the window hidden, with a client area of width x height. An
    // exclusive window starts as a borderless window; EnterExclusiveFullscreen
    // takes the display. The window is made able to hold an OpenGL context
    // when the video driver offers OpenGL, and is created without otherwise.
    bool Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, Mode mode);
    void Destroy();
    bool IsOpen() const { return m_window != nullptr; }

    // Switches the display mode to width x height at the refresh rate (0: any)
    // and makes the window exclusive full screen there.
    bool EnterExclusiveFullscreen(int32_t width, int32_t height, int32_t refreshRate);
    // Changes how the window covers the display. A windowed window keeps its
    // top-left corner and gets a client area of width x height, or is maximised.
    bool SetMode(Mode mode, int32_t width, int32_t height, int32_t refreshRate, bool maximised);

    // Translates and dispatches every pending event.
    void PumpEvents(EventCallback callback, void* userData);
    PlatformEventTranslator& GetTranslator() { return m_translator; }

    void Show(bool maximised);
    bool IsShown() const;
    bool GetPosition(int32_t& x, int32_t& y) const;
    bool GetClientSize(int32_t& width, int32_t& height) const;

    // Cursor: shown or hidden, confined to the client area or free, moved to a
    // client position.
    static void SetCursorShown(bool shown);
    void SetCursorConfined(bool confined);
    bool IsCursorConfined() const { return m_confined; }
    void WarpCursor(int32_t x, int32_t y);

    // The primary display's size, the union of all displays, the primary
    // display's area without panels, and its full-screen modes (each mode once,
    // largest first; the desktop mode when the driver lists none).
    static bool GetDesktopSize(int32_t& width, int32_t& height);
    static bool GetVirtualScreen(PlatformRect& rect);
    static bool GetWorkArea(PlatformRect& rect);
    static bool GetDisplayModes(std::vector<PlatformDisplayMode>& modes);

    // UTF-8 text on the clipboard.
    static bool SetClipboardText(const char* text);
    static bool GetClipboardText(std::string& text);

    // A modal message box over the window (or none), or false when it cannot be shown.
    static bool ShowErrorBox(const char* caption, const char* text, PlatformWindow* parent);

    // --- OpenGL ---------------------------------------------------------------
    // The graphics device draws through one OpenGL context of the window. The
    // context is created on the window thread and may then be made current on
    // any one thread at a time (the game thread draws with it); these calls are
    // the exception to "window thread only".
    bool HasOpenGL() const { return m_openGL; }
    // Creates a core-profile context of at least major.minor and leaves it
    // current on the calling thread; false with SDL's reason.
    bool CreateGLContext(int32_t major, int32_t minor, std::string& reason);
    void DestroyGLContext();
    bool HasGLContext() const { return m_glContext != nullptr; }
    // Makes the context current on the calling thread (false when another
    // thread holds it); Release leaves the calling thread without it.
    bool MakeGLContextCurrent();
    void ReleaseGLContext();
    bool IsGLContextCurrent() const;
    void SwapGLBuffers();
    // 1 waits for the display's refresh, 0 does not. False when the driver
    // refuses the interval; it then keeps the one it had (GetGLSwapInterval).
    bool SetGLSwapInterval(int32_t interval);
    // The interval in effect; the context must be current on the calling thread.
    int32_t GetGLSwapInterval() const;
    // For tests: while set, intervals other than 0 are refused, as by drivers
    // that do not let programs wait for the display.
    static void SetWaitingSwapIntervalsRefused(bool refused) { s_refuseWaitingSwapIntervals = refused; }
    // The size of the window's drawable in pixels.
    bool GetDrawableSize(int32_t& width, int32_t& height) const;
    static void* GetGLProcAddress(const char* name);

private:
    void FillBlack();
    bool CoverDesktop();

    static inline bool s_refuseWaitingSwapIntervals = false;

    struct SDL_Window* m_window = nullptr;
    PlatformEventTranslator m_translator;
    bool m_confined = false;
    void* m_glContext = nullptr;
    bool m_openGL = false;
    std::thread::id m_ownerThread;
};
