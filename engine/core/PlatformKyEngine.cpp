#include "engine/core/PlatformKyEngine.h"

#include <cstdio>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/core/PlatformEngineSysMsgQueue.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/KyRenderer.h"
#include "platform/window/PlatformWindow.h"

namespace
{
constexpr uint32_t kDefaultWindowWidth = 1280;
constexpr uint32_t kDefaultWindowHeight = 720;
constexpr uint32_t kWindowRefreshRate = 60;
}  // namespace

PlatformKyEngine::PlatformKyEngine() { s_instance = this; }

PlatformKyEngine::~PlatformKyEngine()
{
    FreeSysMsgQueue();
    delete m_window;
    m_window = nullptr;
}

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
    m_windowClassName = params.m_windowClassName;
    ApplyResourceFolders(params);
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
    if (params.m_flags & kEngineParamDoNotBlockWhenLost)
        m_windowState |= kWindowDoNotBlockWhenLost;
    else
        m_windowState &= ~kWindowDoNotBlockWhenLost;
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
    if (m_window)
    {
        KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::CreateD3DWindow", "calling ShowWindow");
        m_window->Show();
    }
    else
    {
        // Headless: nothing can take the focus away, so the game counts as active.
        m_active = 1;
    }
    return true;
}

bool PlatformKyEngine::BuildWindow(KyEngineParams& params)
{
    const bool fullscreen = (params.m_flags & kEngineParamFullscreen) != 0;
    const bool windowMode = (params.m_flags & kEngineParamWindowMode) != 0;
    if (fullscreen)
        m_windowState |= kWindowFullscreen;
    if (windowMode)
        m_windowState |= kWindowWindowMode;
    else
        m_windowState &= ~kWindowWindowMode;
    if (params.m_flags & kEngineParamVerticalSync)
        m_windowState |= kWindowVerticalSync;

    int32_t width = params.m_windowWidth > 0 ? params.m_windowWidth : int32_t(kDefaultWindowWidth);
    int32_t height = params.m_windowHeight > 0 ? params.m_windowHeight : int32_t(kDefaultWindowHeight);

    if (!s_headless)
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

    if (m_videoInitialised)
    {
        int32_t dw = 0, dh = 0;
        if (PlatformWindow::GetDesktopSize(dw, dh))
        {
            m_desktopWidth = uint32_t(dw);
            m_desktopHeight = uint32_t(dh);
        }
        m_window = new PlatformWindow();
        const char* title = params.m_applicationTitle.CStr();
        if (!m_window->Create(title, params.m_windowX, params.m_windowY, width, height, fullscreen, windowMode))
        {
            if (fullscreen)
            {
                KyLog(kLogWarning, g_logChannelStartup, "PlatformKyEngine::BuildWindow",
                      "full-screen window failed; falling back to a %ux%u window", kDefaultWindowWidth,
                      kDefaultWindowHeight);
                m_windowState &= ~kWindowFullscreen;
                m_windowState |= kWindowWindowMode;
                width = kDefaultWindowWidth;
                height = kDefaultWindowHeight;
            }
            if (!m_window->Create(title, -1, -1, width, height, false, false))
            {
                KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::BuildWindow", "CreateWindowEx failed");
                KillD3DWindow();
                return false;
            }
        }
        int32_t cw = width, ch = height;
        m_window->GetClientSize(cw, ch);
        width = cw;
        height = ch;
    }

    m_backBufferWidth = uint32_t(width);
    m_backBufferHeight = uint32_t(height);
    m_antialiasingMode = params.m_antialiasingMode;
    m_antialiasingLevel = params.m_antialiasingLevel;
    return true;
}

bool PlatformKyEngine::InitializeRenderer(KyEngineParams& params)
{
    KyRenderer* renderer = new KyRenderer();
    if (m_window)
    {
        renderer->SetVerticalSync((params.m_flags & kEngineParamVerticalSync) != 0);
        renderer->SetRefreshRate(params.m_refreshRate ? params.m_refreshRate : kWindowRefreshRate);
    }
    m_renderer = renderer;
    return true;
}

void PlatformKyEngine::KillD3DWindow()
{
    if (m_window)
    {
        m_window->Destroy();
        delete m_window;
        m_window = nullptr;
    }
    if (m_videoInitialised)
    {
        PlatformWindow::QuitVideo();
        m_videoInitialised = false;
    }
}

void PlatformKyEngine::Shutdown()
{
    m_ready = 0;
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
    delete engine;
    s_instance = nullptr;
}

void PlatformKyEngine::ShowErrorMessage(const char* text)
{
    PlatformKyEngine* engine = GetPlatformInstance();
    PlatformWindow* window = engine ? engine->m_window : nullptr;
    if (!PlatformWindow::ShowErrorBox("Error", text, window))
        std::fprintf(stderr, "Error: %s\n", text);
}

void PlatformKyEngine::GetDesktopSize(uint32_t& width, uint32_t& height) const
{
    width = m_desktopWidth;
    height = m_desktopHeight;
}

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
}

void PlatformKyEngine::HandleWindowEvent(const PlatformWindowEvent& event)
{
    switch (event.m_type)
    {
    case PlatformWindowEvent::kQuit:
        RequestQuit();
        break;
    case PlatformWindowEvent::kClose:
        PostMessage(PlatformSysMsg::kCloseRequested, nullptr, 0);
        break;
    case PlatformWindowEvent::kActivated:
        PostActivation(true, false, false);
        break;
    case PlatformWindowEvent::kDeactivated:
        PostActivation(false, event.m_minimised, false);
        break;
    case PlatformWindowEvent::kFocusGained:
        PostMessage(PlatformSysMsg::kFocusGained, nullptr, 0);
        break;
    default:
        break;
    }
}

bool PlatformKyEngine::PostMessage(uint32_t type, const void* payload, uint32_t payloadSize)
{
    KyScopedLock lock(m_queueLock);
    if (m_sysMsgQueue == nullptr)
        return false;
    PlatformSysMsg* message = m_sysMsgQueue->AcquireFromPool();
    if (message == nullptr || message->m_type != PlatformSysMsg::kFree)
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

void PlatformKyEngine::MessagePump()
{
    PlatformSysMsg* message;
    {
        KyScopedLock lock(m_queueLock);
        message = m_sysMsgQueue ? m_sysMsgQueue->Pop() : nullptr;
    }
    while (message)
    {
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
    switch (message.m_type)
    {
    case PlatformSysMsg::kActivation:
    {
        const bool active = message.m_payload[0] != 0;
        const bool minimised = message.m_payload[4] != 0;
        const bool locked = message.m_payload[8] != 0;
        if (active && m_active.load() == 0)
            m_swallowNextClick = 1;
        m_active = active ? 1 : 0;
        const bool mute = !active || locked;
        KyAudioManager::GetInstance()->PauseWindowFocus(mute);
        KyVideoManager::GetInstance()->PauseWindowFocus(mute);
        SetInactive(minimised || !active || locked);
        break;
    }
    case PlatformSysMsg::kCloseRequested:
        m_windowCloseListeners.Invoke();
        break;
    case PlatformSysMsg::kRawKey:
    case PlatformSysMsg::kMouse:
    case PlatformSysMsg::kRawMouseMotion:
    case PlatformSysMsg::kMouseWheel:
    case PlatformSysMsg::kCursorInClient:
    case PlatformSysMsg::kCharacter:
    case PlatformSysMsg::kFocusGained:
    case PlatformSysMsg::kOverlay:
    case PlatformSysMsg::kDevicesChanged:
        // Input listeners register with the input devices, which do not exist yet.
        break;
    default:
        KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::MessagePump", "invalid message in queue %d",
              int(message.m_type));
        break;
    }
}

void PlatformKyEngine::RequestDisplayChange(const KyDisplayChangeRequest& request)
{
    if (IsDeviceBusy())
        return;
    KyScopedLock lock(m_displayChangeLock);
    m_pendingRequest = request;
    m_requestPending = true;
}

void PlatformKyEngine::GetWindowRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    x = -1;
    y = -1;
    if (m_window)
        m_window->GetPosition(x, y);
    width = int32_t(m_backBufferWidth);
    height = int32_t(m_backBufferHeight);
}

bool PlatformKyEngine::IsFrameRateLockedToRefresh()
{
    if (m_active.load() == 0 || !KyEngine::IsFrameRateLockedToRefresh())
        return false;
    IKyEngineServices* services = GetServices();
    return !(services && services->IsRemotePlayActive());
}
