/*
 * Keeps a mouse snapshot's two positions in step and edits its button mask. SetPosition starts
 * from window pixels and SetViewPosition from game-view coordinates; each derives the other
 * position through GetViewGeometry. The geometry is asked for afresh on each call, so a resize
 * shows in the stored positions only after the next one is set.
 */
#include "engine/input/KyInputDeviceData.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyRenderer.h"

KY_DEFINE_TYPE_RECORD(KyInputDeviceData, nullptr)
KY_DEFINE_TYPE_RECORD(KyGamePadInputDeviceData, KyInputDeviceData::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyKeyboardInputDeviceData, KyInputDeviceData::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyMouseInputDeviceData, KyInputDeviceData::GetStaticType())

void KyKeyboardInputDeviceData::ReleaseAll() { std::memset(m_keys, 0, sizeof(m_keys)); }

bool KyMouseInputDeviceData::IsButtonDown(int32_t button) const
{
    // The range test comes first because shifting by a negative or too large count is undefined;
    // an unknown button reads as up.
    return button >= 0 && button < kButtonCount && (m_buttons & (1u << button)) != 0;
}

void KyMouseInputDeviceData::SetButton(int32_t button, bool down)
{
    if (button < 0 || button >= kButtonCount)
        return;
    // Pressing button 2 turns a mask of 1 into 5, releasing it turns 5 back into 1.
    if (down)
        m_buttons = uint8_t(m_buttons | (1u << button));
    else
        m_buttons = uint8_t(m_buttons & ~(1u << button));
}

namespace
{
// The client area and the letter-boxed game viewport in it; false without an
// engine or renderer to ask.
bool GetViewGeometry(float& clientWidth, float& clientHeight, float& left, float& top, float& right, float& bottom,
                     float& viewWidth, float& viewHeight)
{
    KyEngine* engine = KyEngine::GetInstance();
    KyRenderer* renderer = engine ? engine->GetRenderer() : nullptr;
    // Covers a missing engine too. The outputs are then unset, so callers must return before
    // reading them.
    if (renderer == nullptr)
        return false;
    clientWidth = float(renderer->GetBackBufferWidth());
    clientHeight = float(renderer->GetBackBufferHeight());
    int32_t l = 0, t = 0, r = 0, b = 0;
    renderer->GetLetterboxRect(l, t, r, b);
    left = float(l);
    top = float(t);
    right = float(r);
    bottom = float(b);
    viewWidth = float(engine->GetGameViewWidth());
    viewHeight = float(engine->GetGameViewHeight());
    return true;
}
}  // namespace

void KyMouseInputDeviceData::SetPosition(const KyInputPoint& position)
{
    m_position = position;
    float clientWidth, clientHeight, left, top, right, bottom, viewWidth, viewHeight;
    if (!GetViewGeometry(clientWidth, clientHeight, left, top, right, bottom, viewWidth, viewHeight))
        return;
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // requires.
    m_position.m_x = std::clamp(position.m_x, 0.0f, std::max(clientWidth, 0.0f));
    m_position.m_y = std::clamp(position.m_y, 0.0f, std::max(clientHeight, 0.0f));
    // An empty viewport (a minimised window) leaves the view position as it was.
    if (right <= left || bottom <= top)
        return;
    // With a viewport from y 60 to 1140 and a view 720 high, window y 600 gives (600 - 60) / 1080
    // * 720 = 360, and y 30 gives -20.
    m_viewPosition.m_x = (m_position.m_x - left) / (right - left) * viewWidth;
    m_viewPosition.m_y = (m_position.m_y - top) / (bottom - top) * viewHeight;
}

void KyMouseInputDeviceData::SetViewPosition(const KyInputPoint& position)
{
    float clientWidth, clientHeight, left, top, right, bottom, viewWidth, viewHeight;
    if (!GetViewGeometry(clientWidth, clientHeight, left, top, right, bottom, viewWidth, viewHeight))
    {
        m_viewPosition = position;
        return;
    }
    m_viewPosition.m_x = std::clamp(position.m_x, 0.0f, std::max(viewWidth, 0.0f));
    m_viewPosition.m_y = std::clamp(position.m_y, 0.0f, std::max(viewHeight, 0.0f));
    // Guards the divisions below; the window position then stays as it was.
    if (viewWidth <= 0.0f || viewHeight <= 0.0f)
        return;
    m_position.m_x = position.m_x / viewWidth * (right - left) + left;
    m_position.m_y = position.m_y / viewHeight * (bottom - top) + top;
}

void KyMouseInputDeviceData::ClearFrameState()
{
    // A button held across this call reads as up until SetButton reports it again.
    m_buttons = 0;
    m_delta = KyInputPoint();
    m_wheel = 0.0f;
}
