#include "engine/core/PlatformKyEngine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTimer.h"
#include "engine/core/PlatformEngineSysMsgQueue.h"
#include "engine/render/PlatformDeviceEnum.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "platform/gfx/PlatformGfxGLSystem.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "platform/window/PlatformKeyCodes.h"

using namespace PlatformKeyCodes;

namespace
{
template <class T>
T ReadPayload(const PlatformSysMsg& message, size_t offset)
{
    T value;
    std::memcpy(&value, message.m_payload + offset, sizeof(T));
    return value;
}

template <class T>
void WritePayload(uint8_t (&payload)[16], size_t offset, T value)
{
    std::memcpy(payload + offset, &value, sizeof(T));
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace

PlatformKyEngine::PlatformKyEngine() { s_instance = this; }

PlatformKyEngine::~PlatformKyEngine()
{
    FreeSysMsgQueue();
    delete m_window;
    m_window = nullptr;
}

// ---------------------------------------------------------------------------
// Creation and teardown

PlatformKyEngine* PlatformKyEngine::Create(KyEngineParams& params)
{
    if (s_instance)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::Create", "instance already allocated");
        return GetPlatformInstance();
    }
    PlatformKyEngine* engine = new PlatformKyEngine();
    // The floating-point unit of x86-64 already computes single precision with
    // round-to-nearest through SSE; there is no precision word to set here.
    engine->AllocateSysMsgQueue();
    if (engine->Initialize(params))
        return engine;
    Destroy();
    return nullptr;
}

void PlatformKyEngine::AllocateSysMsgQueue()
{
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
    m_ready = 1;
    return true;
}

bool PlatformKyEngine::CreateD3DWindow(KyEngineParams& params)
{
    if (!BuildWindow(params))
    {
        KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::CreateD3DWindow", "build window failed");
        return false;
    }
    if (!BuildD3D(params))
        return false;

    bool maximised;
    {
        KyScopedLock lock(m_displayChangeLock);
        maximised = m_displayRequest.IsMaximised();
    }
    SetStateBit(kWindowMaximised, maximised);
    if (m_window)
    {
        KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::CreateD3DWindow", "calling ShowWindow");
        m_window->Show(maximised);
    }
    else
    {
        // Headless: nothing can take the focus away, so the game counts as active.
        m_active = 1;
    }
    return true;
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
    if (savedX != -1 && savedY != -1 && savedX >= virtualScreen.m_x - slack &&
        savedX + width <= virtualScreen.m_width + slack && savedY >= virtualScreen.m_y - slack &&
        savedY + height <= virtualScreen.m_height + slack)
    {
        x = savedX;
        y = savedY;
        return;
    }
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
    SetStateBit(kWindowFullscreen, fullscreen);
    SetStateBit(kWindowWindowMode, windowMode);
    SetStateBit(kWindowTransparent, transparent);

    m_windowClassName = params.m_windowClassName;
    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::BuildWindow", "calling RegisterClass");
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
        PlatformRect virtualScreen = desktop;
        PlatformRect workArea = desktop;
        PlatformWindow::GetVirtualScreen(virtualScreen);
        PlatformWindow::GetWorkArea(workArea);
        int32_t x = 0, y = 0;
        ChooseWindowPosition(params.m_windowX, params.m_windowY, width, height, fullscreen, virtualScreen, workArea,
                             x, y);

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
            KyScopedLock lock(m_displayChangeLock);
            m_displayRequest.SetFlag(KyDisplayChangeRequest::kMaximised, true);
        }
    }
    if (m_window && windowMode && !fullscreen)
    {
        m_window->SetMode(PlatformWindow::kWindowed, clientWidth, clientHeight, 0, false);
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
            renderer->SetVerticalSync((params.m_flags & kEngineParamVerticalSync) != 0);
            renderer->SetRefreshRate(params.m_refreshRate ? params.m_refreshRate : 60);
        }
        m_renderer = renderer;
        return true;
    }

    // The graphics device: OpenGL in the window, the null device without one.
    const bool windowed = HasStateBit(kWindowWindowMode);
    const bool verticalSync = m_window != nullptr && (params.m_flags & kEngineParamVerticalSync) != 0;
    auto createDevice = [&](PlatformGfxSystem* system, PlatformWindow* window) {
        PlatformDirectX::Create(system);
        PlatformDirectX::SetPresentParameters(
            m_backBufferWidth, m_backBufferHeight, windowed, params.m_refreshRate, verticalSync,
            PlatformAntialiasingMode{params.m_antialiasingMode, params.m_antialiasingLevel});
        PlatformGfxPresentParams present = PlatformDirectX::GetPresentParameters();
        present.m_backBufferFormat =
            HasStateBit(kWindowTransparent) ? uint32_t(kGfxFormatA8R8G8B8) : uint32_t(kGfxFormatX8R8G8B8);
        present.m_backBufferCount = 1;
        present.m_swapEffect = kGfxSwapEffectDiscard;
        present.m_enableAutoDepthStencil = true;
        present.m_autoDepthStencilFormat = kGfxFormatD24S8;
        present.m_flags = 0;
        const uint32_t behaviour = kGfxCreateHardwareVertexProcessing |
                                   ((params.m_flags & kEngineParamMultithreadedDevice) ? kGfxCreateMultithreaded : 0u);
        return PlatformDirectX::CreateDevice(window, behaviour, present);
    };
    bool created = false;
    if (m_window && m_window->HasOpenGL())
        created = createDevice(new PlatformGfxGLSystem(), m_window);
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

    PlatformRenderer* renderer = new (std::nothrow) PlatformRenderer();
    if (renderer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to allocate renderer");
        PlatformDirectX::Destroy();
        return false;
    }
    renderer->SetOwnsDevice(true);
    m_renderer = renderer;
    return renderer->InitShaders(params);
}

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
    engine->FreeSysMsgQueue();
    engine->Shutdown();
    // Nobody reaches the engine through the instance pointer while it is torn down.
    s_instance = nullptr;
    delete engine;
}

void PlatformKyEngine::ShowErrorMessage(const char* text)
{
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
    modes = m_displayModes;
    return !m_displayModes.empty();
}

void PlatformKyEngine::GetDesktopSize(uint32_t& width, uint32_t& height) const
{
    width = m_desktopWidth;
    height = m_desktopHeight;
}

void PlatformKyEngine::SetStateBit(uint32_t bit, bool on)
{
    if (on)
        m_windowState.fetch_or(bit);
    else
        m_windowState.fetch_and(~bit);
}

// ---------------------------------------------------------------------------
// Window thread

void PlatformKyEngine::RunWindowLoop()
{
    while (!IsQuitRequested())
    {
        PumpWindowMessages();
        KySystemClock().SleepMs(16);
    }
}

void PlatformKyEngine::PumpWindowMessages()
{
    if (m_window)
    {
        m_window->PumpEvents(
            [](void* self, const PlatformWindowEvent& event) {
                static_cast<PlatformKyEngine*>(self)->HandleWindowEvent(event);
            },
            this);
    }
    ApplyCursorState();
    ApplyPendingDisplayChange();
}

void PlatformKyEngine::HandleWindowEvent(const PlatformWindowEvent& event)
{
    uint8_t payload[16] = {};
    switch (event.m_type)
    {
    case PlatformWindowEvent::kQuit:
        RequestQuit();
        break;
    case PlatformWindowEvent::kClose:
        // The window stays open until the game asks to quit.
        PostMessage(PlatformSysMsg::kCloseRequested, nullptr, 0);
        break;
    case PlatformWindowEvent::kActivated:
        m_hotKeyRegistered = true;
        PostActivation(true, false, false);
        m_clipUpdatePending = 1;
        break;
    case PlatformWindowEvent::kDeactivated:
        m_hotKeyRegistered = false;
        PostActivation(false, event.m_minimised, false);
        break;
    case PlatformWindowEvent::kFocusGained:
        PostMessage(PlatformSysMsg::kFocusGained, nullptr, 0);
        break;
    case PlatformWindowEvent::kExposed:
        HandlePaint();
        break;
    case PlatformWindowEvent::kSizeChanged:
        HandleSizeChanged(event);
        break;
    case PlatformWindowEvent::kRawKey:
        WritePayload<uint16_t>(payload, 0, event.m_makeCode);
        WritePayload<uint16_t>(payload, 2, event.m_keyFlags);
        WritePayload<uint32_t>(payload, 4, event.m_virtualKey);
        PostMessage(PlatformSysMsg::kRawKey, payload, sizeof(payload));
        break;
    case PlatformWindowEvent::kMouse:
        HandleMouseEvent(event);
        break;
    case PlatformWindowEvent::kRawMouseMotion:
        WritePayload<float>(payload, 0, event.m_dx);
        WritePayload<float>(payload, 4, event.m_dy);
        PostMessage(PlatformSysMsg::kRawMouseMotion, payload, sizeof(payload));
        break;
    case PlatformWindowEvent::kText:
    {
        // One character message per UTF-16 unit; a character beyond the basic
        // plane arrives as its two surrogates, which the game thread joins.
        char16_t units[sizeof(event.m_text) + 1];
        const int32_t count =
            KyStringUtils::Utf8ToUtf16(event.m_text, int32_t(sizeof(event.m_text)), units, int32_t(std::size(units)));
        for (int32_t i = 0; i < count; ++i)
        {
            uint8_t unit[16] = {};
            WritePayload<uint32_t>(unit, 0, units[i]);
            WritePayload<uint32_t>(unit, 4, event.m_keyData);
            PostMessage(PlatformSysMsg::kCharacter, unit, sizeof(unit));
        }
        break;
    }
    case PlatformWindowEvent::kCursorInClient:
        if (event.m_inside != HasStateBit(kWindowCursorInClient))
        {
            SetStateBit(kWindowCursorInClient, event.m_inside);
            PostCursorInClient(event.m_inside);
        }
        break;
    case PlatformWindowEvent::kDevicesChanged:
        PostMessage(PlatformSysMsg::kDevicesChanged, nullptr, 0);
        break;
    case PlatformWindowEvent::kHotKey:
        // Alt+Enter is registered only while the window is active; it goes to
        // its listeners here, on the window thread, never through the queue.
        if (event.m_hotKeyId == 0 && m_hotKeyRegistered && !m_altEnterListeners.IsEmpty() && !IsDeviceBusy())
            m_altEnterListeners.Invoke();
        break;
    default:
        break;
    }
}

bool PlatformKyEngine::GetClientCentre(int32_t& x, int32_t& y) const
{
    int32_t width = int32_t(m_backBufferWidth);
    int32_t height = int32_t(m_backBufferHeight);
    if (m_window)
        m_window->GetClientSize(width, height);
    if (width <= 0 || height <= 0)
        return false;
    x = width / 2;
    y = height / 2;
    return true;
}

void PlatformKyEngine::HandleMouseEvent(const PlatformWindowEvent& event)
{
    uint32_t state = event.m_state;
    if (event.m_message == kWmMouseWheel)
    {
        uint8_t wheel[16] = {};
        const int16_t delta = int16_t(uint16_t(state >> 16));
        WritePayload<float>(wheel, 0, float(delta) / float(kWheelDelta));
        PostMessage(PlatformSysMsg::kMouseWheel, wheel, sizeof(wheel));
        state &= 0xFFFF;
    }
    float x = event.m_x;
    float y = event.m_y;
    m_cursorX = x;
    m_cursorY = y;
    int32_t cx = 0, cy = 0;
    if (HasStateBit(kWindowCursorCentreLock) && GetClientCentre(cx, cy))
    {
        x = float(cx);
        y = float(cy);
    }
    uint8_t payload[16] = {};
    WritePayload<uint32_t>(payload, 0, event.m_message);
    WritePayload<uint32_t>(payload, 4, state);
    WritePayload<float>(payload, 8, x);
    WritePayload<float>(payload, 12, y);
    PostMessage(PlatformSysMsg::kMouse, payload, sizeof(payload));
}

void PlatformKyEngine::HandleSizeChanged(const PlatformWindowEvent& event)
{
    if (event.m_minimised || event.m_width <= 0 || event.m_height <= 0)
        return;
    // The window reports back the sizes the engine gave it; only a size the
    // user chose is a display change.
    if (uint32_t(event.m_width) == m_backBufferWidth && uint32_t(event.m_height) == m_backBufferHeight &&
        event.m_maximised == HasStateBit(kWindowMaximised))
        return;
    KyDisplayChangeRequest request;
    request.m_width = event.m_width;
    request.m_height = event.m_height;
    request.SetFlag(KyDisplayChangeRequest::kFullscreen, HasStateBit(kWindowFullscreen));
    request.SetFlag(KyDisplayChangeRequest::kWindowMode, HasStateBit(kWindowWindowMode));
    request.SetFlag(KyDisplayChangeRequest::kVerticalSync, HasStateBit(kWindowVerticalSync));
    request.SetFlag(KyDisplayChangeRequest::kMaximised, event.m_maximised);
    request.m_refreshRate = 0;
    request.m_antialiasingMode = int32_t(m_antialiasingMode);
    request.m_antialiasingLevel = int32_t(m_antialiasingLevel);
    RequestDisplayChange(request);
}

void PlatformKyEngine::HandlePaint()
{
    // A transparent window is drawn when it is painted, not by the game thread.
    if (!HasStateBit(kWindowTransparent) || (m_flags & kEngineRenderOnGameThread) != 0)
        return;
    KyEngine::Render(kFixedStep);
    // The next pass of the window loop resets a lost device; painting never
    // waits, and leaves the queue to the game thread.
    RequestResetIfLost(false);
}

void PlatformKyEngine::SetCursorVisible(bool visible)
{
    PlatformWindow::SetCursorShown(visible);
    SetStateBit(kWindowCursorShown, visible);
}

void PlatformKyEngine::ApplyCursorState()
{
    const bool visible = m_cursorVisibleRequest.load() != 0;
    if (visible != HasStateBit(kWindowCursorShown))
        SetCursorVisible(visible);

    const bool active = IsActive();
    if (!active)
    {
        if (m_window)
            m_window->SetCursorConfined(false);
    }
    else if (m_clipUpdatePending.load() != 0)
    {
        switch (m_cursorClipMode.load())
        {
        case 1:
            // Renewed on every pass: the clip takes hold once the cursor is inside.
            if (m_window && HasStateBit(kWindowCursorInClient))
                m_window->SetCursorConfined(true);
            SetStateBit(kWindowCursorCentreLock, false);
            break;
        case 2:
            if (m_window)
                m_window->SetCursorConfined(false);
            SetStateBit(kWindowCursorCentreLock, true);
            m_clipUpdatePending = 0;
            break;
        default:
            if (m_window)
                m_window->SetCursorConfined(false);
            SetStateBit(kWindowCursorCentreLock, false);
            m_clipUpdatePending = 0;
            break;
        }
    }

    int32_t cx = 0, cy = 0;
    if (active && HasStateBit(kWindowCursorCentreLock) && GetClientCentre(cx, cy))
    {
        if (m_window && (m_cursorX.load() != float(cx) || m_cursorY.load() != float(cy)))
            m_window->WarpCursor(cx, cy);
        m_cursorX = float(cx);
        m_cursorY = float(cy);
    }

    KyScopedLock lock(m_cursorRequestLock);
    if (m_cursorWarpPending)
    {
        m_cursorWarpPending = false;
        if (m_window && active && HasStateBit(kWindowCursorInClient))
            m_window->WarpCursor(m_cursorWarpX, m_cursorWarpY);
    }
}

void PlatformKyEngine::ApplyPendingDisplayChange()
{
    const bool resetRequested = m_deviceResetPending.load() != 0;
    KyDisplayChangeRequest request;
    {
        KyScopedLock lock(m_displayChangeLock);
        if (resetRequested && !m_requestPending)
        {
            // A reset rebuilds the device in the current mode. A display change
            // already waiting resets the device as well, so it is kept.
            KyDisplayChangeRequest current;
            current.m_width = int32_t(m_renderer ? m_renderer->GetBackBufferWidth() : m_backBufferWidth);
            current.m_height = int32_t(m_renderer ? m_renderer->GetBackBufferHeight() : m_backBufferHeight);
            current.SetFlag(KyDisplayChangeRequest::kFullscreen, HasStateBit(kWindowFullscreen));
            current.SetFlag(KyDisplayChangeRequest::kWindowMode, HasStateBit(kWindowWindowMode));
            current.SetFlag(KyDisplayChangeRequest::kMaximised, HasStateBit(kWindowMaximised));
            current.SetFlag(KyDisplayChangeRequest::kVerticalSync, HasStateBit(kWindowVerticalSync));
            current.m_antialiasingMode = int32_t(m_antialiasingMode);
            current.m_antialiasingLevel = int32_t(m_antialiasingLevel);
            m_displayRequest = current;
            m_requestPending = true;
        }
        if (!m_requestPending)
            return;
        request = m_displayRequest;
        m_requestPending = false;
    }
    if (!IsReady())
        return;

    const int32_t result = ApplyDisplayChange(request.m_width, request.m_height, request.IsFullscreen(),
                                              request.IsWindowMode(), request.IsMaximised(), request.m_refreshRate,
                                              request.IsVerticalSync(), uint32_t(request.m_antialiasingMode),
                                              uint32_t(request.m_antialiasingLevel));
    if (m_window)
        m_window->SetCursorConfined(false);
    m_clipUpdatePending = 1;
    m_displayChangeFinishedListeners.Invoke(result == kDisplayChangeApplied);
    // A failed reset stays pending and is tried again on the next pass.
    if (resetRequested && result == kDisplayChangeApplied)
        m_deviceResetPending = 0;
}

int32_t PlatformKyEngine::ApplyDisplayChange(int32_t width, int32_t height, bool fullscreen, bool windowMode,
                                             bool maximised, int32_t refreshRate, bool verticalSync,
                                             uint32_t antialiasingMode, uint32_t antialiasingLevel)
{
    if (IsDeviceBusy())
        return kDisplayChangeRefused;
    m_ready = 0;
    SetDeviceBusy(true);
    bool applied = true;
    {
        KyScopedLock renderLock(GetRenderLock());

        if (antialiasingMode == 1)
        {
            antialiasingLevel = m_renderer ? m_renderer->GetSupportedMultisampleLevel(antialiasingLevel) : 0;
            if (antialiasingLevel == 0)
                antialiasingMode = 0;
        }
        m_antialiasingMode = antialiasingMode;
        m_antialiasingLevel = antialiasingLevel;
        if (width > 0 && height > 0)
        {
            m_backBufferWidth = uint32_t(width);
            m_backBufferHeight = uint32_t(height);
        }
        SetStateBit(kWindowFullscreen, fullscreen);
        SetStateBit(kWindowWindowMode, windowMode);
        SetStateBit(kWindowVerticalSync, verticalSync);

        const bool haveDesktop = m_desktopWidth != 0 && m_desktopHeight != 0;
        if (windowMode && fullscreen)
        {
            // A borderless window over the whole desktop.
            if (m_window)
                applied = m_window->SetMode(PlatformWindow::kBorderless, 0, 0, 0, false);
            SetStateBit(kWindowMaximised, false);
            if (haveDesktop)
            {
                m_backBufferWidth = m_desktopWidth;
                m_backBufferHeight = m_desktopHeight;
            }
        }
        else if (!windowMode)
        {
            if (m_window)
                applied = m_window->SetMode(PlatformWindow::kExclusive, int32_t(m_backBufferWidth),
                                            int32_t(m_backBufferHeight), refreshRate, false);
        }
        else
        {
            SetStateBit(kWindowMaximised, maximised);
            if (m_window)
            {
                applied = m_window->SetMode(PlatformWindow::kWindowed, int32_t(m_backBufferWidth),
                                            int32_t(m_backBufferHeight), 0, maximised);
                int32_t clientWidth = 0, clientHeight = 0;
                if (m_window->GetClientSize(clientWidth, clientHeight) && clientWidth > 0 && clientHeight > 0)
                {
                    m_backBufferWidth = uint32_t(clientWidth);
                    m_backBufferHeight = uint32_t(clientHeight);
                }
            }
        }
        if (!applied)
            KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::ApplyDisplayChange",
                  "the window could not take the display mode %ux%u", m_backBufferWidth, m_backBufferHeight);

        KyDisplayChangeRequest device;
        device.m_width = int32_t(m_backBufferWidth);
        device.m_height = int32_t(m_backBufferHeight);
        device.SetFlag(KyDisplayChangeRequest::kWindowMode, windowMode);
        device.SetFlag(KyDisplayChangeRequest::kFullscreen, fullscreen);
        device.SetFlag(KyDisplayChangeRequest::kMaximised, HasStateBit(kWindowMaximised));
        device.SetFlag(KyDisplayChangeRequest::kVerticalSync, verticalSync);
        device.m_refreshRate = refreshRate;
        device.m_antialiasingMode = int32_t(m_antialiasingMode);
        device.m_antialiasingLevel = int32_t(m_antialiasingLevel);
        const bool reset = m_renderer != nullptr && m_renderer->ResetDevice(device);
        applied = applied && reset;

        if (DisplayChangedHook hook = GetDisplayChangedHook())
            hook();
    }
    m_ready = 1;
    SetDeviceBusy(false);
    return applied ? kDisplayChangeApplied : kDisplayChangeResetFailed;
}

// ---------------------------------------------------------------------------
// Posting

bool PlatformKyEngine::PostMessage(uint32_t type, const void* payload, uint32_t payloadSize)
{
    KyScopedLock lock(m_queueLock);
    if (m_sysMsgQueue == nullptr)
        return false;
    PlatformSysMsg* message = m_sysMsgQueue->AcquireFromPool();  // a free slot or null
    if (message == nullptr)
        return false;
    message->m_type = type;
    std::memset(message->m_payload, 0, sizeof(message->m_payload));
    if (payload && payloadSize)
        std::memcpy(message->m_payload, payload, payloadSize < 16 ? payloadSize : 16);
    m_sysMsgQueue->Push(message);
    return true;
}

void PlatformKyEngine::PostActivation(bool active, bool minimised, bool desktopLocked)
{
    uint8_t payload[16] = {};
    payload[0] = active ? 1 : 0;
    payload[4] = minimised ? 1 : 0;
    payload[8] = desktopLocked ? 1 : 0;
    PostMessage(PlatformSysMsg::kActivation, payload, sizeof(payload));
}

void PlatformKyEngine::PostCursorInClient(bool inside)
{
    const uint8_t payload = inside ? 1 : 0;
    PostMessage(PlatformSysMsg::kCursorInClient, &payload, 1);
}

void PlatformKyEngine::PostOverlayActivated(bool active)
{
    const uint8_t payload = active ? 1 : 0;
    PostMessage(PlatformSysMsg::kOverlay, &payload, 1);
}

// ---------------------------------------------------------------------------
// Game thread

void PlatformKyEngine::MessagePump()
{
    PlatformSysMsg* message;
    {
        KyScopedLock lock(m_queueLock);
        message = m_sysMsgQueue ? m_sysMsgQueue->Pop() : nullptr;
    }
    while (message)
    {
        // Listeners run without the queue lock, so they may post or block.
        HandleMessage(*message);
        KyScopedLock lock(m_queueLock);
        if (m_sysMsgQueue)
        {
            m_sysMsgQueue->ReturnToPool(message);
            message = m_sysMsgQueue->Pop();
        }
        else
        {
            message = nullptr;
        }
    }
}

void PlatformKyEngine::HandleMessage(const PlatformSysMsg& message)
{
    const bool ready = IsReady();
    const bool registered = HasStateBit(kWindowClassRegistered);
    switch (message.m_type)
    {
    case PlatformSysMsg::kRawKey:
        if (ready)
            HandleUpdateRawKeySysMsg(message);
        break;
    case PlatformSysMsg::kMouse:
        HandleUpdateMouseSysMsg(message);
        break;
    case PlatformSysMsg::kRawMouseMotion:
        if (registered && ready)
            HandleMouseMoveSysMsg(message);
        break;
    case PlatformSysMsg::kMouseWheel:
        if (registered && ready)
            HandleUpdateMouseWheelSysMsg(message);
        break;
    case PlatformSysMsg::kCursorInClient:
        if (registered)
            m_cursorInClientListeners.Invoke(message.m_payload[0] != 0);
        break;
    case PlatformSysMsg::kCharacter:
        if (ready)
            HandleCharacterInputSysMsg(message);
        break;
    case PlatformSysMsg::kActivation:
        HandleActivationSysMsg(message);
        break;
    case PlatformSysMsg::kFocusGained:
        m_focusListeners.Invoke();
        break;
    case PlatformSysMsg::kCloseRequested:
        m_windowCloseListeners.Invoke();
        break;
    case PlatformSysMsg::kOverlay:
    {
        const bool active = message.m_payload[0] != 0;
        m_overlayListeners.Invoke(active);
        SetStateBit(kWindowOverlayActive, active);
        break;
    }
    case PlatformSysMsg::kDevicesChanged:
        m_deviceChangeListeners.Invoke();
        break;
    default:
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::MessagePump", "invalid message in queue %d",
              int(message.m_type));
        break;
    }
}

void PlatformKyEngine::HandleActivationSysMsg(const PlatformSysMsg& message)
{
    const bool active = message.m_payload[0] != 0;
    const bool minimised = message.m_payload[4] != 0;
    const bool locked = message.m_payload[8] != 0;
    // The click that activates the window is not the game's.
    if (active && m_active.load() == 0)
        m_swallowNextClick = 1;
    m_active = active ? 1 : 0;
    const bool mute = !active || locked;
    KyAudioManager::GetInstance()->PauseWindowFocus(mute);
    KyVideoManager::GetInstance()->PauseWindowFocus(mute);
    SetInactive(minimised || !active || locked);
    m_activationListeners.Invoke(active);
}

void PlatformKyEngine::HandleUpdateRawKeySysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kRawKey)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleUpdateRawKeySysMsg", "invalid msg type");
        return;
    }
    m_rawKeyListeners.Invoke(ReadPayload<uint16_t>(message, 0), ReadPayload<uint16_t>(message, 2),
                             ReadPayload<uint32_t>(message, 4));
}

void PlatformKyEngine::HandleMouseMoveSysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kRawMouseMotion)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleMouseMoveSysMsg", "invalid msg type");
        return;
    }
    const float dx = ReadPayload<float>(message, 0);
    const float dy = ReadPayload<float>(message, 4);
    if (dx != 0.0f || dy != 0.0f)
        m_mouseMoveListeners.Invoke(dx, dy);
}

void PlatformKyEngine::HandleUpdateMouseWheelSysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kMouseWheel)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleUpdateMouseWheelSysMsg", "invalid msg type");
        return;
    }
    m_mouseWheelListeners.Invoke(ReadPayload<float>(message, 0));
}

void PlatformKyEngine::HandleCharacterInputSysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kCharacter)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleCharacterInputSysMsg", "invalid msg type");
        return;
    }
    const uint32_t unit = ReadPayload<uint32_t>(message, 0);
    const uint32_t keyData = ReadPayload<uint32_t>(message, 4);
    char16_t units[2];
    int32_t count = 0;
    if (IsHighSurrogate(unit))
    {
        // Wait for the low half; the pair is one character.
        m_pendingHighSurrogate = uint16_t(unit);
        return;
    }
    if (IsLowSurrogate(unit))
    {
        if (m_pendingHighSurrogate == 0)
            return;  // a lone half is no character
        units[count++] = char16_t(m_pendingHighSurrogate);
    }
    m_pendingHighSurrogate = 0;
    units[count++] = char16_t(unit);
    KyStringUtils::Utf16ToUtf8(m_lastCharacter, int32_t(sizeof(m_lastCharacter)), units, count);
    m_characterListeners.Invoke(m_lastCharacter, unit, keyData);
}

void PlatformKyEngine::HandleUpdateMouseSysMsg(const PlatformSysMsg& message)
{
    if (message.m_type != PlatformSysMsg::kMouse)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::HandleUpdateMouseSysMsg", "invalid msg type");
        return;
    }
    if (!HasStateBit(kWindowClassRegistered) || !IsReady())
        return;
    const uint32_t id = ReadPayload<uint32_t>(message, 0);
    const uint32_t word = ReadPayload<uint32_t>(message, 4);
    const float x = ReadPayload<float>(message, 8);
    const float y = ReadPayload<float>(message, 12);

    // The activating click, and the buttons it holds until they are released,
    // never reach the game.
    uint32_t state = word;
    if (m_swallowedButtons != 0)
    {
        m_swallowedButtons &= state;
        state &= ~m_swallowedButtons;
    }
    if (m_swallowNextClick)
    {
        m_swallowedButtons = state;
        m_swallowNextClick = 0;
        state = 0;
    }

    // Presses of buttons that are not (or no longer) held are dropped; releases
    // and moves always pass.
    const uint32_t extra = word >> 16;
    bool drop = id == 0;
    switch (id)
    {
    case kWmLButtonDown:
    case kWmLButtonDblClk:
        drop = (state & kMkLButton) == 0;
        break;
    case kWmRButtonDown:
    case kWmRButtonDblClk:
        drop = (state & kMkRButton) == 0;
        break;
    case kWmMButtonDown:
    case kWmMButtonDblClk:
        drop = (state & kMkMButton) == 0;
        break;
    case kWmXButtonDown:
    case kWmXButtonDblClk:
        drop = (extra == kXButton1 && (state & kMkXButton1) == 0) || (extra == kXButton2 && (state & kMkXButton2) == 0);
        break;
    default:
        break;
    }
    if (drop)
        return;

    m_mouseButtons[kMouseButtonLeft] = (state & kMkLButton) ? 1 : 0;
    m_mouseButtons[kMouseButtonMiddle] = (state & kMkMButton) ? 1 : 0;
    m_mouseButtons[kMouseButtonRight] = (state & kMkRButton) ? 1 : 0;
    m_mouseButtons[kMouseButtonExtra1] = (state & kMkXButton1) ? 1 : 0;
    m_mouseButtons[kMouseButtonExtra2] = (state & kMkXButton2) ? 1 : 0;
    m_mouseButtonListeners.Invoke(x, y);
    if (MouseButtonHook hook = GetMouseButtonHook())
        hook(id, state, x, y);
}

bool PlatformKyEngine::RequestResetIfLost(bool drainQueue)
{
    if (m_renderer == nullptr || !m_renderer->IsDeviceLost())
        return false;
    if (drainQueue)
        MessagePump();
    // A minimised exclusive full-screen game cannot get its device back until
    // it is restored; it goes on without a reset.
    if (!HasStateBit(kWindowWindowMode) && !IsActive())
        return false;
    if (IsDeviceBusy())
        return false;
    m_deviceResetPending = 1;
    return true;
}

void PlatformKyEngine::Render(float dt)
{
    KyEngine::Render(dt);
    if (!RequestResetIfLost(true) || HasStateBit(kWindowDoNotBlockWhenLost))
        return;
    // Wait for the window thread's reset; a quit ends the wait too, since the
    // window thread stops resetting once it leaves its loop.
    IKyClock* clock = KyTimer::GetClock();
    while (m_deviceResetPending.load() != 0 && !IsQuitRequested())
    {
        clock->SleepMs(100);
        KyVideoManager::GetInstance()->Update(0.1f);
        MessagePump();
    }
}

void PlatformKyEngine::RequestCursorVisible(bool visible) { m_cursorVisibleRequest = visible ? 1 : 0; }

void PlatformKyEngine::SetCursorClipMode(uint32_t mode)
{
    m_cursorClipMode = mode;
    m_clipUpdatePending = 1;
}

void PlatformKyEngine::SetCursorPosition(float x, float y)
{
    KyScopedLock lock(m_cursorRequestLock);
    m_cursorWarpPending = true;
    m_cursorWarpX = int32_t(x);
    m_cursorWarpY = int32_t(y);
}

// ---------------------------------------------------------------------------
// Requests and services

void PlatformKyEngine::RequestDisplayChange(const KyDisplayChangeRequest& request)
{
    if (IsDeviceBusy())
        return;
    KyScopedLock lock(m_displayChangeLock);
    if (!IsReady())
        return;
    m_displayRequest = request;
    m_requestPending = true;
}

bool PlatformKyEngine::IsDisplayChangePending()
{
    KyScopedLock lock(m_displayChangeLock);
    return m_requestPending;
}

void PlatformKyEngine::ConvertDeviceToGameView(float x, float y, float& outX, float& outY)
{
    outX = x;
    outY = y;
    if (m_backBufferWidth == 0 || m_backBufferHeight == 0 || m_renderer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::ConvertDeviceToGameView", "invalid window dimensions");
        return;
    }
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    m_renderer->GetLetterboxRect(left, top, right, bottom);
    float marginLeft = 0.0f, marginTop = 0.0f, marginRight = 0.0f, marginBottom = 0.0f;
    m_renderer->GetSafeAreaMargins(marginLeft, marginTop, marginRight, marginBottom);
    const float viewWidth = float(right - left);
    const float viewHeight = float(bottom - top);
    const int32_t usableWidth = int32_t(viewWidth) - int32_t((marginLeft + marginRight) * viewWidth);
    const int32_t usableHeight = int32_t(viewHeight) - int32_t((marginTop + marginBottom) * viewHeight);
    // Margins that leave no viewport cannot be converted through.
    if (usableWidth == 0 || usableHeight == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::ConvertDeviceToGameView", "invalid aspect dimensions");
        return;
    }
    outX = (x - float(left) - marginLeft * viewWidth) / float(std::abs(usableWidth)) * float(m_gameViewWidth);
    outY = (y - float(top) - marginTop * viewHeight) / float(std::abs(usableHeight)) * float(m_gameViewHeight);
}

bool PlatformKyEngine::CopyTextToClipboard(const char* text)
{
    if (m_window == nullptr || text == nullptr || text[0] == 0)
        return false;
    return PlatformWindow::SetClipboardText(text);
}

KyStringFixed<64> PlatformKyEngine::GetClipboardText()
{
    std::string text;
    if (m_window == nullptr || !PlatformWindow::GetClipboardText(text))
        return KyStringFixed<64>();
    return KyStringFixed<64>(text.c_str());
}

void PlatformKyEngine::GetWindowRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    x = -1;
    y = -1;
    if (m_window && !m_window->GetPosition(x, y))
    {
        x = -1;
        y = -1;
    }
    width = int32_t(m_renderer ? m_renderer->GetBackBufferWidth() : m_backBufferWidth);
    height = int32_t(m_renderer ? m_renderer->GetBackBufferHeight() : m_backBufferHeight);
}

bool PlatformKyEngine::IsFrameRateLockedToRefresh()
{
    if (m_active.load() == 0 || !KyEngine::IsFrameRateLockedToRefresh())
        return false;
    IKyEngineServices* services = GetServices();
    return !(services && services->IsRemotePlayActive());
}
