// PlatformKyEngine, the window thread: its loop, the cursor state and the
// display changes and device resets it applies, the requests the game thread
// posts for it, and the services to the game that touch the window.
#include "engine/core/KyClipboard.h"
#include "engine/core/PlatformKyEngine.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/core/PlatformQuitSignals.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/KyRenderer.h"

// ---------------------------------------------------------------------------
// Window thread

namespace
{
// How long the shutdown may take once the X server is gone before the
// process ends without it: a thread caught in the lost display's lock when
// the connection broke is never woken.
constexpr int kShutdownSecondsWithoutDisplay = 8;

// The thread is detached because nobody will join it; if the shutdown finishes in time, the
// process ends and takes it along. _exit skips exit handlers and static destructors, which might
// block as well, and it does not flush stdio, hence the explicit fflush before it.
void EndIfTheShutdownHangs()
{
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(kShutdownSecondsWithoutDisplay));
        std::fprintf(stderr, "kygame: the shutdown did not end within %d s of the X server's loss; ending at once\n",
                     kShutdownSecondsWithoutDisplay);
        std::fflush(nullptr);
        _exit(1);
    }).detach();
}
}  // namespace

// Each pass handles events and requests, then looks for signals, then sleeps until the interval
// ends or WakeWindowThread is called. Work posted by other threads is picked up on the next pass.
void PlatformKyEngine::RunWindowLoop()
{
    while (!IsQuitRequested())
    {
        PumpWindowMessages();
        TakeQuitSignal();
        WaitForNextWindowPass();
    }
}

void PlatformKyEngine::TakeQuitSignal()
{
    // A signal only marks its request (nothing else is safe in a handler);
    // here, on the window thread, it becomes the engine's quit, which the
    // game thread sees at the start of its next frame.
    std::string loss;
    // Loss of the window is checked before signals, because it decides the exit status. The status
    // is set before the quit request, so it is in place when the other thread starts to shut down.
    if (PlatformWindow::TakeWindowSystemLoss(loss))
    {
        // The window is gone: nothing more can be shown, and the run did not
        // end as asked, so the status says so. The shutdown writes what it
        // always writes (the preferences among it).
        KyLog(kLogError, g_logChannelStartup, "PlatformKyEngine::RunWindowLoop", "the window was lost (%s): shutting down",
              loss.c_str());
        SetExitStatus(1);
        PlatformQuitSignals::SetShuttingDown();
        // The time limit is started only when the display connection itself is gone. Losing just
        // the window leaves the shutdown as long as it needs.
        if (PlatformWindow::IsDisplayGone())
            EndIfTheShutdownHangs();
        RequestQuit();
        return;
    }
    // The second test keeps a signal that stays marked from being logged and requested again on
    // later passes.
    if (!PlatformQuitSignals::IsQuitRequested() || IsQuitRequested())
        return;
    const int signal = PlatformQuitSignals::GetSignal();
    KyLog(kLogStatus, g_logChannelStartup, "PlatformKyEngine::RunWindowLoop", "%s received: shutting down",
          signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a quit signal");
    RequestQuit();
}

// The flag is what makes a wake reliable: one that comes before the wait begins ends it at once,
// and a spurious wakeup does not. Several wakes before a pass collapse into one.
void PlatformKyEngine::WaitForNextWindowPass()
{
    std::unique_lock<std::mutex> lock(m_windowWakeLock);
    m_windowWake.wait_for(lock, std::chrono::milliseconds(s_windowPassIntervalMs),
                          [this] { return m_windowWakePending; });
    m_windowWakePending = false;
}

void PlatformKyEngine::WakeWindowThread()
{
    {
        std::lock_guard<std::mutex> lock(m_windowWakeLock);
        // Set under the same lock that the waiter holds while testing it; otherwise the
        // notification could fall between its test and its sleep and be missed.
        m_windowWakePending = true;
    }
    m_windowWake.notify_all();
}

void PlatformKyEngine::PumpWindowMessages()
{
    if (m_window)
    {
        // The callback captures nothing, so the engine travels as the user pointer and is cast
        // back inside.
        m_window->PumpEvents(
            [](void* self, const PlatformWindowEvent& event) {
                static_cast<PlatformKyEngine*>(self)->HandleWindowEvent(event);
            },
            this);
    }
    // Events come first so that the cursor step sees the latest position and inside state. The
    // display change comes last: it releases the confinement and raises the clip flag, which the
    // next pass then acts on.
    ApplyCursorState();
    ApplyPendingDisplayChange();
}

bool PlatformKyEngine::GetClientCentre(int32_t& x, int32_t& y) const
{
    // The back buffer size serves when there is no window. On false the outputs are left
    // untouched, so callers must test the result. Halves are rounded down: 1281 by 720 gives 640,
    // 360.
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

void PlatformKyEngine::SetCursorVisible(bool visible)
{
    PlatformWindow::SetCursorShown(visible);
    SetStateBit(kWindowCursorShown, visible);
}

// Other threads only record what they want of the cursor; this carries it out on the window
// thread, once per pass.
void PlatformKyEngine::ApplyCursorState()
{
    const bool visible = m_cursorVisibleRequest.load() != 0;
    if (visible != HasStateBit(kWindowCursorShown))
        SetCursorVisible(visible);

    const bool active = IsActive();
    // The confinement is released on every inactive pass, while the clip flag is left alone, so a
    // mode chosen in the meantime is applied when the window becomes active.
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
        // The stored position changes when a mouse event arrives. With a 1280 by 720 client area,
        // an event at 655, 360 differs from 640, 360 and causes one warp; storing the centre
        // afterwards prevents another until the mouse moves again.
        if (m_window && (m_cursorX.load() != float(cx) || m_cursorY.load() != float(cy)))
            m_window->WarpCursor(cx, cy);
        m_cursorX = float(cx);
        m_cursorY = float(cy);
    }

    KyScopedLock lock(m_cursorRequestLock);
    if (m_cursorWarpPending)
    {
        // The request is used up even if the window is inactive or the cursor is outside, so an
        // old position does not make the cursor jump later.
        m_cursorWarpPending = false;
        if (m_window && active && HasStateBit(kWindowCursorInClient))
            m_window->WarpCursor(m_cursorWarpX, m_cursorWarpY);
    }
}

void PlatformKyEngine::ApplyPendingDisplayChange()
{
    // Read once, so the decision to build a reset request and the one to clear the flag at the end
    // rest on the same value.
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
        // The request is copied out and the lock released before the long device work, so threads
        // that post or query a request are not held up by it.
        request = m_displayRequest;
        m_requestPending = false;
    }
    // By now the request has been taken, so a plain display change is dropped here. A reset comes
    // back on the next pass, because its flag is still set.
    if (!IsReady())
        return;

    const int32_t result = ApplyDisplayChange(request.m_width, request.m_height, request.IsFullscreen(),
                                              request.IsWindowMode(), request.IsMaximised(), request.m_refreshRate,
                                              request.IsVerticalSync(), uint32_t(request.m_antialiasingMode),
                                              uint32_t(request.m_antialiasingLevel));
    // The confinement belonged to the old window geometry. It is lifted, and the flag has
    // ApplyCursorState set it anew.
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
    // Refusal comes before any state is touched, so the current mode stays exactly as it was.
    if (IsDeviceBusy())
        return kDisplayChangeRefused;
    // Both marks cover the whole change, and RequestDisplayChange turns requests away meanwhile.
    // They are restored after a failure too, so a failed change does not leave the engine shut to
    // input.
    m_ready = 0;
    SetDeviceBusy(true);
    bool applied = true;
    {
        KyScopedLock renderLock(GetRenderLock());

        // Mode 1 is cut to what the renderer supports. A request for level 8 may be stored as
        // level 4; if the answer is 0, or there is no renderer, mode and level both become 0.
        // Other modes pass through unchanged.
        if (antialiasingMode == 1)
        {
            antialiasingLevel = m_renderer ? m_renderer->GetSupportedMultisampleLevel(antialiasingLevel) : 0;
            if (antialiasingLevel == 0)
                antialiasingMode = 0;
        }
        m_antialiasingMode = antialiasingMode;
        m_antialiasingLevel = antialiasingLevel;
        // A size that is not positive keeps the present back buffer size.
        if (width > 0 && height > 0)
        {
            m_backBufferWidth = uint32_t(width);
            m_backBufferHeight = uint32_t(height);
        }
        SetStateBit(kWindowFullscreen, fullscreen);
        SetStateBit(kWindowWindowMode, windowMode);
        SetStateBit(kWindowVerticalSync, verticalSync);

        // In borderless mode the desktop size replaces the requested one: 1280 by 720 on a 1920 by
        // 1080 desktop gives a 1920 by 1080 back buffer. If the desktop size is unknown, the
        // requested size stays.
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
                // The window may end up with a different client area than asked for, and the back
                // buffer follows what it really got. HandleSizeChanged compares against these
                // values, so the matching size report raises no new request.
                if (m_window->GetClientSize(clientWidth, clientHeight) && clientWidth > 0 && clientHeight > 0)
                {
                    m_backBufferWidth = uint32_t(clientWidth);
                    m_backBufferHeight = uint32_t(clientHeight);
                }
            }
        }
        // A refused mode is logged but does not stop here: the device is still reset to the sizes
        // now stored, and the result reports the failure.
        if (!applied)
            KyLog(kLogError, g_logChannelDefault, "PlatformKyEngine::ApplyDisplayChange",
                  "the window could not take the display mode %ux%u", m_backBufferWidth, m_backBufferHeight);

        // Built from the members rather than the arguments, since size, antialiasing and maximised
        // state may have been adjusted above.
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

        // The hook runs while the render lock is still held and the engine is still marked not
        // ready.
        if (DisplayChangedHook hook = GetDisplayChangedHook())
            hook();
    }
    m_ready = 1;
    SetDeviceBusy(false);
    return applied ? kDisplayChangeApplied : kDisplayChangeResetFailed;
}


// ---------------------------------------------------------------------------
// Game thread: device loss and cursor requests

bool PlatformKyEngine::RequestResetIfLost(bool drainQueue)
{
    // Only the game thread may drain the queue: its listeners are the game's.
    KY_ASSERT(!drainQueue || KyGameThread::IsCurrent());
    // True means that a reset has been requested and may be waited for; the other outcomes leave
    // the flag as it was.
    if (m_renderer == nullptr || !m_renderer->IsDeviceLost())
        return false;
    // Draining first lets a waiting activation message update the active state, which the next
    // test depends on.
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
    KY_ASSERT_GAME_THREAD();
    KyEngine::Render(dt);
    if (!RequestResetIfLost(true) || HasStateBit(kWindowDoNotBlockWhenLost))
        return;
    // Wait for the window thread's reset; a quit ends the wait too, since the
    // window thread stops resetting once it leaves its loop.
    IKyClock* clock = KyTimer::GetClock();
    // The pump inside the wait keeps the queue from filling up and lets activation and close
    // messages through. The video step of 0.1 s matches the 100 ms sleep.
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
    KY_ASSERT_GAME_THREAD();
    // The mode is stored before the flag is raised, so a window thread that sees the flag also
    // finds the new mode.
    m_cursorClipMode = mode;
    m_clipUpdatePending = 1;
}

void PlatformKyEngine::SetCursorPosition(float x, float y)
{
    KY_ASSERT_GAME_THREAD();
    KyScopedLock lock(m_cursorRequestLock);
    // There is one slot, so a later position replaces one not yet applied. Fractions are cut off:
    // 12.9 becomes 12.
    m_cursorWarpPending = true;
    m_cursorWarpX = int32_t(x);
    m_cursorWarpY = int32_t(y);
}

// ---------------------------------------------------------------------------
// Requests and services

void PlatformKyEngine::RequestDisplayChange(const KyDisplayChangeRequest& request)
{
    // Requests made while the device is busy or the engine is not ready are dropped without
    // notice. Otherwise the newest replaces one still waiting.
    if (IsDeviceBusy())
        return;
    KyScopedLock lock(m_displayChangeLock);
    if (!IsReady())
        return;
    m_displayRequest = request;
    m_requestPending = true;
}

// True from the request until the window thread takes it; while the change is being applied this
// already returns false.
bool PlatformKyEngine::IsDisplayChangePending()
{
    KyScopedLock lock(m_displayChangeLock);
    return m_requestPending;
}

void PlatformKyEngine::ConvertDeviceToGameView(float x, float y, float& outX, float& outY)
{
    // The input is the fallback result, so a caller gets the unconverted point when a check below
    // fails.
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
    // Margins are fractions of the letterboxed view. With a view 1920 wide, margins of 0.125 on
    // both sides and a game view 1280 wide, 1920 - 480 leaves 1440. Then x = 960 gives (960 - 240)
    // / 1440 * 1280 = 640, centre to centre. Nothing is clamped, so x = 0 gives about -213.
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

bool KyCopyTextToClipboard(const char* text)
{
    // The cast gives null both when there is no engine and when it is of another type, and either
    // case returns false.
    auto* engine = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance());
    return engine != nullptr && engine->CopyTextToClipboard(text);
}

bool PlatformKyEngine::CopyTextToClipboard(const char* text)
{
    // Empty text is refused, so this call cannot be used to clear the clipboard.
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
    // The position is set back to -1, -1 on failure, in case the call had already written one of
    // the values.
    if (m_window && !m_window->GetPosition(x, y))
    {
        x = -1;
        y = -1;
    }
    // The size is that of the back buffer, taken from the renderer when there is one, not the
    // window's outer frame.
    width = int32_t(m_renderer ? m_renderer->GetBackBufferWidth() : m_backBufferWidth);
    height = int32_t(m_renderer ? m_renderer->GetBackBufferHeight() : m_backBufferHeight);
}

bool PlatformKyEngine::IsFrameRateLockedToRefresh()
{
    if (m_active.load() == 0 || !KyEngine::IsFrameRateLockedToRefresh())
        return false;
    IKyEngineServices* services = GetServices();
    // Without a services object, remote play counts as inactive, so the lock holds.
    return !(services && services->IsRemotePlayActive());
}
