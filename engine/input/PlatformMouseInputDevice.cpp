/*
 * Collects the engine's window events into a cursor position, a motion sum and a wheel sum, then
 * copies them to the mouse data once per Poll. The constructor subscribes a thunk for each event
 * and the destructor removes the same pairs. Poll leaves the sums standing, so ClearFrameState has
 * to run between frames or old motion is reported again. Calls towards the engine go through
 * GetEngine and do nothing once the engine is gone.
 */
#include "engine/input/PlatformMouseInputDevice.h"

#include <algorithm>

#include "engine/core/KyTypeRecord.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/render/KyRenderer.h"

KY_DEFINE_TYPE_RECORD(PlatformMouseInputDevice, KyMouseInputDevice::GetStaticType())

namespace
{
// The listener lists take a plain function and a user pointer; self is the device passed to Add,
// cast back here.
void PositionThunk(void* self, float x, float y) { static_cast<PlatformMouseInputDevice*>(self)->OnMousePosition(x, y); }
void MoveThunk(void* self, float dx, float dy) { static_cast<PlatformMouseInputDevice*>(self)->OnMouseMove(dx, dy); }
void WheelThunk(void* self, float notches) { static_cast<PlatformMouseInputDevice*>(self)->OnMouseWheel(notches); }
void InsideThunk(void* self, bool inside) { static_cast<PlatformMouseInputDevice*>(self)->OnCursorInWindow(inside); }
void MouseActivationThunk(void* self, bool active) { static_cast<PlatformMouseInputDevice*>(self)->OnWindowActivated(active); }
}  // namespace

PlatformMouseInputDevice::PlatformMouseInputDevice()
{
    // Null when there is no engine or it is of another kind; the device then gets no events and
    // Poll only clears.
    m_engine = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance());
    if (m_engine == nullptr)
        return;
    // Taken over at once so that positions count before the first activation event arrives.
    m_active = m_engine->IsActive();
    m_engine->GetMouseButtonListeners().Add(&PositionThunk, this);
    m_engine->GetMouseMoveListeners().Add(&MoveThunk, this);
    m_engine->GetMouseWheelListeners().Add(&WheelThunk, this);
    m_engine->GetCursorInClientListeners().Add(&InsideThunk, this);
    m_engine->GetActivationListeners().Add(&MouseActivationThunk, this);
}

PlatformMouseInputDevice::~PlatformMouseInputDevice()
{
    PlatformKyEngine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // Each Remove repeats the function and pointer of its Add; a pair left behind would call into
    // a deleted device.
    engine->GetMouseButtonListeners().Remove(&PositionThunk, this);
    engine->GetMouseMoveListeners().Remove(&MoveThunk, this);
    engine->GetMouseWheelListeners().Remove(&WheelThunk, this);
    engine->GetCursorInClientListeners().Remove(&InsideThunk, this);
    engine->GetActivationListeners().Remove(&MouseActivationThunk, this);
}

PlatformKyEngine* PlatformMouseInputDevice::GetEngine() const
{
    // Compares pointers only, so an engine that has already been destroyed is not touched.
    return (m_engine != nullptr && KyEngine::GetInstance() == m_engine) ? m_engine : nullptr;
}

void PlatformMouseInputDevice::OnMousePosition(float x, float y)
{
    // Positions reported while the window is inactive are not the game's.
    if (!m_active)
        return;
    m_lastPosition.m_x = x;
    m_lastPosition.m_y = y;
}

void PlatformMouseInputDevice::OnMouseMove(float dx, float dy)
{
    // Several moves can arrive between two polls, so they add up: (3, 0) and (4, -1) give (7, -1).
    m_motion.m_x += dx;
    m_motion.m_y += dy;
}

void PlatformMouseInputDevice::OnMouseWheel(float notches) { m_wheel += notches; }

void PlatformMouseInputDevice::OnCursorInWindow(bool inside)
{
    m_inside = inside;
    UpdateCursorVisibility();
}

void PlatformMouseInputDevice::OnWindowActivated(bool active)
{
    m_active = active;
    UpdateCursorVisibility();
}

void PlatformMouseInputDevice::Poll(bool clear)
{
    PlatformKyEngine* engine = GetEngine();
    if (clear || engine == nullptr)
    {
        // Leaves m_motion and m_wheel alone; only ClearFrameState zeroes those.
        m_mouseData.ClearFrameState();
        return;
    }
    for (int32_t i = 0; i < KyMouseInputDeviceData::kButtonCount; ++i)
        m_mouseData.SetButton(i, engine->GetMouseButton(uint32_t(i)));
    m_mouseData.SetPosition(m_lastPosition);
    m_mouseData.SetDelta(m_motion);
    m_mouseData.SetWheel(m_wheel);
    UpdateCursorClip();
}

void PlatformMouseInputDevice::ClearFrameState()
{
    m_motion = KyInputPoint();
    m_wheel = 0.0f;
}

void PlatformMouseInputDevice::SetPosition(float x, float y)
{
    PlatformKyEngine* engine = GetEngine();
    KyRenderer* renderer = engine ? engine->GetRenderer() : nullptr;
    if (renderer != nullptr)
    {
        // The far edge is included: with a back buffer 1920 wide, 2000 becomes 1920 and -5 becomes
        // 0. Without a renderer the values pass unchanged.
        x = std::clamp(x, 0.0f, float(renderer->GetBackBufferWidth()));
        y = std::clamp(y, 0.0f, float(renderer->GetBackBufferHeight()));
    }
    // Stored here as well as in the data, because the next Poll copies m_lastPosition over it.
    m_lastPosition.m_x = x;
    m_lastPosition.m_y = y;
    m_mouseData.SetPosition(m_lastPosition);
    if (engine)
        engine->SetCursorPosition(x, y);
}

void PlatformMouseInputDevice::SetViewPosition(float x, float y)
{
    m_mouseData.SetViewPosition({x, y});
    // The mouse data turns the view position into its own position, which is read back so that
    // Poll and the engine's cursor agree with it.
    m_lastPosition = *m_mouseData.GetPosition();
    if (PlatformKyEngine* engine = GetEngine())
        engine->SetCursorPosition(m_lastPosition.m_x, m_lastPosition.m_y);
}

void PlatformMouseInputDevice::ShowNativeCursor(bool show)
{
    if (PlatformKyEngine* engine = GetEngine())
        engine->RequestCursorVisible(show);
}

void PlatformMouseInputDevice::ApplyCursorClipMode(int32_t mode)
{
    if (PlatformKyEngine* engine = GetEngine())
        engine->SetCursorClipMode(uint32_t(mode));
}
