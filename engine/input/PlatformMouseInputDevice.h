#pragma once

#include "engine/input/KyMouseInputDevice.h"

class PlatformKyEngine;

// The mouse fed by the engine's window events: cursor position, raw motion,
// wheel, cursor entering or leaving the client area, activation. Cursor moves,
// visibility and clipping go through the engine to the window thread.
class PlatformMouseInputDevice : public KyMouseInputDevice
{
public:
    PlatformMouseInputDevice();
    ~PlatformMouseInputDevice() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Poll(bool clear) override;
    void ClearFrameState() override;
    void SetPosition(float x, float y) override;
    void SetViewPosition(float x, float y) override;
    void ShowNativeCursor(bool show) override;
    void ApplyCursorClipMode(int32_t mode) override;

    void OnMousePosition(float x, float y);
    void OnMouseMove(float dx, float dy);
    void OnMouseWheel(float notches);
    void OnCursorInWindow(bool inside);
    void OnWindowActivated(bool active);

private:
    // The engine this device subscribed to, while it is still the live one.
    PlatformKyEngine* GetEngine() const;

    PlatformKyEngine* m_engine = nullptr;
    KyInputPoint m_lastPosition;
    KyInputPoint m_motion;
    float m_wheel = 0.0f;
};
