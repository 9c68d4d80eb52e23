/*
 * Holds the cursor's state and settles from it whether the native cursor, a software clip or
 * nothing is shown. Changes to the clip, the enabled flag or the idle state end in
 * UpdateCursorVisibility, which turns them into calls on the native cursor and the clip.
 * UpdateCursorClip and RenderCursor do nothing unless the clip is shown, so they rely on that step
 * having run.
 */
#include "engine/input/KyMouseInputDevice.h"

#include <algorithm>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"

KY_DEFINE_TYPE_RECORD(KyMouseInputDevice, KyInputDevice::GetStaticType())

KyMouseInputDevice::KyMouseInputDevice()
{
    // The base class hands out the data through this pointer; it aims at a member, so it is valid
    // as long as the device.
    m_data = &m_mouseData;
    SetConnected(true);
    s_instance = this;
}

KyMouseInputDevice::~KyMouseInputDevice()
{
    ReleaseClip();
    // Another mouse device may have taken over the instance pointer, and its entry must survive
    // this destructor.
    if (s_instance == this)
        s_instance = nullptr;
}

void KyMouseInputDevice::ReleaseClip()
{
    delete m_clip;
    m_clip = nullptr;
}

void KyMouseInputDevice::SetSoftwareCursor(const char* clipName)
{
    ReleaseClip();
    if (clipName != nullptr)
    {
        // A name that names no clip leaves no clip: no native cursor, nothing drawn.
        m_clip = s_clipFactory ? s_clipFactory(clipName) : nullptr;
        m_softwareCursorSet = 1;
    }
    else
    {
        KyLog(kLogDebug, g_logChannelDefault, "KyMouseInputDevice::SetSoftwareCursor",
              "No cursor clip specified -- switching to native cursor");
        m_softwareCursorSet = 0;
    }
    UpdateCursorVisibility();
}

void KyMouseInputDevice::ClearSoftwareCursor()
{
    ReleaseClip();
    m_softwareCursorSet = 0;
    UpdateCursorVisibility();
}

void KyMouseInputDevice::SetCursorEnabled(bool enabled)
{
    m_enabled = enabled;
    UpdateCursorVisibility();
}

void KyMouseInputDevice::SetCursorClipMode(int32_t mode)
{
    m_clipMode = mode;
    ApplyCursorClipMode(mode);
}

void KyMouseInputDevice::UpdateCursorVisibility()
{
    // Outside the window or while inactive the native cursor is always shown, whatever the idle
    // timer or the enabled flag says.
    if (m_inside && m_active)
    {
        bool visible = m_enabled;
        visible = visible && m_idleTimeLeft > 0.0f;
        ShowNativeCursor(visible && m_softwareCursorSet == 0);
        if (m_clip)
            m_clip->SetShown(m_softwareCursorSet != 0 && visible);
        return;
    }
    ShowNativeCursor(true);
    if (m_clip)
        m_clip->SetShown(false);
}

void KyMouseInputDevice::UpdateCursorClip()
{
    if (m_clip == nullptr || !m_clip->IsShown())
        return;
    const bool click = m_mouseData.IsButtonDown(0);
    const char* label = m_hover ? (click ? "hoverclick" : "hover") : (click ? "idleclick" : "idle");
    m_clip->GotoAndStopLabel(label, false);
}

void KyMouseInputDevice::UpdateIdleTimer(float dt)
{
    if (!m_enabled)
        return;
    const bool wasIdle = m_idleTimeLeft <= 0.0f;
    const KyInputPoint* delta = m_mouseData.GetDelta();
    // A held button counts as activity, so the cursor does not vanish during a motionless press.
    if (delta->m_x != 0.0f || delta->m_y != 0.0f || m_mouseData.IsAnyButtonDown())
        m_idleTimeLeft = kAutoHideSeconds;
    else if (m_idleTimeLeft > 0.0f)
        m_idleTimeLeft -= dt;
    // Acts only when the timer crosses zero. With 0.01 left and a step of 0.016 it falls to -0.006
    // and the cursor is hidden once.
    if (wasIdle != (m_idleTimeLeft <= 0.0f))
        UpdateCursorVisibility();
}

void KyMouseInputDevice::RenderCursor(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_clip == nullptr || !m_clip->IsShown())
        return;
    KyEngine* engine = KyEngine::GetInstance();
    if (engine == nullptr || renderer == nullptr || context == nullptr)
        return;
    const uint32_t width = renderer->GetBackBufferWidth();
    const uint32_t height = renderer->GetBackBufferHeight();
    if (width == 0 || height == 0)
        return;
    KyViewport viewport;
    viewport.m_width = width;
    viewport.m_height = height;
    viewport.m_minDepth = 0.0f;
    viewport.m_maxDepth = 1.0f;
    context->PushViewport(viewport);
    const float sx = float(engine->GetGameViewWidth()) / float(width);
    const float sy = float(engine->GetGameViewHeight()) / float(height);
    const float largest = std::max(sx, sy);
    const KyInputPoint* position = m_mouseData.GetPosition();
    // Position goes from back-buffer to game-view units, and the larger scale becomes 1. A
    // 1280x720 view on a 1280x1440 buffer gives sx 1 and sy 0.5, so (640, 720) lands at (640, 360)
    // with scales 1 and 0.5.
    m_clip->SetTransform(position->m_x * sx, position->m_y * sy, sx / largest, sy / largest);
    m_clip->Render(renderer, context);
    context->PopViewport();
}
