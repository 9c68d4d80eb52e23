// PlatformKyEngine, creation and teardown: the engine instance, the window,
// the graphics device and the renderer, and their release. The window thread
// lives in PlatformKyEngineWindowThread.cpp, the window procedure and the
// system message queue in PlatformKyEngineMsgProc.cpp.
#include "engine/core/PlatformKyEngine.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTimer.h"
#include "engine/core/PlatformEngineSysMsgQueue.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/PlatformDeviceEnum.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "platform/gfx/PlatformGfxGLSystem.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

// The instance pointer is set before Initialize runs, so that Destroy and ShowErrorMessage find
// the engine while it is still being created.
PlatformKyEngine::PlatformKyEngine() { s_instance = this; }

PlatformKyEngine::~PlatformKyEngine()
{
    // After Destroy the queue and the window are already gone, and deleting a null pointer does
    // nothing.
    FreeSysMsgQueue();
    delete m_window;
    m_window = nullptr;
}

// ---------------------------------------------------------------------------
// Creation and teardown

PlatformKyEngine* PlatformKyEngine::Create(KyEngineParams& params)
{
    // A second Create leaves its params unread and returns the existing engine rather than null.
    if (s_instance)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::Create", "instance already allocated");
        return GetPlatformInstance();
    }
    PlatformKyEngine* engine = new PlatformKyEngine();
    // The floating-point unit of x86-64 already computes single precision with
    // round-to-nearest through SSE; there is no precision word to set here.
    engine->AllocateSysMsgQueue();
    // The queue is already there when Initialize builds the window, so events posted meanwhile
    // have a pool to go into. On failure Destroy undoes whichever steps were completed.
    if (engine->Initialize(params))
        return engine;
    Destroy();
    return nullptr;
}

void PlatformKyEngine::AllocateSysMsgQueue()
{
    // The lock covers both the delete and the new pointer, so a thread that posts under it sees a
    // whole queue or none. Message pointers taken from the old queue die with its pool.
    KyScopedLock lock(m_queueLock);
    delete m_sysMsgQueue;
    m_sysMsgQueue = new PlatformEngineSysMsgQueue(kSysMsgPoolSize);
}

void PlatformKyEngine::FreeSysMsgQueue()
{
    KyScopedLock lock(m_queueLock);
    delete m_sysMsgQueue;
    m_sysMsgQueue = nullptr;
}

// Only an empty window class name fails; an empty title just logs a warning.
bool PlatformKyEngine::VerifyParams(const KyEngineParams& params)
{
    if (params.m_applicationTitle.Length() == 0)
        KyLog(kLogWarning, g_logChannelDefault, "PlatformKyEngine::VerifyParams", "Empty App Title");
    if (params.m_windowClassName.Length() == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::VerifyParams", "Invalid Window Class string");
        return false;
    }
    return true;
}

// Runs the steps in the order they depend on each other: window and display mode first, since they
// settle the back buffer size, then the renderer, which needs that size, then the engine proper. A
// false return may leave members partly built; Create clears them through Destroy.
bool PlatformKyEngine::Initialize(KyEngineParams& params)
{
    if (!VerifyParams(params))
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::Initialize", "invalid engine params");
        return false;
    }
    ApplyResourceFolders(params);
    // The overlay's activation reaches the engine through PostOverlayActivated;
    // the online platform has no overlay to register with.
    KyTimer::InitializeTimeBase();

    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::Initialize", "building d3d window");
    if (!CreateD3DWindow(params))
        return false;

    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::Initialize", "initializing renderer");
    // The window steps may have changed the size asked for (limited by the desktop, or replaced by
    // the fallback), so the actual one is written back for InitializeRenderer and Initialize_Eng.
    // The caller's params change with it.
    params.m_backBufferWidth = m_backBufferWidth;
    params.m_backBufferHeight = m_backBufferHeight;
    if (!InitializeRenderer(params))
        return false;

    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::Initialize", "initializing engine");
    if (!Initialize_Eng(params))
        return false;

    m_frameRateCap = params.m_frameRateCap;
    m_hotKeyRegistered = true;
    SetStateBit(kWindowDoNotBlockWhenLost, (params.m_flags & kEngineParamDoNotBlockWhenLost) != 0);
    // Set only after the steps above have succeeded, so IsReady stays false throughout a failed
    // creation.
    m_ready = 1;
    ShowWindowWithFirstFrame();
    return true;
}

bool PlatformKyEngine::CreateD3DWindow(KyEngineParams& params)
{
    if (!BuildWindow(params))
    {
        KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::CreateD3DWindow", "build window failed");
        return false;
    }
    // BuildD3D may come back through this method once with windowed params, so the window that
    // exists afterwards need not be the one BuildWindow made above.
    if (!BuildD3D(params))
        return false;

    bool maximised;
    {
        KyScopedLock lock(m_displayChangeLock);
        // CompleteWindowSetup sets this flag for a window as large as the desktop. The state bit
        // copied from it decides how ShowWindowWithFirstFrame shows the window.
        maximised = m_displayRequest.IsMaximised();
    }
    SetStateBit(kWindowMaximised, maximised);
    // The window is shown once the device and the engine can draw into it
    // (ShowWindowWithFirstFrame): until then it would only show black.
    if (m_window == nullptr)
    {
        // Headless: nothing can take the focus away, so the game counts as active.
        m_active = 1;
    }
    return true;
}

void PlatformKyEngine::ShowWindowWithFirstFrame()
{
    // The first frame is drawn once into the hidden window, so that what it
    // needs is loaded and the device has drawn it before (seconds on a slow
    // machine), and then again, at once, into the window just shown: the
    // window never opens on a black screen.
    RenderFirstFrame();
    // A headless run stops after one frame, as there is no window to show it in.
    if (m_window == nullptr)
        return;
    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::ShowWindowWithFirstFrame", "calling ShowWindow");
    m_window->Show(HasStateBit(kWindowMaximised));
    RenderFirstFrame();
}

void PlatformKyEngine::ChooseWindowPosition(int32_t savedX, int32_t savedY, int32_t width, int32_t height,
                                            bool fullscreen, const PlatformRect& virtualScreen,
                                            const PlatformRect& workArea, int32_t& x, int32_t& y)
{
    if (fullscreen)
    {
        x = 0;
        y = 0;
        return;
    }
    // The virtual screen's width and height bound the far edges, not its origin
    // plus its size.
    const int32_t slack = 16;
    // Either coordinate at -1 means no saved position. With a saved x of 700, a width of 1280 and
    // a virtual screen 1920 wide, the right edge at 1980 exceeds 1936, so the position is dropped.
    if (savedX != -1 && savedY != -1 && savedX >= virtualScreen.m_x - slack &&
        savedX + width <= virtualScreen.m_width + slack && savedY >= virtualScreen.m_y - slack &&
        savedY + height <= virtualScreen.m_height + slack)
    {
        x = savedX;
        y = savedY;
        return;
    }
    // A 1280x720 window on a 1920x1040 work area at (0, 0) gets x = 640 * 50 / 100 = 320 and y =
    // 320 * 45 / 100 = 144. The axes are independent: a window that is too tall is still centred
    // sideways.
    x = width <= workArea.m_width ? workArea.m_x + (workArea.m_width - width) * 50 / 100 : 0;
    y = height <= workArea.m_height ? workArea.m_y + (workArea.m_height - height) * 45 / 100 : 0;
}

bool PlatformKyEngine::BuildWindow(KyEngineParams& params)
{
    const bool fullscreen = (params.m_flags & kEngineParamFullscreen) != 0;
    const bool windowMode = (params.m_flags & kEngineParamWindowMode) != 0;
    const bool transparent = (params.m_flags & kEngineParamTransparentWindow) != 0;
    if (transparent)
    {
        // There is no desktop composition here; the window is built opaque.
        KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::BuildWindow",
              "A transparent window was specified but composition is disabled");
    }
    // InitializeDimensions, CompleteWindowSetup and InitializeRenderer read the mode from these
    // bits, not from params. When BuildD3D falls back to a window, this method runs again and
    // overwrites them.
    SetStateBit(kWindowFullscreen, fullscreen);
    SetStateBit(kWindowWindowMode, windowMode);
    SetStateBit(kWindowTransparent, transparent);

    m_windowClassName = params.m_windowClassName;
    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::BuildWindow", "calling RegisterClass");
    // KillD3DWindow clears m_videoInitialised, so the windowed fallback starts video anew. A
    // failed start is not an error: the engine goes on without a window, and because s_headless is
    // static, so does one created later unless SetHeadless(false) is called.
    if (!s_headless && !m_videoInitialised)
    {
        const char* reason = "";
        if (PlatformWindow::InitVideo(&reason))
        {
            m_videoInitialised = true;
        }
        else
        {
            KyLog(kLogWarning, g_logChannelStartup, "PlatformKyEngine::BuildWindow",
                  "no display (%s); running without a window", reason);
            s_headless = true;
        }
    }
    SetStateBit(kWindowClassRegistered, true);
    std::memset(m_mouseButtons, 0, sizeof(m_mouseButtons));
    m_cursorX = 0.0f;
    m_cursorY = 0.0f;
    RequestCursorVisible(true);

    if (m_videoInitialised)
    {
        int32_t dw = 0, dh = 0;
        if (PlatformWindow::GetDesktopSize(dw, dh))
        {
            m_desktopWidth = uint32_t(dw);
            m_desktopHeight = uint32_t(dh);
        }

        const int32_t width = params.m_windowWidth > 0 ? params.m_windowWidth : kFallbackWindowWidth;
        const int32_t height = params.m_windowHeight > 0 ? params.m_windowHeight : kFallbackWindowHeight;
        PlatformRect desktop{0, 0, dw, dh};
        // Both rectangles start as the desktop, so a query that leaves its argument untouched
        // still yields usable bounds.
        PlatformRect virtualScreen = desktop;
        PlatformRect workArea = desktop;
        PlatformWindow::GetVirtualScreen(virtualScreen);
        PlatformWindow::GetWorkArea(workArea);
        int32_t x = 0, y = 0;
        ChooseWindowPosition(params.m_windowX, params.m_windowY, width, height, fullscreen, virtualScreen, workArea,
                             x, y);

        // Without window mode the window is exclusive whether or not the full-screen flag is set;
        // with it, full screen means a borderless window.
        const PlatformWindow::Mode mode =
            !windowMode ? PlatformWindow::kExclusive : (fullscreen ? PlatformWindow::kBorderless : PlatformWindow::kWindowed);
        KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::BuildWindow", "calling CreateWindowEx");
        m_window = new PlatformWindow();
        if (!m_window->Create(params.m_applicationTitle.CStr(), x, y, width, height, mode))
        {
            KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::BuildWindow", "CreateWindowEx failed");
            KillD3DWindow();
            return false;
        }
    }

    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::BuildWindow", "initializing dimensions");
    if (!InitializeDimensions(params))
        return false;
    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::BuildWindow", "calling CompleteWindowSetup");
    return CompleteWindowSetup(params);
}

// Settles the back buffer size: in window mode the size asked for, within limits; in exclusive
// mode that of a display mode; headless without window mode, the size asked for or the fallback.
// Exclusive mode with a display but no modes to choose from fails.
bool PlatformKyEngine::InitializeDimensions(KyEngineParams& params)
{
    if (m_videoInitialised)
    {
        if (!PlatformWindow::GetDisplayModes(m_displayModes))
            KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::InitializeDimensions",
                  "failed to enumerate display modes");
        KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::InitializeDimensions",
              "display modes enumerated (found %d)", int(m_displayModes.size()));
    }

    if (HasStateBit(kWindowWindowMode))
    {
        // The lower bound is tested first, so negative sizes never reach the unsigned comparison.
        // On a desktop 1920 wide, 50 becomes 100, 2560 becomes 1920 and 1280 stays. A desktop size
        // of 0 is unknown and sets no upper bound.
        auto fit = [](int32_t requested, uint32_t desktop) -> uint32_t {
            if (requested < 100)
                return 100;
            if (desktop != 0 && uint32_t(requested) > desktop)
                return desktop;
            return uint32_t(requested);
        };
        m_backBufferWidth = fit(params.m_windowWidth, m_desktopWidth);
        m_backBufferHeight = fit(params.m_windowHeight, m_desktopHeight);
        return true;
    }

    if (!m_displayModes.empty())
    {
        const uint32_t width = params.m_windowWidth > 0 ? uint32_t(params.m_windowWidth) : 0;
        const uint32_t height = params.m_windowHeight > 0 ? uint32_t(params.m_windowHeight) : 0;
        // A missing width or height picks the first mode in the list, and a refresh rate of 0 is
        // searched for as 60. The size then comes from the chosen mode, so it may differ from the
        // one asked for.
        m_displayModeIndex = (width == 0 || height == 0)
                                 ? 0
                                 : PlatformDeviceEnum::FindClosestMode(m_displayModes, width, height,
                                                          params.m_refreshRate ? params.m_refreshRate : 60);
        m_backBufferWidth = m_displayModes[m_displayModeIndex].m_width;
        m_backBufferHeight = m_displayModes[m_displayModeIndex].m_height;
        return true;
    }
    if (!m_videoInitialised)
    {
        // Headless: no display to choose a mode from; the size asked for stands.
        m_backBufferWidth = uint32_t(params.m_windowWidth > 0 ? params.m_windowWidth : kFallbackWindowWidth);
        m_backBufferHeight = uint32_t(params.m_windowHeight > 0 ? params.m_windowHeight : kFallbackWindowHeight);
        return true;
    }
    KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::InitializeDimensions", "failed to find valid display mode");
    KillD3DWindow();
    return false;
}

// Adjusts the size to the desktop: borderless full screen takes all of it, and a window that
// reaches it on either axis becomes maximised, such as 1920x800 on a 1920x1080 desktop. Exclusive
// mode and headless runs keep what InitializeDimensions chose.
bool PlatformKyEngine::CompleteWindowSetup(KyEngineParams& params)
{
    (void)params;
    const bool fullscreen = HasStateBit(kWindowFullscreen);
    const bool windowMode = HasStateBit(kWindowWindowMode);
    const bool haveDesktop = m_desktopWidth != 0 && m_desktopHeight != 0;
    int32_t clientWidth = int32_t(m_backBufferWidth);
    int32_t clientHeight = int32_t(m_backBufferHeight);
    if (windowMode && haveDesktop)
    {
        if (fullscreen)
        {
            clientWidth = int32_t(m_desktopWidth);
            clientHeight = int32_t(m_desktopHeight);
            m_backBufferWidth = m_desktopWidth;
            m_backBufferHeight = m_desktopHeight;
        }
        else if (m_backBufferWidth >= m_desktopWidth || m_backBufferHeight >= m_desktopHeight)
        {
            // A window as large as the desktop is shown maximised.
            clientWidth = int32_t(m_desktopWidth);
            clientHeight = int32_t(m_desktopHeight);
            // The game thread posts display changes through the same request, so the flag is set
            // under its lock.
            KyScopedLock lock(m_displayChangeLock);
            m_displayRequest.SetFlag(KyDisplayChangeRequest::kMaximised, true);
        }
    }
    if (m_window && windowMode && !fullscreen)
    {
        m_window->SetMode(PlatformWindow::kWindowed, clientWidth, clientHeight, 0, false);
        // The window may end up with another client size than it asked for, so the back buffer
        // takes the size reported. The variables start at the requested size in case the query
        // leaves them alone.
        int32_t width = clientWidth, height = clientHeight;
        m_window->GetClientSize(width, height);
        m_backBufferWidth = uint32_t(width);
        m_backBufferHeight = uint32_t(height);
    }
    return true;
}

bool PlatformKyEngine::BuildD3D(KyEngineParams& params)
{
    const bool fullscreen = (params.m_flags & kEngineParamFullscreen) != 0;
    const bool windowMode = (params.m_flags & kEngineParamWindowMode) != 0;
    SetStateBit(kWindowVerticalSync, (params.m_flags & kEngineParamVerticalSync) != 0);
    m_antialiasingMode = params.m_antialiasingMode;
    m_antialiasingLevel = params.m_antialiasingLevel;
    if (HasStateBit(kWindowTransparent))
        SetRenderOnGameThread(false);  // frames are drawn when the window is painted

    if (m_window)
        KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::BuildD3D", "calling CreateDevice");
    // Window mode has nothing to switch, so created stays true. The graphics device itself is made
    // later, in InitializeRenderer; only entering exclusive full screen can fail here.
    bool created = true;
    if (!windowMode)
    {
        created = !s_failExclusiveDevice;
        s_failExclusiveDevice = false;
        if (created && m_window)
            created = m_window->EnterExclusiveFullscreen(int32_t(m_backBufferWidth), int32_t(m_backBufferHeight),
                                                         int32_t(params.m_refreshRate));
    }
    if (created)
        return true;

    KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::BuildD3D", "failed to create DX device");
    if (fullscreen && !windowMode)
    {
        // The window is rebuilt from nothing with a copy of params in window mode. That mode skips
        // the exclusive step above, so the nested CreateD3DWindow cannot get here again and the
        // recursion ends after one level. The caller's params keep their flags.
        KillD3DWindow();
        KyEngineParams windowed = params;
        windowed.m_flags = uint8_t((windowed.m_flags & ~kEngineParamFullscreen) | kEngineParamWindowMode);
        windowed.m_windowWidth = kFallbackWindowWidth;
        windowed.m_windowHeight = kFallbackWindowHeight;
        windowed.m_refreshRate = 0;
        KyLog(kLogWarning, g_logChannelStartup, "PlatformKyEngine::BuildD3D",
              "full screen unavailable; falling back to a %dx%d window", kFallbackWindowWidth, kFallbackWindowHeight);
        return CreateD3DWindow(windowed);
    }
    ShowErrorMessage("Failed to create a Direct3D device. It might be possible to avoid this error by resetting your "
                     "computer.");
    KillD3DWindow();
    return false;
}

bool PlatformKyEngine::InitializeRenderer(KyEngineParams& params)
{
    const char* function = "PlatformKyEngine::InitializeRenderer";
    if (params.m_shaderDefinitionCount == 0 || params.m_shaderDefinitions == nullptr)
    {
        // Nothing to draw with: the renderer without a device stands in (tools
        // and tests that bring no shader table).
        KyLog(kLogWarning, g_logChannelStartup, function, "no shader table, rendering without a graphics device");
        KyRenderer* renderer = new KyRenderer();
        renderer->SetBackBufferSize(m_backBufferWidth, m_backBufferHeight);
        renderer->SetLetterboxAspect(params.m_targetAspectRatio);
        if (m_window)
        {
            // Pacing is set only with a window, since a headless run has no display refresh to
            // follow.
            renderer->SetVerticalSync((params.m_flags & kEngineParamVerticalSync) != 0);
            renderer->SetRefreshRate(params.m_refreshRate ? params.m_refreshRate : 60);
        }
        m_renderer = renderer;
        return true;
    }

    // The graphics device: OpenGL in the window, the null device without one.
    const bool windowed = HasStateBit(kWindowWindowMode);
    // The window mode above comes from the state bit, because params still ask for full screen
    // after BuildD3D has fallen back to a window.
    const bool verticalSync = m_window != nullptr && (params.m_flags & kEngineParamVerticalSync) != 0;
    // Holds the whole device setup for one graphics system and window, so that a failed first
    // choice can be followed by another with the same settings. The present parameters are stored
    // first, then read back and completed before CreateDevice gets them.
    auto createDevice = [&](PlatformGfxSystem* system, PlatformWindow* window) {
        PlatformDirectX::Create(system);
        PlatformDirectX::SetPresentParameters(
            m_backBufferWidth, m_backBufferHeight, windowed, params.m_refreshRate, verticalSync,
            PlatformAntialiasingMode{params.m_antialiasingMode, params.m_antialiasingLevel});
        PlatformGfxPresentParams present = PlatformDirectX::GetPresentParameters();
        // Only a transparent window gets a back buffer with an alpha channel.
        present.m_backBufferFormat =
            HasStateBit(kWindowTransparent) ? uint32_t(kGfxFormatA8R8G8B8) : uint32_t(kGfxFormatX8R8G8B8);
        present.m_backBufferCount = 1;
        present.m_swapEffect = kGfxSwapEffectDiscard;
        present.m_enableAutoDepthStencil = true;
        present.m_autoDepthStencilFormat = kGfxFormatD24S8;
        present.m_flags = 0;
        const uint32_t behaviour =
            PlatformDirectX::ChooseBehaviourFlags((params.m_flags & kEngineParamMultithreadedDevice) != 0);
        return PlatformDirectX::CreateDevice(window, behaviour, present);
    };
    bool created = false;
    if (s_nextGfxSystem)
    {
        // The static pointer is cleared before use, so the system given for one device is not
        // handed out again for the next.
        PlatformGfxSystem* system = s_nextGfxSystem;
        s_nextGfxSystem = nullptr;
        created = createDevice(system, m_window);
    }
    else if (m_window && m_window->HasOpenGL())
        created = createDevice(new PlatformGfxGLSystem(), m_window);
    // When there is no window, no OpenGL or the creation failed, the null system takes over
    // without a window: the game runs, but nothing is drawn on screen.
    if (!created)
    {
        if (m_window)
            KyLog(kLogError, g_logChannelStartup, function, "no OpenGL device for the window, it stays black");
        created = createDevice(new PlatformGfxNullSystem(), nullptr);
    }
    if (!created)
    {
        PlatformDirectX::Destroy();
        return false;
    }
    // The check has already released the device and the window when it fails, so only the result
    // is passed on.
    if (!CheckDeviceCapabilities())
        return false;

    // The nothrow form gives null instead of an exception, so the branch below can release the
    // device, which no renderer owns yet.
    PlatformRenderer* renderer = new (std::nothrow) PlatformRenderer();
    if (renderer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to allocate renderer");
        PlatformDirectX::Destroy();
        return false;
    }
    renderer->SetOwnsDevice(true);
    // Stored before the shaders are set up, so that when InitShaders fails, Shutdown still finds
    // the renderer and deletes it.
    m_renderer = renderer;
    return renderer->InitShaders(params);
}

bool PlatformKyEngine::CheckDeviceCapabilities()
{
    PlatformGfxCaps caps;
    std::string message;
    if (!PlatformDirectX::CheckDeviceCapabilities(caps, message))
    {
        if (!message.empty())
            ShowErrorMessage(message.c_str());
        // The error box comes first because it is placed over the window, which must still exist.
        // The device then goes before the window it draws into.
        PlatformDirectX::Destroy();
        KillD3DWindow();
        return false;
    }
    m_maxTextureWidth = caps.m_maxTextureWidth;
    m_maxTextureHeight = caps.m_maxTextureHeight;
    return true;
}

// Pointer and flag are tested and then cleared, so a failed step can call this and Shutdown can
// call it again. The window is destroyed before QuitVideo ends the video system it came from.
void PlatformKyEngine::KillD3DWindow()
{
    if (m_window)
    {
        if (HasStateBit(kWindowFullscreen))
            RequestCursorVisible(true);
        m_window->Destroy();
        delete m_window;
        m_window = nullptr;
    }
    SetStateBit(kWindowClassRegistered, false);
    if (m_videoInitialised)
    {
        PlatformWindow::QuitVideo();
        m_videoInitialised = false;
    }
}

// The order matters: the cursor is restored while the window still exists, the base engine shuts
// down while it still has a renderer, and the window goes last because the graphics device draws
// into it.
void PlatformKyEngine::Shutdown()
{
    m_ready = 0;
    SetCursorVisible(true);
    KyEngine::Shutdown();
    delete m_renderer;
    m_renderer = nullptr;
    KillD3DWindow();
}

void PlatformKyEngine::Destroy()
{
    PlatformKyEngine* engine = GetPlatformInstance();
    if (engine == nullptr)
        return;
    // With the queue gone first, PostMessage drops any event that arrives during the teardown.
    engine->FreeSysMsgQueue();
    // The destructor does not call Shutdown, so it has to run before the delete.
    engine->Shutdown();
    // Nobody reaches the engine through the instance pointer while it is torn down.
    s_instance = nullptr;
    delete engine;
}

void PlatformKyEngine::ShowErrorMessage(const char* text)
{
    // Also works with no engine: the box then has no parent window. When no box can be shown, the
    // text goes to the standard error.
    PlatformKyEngine* engine = GetPlatformInstance();
    PlatformWindow* window = engine ? engine->m_window : nullptr;
    if (!PlatformWindow::ShowErrorBox("Error", text, window))
        std::fprintf(stderr, "Error: %s\n", text);
}

void PlatformKyEngine::ShowErrorMessage(const char16_t* text)
{
    char buffer[1024];
    KyStringUtils::Utf16ToUtf8(buffer, int32_t(sizeof(buffer)), text, -1);
    ShowErrorMessage(buffer);
}

bool PlatformKyEngine::GetDisplayModes(std::vector<PlatformDisplayMode>& modes) const
{
    // The caller's list is overwritten even when the result is false, as in a headless run, where
    // InitializeDimensions never fills the modes.
    modes = m_displayModes;
    return !m_displayModes.empty();
}

void PlatformKyEngine::GetDesktopSize(uint32_t& width, uint32_t& height) const
{
    // Both stay 0 when no desktop size was obtained, as in a headless run.
    width = m_desktopWidth;
    height = m_desktopHeight;
}

// Atomic read-modify-write operations keep a bit that another thread changes at the same moment; a
// separate load and store could lose it. From the initial 0x26, setting kWindowFullscreen (0x10)
// gives 0x36, and clearing it gives 0x26 again.
void PlatformKyEngine::SetStateBit(uint32_t bit, bool on)
{
    if (on)
        m_windowState.fetch_or(bit);
    else
        m_windowState.fetch_and(~bit);
}

