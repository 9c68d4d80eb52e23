#pragma once

#include <cstdint>

#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"

class KyRenderer;
class KyRenderContext;

// The software cursor's clip: an instance of an exported movie clip that the
// mouse shows, moves to its animation labels and draws over the game.
class KyCursorClip
{
public:
    virtual ~KyCursorClip() = default;
    virtual void SetShown(bool shown) = 0;
    virtual bool IsShown() const = 0;
    // Moves to the label's frame; with stop false the clip keeps playing.
    virtual void GotoAndStopLabel(const char* label, bool stop) = 0;
    // Position in back-buffer pixels and scale; flags the clip for a new transform.
    virtual void SetTransform(float x, float y, float scaleX, float scaleY) = 0;
    virtual void Render(KyRenderer* renderer, KyRenderContext* context) = 0;
};

// The platform-neutral half of the one mouse of the program: its data, the
// cursor's visibility rules (native cursor or software clip), idle auto-hide,
// the clip's labels "idle", "idleclick", "hover", "hoverclick" and the clip
// mode. The platform half feeds it from the window events.
class KyMouseInputDevice : public KyInputDevice
{
public:
    static constexpr float kAutoHideSeconds = 2.5f;

    enum ClipMode : int32_t
    {
        kClipFree = 0,
        kClipConfined = 1,
        kClipCentreLocked = 2,
    };

    // Makes the clip for an exported clip name; null when the name names none.
    // Clips come from the animation runtime, which registers its factory here.
    using CursorClipFactory = KyCursorClip* (*)(const char* name);
    static void SetCursorClipFactory(CursorClipFactory factory) { s_clipFactory = factory; }

    KyMouseInputDevice();
    ~KyMouseInputDevice() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    // The live mouse device, if any.
    static KyMouseInputDevice* PeekInstance() { return s_instance; }

    void SetRumble(const KyRumbleRequest&) override {}

    virtual void SetPosition(float x, float y) = 0;
    virtual void SetViewPosition(float x, float y) = 0;
    virtual void ShowNativeCursor(bool show) = 0;
    virtual void ApplyCursorClipMode(int32_t mode) = 0;

    // A null name switches to the native cursor.
    void SetSoftwareCursor(const char* clipName);
    void ClearSoftwareCursor();
    // The engine's shutdown lets go of the clip before movie clips are released.
    void ReleaseCursorClip() { ClearSoftwareCursor(); }
    void SetCursorEnabled(bool enabled);
    void SetCursorHover(bool hover) { m_hover = hover; }
    void SetCursorClipMode(int32_t mode);
    int32_t GetCursorMode() const { return m_clipMode; }

    void UpdateCursorVisibility();
    void UpdateCursorClip();
    void UpdateIdleTimer(float dt);
    void RenderCursor(KyRenderer* renderer, KyRenderContext* context);

    const KyMouseInputDeviceData& GetMouseData() const { return m_mouseData; }
    bool IsSoftwareCursorSet() const { return m_softwareCursorSet != 0; }
    KyCursorClip* GetCursorClip() const { return m_clip; }
    float GetIdleTimeLeft() const { return m_idleTimeLeft; }
    bool IsCursorEnabled() const { return m_enabled; }

protected:
    void ReleaseClip();

    KyMouseInputDeviceData m_mouseData;
    int32_t m_softwareCursorSet = 0;
    KyCursorClip* m_clip = nullptr;
    bool m_enabled = true;
    bool m_inside = false;
    bool m_active = true;
    bool m_hover = false;
    float m_idleTimeLeft = 0.0f;
    int32_t m_clipMode = kClipFree;

private:
    static inline KyMouseInputDevice* s_instance = nullptr;
    static inline CursorClipFactory s_clipFactory = nullptr;
};
